// The coverage listings (execution profile and untested code), the kinds of
// report, the files-in-use heading that every listing shares, and the record
// look-ahead of a report walk that parks line directives in its held records
// (report_walk), which the time listing and the structured reports use too.
#pragma once

#include <cstdint>
#include <memory>

#include "postiter.h"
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

// The walk of one report over a range of records: its cursor, the records
// it holds back (a buffer is empty when its descr is empty) and the statement
// and MC/DC analyses of the function being written. The listings and the
// structured reports each walk with one; walks share nothing, and a walk
// that forms range after range keeps the analyses' memory from one to the
// next.
struct report_walk {
    sym_walk cursor;
    probe_record pending_linedir;
    probe_record pending_linedir_in_function;
    probe_record pending_decision;
    probe_record current_function;
    // The last directive of the run being read; kept between calls only so
    // that its text buffer is reused.
    probe_record run_directive;
    // The analyses of the function being written.
    stmt_analysis stmt;
    mcdc_analysis mcdc;
};

// The coverage listing (`mode`) into `out`, which is open.
void prof_write_coverage_listing(list_output& out, int mode);
// The coverage listing (`mode`) as a part of a report run, into an output
// of its own.
std::unique_ptr<report_part> prof_coverage_part(int mode);

// The next record that is not a line directive, with the directive buffers
// updated. `zero_linedir_position` (the structured reports) gives a directive
// moved into pending_linedir sc_count and nesting 0.
int prof_lookahead(report_walk& walk, probe_record* record, int zero_linedir_position);
int prof_next_record(report_walk& walk, probe_record* record);

// The file sections of the coverage listing (`mode`) over the walk's range,
// formed into `out`; the totals of the files are added to `run_totals` and
// their modes noted in `seen` (walks over parts of the model add into the
// same sums). Gives READ_END, or READ_ERROR with the source
// named by sym_walk_error_source(walk.cursor) (a record the instrumenter
// never puts where it stands ends the run at once).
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

int prof_walk_coverage_files(report_walk& walk, list_output& out, int mode, coverage_totals* run_totals,
                             modes_seen* seen);

// What a walk over a range takes over from the files before it: the number
// of the last multicondition row, which the rows that start a function go on
// counting from (in: at the start of the range; out: at its end). `took`
// tells whether a row of the range was numbered on from it, `reset` whether
// the number started anew within the range (then the number at the end does
// not depend on the one taken in; else it is the one taken in plus the rows
// counted).
int prof_walk_coverage_files(report_walk& walk, list_output& out, int mode, coverage_totals* run_totals,
                             modes_seen* seen, walk_carry* carry);

// Nothing to do: every coverage listing starts its run totals at 0.
void prof_clear_run_totals();
// The heading lines that name the input: every symbol file in use, every
// data file in use (or, when there is none and `na_line` is 1, the "N.A."
// line), then the -f and the -nf patterns. Tells whether any symbol file and
// any data file was named.
void prof_write_input_files(list_output& out, int32_t na_line, int32_t* any_symfile, int32_t* any_datafile);
// The line with the number of notices of the run and a blank line, when
// there were notices.
void prof_write_notice_count(list_output& out);
// The heading of the contents listings; tells whether any symbol file and
// any data file is in use.
// Ends the run with ERR_SYMBOL_FILE naming the current source file: a record
// stands where the instrumenter never puts one.
[[noreturn]] void prof_malformed_source(const sym_walk& cursor);
