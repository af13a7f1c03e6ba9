// The command line and the option state: the arguments (after the start-up
// wildcard expansion) and the words of options files, read into report files,
// -a targets, symbol- and data-file names, -f/-nf patterns, configuration
// requests, the coverage view, the listing width and flags. A bad or
// inconsistent command line is refused as a whole with ERR_COMMAND_LINE
// before any other file is read. After cmdl_parse returns, the state is
// read-only and reachable only through the getters.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct strlist;

enum coverage_view_level {
    COVERAGE_VIEW_FUNCTION = 0,
    COVERAGE_VIEW_DECISION = 1,
    COVERAGE_VIEW_CONDITION = 2,
    COVERAGE_VIEW_MCDC = 3,
    COVERAGE_VIEW_AS_INSTRUMENTED = 4,
};

// One word of the command line or of an options file.
struct cmdl_word {
    char* text;
    int32_t owned;
    cmdl_word* next;
};

void cmdl_parse(int argc, char** argv);

void cmdl_set_coverage_view(int level);
int cmdl_get_coverage_view();

strlist* cmdl_get_symfiles();
strlist* cmdl_get_datafiles();
strlist* cmdl_get_chosen_files();
strlist* cmdl_get_unchosen_files();
strlist* cmdl_get_config_params();
const char* cmdl_get_config_files();
const char* cmdl_get_target_datafile();
const char* cmdl_get_target_symfile();
const char* cmdl_get_profile_file();
const char* cmdl_get_untested_file();
const char* cmdl_get_timing_file();
const char* cmdl_get_xml_file();
const char* cmdl_get_json_file();
const char* cmdl_get_options_text();
int32_t cmdl_get_listing_width();
int32_t cmdl_get_verbose_flag();
int32_t cmdl_get_list_flag();
int32_t cmdl_get_list_counters_flag();
int32_t cmdl_get_nhe_flag();
int32_t cmdl_get_onlycf_flag();

// Options files, patterns and wildcard arguments.
void cmdl_read_options_file(cmdl_word** head, const char* file_name);
int cmdl_match_wildcard(const void* pattern, const void* file_name);
int cmdl_chars_equal(char a, char b);
// The start-up expansion: every argument (after the program name) holding
// '*' or '?' is replaced by the matching directory entries.
std::vector<std::string> cmdl_expand_wildcards(int argc, char** argv);
