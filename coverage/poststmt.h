// Statement coverage of one function of a decision-instrumented file. The
// records of the function build a tree that mirrors the block structure of
// the source; one walk with a reach flag gives the statements reached and in
// all, and marks closing braces, case/default labels and goto labels with
// whether execution passed them (read back in record order by
// stmt_get_next_exepassed). A record that does not fit the block structure
// switches the analysis off: the result is 0 of 0 (not available). Each
// thread has its own analysis state.
#pragma once

#include <cstdint>

struct probe_record;
struct sym_walk;

void stmt_add_probe(int32_t kind, uint32_t sc_count, uint32_t count1, uint32_t count2, const char* text);
void stmt_compute_coverage(uint32_t* reached, uint32_t* all);
int stmt_get_next_exepassed();

// The statement pass that every coverage writer makes before it writes a
// function of a decision-instrumented file: saves the reading position, feeds
// the function record and every following record of the function (second
// reading) to stmt_add_probe, computes the coverage, restores the position.
// `function_sc_count` receives the sc_count of the function's last record.
void stmt_analyse_function(sym_walk& walk, const probe_record* function_record, uint32_t* function_sc_count,
                           uint32_t* reached, uint32_t* all);
// The same over the default walk.
void stmt_analyse_function(const probe_record* function_record, uint32_t* function_sc_count, uint32_t* reached,
                           uint32_t* all);

