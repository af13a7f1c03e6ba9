// The JSON report (-j): one object with header_info, ruxpost_notices, the
// file array (files, functions, probe objects) and the run's summary, written
// with fixed format texts whose whitespace and comma places are part of the
// format; the same walk and numbers as the listings.
#pragma once

#include <string>

struct probe_record;
struct report_walk;
struct struct_syntax;

void json_write_report(const char* file_name);
// The next record of the walk that is not a line directive, with its held
// directives updated (a directive held for a function start at position 0).
int json_read_next_record(report_walk& walk, probe_record* record);
std::string json_escape_text(const char* text);

// The format texts, escaping and words of the JSON report, for the shared
// structured-report walk.
const struct_syntax* json_get_syntax();
