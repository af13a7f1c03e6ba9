// Configuration files (rux.ini) and the program parameters. The library part
// searches RUXHOME, RUXINIT, the current directory and -c files, reads
// assignment, section, comment and continuation lines with $(NAME)
// references into every registered parameter set, and reports by status
// (error_code values, ERR_NONE on success) with the message texts left in
// cfg_error_texts. The program part registers the one set of TIMER, TICK and
// EXECUTION_COST_TYPE, turns failing statuses into err_report calls, applies
// -C parameters, tests TICK and serves the values to the writers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

enum param_index {
    PARAM_TIMER = 0,
    PARAM_TICK = 1,
    PARAM_EXECUTION_COST_TYPE = 2,
};

typedef void (*cfg_log_function)(const char* line);

struct param_def {
    const char* name;
};
struct param_value {
    char* text;
    size_t length;    // of text
    size_t capacity;  // bytes allocated for text, so that appends grow it in place
};
struct param_section {
    char* name;
    param_value** values;
    param_section* next;
};
struct param_set {
    const param_def* names;
    int32_t count;
    param_section* sections;
    param_section* current;
    param_set* next;
};

struct cfg_texts {
    char subject[129];
    char reason[129];
};

// Library.
param_section* cfg_add_section(param_set* set, const char* name);
int cfg_search_files(const char* base_name, const char* home_variable, const char* init_variable,
                     const char* command_line_files, cfg_log_function log, int* status);
// Loads one file into every registered set and logs the outcome.
int cfg_load_file(const char* path, cfg_log_function log);
// Reads all lines of an open file into the given sets, each starting in its
// default section.
int cfg_read_file(std::FILE* file, param_set* sets);
int cfg_parse_assignment(const char* text, param_set* sets);
int cfg_select_section(const char* name, param_set* sets);
const cfg_texts* cfg_get_error_texts();
// Registers a set at the head of the list of sets.
void cfg_register_set(param_set* set);
param_set* cfg_get_param_sets();

// Program parameters.
void cfg_load(const char* command_line_files, int32_t verbose);
void cfg_apply_param(const char* text);
void cfg_check_tick();
const char* cfg_get_param(int index);
void cfg_print_log_line(const char* line);
// TICK read as an unsigned whole number with base prefixes, kept as a
// signed 32-bit divisor (what the time listing and both reports scale by).
int32_t cfg_get_tick_divisor();
