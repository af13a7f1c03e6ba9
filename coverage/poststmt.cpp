// Placeholder: every operation of this module is not built yet.
#include "poststmt.h"
#include "postsym.h"
#include "posterr.h"

void stmt_add_probe(int32_t kind, uint32_t sc_count, uint32_t count1, uint32_t count2, const char* text) { err_internal("stub", __LINE__); }
void stmt_compute_coverage(uint32_t* reached, uint32_t* all) { err_internal("stub", __LINE__); }
int stmt_get_next_exepassed() { err_internal("stub", __LINE__); }
void stmt_analyse_function(const probe_record* function_record, uint32_t* function_sc_count, uint32_t* reached, uint32_t* all) { err_internal("stub", __LINE__); }
