// Placeholder: every operation of this module is not built yet.
#include "postcfg.h"
#include "posterr.h"

param_section* cfg_add_section(param_set* set, const char* name) { err_internal("stub", __LINE__); }
int cfg_search_files(const char* base_name, const char* home_variable, const char* init_variable, const char* command_line_files, cfg_log_function log, int* status) { err_internal("stub", __LINE__); }
int cfg_parse_assignment(const char* text, param_set* sets) { err_internal("stub", __LINE__); }
int cfg_select_section(const char* name, param_set* sets) { err_internal("stub", __LINE__); }
const cfg_texts* cfg_get_error_texts() { err_internal("stub", __LINE__); }
void cfg_register_set(param_set* set) { err_internal("stub", __LINE__); }
param_set* cfg_get_param_sets() { err_internal("stub", __LINE__); }
// run calls this first after cmdl_parse, with the configuration file names and the verbose flag
// from the command line; the -C parameters are applied only after it.
void cfg_load(const char* command_line_files, int32_t verbose) { err_internal("stub", __LINE__); }
// run calls this once for each text of cmdl_get_config_params, in list order, after cfg_load.
void cfg_apply_param(const char* text) { err_internal("stub", __LINE__); }
// run calls this after every -C parameter has been applied, and before any work of the run is
// chosen.
void cfg_check_tick() { err_internal("stub", __LINE__); }
const char* cfg_get_param(int index) { err_internal("stub", __LINE__); }
void cfg_print_log_line(const char* line) { err_internal("stub", __LINE__); }
int32_t cfg_get_tick_divisor() { err_internal("stub", __LINE__); }
