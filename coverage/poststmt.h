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

    // The results kept in the files (see stmt_keep_results): the file whose
    // results the walk reads or adds to, and where in them it is.
    source_file* kept_file = nullptr;
    size_t kept_at = 0;
    const line_node* kept_key = nullptr;  // of the result before kept_at
    // The marks of a result taken from there, handed back by
    // stmt_get_next_exepassed instead of the tree's.
    bool replaying = false;
    const unsigned char* replay_marks = nullptr;
    uint32_t replay_count = 0;
    uint32_t replay_at = 0;
};

void stmt_add_probe(stmt_analysis& analysis, int32_t kind, uint32_t sc_count, uint32_t count1, uint32_t count2,
                    const char* text);
void stmt_compute_coverage(stmt_analysis& analysis, uint32_t* reached, uint32_t* all);
int stmt_get_next_exepassed(stmt_analysis& analysis);

// The statement pass that every coverage writer makes before it writes a
// function of a decision-instrumented file: saves the reading position, feeds
// the function record and every following record of the function (second
// reading) to stmt_add_probe, computes the coverage, restores the position.
// `function_sc_count` receives the sc_count of the function's last record.
// Where an earlier report of the run kept the function's result (see
// stmt_keep_results), the pass takes it instead and reads nothing.
void stmt_analyse_function(stmt_analysis& analysis, sym_walk& walk, const probe_record* function_record,
                           uint32_t* function_sc_count, uint32_t* reached, uint32_t* all);

// While a run writes several reports one after the other, each analysing
// the same functions: the report numbered `report` (from 1) keeps the result
// of every function it is the first to analyse in the function's file
// (source_file::statements), and every report takes a kept result instead
// of analysing the function again. 0: nothing more is kept (the last report
// of a run, or a run of one); the results kept stay usable. Set on the main
// thread between reports.
void stmt_keep_results(unsigned report);
// The walk of `analysis` starts again (at another range, say): it is done
// with the file it was in.
void stmt_start_walk(stmt_analysis& analysis);
