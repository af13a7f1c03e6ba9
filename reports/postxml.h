// The XML report (-x): the content of the JSON report as an ISO-8859-1 XML
// document with the root element rux_xml_report, its own escaping and its own
// words for true, false and empty values.
#pragma once

#include <string>

struct struct_syntax;

void xml_write_report(const char* file_name);
std::string xml_escape_text(const char* text);

// The format texts, escaping and words of the XML report, for the shared
// structured-report walk.
const struct_syntax* xml_get_syntax();
