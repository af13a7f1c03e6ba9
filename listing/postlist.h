// The output layer of the text listings: listing outputs, each a file (fully
// buffered), standard output (never closed) or text in memory, with a line
// buffer of 4096 columns whose fields stand at fixed columns and whose lines
// are written without trailing blanks, the forming, indenting and cutting of probe
// descriptions with their statement marks, and the table of the 47 fixed
// listing texts (banners, heading labels, column headers, TER lines, summary).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "postout.h"

struct instr_mode;
struct modes_seen;
struct stmt_analysis;

constexpr int LIST_LINE_WIDTH = 4096;
constexpr size_t LIST_SCRATCH_SIZE = 8192;

// One listing output: where its text goes (a file, standard output, or its
// own memory), the line being built with its fields at fixed columns, the
// first-line flags of the heading lists, the nesting and the statement-mark
// flags of the description being formed with the statement analysis that
// gives the marks, and its scratch. Every walk that forms listing text has
// its own; outputs share nothing.
struct list_output {
    out_report report;          // the report file, unless forming in memory
    int32_t to_memory = 0;      // the text is formed into `text`
    std::string text;           // the text formed in memory

    char line[LIST_LINE_WIDTH + 1];
    // Columns [0, line_used) may hold something other than blanks; the rest
    // of `line` is blank.
    size_t line_used = LIST_LINE_WIDTH;
    int32_t first_symfile_line = 1;
    int32_t first_datafile_line = 1;
    int32_t first_chosen_line = 1;
    int32_t first_unchosen_line = 1;
    uint32_t description_nesting = 1;
    int32_t own_sc_reached = 0;
    int32_t function_try_block_seen = 0;
    int32_t statement_available = 1;
    int32_t untested = 0;  // the untested code listing: no statement marks
    // The analysis of the walk that forms the text, asked for the marks in
    // record order (none: every mark 0).
    stmt_analysis* statements = nullptr;
    // One formed description: a 4095-character text with the longest frame
    // of the kind table, a row number or an MC/DC frame with a 4096-character
    // pair text, and a statement mark all fit whole.
    char scratch[LIST_SCRATCH_SIZE];
};

// Puts the output at its start: the heading lists at their first lines and
// a blank line (opening an output does so; an output whose report is opened
// on its own needs it).
void list_start_output(list_output& out);
// Makes the output form its text in memory (`text`, emptied), with the
// heading lists at their first lines and a blank line.
void list_open_memory(list_output& out);
// Writes text as it stands (a walk's text formed in memory, say).
void list_write_chars(list_output& out, const char* text, size_t length);
// The same for a text that may be taken over (it is left empty or with
// other text's memory).
void list_write_owned(list_output& out, std::string& text);

void list_open_output(list_output& out, const char* name);
void list_close_output(list_output& out);
void list_clear_line(list_output& out);
void list_put_true_count(list_output& out, uint32_t count);
void list_put_false_count(list_output& out, uint32_t count);
void list_put_marker(list_output& out, char marker);
void list_put_line_number(list_output& out, uint32_t line);
void list_set_nesting(list_output& out, uint32_t nesting);
void list_put_description(list_output& out, int32_t kind, const char* text, uint32_t row_number);
void list_put_mcdc_description(list_output& out, uint32_t condition, const char* pair_text);
void list_put_timing_line(list_output& out, const char* function_name, uint32_t line, uint32_t calls, int32_t total,
                          int32_t largest, double average);
void list_mark_own_sc_reached(list_output& out);
void list_set_statement_available(list_output& out, int32_t flag);
void list_set_statement_analysis(list_output& out, stmt_analysis* analysis);
void list_flush_line(list_output& out);
void list_write_profile_banner(list_output& out);
void list_write_untested_banner(list_output& out);
void list_write_timing_banner(list_output& out);
void list_write_contents_banner(list_output& out);
void list_write_symfile(list_output& out, const char* name, const char* modified);
void list_write_datafile(list_output& out, const char* name, const char* modified);
void list_write_chosen_file(list_output& out, const char* pattern);
void list_write_unchosen_file(list_output& out, const char* pattern);
void list_write_produced_at(list_output& out, const char* date);
void list_write_coverage_view(list_output& out, int level);
void list_write_cost_type(list_output& out, const char* text);
void list_write_notice_count(list_output& out, uint32_t count);
void list_write_monitored_file(list_output& out, const char* name, int32_t is_header);
void list_write_instr_mode(list_output& out, const instr_mode* mode);
void list_write_column_header(list_output& out);
void list_write_timing_column_header(list_output& out);
void list_write_text_line(list_output& out, const char* text);
void list_write_newline(list_output& out);
void list_write_separator(list_output& out);
void list_write_function_ter(list_output& out, const char* function_name, uint32_t covered, uint32_t all, uint32_t ter);
void list_write_function_statement_ter(list_output& out, uint32_t covered, uint32_t all, uint32_t ter);
void list_write_file_ter(list_output& out, const char* file_name, uint32_t covered, uint32_t all, uint32_t ter);
void list_write_file_statement_ter(list_output& out, uint32_t covered, uint32_t all, uint32_t ter,
                                   uint32_t na_functions);
void list_write_summary(list_output& out, uint32_t source_files, uint32_t headers, uint32_t functions,
                        uint32_t source_lines, uint32_t ter, uint32_t covered, uint32_t all, const modes_seen* seen,
                        int view);
void list_write_statement_summary(list_output& out, uint32_t ter, uint32_t covered, uint32_t all,
                                  uint32_t na_functions);
void list_write_symfile_times_title(list_output& out);
void list_write_datafile_times_title(list_output& out);
void list_write_instr_time(list_output& out, const char* file_name, int32_t instr_time);
void list_write_counters(list_output& out, uint32_t F, uint32_t J, uint32_t D, uint32_t C, uint32_t T,
                         uint32_t rewrite_count, uint32_t update_count);
void list_write_source_file_count(list_output& out, uint32_t count);
