// Placeholder: every operation of this module is not built yet.
#include "posthdr.h"
#include "posterr.h"

void hdr_extract_headers() { err_internal("stub", __LINE__); }
int hdr_match_names(const char* a, const char* b) { err_internal("stub", __LINE__); }
