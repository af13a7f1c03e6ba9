// Placeholder: every operation of this module is not built yet.
#include "postxml.h"
#include "posterr.h"

void xml_write_report(const char* file_name) { err_internal("stub", __LINE__); }
std::string xml_escape_text(const char* text) { err_internal("stub", __LINE__); }
