// The output layer of the text listings: the one listing stream (a file,
// fully buffered, or standard output, never closed), the line buffer of 4096
// columns whose fields stand at fixed columns and whose lines are written
// without trailing blanks, the forming, indenting and cutting of probe
// descriptions with their statement marks, and the table of the 47 fixed
// listing texts (banners, heading labels, column headers, TER lines, summary).
#pragma once

#include <cstdint>

struct instr_mode;
struct modes_seen;

constexpr int LIST_LINE_WIDTH = 4096;

extern int32_t untested_listing;

void list_open_output(const char* name);
void list_close_output();

void list_clear_line();
void list_put_true_count(uint32_t count);
void list_put_false_count(uint32_t count);
void list_put_marker(char marker);
void list_put_line_number(uint32_t line);
void list_set_nesting(uint32_t nesting);
void list_put_description(int32_t kind, const char* text, uint32_t row_number);
void list_put_mcdc_description(uint32_t condition, const char* pair_text);
void list_put_timing_line(const char* function_name, uint32_t line, uint32_t calls, int32_t total, int32_t largest,
                          double average);
void list_mark_own_sc_reached();
void list_set_statement_available(int32_t flag);
void list_flush_line();

void list_write_profile_banner();
void list_write_untested_banner();
void list_write_timing_banner();
void list_write_contents_banner();
void list_write_symfile(const char* name, const char* modified);
void list_write_datafile(const char* name, const char* modified);
void list_write_chosen_file(const char* pattern);
void list_write_unchosen_file(const char* pattern);
void list_write_produced_at(const char* date);
void list_write_coverage_view(int level);
void list_write_cost_type(const char* text);
void list_write_notice_count(uint32_t count);
void list_write_monitored_file(const char* name);
void list_write_instr_mode(const instr_mode* mode);
void list_write_column_header();
void list_write_timing_column_header();
void list_write_text_line(const char* text);
void list_write_newline();
void list_write_separator();
void list_write_function_ter(const char* function_name, uint32_t covered, uint32_t all, uint32_t ter);
void list_write_function_statement_ter(uint32_t covered, uint32_t all, uint32_t ter);
void list_write_file_ter(const char* file_name, uint32_t covered, uint32_t all, uint32_t ter);
void list_write_file_statement_ter(uint32_t covered, uint32_t all, uint32_t ter, uint32_t na_functions);
void list_write_summary(uint32_t source_files, uint32_t headers, uint32_t functions, uint32_t source_lines,
                        uint32_t ter, uint32_t covered, uint32_t all, const modes_seen* seen, int view);
void list_write_statement_summary(uint32_t ter, uint32_t covered, uint32_t all, uint32_t na_functions);
void list_write_symfile_times_title();
void list_write_datafile_times_title();
void list_write_instr_time(const char* file_name, int32_t instr_time);
void list_write_counters(uint32_t F, uint32_t J, uint32_t D, uint32_t C, uint32_t T, uint32_t rewrite_count,
                         uint32_t update_count);
void list_write_source_file_count(uint32_t count);
