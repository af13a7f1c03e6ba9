// The walk shared by the two structured reports (XML and JSON): one walk over
// the model that writes the header, the notices, every file with its include
// lines, functions and probes, and the summaries of every function, file and
// of the run, with the counting rule of the listings. What differs between
// the two reports is handed in as a syntax description: the table of format
// texts, the escaping of text values, the words of true and false, and the
// module name and line numbers of the internal errors. A separator or
// enclosing text that one syntax does not have is an empty text in its table.
//
// Every report walk keeps its own state (output, sums, per-function flags),
// created afresh for each report.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "poststmt.h"

class report_part;

// Indices of the format table of a syntax. Conversions: %s text, %u and %lu
// an unsigned 32-bit number, %ld a signed 32-bit number, %.1f a real number
// with one decimal; "%%" stands for one percent sign.
enum struct_text {
    // Document and header.
    ST_DOCUMENT_OPEN,
    ST_HEADER_OPEN,
    ST_VERSION,
    ST_COPYRIGHT_OPEN,
    ST_COPYRIGHT_LINE,  // %s: a copyright line, written without escaping
    ST_COPYRIGHT_SEPARATOR,
    ST_COPYRIGHT_CLOSE,
    ST_SYMBOLFILES_OPEN,
    ST_SYMBOLFILE,  // %s name, %s modified
    ST_SYMBOLFILES_CLOSE,
    ST_DATAFILES_OPEN,
    ST_DATAFILE,  // %s name, %s modified
    ST_DATAFILES_CLOSE,
    ST_LIST_SEPARATOR,  // between two input files, two patterns, two notices
    ST_CHOSEN_OPEN,
    ST_PATTERN,  // %s
    ST_CHOSEN_CLOSE,
    ST_UNCHOSEN_OPEN,
    ST_UNCHOSEN_CLOSE,
    ST_REPORT_GENERATED,
    ST_REQUESTED_VIEW,
    ST_OPTIONS,
    ST_COST_FUNCTION,
    ST_COST_TYPE,
    ST_COST_SCALING,
    ST_HEADER_CLOSE,
    ST_NOTICES_OPEN,
    ST_NOTICE,  // %s
    ST_NOTICES_CLOSE,
    // Files.
    ST_FILES_OPEN,
    ST_FILE_SEPARATOR,
    ST_FILE_NAME,
    ST_FILE_TYPE,
    ST_INSTRUMENTATION_MODE,
    ST_INSTRUMENTATION_TIMESTAMP,
    ST_SYM_REWRITE_COUNT,
    ST_SYM_UPDATE_COUNT,
    ST_DATA_REWRITE_COUNT,
    ST_DATA_UPDATE_COUNT,
    ST_INCLUDES_OPEN,
    ST_INCLUDE,
    ST_INCLUDE_SEPARATOR,
    ST_INCLUDES_CLOSE,
    ST_FUNCTIONS_OPEN,
    ST_FUNCTION_SEPARATOR,
    ST_LINEDIR,  // the directive before a function: %lu line, %u sc_count, %u nesting, %s descr
    // Functions.
    ST_FUNCTION_OPEN,
    ST_PARAMETERS,
    ST_DEFINED_AT_LINE,
    ST_CALL_COUNT,
    ST_TOTAL_COST,
    ST_AVERAGE_COST,
    ST_MAX_COST,
    ST_TOTAL_COST_NONE,
    ST_AVERAGE_COST_NONE,
    ST_MAX_COST_NONE,
    ST_PROBES_OPEN,
    ST_PROBE_SEPARATOR,
    // Probes: %s type word, the counter value(s), %lu line, %u sc_count,
    // %u nesting, the row or condition number where there is one, %s descr.
    ST_PROBE_COUNT1,
    ST_PROBE_COUNT2,
    ST_PROBE_COUNT1_PASSED,
    ST_PROBE_COUNT1_NOT_PASSED,
    ST_PROBE_COUNT1_ALARMED,
    ST_PROBE_COUNT1_ALARMED_PASSED,
    ST_PROBE_COUNT1_ALARMED_NOT_PASSED,
    ST_PROBE_BOTH_COUNTS,
    ST_PROBE_BOTH_COUNTS_ALARMED,
    ST_PROBE_TRUE_ROW,
    ST_PROBE_TRUE_ROW_ALARMED,
    ST_PROBE_FALSE_ROW,
    ST_PROBE_FALSE_ROW_ALARMED,
    ST_PROBE_CONDITION,
    ST_PROBE_CONDITION_ALARMED,
    ST_PROBE_PLAIN,
    ST_PROBE_PLAIN_PASSED,
    ST_PROBE_PLAIN_NOT_PASSED,
    ST_PROBE_LINEDIR_IN_FUNCTION,  // %lu line, %u sc_count, %u nesting, %s descr
    // Function summary.
    ST_PROBES_CLOSE,
    ST_FUNCTION_SUMMARY_OPEN,
    ST_FUNCTION_TER,
    ST_FUNCTION_HITS,
    ST_FUNCTION_ALL,
    ST_FUNCTION_STATEMENT_TER,
    ST_FUNCTION_STATEMENT_HITS,
    ST_FUNCTION_STATEMENT_ALL,
    ST_FUNCTION_STATEMENT_AVAILABLE,  // %s: the word of true or false
    ST_FUNCTION_SUMMARY_CLOSE,
    ST_FUNCTION_CLOSE,
    ST_FUNCTIONS_CLOSE,
    // File summary.
    ST_FILE_SUMMARY_OPEN,
    ST_FILE_FUNCTIONS,
    ST_FILE_LINES,
    ST_FILE_TER,
    ST_FILE_HITS,
    ST_FILE_ALL,
    ST_FILE_STATEMENT_TER,
    ST_FILE_STATEMENT_HITS,
    ST_FILE_STATEMENT_ALL,
    ST_FILE_STATEMENT_NA_FUNCTIONS,
    ST_FILE_SUMMARY_CLOSE,
    ST_FILE_CLOSE,
    ST_FILES_CLOSE,
    // Run summary and end of the document.
    ST_SUMMARY_OPEN,
    ST_SUMMARY_VIEWS,
    ST_SUMMARY_FILES,
    ST_SUMMARY_HEADERS,
    ST_SUMMARY_FUNCTIONS,
    ST_SUMMARY_LINES,
    ST_SUMMARY_TER,
    ST_SUMMARY_HITS,
    ST_SUMMARY_ALL,
    ST_SUMMARY_STATEMENT_TER,
    ST_SUMMARY_STATEMENT_HITS,
    ST_SUMMARY_STATEMENT_ALL,
    ST_SUMMARY_STATEMENT_NA_FUNCTIONS,
    ST_SUMMARY_CLOSE,
    ST_DOCUMENT_CLOSE,
    ST_TEXT_COUNT
};

// Appends `text` with the report's escapes to `out`.
typedef void (*struct_escape_function)(std::string& out, const char* text);

struct struct_syntax {
    const char* module;                      // module name of internal errors
    unsigned long counter_probe_error_line;  // a counter probe without a type word
    unsigned long plain_probe_error_line;    // a plain probe without a type word
    unsigned long decision_error_line;       // a decision of a kind that is no decision
    struct_escape_function escape;
    const char* const* texts;  // ST_TEXT_COUNT format texts
    const char* true_word;
    const char* false_word;
};

// The two lines of the copyright array (plain ASCII, nothing to escape).
extern const char* const struct_copyright_lines[2];

// Writes the whole report named `file_name` ("-" or "stdout": standard
// output, never closed) in the given syntax; it keeps no statement results.
// A failure leaves the report written up to it and goes on up to main,
// which reports it.
void struct_write_report(const struct_syntax* syntax, const char* file_name);
// The report of `syntax` as a part of a report run, into a file of its own,
// keeping statement results as `keeping` says.
std::unique_ptr<report_part> struct_report_part(const struct_syntax* syntax, stmt_keeping keeping);

// One argument of a format text.
struct struct_arg {
    enum arg_type { TEXT, RAW_TEXT, UNSIGNED, SIGNED, REAL } type;
    const char* text;
    uint32_t unsigned_value;
    int32_t signed_value;
    double real_value;
};
struct_arg struct_text_arg(const char* text);      // escaped by the syntax
struct_arg struct_raw_text_arg(const char* text);  // written as it stands
struct_arg struct_unsigned_arg(uint32_t value);
struct_arg struct_signed_arg(int32_t value);
struct_arg struct_real_arg(double value);

// Appends `format` to `out` with its conversions filled from `args` in order,
// TEXT arguments through `escape`. Returns 0 when the conversions and the
// arguments do not agree in number or type (nothing is then guaranteed about
// `out`), else 1.
int struct_format(std::string& out, const char* format, const struct_arg* args, size_t count,
                  struct_escape_function escape);
// The conversions of a format text, in order, as their letters joined by
// ","; e.g. "s,lu,u" (used to check that two syntaxes agree).
std::string struct_conversions(const char* format);
