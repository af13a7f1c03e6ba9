// The contents listings (-l, -L): the heading with the files in use, then per
// source-file description of the symbol files and per record of the data
// files its instrumentation time and name, with -L (REPORT_CONTENTS_COUNTERS)
// also its five counter-array sizes and its rewrite and update counts.
#pragma once

#include <cstdint>

struct list_output;

// The banner, the files in use and the date into `out`; tells which kinds of
// file were listed.
void prof_write_contents_heading(list_output& out, int32_t* any_symfile, int32_t* any_datafile);
// The sections of the kinds of file listed into `out`; `kind` is
// REPORT_CONTENTS or REPORT_CONTENTS_COUNTERS.
void prof_write_contents_body(list_output& out, int kind, int32_t any_symfile, int32_t any_datafile);
