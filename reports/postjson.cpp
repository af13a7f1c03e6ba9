// Placeholder: every operation of this module is not built yet.
#include "postjson.h"
#include "postsym.h"
#include "posterr.h"

void json_write_report(const char* file_name) { err_internal("stub", __LINE__); }
int json_read_next_record(probe_record* record) { err_internal("stub", __LINE__); }
std::string json_escape_text(const char* text) { err_internal("stub", __LINE__); }
