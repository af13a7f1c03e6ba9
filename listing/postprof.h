// The coverage listings (execution profile and untested code), the kinds of
// report, the files-in-use heading that every listing shares, and the record
// look-ahead of a report walk that parks line directives in its held records
// (report_walk), which the time listing and the structured reports use too.
#pragma once

#include <cstdint>
#include <memory>

#include "postiter.h"
#include "postkind.h"
#include "postmcdc.h"
#include "poststmt.h"

class report_part;

enum report_kind {
    REPORT_EXECUTION_PROFILE = 0,
    REPORT_UNTESTED_CODE = 1,
    REPORT_EXECUTION_TIME = 2,
    REPORT_XML = 3,
    REPORT_JSON = 4,
    REPORT_CONTENTS = 5,
    REPORT_CONTENTS_COUNTERS = 6,
};

enum listing_mode {
    LISTING_PROFILE = 1,
    LISTING_UNTESTED = 2,
};

struct coverage_totals;
struct list_output;
struct modes_seen;

// What a coverage walk holds back within a function, and when it lets it
// go; the listings and the structured reports share these rules, and each
// writes what is let go in its own form:
// - a decision, written at most once: at once, or (the untested code
//   listing) before the first line below it that is written;
// - in the MC/DC view, the rows of a multicondition decision, handed to the
//   MC/DC analysis: their results are due before the first record that is
//   no condition record, or at the end of the function.
class function_hold {
public:
    // A function starts: nothing of it is held.
    void start_function();
    // A range starts: nothing is held, and the analysis drops what a walk
    // that ended part-way through a decision left in it.
    void clear();

    // Holds the decision `probe`, counted into `totals` in `view`; tells
    // whether it is missed.
    int hold_decision(coverage_totals& totals, int view, const probe_record& probe);
    // Whether a decision of the current function is held.
    bool holds_decision() const { return decision_held_; }
    // The decision held and not written yet, written from now on; null when
    // there is none.
    const probe_record* decision_to_write();

    // A row of a multicondition decision: the count of its outcome, and
    // whether count_probe finds it missed.
    struct row_count {
        bool true_row;
        uint32_t count;
        int missed;
    };
    // Counts the row `probe` into `totals` in `view` and, in the MC/DC view,
    // hands it to the analysis.
    row_count hold_row(coverage_totals& totals, int view, const probe_record& probe);

    // Whether the results of the rows held are due before a record of `kind`.
    bool results_due_before(int32_t kind) const { return rows_held_ && !kind_is_condition_record(kind); }
    // Whether rows are held (their results are due at the function's end).
    bool holds_rows() const { return rows_held_; }
    // The next MC/DC result of the rows held, counted into `totals`: its
    // condition, whether it is missed and its text (MCDC_TEXT_SIZE). False
    // when none is left; then no row is held.
    bool next_result(coverage_totals& totals, uint32_t* condition, int* missed, char* text);
    // Where the results of the rows stand: the line, count of statements
    // and nesting of the last row held.
    struct place {
        uint32_t line = 0;
        uint32_t sc_count = 0;
        uint32_t nesting = 0;
    };
    const place& results_place() const { return results_place_; }

private:
    probe_record decision_;
    bool decision_held_ = false;
    bool decision_written_ = true;
    mcdc_analysis mcdc_;
    bool rows_held_ = false;
    bool pairs_found_ = false;
    place results_place_;
};

// The walk of one report over a range of records: its cursor, the records
// it holds back (a directive buffer is empty when its descr is empty), the
// function being written and the statement analysis of it, with what the
// report does with the statement results kept in the files. The listings
// and the structured reports each walk with one; walks share nothing, and
// a walk that forms range after range keeps the analyses' memory from one
// to the next.
struct report_walk {
    sym_walk cursor;
    probe_record pending_linedir;
    probe_record pending_linedir_in_function;
    probe_record current_function;
    function_hold hold;
    // The last directive of the run being read; kept between calls only so
    // that its text buffer is reused.
    probe_record run_directive;
    stmt_analysis stmt;
    // Whether the report keeps the statement results it is the first to
    // make, for the reports after it: the report run's choice.
    stmt_keeping keeping = STMT_TAKE_KEPT;

    // Walks the files [first, end) from their start.
    void start_range(source_file* first, source_file* end);
    // A file starts: no directive is held.
    void start_file();
    // The function that starts with `function`: it becomes the current
    // function, nothing of it is held, its totals start with its call and,
    // in a decision-instrumented file, with its statement figures, and
    // `function_sc_count` is its own count of statements. Tells whether
    // statement figures are available for it.
    bool start_function(const probe_record& function, bool decision_file, coverage_totals& totals,
                        uint32_t* function_sc_count);
};

// The coverage listing (`mode`) into `out`, which is open; it keeps no
// statement results.
void prof_write_coverage_listing(list_output& out, int mode);
// The coverage listing (`mode`) as a part of a report run, into an output
// of its own, keeping statement results as `keeping` says.
std::unique_ptr<report_part> prof_coverage_part(int mode, stmt_keeping keeping);

// The next record that is not a line directive, with the directive buffers
// updated; at a new file or the end of the range the statement analysis is
// told that the walk went through the file before. `zero_linedir_position`
// (the structured reports) gives a directive moved into pending_linedir
// sc_count and nesting 0.
int prof_lookahead(report_walk& walk, probe_record* record, int zero_linedir_position);
int prof_next_record(report_walk& walk, probe_record* record);

// The numbers of the multicondition rows of a coverage walk: they number on
// from row to row, across functions and files, until a record that is no
// row ends them. A range of files formed apart takes its first number from
// its carry and leaves its last there (see walk_carry).
struct walk_rows {
    uint32_t number = 0;
    walk_carry* carry = nullptr;

    void begin(walk_carry* range_carry) {
        carry = range_carry;
        number = carry ? carry->row_number : 0;
    }
    // The number of the next row.
    uint32_t next() {
        if (carry && !carry->set_row_number) carry->took = true;
        return ++number;
    }
    // A record that is no row.
    void end() {
        number = 0;
        if (carry) carry->set_row_number = true;
    }
    void finish() {
        if (carry) carry->row_number = number;
    }
};

// The heading lines that name the input: every symbol file in use, every
// data file in use (or, when there is none and `na_line` is 1, the "N.A."
// line), then the -f and the -nf patterns. Tells whether any symbol file and
// any data file was named.
void prof_write_input_files(list_output& out, int32_t na_line, int32_t* any_symfile, int32_t* any_datafile);
// The line with the number of notices of the run and a blank line, when
// there were notices.
void prof_write_notice_count(list_output& out);
// Ends the run with ERR_SYMBOL_FILE naming the current source file: a record
// stands where the instrumenter never puts one.
[[noreturn]] void prof_malformed_source(const sym_walk& cursor);
