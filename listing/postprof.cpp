// Placeholder: every operation of this module is not built yet.
#include "postprof.h"
#include "posterr.h"

probe_record pending_linedir;
probe_record pending_linedir_in_function;
probe_record pending_decision;
probe_record current_function;
void report_write(int kind, const char* file_name) { err_internal("stub", __LINE__); }
void prof_write_coverage_listing(int mode) { err_internal("stub", __LINE__); }
void prof_write_timing_listing() { err_internal("stub", __LINE__); }
void prof_write_contents_body(int kind, int32_t any_symfile, int32_t any_datafile) { err_internal("stub", __LINE__); }
int prof_lookahead(probe_record* record, int zero_linedir_position) { err_internal("stub", __LINE__); }
int prof_next_record(probe_record* record) { err_internal("stub", __LINE__); }
