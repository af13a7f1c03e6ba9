// Header-file extraction: the stretches of a source description that stand
// between line directives naming a header file become source_file records of
// their own (is_header 1), placed just before the source they were first
// extracted from; equal stretches of later sources add their counters into
// the first one, and a differing one stays in its source with a notice.
#pragma once

void hdr_extract_headers();
int hdr_match_names(const char* a, const char* b);
