// Statement coverage of one function of a decision-instrumented file. The
// records of the function build a tree that mirrors the block structure of
// the source; one walk with a reach flag gives the statements reached and in
// all, and marks closing braces, case/default labels and goto labels with
// whether execution passed them (read back in record order by
// stmt_get_next_exepassed). A record that does not fit the block structure
// switches the analysis off: the result is 0 of 0 (not available). The state
// of an analysis is a stmt_analysis that its caller owns, one for each walk
// over the records.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "postiter.h"

// Blocks open at once, the function's own included; one more switches the
// analysis off.
constexpr size_t STMT_BLOCK_STACK_SIZE = 500;

// One record of the tree (private to the analysis).
struct stmt_node;

// The statement analysis of one walk: the tree of the function being
// analysed, the state of its building, the iterator's cursor and the lookups
// of the searches. It serves one function at a time (add, compute, ask, then
// the next function's record starts a new tree); analyses share nothing, so
// walks side by side each analyse with their own. Its memory is kept from
// function to function.
struct stmt_analysis {
    stmt_analysis();
    ~stmt_analysis();
    stmt_analysis(const stmt_analysis&) = delete;
    stmt_analysis& operator=(const stmt_analysis&) = delete;

    // The tree of the current function (empty before the first function
    // record): its nodes in the order added, linked by indices, and the texts
    // of those that are looked at by their text, back to back.
    std::vector<stmt_node> nodes;
    std::string texts;

    // The building: the open blocks (the function's first), the node that
    // the next record is linked after and whether as its first child, the
    // sc_count of the last node added, and whether the records so far fit
    // the block structure.
    std::array<int32_t, STMT_BLOCK_STACK_SIZE> block_stack{};
    size_t block_depth = 0;
    int32_t current = -1;  // -1: none
    bool first_child_due = false;
    uint32_t last_sc_count = 0;
    bool on = false;

    // The iterator's cursor (-1: cleared).
    int32_t cursor = -1;

    // The first label of each text and the texts of the gotos that ran,
    // collected once per function on first need.
    bool lookups_built = false;
    std::unordered_set<std::string_view> executed_goto_texts;
    std::unordered_map<std::string_view, int32_t> first_label;

    // The record that the statement pass reads into, kept so that its text
    // keeps its capacity.
    probe_record record;

    // The kept results of the file the walk is in (see stmt_analyse_function):
    // that file (none: the walk is in none yet, or has gone through it), the
    // functions of it that the walk has met, and the marks of the results of
    // those functions that were kept, which come before the next one's.
    source_file* kept_file = nullptr;
    size_t functions_met = 0;
    size_t marks_met = 0;
    // The marks of a kept result, positions [replay_at, replay_end) of the
    // file's marks, handed back by stmt_get_next_exepassed instead of the
    // tree's.
    bool replaying = false;
    size_t replay_at = 0;
    size_t replay_end = 0;
};

void stmt_add_probe(stmt_analysis& analysis, int32_t kind, uint32_t sc_count, uint32_t count1, uint32_t count2,
                    const char* text);
void stmt_compute_coverage(stmt_analysis& analysis, uint32_t* reached, uint32_t* all);
int stmt_get_next_exepassed(stmt_analysis& analysis);

// What a report's walk does with the statement results kept in the files
// (source_file::statement_results): every walk takes a result kept by an
// earlier report of the run instead of analysing the function again; a walk
// that keeps also keeps each result it is the first to make, for the
// reports after it. The report run chooses for each report.
enum stmt_keeping {
    STMT_TAKE_KEPT = 0,
    STMT_KEEP_NEW = 1,
};

// The statement pass that every coverage writer makes before it writes a
// function of a decision-instrumented file: saves the reading position, feeds
// the function record and every following record of the function (second
// reading) to stmt_add_probe, computes the coverage, restores the position.
// `function_sc_count` receives the sc_count of the function's last record.
// Where an earlier report of the run kept the function's result, the pass
// takes it instead and reads nothing; else, as `keeping` says, it keeps the
// result it made at the end of the file's results.
//
// A function's result depends on its records alone, which no report
// changes, so a result kept is the result. The pass checks what it can of
// that at no cost, and ends the run with an internal error where the walk
// does not match the results kept: a result taken belongs to another
// function, or a walk meets a function past the end of complete results.
void stmt_analyse_function(stmt_analysis& analysis, sym_walk& walk, const probe_record* function_record,
                           stmt_keeping keeping, uint32_t* function_sc_count, uint32_t* reached, uint32_t* all);

// The walk of `analysis` starts again (at another range, say): it is done
// with the file it was in, which it may have left part-way.
void stmt_start_walk(stmt_analysis& analysis);
// The walk of `analysis` has gone through the whole of the file it was in
// (it read the next file's name line, or the end of its range). It met at
// least as many functions as the file's kept results hold, and exactly as
// many when they are complete (else an internal error); when it met exactly
// as many, the results are complete from now on.
void stmt_end_file(stmt_analysis& analysis);
