// The coverage counting rule shared by the listings and both reports: what
// each probe adds to the counts of all and missed items under a coverage
// view, the sums per function, file and run, the TER percentage, the view
// words of a summary, and the scaling of execution costs by TICK.
#pragma once

#include <cstdint>
#include <string>

struct instr_mode;

struct coverage_totals {
    uint32_t all = 0;
    uint32_t missed = 0;
    uint32_t statement_all = 0;
    uint32_t statement_hits = 0;
    uint32_t statement_na_functions = 0;
    uint32_t functions = 0;
};

struct modes_seen {
    int32_t function = 0;
    int32_t decision = 0;
    int32_t multicondition = 0;
};

uint32_t ter_percent(uint32_t all, uint32_t missed);
// Statement TER of a sum: ter_percent(statement_all, statement_all - statement_hits).
uint32_t statement_ter(const coverage_totals* totals);
// Marks the highest instrumentation mode of a file in `seen`.
void modes_note_file(modes_seen* seen, const instr_mode* mode);
// Adds the modes seen in `from` (a range of files) to `into`.
void modes_add(modes_seen* into, const modes_seen* from);
std::string view_words(const modes_seen* seen, int view);
// The mode text of a file: "multicondition", "decision" or "function",
// followed by "+inclusive_timing" or "+exclusive_timing" for timed files.
std::string mode_text(const instr_mode* mode);

// Counting of one item; each returns 1 when the item is not covered.
int count_function_start(coverage_totals* function_totals, uint32_t call_count);  // resets all/missed
int count_counter_probe(coverage_totals* totals, uint32_t count1);
int count_decision(coverage_totals* totals, int32_t kind, uint32_t count1, uint32_t count2);
int count_sub_condition(coverage_totals* totals, uint32_t count1, uint32_t count2);
int count_row(coverage_totals* totals, int view, uint32_t count);  // counts only in view 4
int count_mcdc_result(coverage_totals* totals, uint32_t not_shown);
// The whole counting table for one record under a view, by the kind's role
// and counted views in the kind table: adds what the record counts (nothing
// when it does not count under the view) and returns 1 when it adds to
// missed. The function start (kind 0) counts in every view but
// does not reset the sums as count_function_start does; MC/DC results are
// counted by count_mcdc_result.
int count_probe(coverage_totals* totals, int view, int32_t kind, uint32_t count1, uint32_t count2);
// The sum of two counts, stopping at the largest value instead of wrapping;
// every sum of items and statements is formed with it.
uint32_t count_add(uint32_t sum, uint32_t items);
// Adds all, missed, statement_all, statement_hits, statement_na_functions and functions.
void totals_add(coverage_totals* into, const coverage_totals* from);

// Execution costs scaled by the TICK divisor: total and largest as signed
// 32-bit values divided (truncating; none when tick is 1), the average the
// scaled total over the call count when it is above 1.
void cost_scale(uint32_t timer_sum, int32_t timer_max, uint32_t calls, int32_t tick, int32_t* total,
                int32_t* largest, double* average);
