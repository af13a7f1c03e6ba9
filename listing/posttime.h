// The execution time listing: per function of every timed source file its
// call count and its total, average and largest execution cost, scaled by
// TICK. Written to the listing output that the report run opened.
#pragma once

#include <memory>

class report_part;
struct list_output;

// The time listing into `out`, which is open.
void prof_write_timing_listing(list_output& out);
// The time listing as a part of a report run, into an output of its own.
std::unique_ptr<report_part> prof_timing_part();
