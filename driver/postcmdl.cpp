// Placeholder: every operation of this module is not built yet.
#include "postcmdl.h"
#include "posterr.h"

// run passes the expanded words here, not the process's own argc and argv; the array ends with a
// null pointer after the last word.
void cmdl_parse(int argc, char** argv) { err_internal("stub", __LINE__); }
void cmdl_set_coverage_view(int level) { err_internal("stub", __LINE__); }
int cmdl_get_coverage_view() { err_internal("stub", __LINE__); }
// run passes this list to files_collect_inputs for reports and to files_collect_symfiles when a
// target symbol file is written.
strlist* cmdl_get_symfiles() { err_internal("stub", __LINE__); }
strlist* cmdl_get_datafiles() { err_internal("stub", __LINE__); }
strlist* cmdl_get_chosen_files() { err_internal("stub", __LINE__); }
strlist* cmdl_get_unchosen_files() { err_internal("stub", __LINE__); }
strlist* cmdl_get_config_params() { err_internal("stub", __LINE__); }
const char* cmdl_get_config_files() { err_internal("stub", __LINE__); }
// run asks for this only when no report output and neither list flag is set; non-null makes the
// run add data files.
const char* cmdl_get_target_datafile() { err_internal("stub", __LINE__); }
// run reaches this only when no report is requested and no target data file is given.
const char* cmdl_get_target_symfile() { err_internal("stub", __LINE__); }
// Any of the five report outputs being non-null makes run write reports; each becomes one request.
const char* cmdl_get_profile_file() { err_internal("stub", __LINE__); }
const char* cmdl_get_untested_file() { err_internal("stub", __LINE__); }
const char* cmdl_get_timing_file() { err_internal("stub", __LINE__); }
const char* cmdl_get_xml_file() { err_internal("stub", __LINE__); }
const char* cmdl_get_json_file() { err_internal("stub", __LINE__); }
const char* cmdl_get_options_text() { err_internal("stub", __LINE__); }
int32_t cmdl_get_listing_width() { err_internal("stub", __LINE__); }
// run also uses this when no work was chosen: nonzero then prints the banner.
int32_t cmdl_get_verbose_flag() { err_internal("stub", __LINE__); }
// run checks this before cmdl_get_list_counters_flag, so the plain listing wins when both are set.
int32_t cmdl_get_list_flag() { err_internal("stub", __LINE__); }
int32_t cmdl_get_list_counters_flag() { err_internal("stub", __LINE__); }
int32_t cmdl_get_nhe_flag() { err_internal("stub", __LINE__); }
int32_t cmdl_get_onlycf_flag() { err_internal("stub", __LINE__); }
void cmdl_read_options_file(cmdl_word** head, const char* file_name) { err_internal("stub", __LINE__); }
int cmdl_match_wildcard(const void* pattern, const void* file_name) { err_internal("stub", __LINE__); }
int cmdl_chars_equal(char a, char b) { err_internal("stub", __LINE__); }
// run calls this before cmdl_parse and builds the argument array from its result.
std::vector<std::string> cmdl_expand_wildcards(int argc, char** argv) { err_internal("stub", __LINE__); }
