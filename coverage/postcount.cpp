// Placeholder: every operation of this module is not built yet.
#include "postcount.h"
#include "postsym.h"
#include "posterr.h"

uint32_t ter_percent(uint32_t all, uint32_t missed) { err_internal("stub", __LINE__); }
uint32_t statement_ter(const coverage_totals* totals) { err_internal("stub", __LINE__); }
void modes_note_file(modes_seen* seen, const instr_mode* mode) { err_internal("stub", __LINE__); }
std::string view_words(const modes_seen* seen, int view) { err_internal("stub", __LINE__); }
std::string mode_text(const instr_mode* mode) { err_internal("stub", __LINE__); }
int count_function_start(coverage_totals* function_totals, uint32_t call_count) { err_internal("stub", __LINE__); }
int count_counter_probe(coverage_totals* totals, uint32_t count1) { err_internal("stub", __LINE__); }
int count_decision(coverage_totals* totals, int32_t kind, uint32_t count1, uint32_t count2) { err_internal("stub", __LINE__); }
int count_sub_condition(coverage_totals* totals, uint32_t count1, uint32_t count2) { err_internal("stub", __LINE__); }
int count_row(coverage_totals* totals, int view, uint32_t count) { err_internal("stub", __LINE__); }
int count_mcdc_result(coverage_totals* totals, uint32_t not_shown) { err_internal("stub", __LINE__); }
void totals_add(coverage_totals* into, const coverage_totals* from) { err_internal("stub", __LINE__); }
void cost_scale(uint32_t timer_sum, int32_t timer_max, uint32_t calls, int32_t tick, int32_t* total, int32_t* largest, double* average) { err_internal("stub", __LINE__); }
