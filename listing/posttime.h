// The execution time listing: per function of every timed source file its
// call count and its total, average and largest execution cost, scaled by
// TICK. Written to the listing output that the report run opened.
#pragma once

void prof_write_timing_listing();
