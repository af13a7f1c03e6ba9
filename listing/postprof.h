// The report run and the text listings. report_write loads the model on the
// first call of a run, prepares it once (-onlycf, counter evaluation, header
// extraction, the -nf drop) and hands it to the writer of the requested
// report: the execution profile and untested code listings, the execution
// time listing, the contents listings, or the XML and JSON writers. Also the
// record look-ahead that parks line directives in the shared buffers.
#pragma once

#include <cstdint>

#include "postsym.h"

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

// Held records shared by the listings and the structured reports; a buffer is
// empty when its descr is empty.
extern probe_record pending_linedir;
extern probe_record pending_linedir_in_function;
extern probe_record pending_decision;
extern probe_record current_function;

void report_write(int kind, const char* file_name);

void prof_write_coverage_listing(int mode);
void prof_write_timing_listing();
void prof_write_contents_body(int kind, int32_t any_symfile, int32_t any_datafile);

// The next record that is not a line directive, with the directive buffers
// updated. `zero_linedir_position` (the structured reports) gives a directive
// moved into pending_linedir sc_count and nesting 0.
int prof_lookahead(probe_record* record, int zero_linedir_position);
int prof_next_record(probe_record* record);

// Sets the run totals of the coverage listings to 0 (every report call).
void prof_clear_run_totals();
// The heading lines that name the input: every symbol file in use, every
// data file in use (or, when there is none and `na_line` is 1, the "N.A."
// line), then the -f and the -nf patterns. Tells whether any symbol file and
// any data file was named.
void prof_write_input_files(int32_t na_line, int32_t* any_symfile, int32_t* any_datafile);
// The heading of the contents listings; tells whether any symbol file and
// any data file is in use.
void prof_write_contents_heading(int32_t* any_symfile, int32_t* any_datafile);
// Ends the run with ERR_SYMBOL_FILE naming the current source file: a record
// stands where the instrumenter never puts one.
[[noreturn]] void prof_malformed_source();
