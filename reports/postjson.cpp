// The JSON report: its format texts, its escaping, and the look-ahead that
// both structured reports read the model through. The walk itself is shared
// with the XML report (poststruct).
#include "postjson.h"

#include <array>

#include "posterr.h"
#include "postiter.h"
#include "postprof.h"
#include "poststruct.h"
#include "postsym.h"

namespace {

// Builds the table of format texts at compile time, indexed by the ST_* constants and sized by
// ST_TEXT_COUNT; t{} starts every slot as a null pointer, so a slot not assigned below stays null.
// Each text carries its own tabs and line breaks, so the layout of the JSON document is set by
// these strings.
constexpr std::array<const char*, ST_TEXT_COUNT> make_json_texts() {
    std::array<const char*, ST_TEXT_COUNT> t{};
    t[ST_DOCUMENT_OPEN] = "{\n";
    t[ST_HEADER_OPEN] = "\t\"header_info\": {\n";
    t[ST_VERSION] = "\t\t\"ruxpost_version\": \"8.2.2\",\n";
    t[ST_COPYRIGHT_OPEN] = "\t\t\"copyright\": [\n";
    t[ST_COPYRIGHT_LINE] = "\t\t\t\t\"%s\"";
    t[ST_COPYRIGHT_SEPARATOR] = ",\n";
    t[ST_COPYRIGHT_CLOSE] = "\n\t\t\t\t],\n";
    t[ST_SYMBOLFILES_OPEN] = "\t\t\"symbolfiles\": [\n";
    t[ST_SYMBOLFILE] = "\t\t\t{\n\t\t\t\t\"name\": \"%s\",\n\t\t\t\t\"modified\": \"%s\"\n\t\t\t}\n";
    t[ST_SYMBOLFILES_CLOSE] = "\t\t               ],\n";
    t[ST_DATAFILES_OPEN] = "\t\t\"datafiles\": [\n";
    t[ST_DATAFILE] = "\t\t\t{\n\t\t\t\t\"name\": \"%s\",\n\t\t\t\t\"modified\": \"%s\"\n\t\t\t}\n";
    t[ST_DATAFILES_CLOSE] = "\t\t             ],\n";
    t[ST_LIST_SEPARATOR] = ",";
    t[ST_CHOSEN_OPEN] = "\t\t\"chosen_source_files\": [\n";
    // A pattern text ends its own line, so patterns need only the comma of ST_LIST_SEPARATOR
    // between them.
    t[ST_PATTERN] = "\t\t\t\"%s\"\n";
    t[ST_CHOSEN_CLOSE] = "\t\t],\n";
    t[ST_UNCHOSEN_OPEN] = "\t\t\"unchosen_source_files\": [\n";
    t[ST_UNCHOSEN_CLOSE] = "\t\t                       ],\n";
    t[ST_REPORT_GENERATED] = "\t\t\"report_generated\": \"%s\",\n";
    t[ST_REQUESTED_VIEW] = "\t\t\"requested_coverage_view\": \"%s\",\n";
    t[ST_OPTIONS] = "\t\t\"ruxpost_options\": \"%s\",\n";
    t[ST_COST_FUNCTION] = "\t\t\"execution_cost_function\": \"%s\",\n";
    t[ST_COST_TYPE] = "\t\t\"execution_cost_type\": \"%s\",\n";
    t[ST_COST_SCALING] = "\t\t\"execution_cost_scaling\": \"%s\"\n";
    t[ST_HEADER_CLOSE] = "\t}, \n";
    t[ST_NOTICES_OPEN] = "\t\"ruxpost_notices\": [\n";
    t[ST_NOTICE] = "\t\t\"%s\"\n";
    t[ST_NOTICES_CLOSE] = "\t                   ],\n";

    // The files array opens without a line break, each file name text begins with "\n" and a file
    // closes without one. For files A and B this gives "file": [, then \n{A...}, then ",", then
    // \n{B...}, and the close text "\n\t]," ends the last file's line.
    t[ST_FILES_OPEN] = "\t\"file\": [";
    t[ST_FILE_SEPARATOR] = ",";
    t[ST_FILE_NAME] = "\n\t\t{\n\t\t\"name\": \"%s\",\n";
    t[ST_FILE_TYPE] = "\t\t\"file_type\": \"%s\",\n";
    t[ST_INSTRUMENTATION_MODE] = "\t\t\"instrumentation_mode\": \"%s\",\n";
    t[ST_INSTRUMENTATION_TIMESTAMP] = "\t\t\"instrumentation_timestamp\": \"%s\",\n";
    // The four rewrite and update counts are printed with %u, while line numbers and call counts
    // below use %lu.
    t[ST_SYM_REWRITE_COUNT] = "\t\t\"sym_rewrite_count\": %u,\n";
    t[ST_SYM_UPDATE_COUNT] = "\t\t\"sym_update_count\": %u,\n";
    t[ST_DATA_REWRITE_COUNT] = "\t\t\"data_rewrite_count\": %u,\n";
    t[ST_DATA_UPDATE_COUNT] = "\t\t\"data_update_count\": %u,\n";
    t[ST_INCLUDES_OPEN] = "\t\t\"include\": [\n";
    t[ST_INCLUDE] = "\t\t\t\t\"%s\"";
    t[ST_INCLUDE_SEPARATOR] = ",\n";
    t[ST_INCLUDES_CLOSE] = "\t\t\t],\n";
    t[ST_FUNCTIONS_OPEN] = "\t\t\"function\": [\n";
    t[ST_FUNCTION_SEPARATOR] = ",\n\t\t                  ";
    // The trailing comma is inside the linedir text itself, unlike the probe texts, which leave
    // the comma to ST_PROBE_SEPARATOR.
    t[ST_LINEDIR] =
        "\t\t\t\t{\n\t\t\t\t\t\"type\": \"linedir\",\n\t\t\t\t\t\"line\": %lu,\n\t\t\t\t\t\"sc_count\": %u,\n\t\t\t\t\t\"nesting\": %u,\n\t\t\t\t\t\"descr\": \"%s\"\n\t\t\t\t},\n";

    // Opens one function object; its name is the only placeholder.
    t[ST_FUNCTION_OPEN] = "\t\t{\n\t\t\t\"name\": \"%s\",\n";
    t[ST_PARAMETERS] = "\t\t\t\"parameters\": \"%s\",\n";
    t[ST_DEFINED_AT_LINE] = "\t\t\t\"defined_at_line\": %lu,\n";
    t[ST_CALL_COUNT] = "\t\t\t\"call_count\": %lu,\n";
    // Costs are signed (%ld) and the average is printed with one decimal, so an average of 2.25
    // appears as 2.2 or 2.3 depending on rounding of the printf family.
    t[ST_TOTAL_COST] = "\t\t\t\"total_execution_cost\": %ld,\n";
    t[ST_AVERAGE_COST] = "\t\t\t\"average_execution_cost\": %.1f,\n";
    t[ST_MAX_COST] = "\t\t\t\"max_execution_cost\": %ld,\n";
    // The _NONE texts keep the same keys as the three cost texts but write JSON null in place of a
    // number.
    t[ST_TOTAL_COST_NONE] = "\t\t\t\"total_execution_cost\": null,\n";
    t[ST_AVERAGE_COST_NONE] = "\t\t\t\"average_execution_cost\": null,\n";
    t[ST_MAX_COST_NONE] = "\t\t\t\"max_execution_cost\": null,\n";
    t[ST_PROBES_OPEN] = "\t\t\t\"probe\": [\n";
    t[ST_PROBE_SEPARATOR] = ",\n";
    // Every probe text ends at its closing brace with no line break; ST_PROBE_SEPARATOR or the
    // "\n" at the start of ST_PROBES_CLOSE ends the line. The variants differ only in the keys
    // they carry: count1, count2 or both, "alarmed": true, "exepassed", eval_no or subcond_no; in
    // each the type is the first placeholder and the description the last.
    t[ST_PROBE_COUNT1] =
        "\t\t\t\t{\n\t\t\t\t\t\"type\": \"%s\",\n\t\t\t\t\t\"count1\": %lu,\n\t\t\t\t\t\"line\": %lu,\n\t\t\t\t\t\"sc_count\": %u,\n\t\t\t\t\t\"nesting\": %u,\n\t\t\t\t\t\"descr\": \"%s\"\n\t\t\t\t}";
    t[ST_PROBE_COUNT2] =
        "\t\t\t\t{\n\t\t\t\t\t\"type\": \"%s\",\n\t\t\t\t\t\"count2\": %lu,\n\t\t\t\t\t\"line\": %lu,\n\t\t\t\t\t\"sc_count\": %u,\n\t\t\t\t\t\"nesting\": %u,\n\t\t\t\t\t\"descr\": \"%s\"\n\t\t\t\t}";
    t[ST_PROBE_COUNT1_PASSED] =
        "\t\t\t\t{\n\t\t\t\t\t\"type\": \"%s\",\n\t\t\t\t\t\"count1\": %lu,\n\t\t\t\t\t\"line\": %lu,\n\t\t\t\t\t\"sc_count\": %u,\n\t\t\t\t\t\"nesting\": %u,\n \t\t\t\t\t\"exepassed\": true,\n \t\t\t\t\t\"descr\": \"%s\"\n\t\t\t\t}";
    t[ST_PROBE_COUNT1_NOT_PASSED] =
        "\t\t\t\t{\n\t\t\t\t\t\"type\": \"%s\",\n \t\t\t\t\t\"count1\": %lu,\n\t\t\t\t\t\"line\": %lu,\n\t\t\t\t\t\"sc_count\": %u,\n\t\t\t\t\t\"nesting\": %u,\n\t\t\t\t\t\"exepassed\": false,\n\t\t\t\t\t\"descr\": \"%s\"\t\t\t\t}";
    t[ST_PROBE_COUNT1_ALARMED] =
        "\t\t\t\t{\n\t\t\t\t\t\"type\": \"%s\",\n\t\t\t\t\t\"count1\": %lu,\n\t\t\t\t\t\"alarmed\": true,\n\t\t\t\t\t\"line\": %lu,\n\t\t\t\t\t\"sc_count\": %u,\n\t\t\t\t\t\"nesting\": %u,\n\t\t\t\t\t\"descr\": \"%s\"\n\t\t\t\t}";
    t[ST_PROBE_COUNT1_ALARMED_PASSED] =
        "\t\t\t\t{\n\t\t\t\t\t\"type\": \"%s\",\n\t\t\t\t\t\"count1\": %lu,\n\t\t\t\t\t\"alarmed\": true,\n\t\t\t\t\t\"line\": %lu,\n\t\t\t\t\t\"sc_count\": %u,\n\t\t\t\t\t\"nesting\": %u,\n \t\t\t\t\t\"exepassed\": true,\n \t\t\t\t\t\"descr\": \"%s\"\n\t\t\t\t}";
    t[ST_PROBE_COUNT1_ALARMED_NOT_PASSED] =
        "\t\t\t\t{\n\t\t\t\t\t\"type\": \"%s\",\n\t\t\t\t\t\"count1\": %lu,\n\t\t\t\t\t\"alarmed\": true,\n\t\t\t\t\t\"line\": %lu,\n\t\t\t\t\t\"sc_count\": %u,\n\t\t\t\t\t\"nesting\": %u,\n\t\t\t\t\t\"exepassed\": false,\n\t\t\t\t\t\"descr\": \"%s\"\n\t\t\t\t}";
    t[ST_PROBE_BOTH_COUNTS] =
        "\t\t\t\t{\n\t\t\t\t\t\"type\": \"%s\",\n\t\t\t\t\t\"count1\": %lu,\n\t\t\t\t\t\"count2\": %lu,\n\t\t\t\t\t\"line\": %lu,\n\t\t\t\t\t\"sc_count\": %u,\n\t\t\t\t\t\"nesting\": %u,\n\t\t\t\t\t\"descr\": \"%s\"\n\t\t\t\t}";
    t[ST_PROBE_BOTH_COUNTS_ALARMED] =
        "\t\t\t\t{\n\t\t\t\t\t\"type\": \"%s\",\n\t\t\t\t\t\"count1\": %lu,\n\t\t\t\t\t\"count2\": %lu,\n\t\t\t\t\t\"alarmed\": true,\n\t\t\t\t\t\"line\": %lu,\n\t\t\t\t\t\"sc_count\": %u,\n\t\t\t\t\t\"nesting\": %u,\n\t\t\t\t\t\"descr\": \"%s\"\n\t\t\t\t}";
    t[ST_PROBE_TRUE_ROW] =
        "\t\t\t\t{\n\t\t\t\t\t\"type\": \"%s\",\n\t\t\t\t\t\"count1\": %lu,\n\t\t\t\t\t\"line\": %lu,\n\t\t\t\t\t\"sc_count\": %u,\n\t\t\t\t\t\"nesting\": %u,\n\t\t\t\t\t\"eval_no\": %u,\n\t\t\t\t\t\"descr\": \"%s\"\n\t\t\t\t}";
    t[ST_PROBE_TRUE_ROW_ALARMED] =
        "\t\t\t\t{\n\t\t\t\t\t\"type\": \"%s\",\n\t\t\t\t\t\"count1\": %lu,\n\t\t\t\t\t\"alarmed\": true,\n\t\t\t\t\t\"line\": %lu,\n\t\t\t\t\t\"sc_count\": %u,\n\t\t\t\t\t\"nesting\": %u,\n\t\t\t\t\t\"eval_no\": %u,\n\t\t\t\t\t\"descr\": \"%s\"\n\t\t\t\t}";
    t[ST_PROBE_FALSE_ROW] =
        "\t\t\t\t{\n\t\t\t\t\t\"type\": \"%s\",\n\t\t\t\t\t\"count2\": %lu,\n\t\t\t\t\t\"line\": %lu,\n\t\t\t\t\t\"sc_count\": %u,\n\t\t\t\t\t\"nesting\": %u,\n\t\t\t\t\t\"eval_no\": %u,\n\t\t\t\t\t\"descr\": \"%s\"\n\t\t\t\t}";
    t[ST_PROBE_FALSE_ROW_ALARMED] =
        "\t\t\t\t{\n\t\t\t\t\t\"type\": \"%s\",\n\t\t\t\t\t\"count2\": %lu,\n\t\t\t\t\t\"alarmed\": true,\n\t\t\t\t\t\"line\": %lu,\n\t\t\t\t\t\"sc_count\": %u,\n\t\t\t\t\t\"nesting\": %u,\n\t\t\t\t\t\"eval_no\": %u,\n\t\t\t\t\t\"descr\": \"%s\"\n\t\t\t\t}";
    // Condition probes carry no count, only their subcondition number.
    t[ST_PROBE_CONDITION] =
        "\t\t\t\t{\n\t\t\t\t\t\"type\": \"%s\",\n\t\t\t\t\t\"line\": %lu,\n\t\t\t\t\t\"sc_count\": %u,\n\t\t\t\t\t\"nesting\": %u,\n\t\t\t\t\t\"subcond_no\": %u,\n\t\t\t\t\t\"descr\": \"%s\"\n\t\t\t\t}";
    t[ST_PROBE_CONDITION_ALARMED] =
        "\t\t\t\t{\n\t\t\t\t\t\"type\": \"%s\",\n\t\t\t\t\t\"alarmed\": true,\n\t\t\t\t\t\"line\": %lu,\n\t\t\t\t\t\"sc_count\": %u,\n\t\t\t\t\t\"nesting\": %u,\n\t\t\t\t\t\"subcond_no\": %u,\n\t\t\t\t\t\"descr\": \"%s\"\n\t\t\t\t}";
    t[ST_PROBE_PLAIN] =
        "\t\t\t\t{\n\t\t\t\t\t\"type\": \"%s\",\n\t\t\t\t\t\"line\": %lu,\n\t\t\t\t\t\"sc_count\": %u,\n\t\t\t\t\t\"nesting\": %u,\n\t\t\t\t\t\"descr\": \"%s\"\n\t\t\t\t}";
    t[ST_PROBE_PLAIN_PASSED] =
        "\t\t\t\t{\n\t\t\t\t\t\"type\": \"%s\",\n\t\t\t\t\t\"line\": %lu,\n\t\t\t\t\t\"sc_count\": %u,\n\t\t\t\t\t\"nesting\": %u,\n\t\t\t\t\t\"exepassed\": true,\n\t\t\t\t\t\"descr\": \"%s\"\n\t\t\t\t}";
    t[ST_PROBE_PLAIN_NOT_PASSED] =
        "\t\t\t\t{\n\t\t\t\t\t\"type\": \"%s\",\n\t\t\t\t\t\"line\": %lu,\n\t\t\t\t\t\"sc_count\": %u,\n\t\t\t\t\t\"nesting\": %u,\n\t\t\t\t\t\"exepassed\": false,\n\t\t\t\t\t\"descr\": \"%s\"\n\t\t\t\t}";
    // Like ST_LINEDIR, this text ends with "},\n", comma included.
    t[ST_PROBE_LINEDIR_IN_FUNCTION] =
        "\t\t\t\t{\n\t\t\t\t\t\"type\": \"linedir_in_function\",\n\t\t\t\t\t\"line\": %lu,\n\t\t\t\t\t\"sc_count\": %u,\n\t\t\t\t\t\"nesting\": %u,\n\t\t\t\t\t\"descr\": \"%s\"\n\t\t\t\t},\n";
    t[ST_PROBES_CLOSE] = "\n\t\t\t\t],\n";
    t[ST_FUNCTION_SUMMARY_OPEN] = "\t\t\t\"summary\": {\n";
    t[ST_FUNCTION_TER] = "\t\t\t\t\"ter\": %u,\n";
    t[ST_FUNCTION_HITS] = "\t\t\t\t\"hits\": %u,\n";
    t[ST_FUNCTION_ALL] = "\t\t\t\t\"all\": %u,\n";
    t[ST_FUNCTION_STATEMENT_TER] = "\t\t\t\t\"statement_ter\": %u,\n";
    t[ST_FUNCTION_STATEMENT_HITS] = "\t\t\t\t\"statement_hits\": %u,\n";
    t[ST_FUNCTION_STATEMENT_ALL] = "\t\t\t\t\"statement_all\": %u,\n";
    // The last key of the function summary has no trailing comma and takes %s, so the boolean word
    // is supplied by the caller rather than fixed here.
    t[ST_FUNCTION_STATEMENT_AVAILABLE] = "\t\t\t\t\"statement_available\": %s\n";
    t[ST_FUNCTION_SUMMARY_CLOSE] = "\t\t\t}\n";
    t[ST_FUNCTION_CLOSE] = "\t\t}\n";
    t[ST_FUNCTIONS_CLOSE] = "\t\t],\n";

    // The file summary mirrors the function summary but counts functions and lines and ends on
    // statement_na_functions without a comma.
    t[ST_FILE_SUMMARY_OPEN] = "\t\t\"summary\": {\n";
    t[ST_FILE_FUNCTIONS] = "\t\t\t\"functions\": %u,\n";
    t[ST_FILE_LINES] = "\t\t\t\"lines\": %lu,\n";
    t[ST_FILE_TER] = "\t\t\t\"ter\": %u, \n";
    t[ST_FILE_HITS] = "\t\t\t\"hits\": %u,\n";
    t[ST_FILE_ALL] = "\t\t\t\"all\": %u,\n";
    t[ST_FILE_STATEMENT_TER] = "\t\t\t\"statement_ter\": %u,\n";
    t[ST_FILE_STATEMENT_HITS] = "\t\t\t\"statement_hits\": %u,\n";
    t[ST_FILE_STATEMENT_ALL] = "\t\t\t\"statement_all\": %u,\n";
    t[ST_FILE_STATEMENT_NA_FUNCTIONS] = "\t\t\t\"statement_na_functions\": %u\n";
    t[ST_FILE_SUMMARY_CLOSE] = "\t\t}\n";
    t[ST_FILE_CLOSE] = "\t\t}";
    t[ST_FILES_CLOSE] = "\n\t],\n";

    // The run summary adds the shown coverage views and the counts of files and headers.
    t[ST_SUMMARY_OPEN] = "\t\"summary\": {\n";
    t[ST_SUMMARY_VIEWS] = "\t\t\"shown_coverage_views\": \"%s\",\n";
    t[ST_SUMMARY_FILES] = "\t\t\"files\": %u,\n";
    t[ST_SUMMARY_HEADERS] = "\t\t\"headers\": %u,\n";
    t[ST_SUMMARY_FUNCTIONS] = "\t\t\"functions\": %u,\n";
    t[ST_SUMMARY_LINES] = "\t\t\"lines\": %lu,\n";
    t[ST_SUMMARY_TER] = "\t\t\"ter\": %u,\n";
    t[ST_SUMMARY_HITS] = "\t\t\"hits\": %u,\n";
    t[ST_SUMMARY_ALL] = "\t\t\"all\": %u,\n";
    t[ST_SUMMARY_STATEMENT_TER] = "\t\t\"statement_ter\": %u,\n";
    t[ST_SUMMARY_STATEMENT_HITS] = "\t\t\"statement_hits\": %u,\n";
    t[ST_SUMMARY_STATEMENT_ALL] = "\t\t\"statement_all\": %u,\n";
    t[ST_SUMMARY_STATEMENT_NA_FUNCTIONS] = "\t\t\"statement_na_functions\": %u\n";
    t[ST_SUMMARY_CLOSE] = "\t}\n\n";
    // The document closes with the one brace that ST_DOCUMENT_OPEN opened.
    t[ST_DOCUMENT_CLOSE] = "}\n";
    return t;
}

// Evaluated once at compile time; json_syntax keeps a pointer into this array, which lives for the
// whole program.
constexpr std::array<const char*, ST_TEXT_COUNT> json_texts = make_json_texts();

// The text with the backslash and the double quote escaped by a backslash
// and each control byte 0x01 to 0x1F as a backslash, 'u' and four hex
// digits, in one pass: runs without such bytes go in whole.
void json_escape_append(std::string& out, const char* text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    const char* run = text;
    // The loop stops only at the terminating NUL; run marks the first byte not yet copied to out.
    for (const char* p = text;; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        // Bytes above 0x1F other than the backslash and the double quote pass unchanged, including
        // 0x7F and every byte of 0x80 and above, so multi-byte UTF-8 sequences are copied as they
        // are.
        if (c > 0x1F && c != '\\' && c != '"') continue;
        // The pending run is flushed before any byte that needs work, and this also copies the
        // tail when c is the NUL.
        out.append(run, static_cast<size_t>(p - run));
        if (c == '\0') return;
        // For the text a"b the run "a" is appended, then \" , then the run restarts at b.
        if (c == '\\' || c == '"') {
            const char escaped[2] = {'\\', static_cast<char>(c)};
            out.append(escaped, 2);
        } else {
            const char escaped[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
            out.append(escaped, 6);
        }
        // The next run starts just after the escaped byte.
        run = p + 1;
    }
}

// Groups the JSON escaping, the text table and the words true and false into the one struct_syntax
// that this file hands to the shared structured walk.
const struct_syntax json_syntax = {
    "postjson", 1862, 1698, 1985, json_escape_append, json_texts.data(), "true", "false",
};

}  // namespace

// The whole report is written by the walk shared with XML; only the syntax passed here makes it
// JSON.
void json_write_report(const char* file_name) { struct_write_report(&json_syntax, file_name); }

// Gives prof_lookahead's result for the walk, with 1 as its last argument; the record is filled in
// place.
int json_read_next_record(report_walk& walk, probe_record* record) { return prof_lookahead(walk, record, 1); }

// Returns a new string holding the escaped text; an empty text gives an empty string, and the text
// must not be null because the loop reads it at once.
std::string json_escape_text(const char* text) {
    std::string result;
    json_escape_append(result, text);
    return result;
}

// Returns the address of the same static object on every call, valid for the whole run; the report
// run's make_part passes it to struct_report_part for a JSON report.
const struct_syntax* json_get_syntax() { return &json_syntax; }
