// Placeholder: every operation of this module is not built yet.
#include "postmcdc.h"
#include "posterr.h"

void mcdc_add_vector(int32_t outcome, uint32_t count, const char* text) { err_internal("stub", __LINE__); }
void mcdc_find_pairs() { err_internal("stub", __LINE__); }
int mcdc_get_next_pair(uint32_t* not_shown, uint32_t* subcond_no, char* text) { err_internal("stub", __LINE__); }
