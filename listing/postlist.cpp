// Placeholder: every operation of this module is not built yet.
#include "postlist.h"
#include "posterr.h"

int32_t untested_listing;
void list_open_output(const char* name) { err_internal("stub", __LINE__); }
void list_close_output() { err_internal("stub", __LINE__); }
void list_clear_line() { err_internal("stub", __LINE__); }
void list_put_true_count(uint32_t count) { err_internal("stub", __LINE__); }
void list_put_false_count(uint32_t count) { err_internal("stub", __LINE__); }
void list_put_marker(char marker) { err_internal("stub", __LINE__); }
void list_put_line_number(uint32_t line) { err_internal("stub", __LINE__); }
void list_set_nesting(uint32_t nesting) { err_internal("stub", __LINE__); }
void list_put_description(int32_t kind, const char* text, uint32_t row_number) { err_internal("stub", __LINE__); }
void list_put_mcdc_description(uint32_t condition, const char* pair_text) { err_internal("stub", __LINE__); }
void list_put_timing_line(const char* function_name, uint32_t line, uint32_t calls, int32_t total, int32_t largest, double average) { err_internal("stub", __LINE__); }
void list_mark_own_sc_reached() { err_internal("stub", __LINE__); }
void list_set_statement_available(int32_t flag) { err_internal("stub", __LINE__); }
void list_flush_line() { err_internal("stub", __LINE__); }
void list_write_profile_banner() { err_internal("stub", __LINE__); }
void list_write_untested_banner() { err_internal("stub", __LINE__); }
void list_write_timing_banner() { err_internal("stub", __LINE__); }
void list_write_contents_banner() { err_internal("stub", __LINE__); }
void list_write_symfile(const char* name, const char* modified) { err_internal("stub", __LINE__); }
void list_write_datafile(const char* name, const char* modified) { err_internal("stub", __LINE__); }
void list_write_chosen_file(const char* pattern) { err_internal("stub", __LINE__); }
void list_write_unchosen_file(const char* pattern) { err_internal("stub", __LINE__); }
void list_write_produced_at(const char* date) { err_internal("stub", __LINE__); }
void list_write_coverage_view(int level) { err_internal("stub", __LINE__); }
void list_write_cost_type(const char* text) { err_internal("stub", __LINE__); }
void list_write_notice_count(uint32_t count) { err_internal("stub", __LINE__); }
void list_write_monitored_file(const char* name) { err_internal("stub", __LINE__); }
void list_write_instr_mode(const instr_mode* mode) { err_internal("stub", __LINE__); }
void list_write_column_header() { err_internal("stub", __LINE__); }
void list_write_timing_column_header() { err_internal("stub", __LINE__); }
void list_write_text_line(const char* text) { err_internal("stub", __LINE__); }
void list_write_newline() { err_internal("stub", __LINE__); }
void list_write_separator() { err_internal("stub", __LINE__); }
void list_write_function_ter(const char* function_name, uint32_t covered, uint32_t all, uint32_t ter) { err_internal("stub", __LINE__); }
void list_write_function_statement_ter(uint32_t covered, uint32_t all, uint32_t ter) { err_internal("stub", __LINE__); }
void list_write_file_ter(const char* file_name, uint32_t covered, uint32_t all, uint32_t ter) { err_internal("stub", __LINE__); }
void list_write_file_statement_ter(uint32_t covered, uint32_t all, uint32_t ter, uint32_t na_functions) { err_internal("stub", __LINE__); }
void list_write_summary(uint32_t source_files, uint32_t headers, uint32_t functions, uint32_t source_lines, uint32_t ter, uint32_t covered, uint32_t all, const modes_seen* seen, int view) { err_internal("stub", __LINE__); }
void list_write_statement_summary(uint32_t ter, uint32_t covered, uint32_t all, uint32_t na_functions) { err_internal("stub", __LINE__); }
void list_write_symfile_times_title() { err_internal("stub", __LINE__); }
void list_write_datafile_times_title() { err_internal("stub", __LINE__); }
void list_write_instr_time(const char* file_name, int32_t instr_time) { err_internal("stub", __LINE__); }
void list_write_counters(uint32_t F, uint32_t J, uint32_t D, uint32_t C, uint32_t T, uint32_t rewrite_count, uint32_t update_count) { err_internal("stub", __LINE__); }
void list_write_source_file_count(uint32_t count) { err_internal("stub", __LINE__); }
