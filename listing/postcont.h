// The contents listings (-l, -L): the heading with the files in use, then per
// source-file description of the symbol files and per record of the data
// files its instrumentation time and name, with -L (REPORT_CONTENTS_COUNTERS)
// also its five counter-array sizes and its rewrite and update counts.
#pragma once

#include <cstdint>

// The banner, the files in use and the date; tells which kinds of file were listed.
void prof_write_contents_heading(int32_t* any_symfile, int32_t* any_datafile);
// The sections of the kinds of file listed; `kind` is REPORT_CONTENTS or REPORT_CONTENTS_COUNTERS.
void prof_write_contents_body(int kind, int32_t any_symfile, int32_t any_datafile);
