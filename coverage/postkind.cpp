// Placeholder: every operation of this module is not built yet.
#include "postkind.h"
#include "posterr.h"

int kind_is_probe(int kind) { err_internal("stub", __LINE__); }
const char* kind_type_word(int kind) { err_internal("stub", __LINE__); }
const char* kind_format(int kind) { err_internal("stub", __LINE__); }
int kind_counters_of(int kind) { err_internal("stub", __LINE__); }
int kind_read_result(int kind) { err_internal("stub", __LINE__); }
void kind_describe(int kind, const char* text, std::string& out) { err_internal("stub", __LINE__); }
