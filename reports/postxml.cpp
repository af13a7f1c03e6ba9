// The XML report: its format texts, its escaping and its words for true and
// false. The walk itself is shared with the JSON report (poststruct).
#include "postxml.h"

#include <array>

#include "posterr.h"
#include "poststruct.h"

namespace {

// Where the JSON report has separators and enclosing texts, the XML report
// has none: those entries are empty.
constexpr std::array<const char*, ST_TEXT_COUNT> make_xml_texts() {
    // Value-initialization sets every entry to a null pointer, so each of the ST_TEXT_COUNT
    // indices has to be assigned below. An index left out would stay null instead of becoming an
    // empty text.
    std::array<const char*, ST_TEXT_COUNT> t{};
    // The prolog declares ISO-8859-1. xml_escape_append passes every byte above '>' through
    // unchanged, so bytes 0x80 to 0xFF in the model reach the document as Latin-1 characters.
    t[ST_DOCUMENT_OPEN] = "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n\n<rux_xml_report>\n\n";
    t[ST_HEADER_OPEN] = "\t<header_info>\n";
    t[ST_VERSION] = "\t\t<ruxpost_version>8.2.2</ruxpost_version>\n";
    t[ST_COPYRIGHT_OPEN] = "";
    t[ST_COPYRIGHT_LINE] = "\t\t<copyright>%s</copyright>\n";
    t[ST_COPYRIGHT_SEPARATOR] = "";
    t[ST_COPYRIGHT_CLOSE] = "";
    t[ST_SYMBOLFILES_OPEN] = "\t\t<symbolfiles>\n";
    // The conversions are "s,s": name first, then modified. The walk must pass its arguments in
    // that order, or struct_format returns 0 on a type or count mismatch.
    t[ST_SYMBOLFILE] =
        "\t\t\t<symbolfile>\n\t\t\t\t<name>%s</name>\n\t\t\t\t<modified>%s</modified>\n\t\t\t</symbolfile>\n";
    t[ST_SYMBOLFILES_CLOSE] = "\t\t</symbolfiles>\n";
    t[ST_DATAFILES_OPEN] = "\t\t<datafiles>\n";
    t[ST_DATAFILE] = "\t\t\t<datafile>\n\t\t\t\t<name>%s</name>\n\t\t\t\t<modified>%s</modified>\n\t\t\t</datafile>\n";
    t[ST_DATAFILES_CLOSE] = "\t\t</datafiles>\n";
    // With no separator, consecutive data files, patterns and notices are simply adjacent
    // elements.
    t[ST_LIST_SEPARATOR] = "";
    t[ST_CHOSEN_OPEN] = "\t\t<chosen_source_files>\n";
    t[ST_PATTERN] = "\t\t\t<name>%s</name>\n";
    t[ST_CHOSEN_CLOSE] = "\t\t</chosen_source_files>\n";
    t[ST_UNCHOSEN_OPEN] = "\t\t<unchosen_source_files>\n";
    t[ST_UNCHOSEN_CLOSE] = "\t\t</unchosen_source_files>\n";
    t[ST_REPORT_GENERATED] = "\t\t<report_generated>%s</report_generated>\n";
    t[ST_REQUESTED_VIEW] = "\t\t<requested_coverage_view>%s</requested_coverage_view>\n";
    t[ST_OPTIONS] = "\t\t<ruxpost_options>%s</ruxpost_options>\n";
    t[ST_COST_FUNCTION] = "\t\t<execution_cost_function>%s</execution_cost_function>\n";
    t[ST_COST_TYPE] = "\t\t<execution_cost_type>%s</execution_cost_type>\n";
    t[ST_COST_SCALING] = "\t\t<execution_cost_scaling>%s</execution_cost_scaling>\n";
    t[ST_HEADER_CLOSE] = "\t</header_info>\n\n";
    t[ST_NOTICES_OPEN] = "\t<ruxpost_notices>\n";
    t[ST_NOTICE] = "\t\t<notice>%s</notice>\n";
    t[ST_NOTICES_CLOSE] = "\t</ruxpost_notices>\n\n";

    // There is no enclosing files element. Each file element sits directly under rux_xml_report.
    t[ST_FILES_OPEN] = "";
    t[ST_FILE_SEPARATOR] = "";
    // The name goes into an attribute. Escaping turns '"' into &quot;, so a quote in a file name
    // cannot end the attribute early.
    t[ST_FILE_NAME] = "\t<file name=\"%s\">\n";
    t[ST_FILE_TYPE] = "\t\t<file_type>%s</file_type>\n";
    t[ST_INSTRUMENTATION_MODE] = "\t\t<instrumentation_mode>%s</instrumentation_mode>\n";
    t[ST_INSTRUMENTATION_TIMESTAMP] = "\t\t<instrumentation_timestamp>%s</instrumentation_timestamp>\n";
    // These four counts are %u, unsigned 32-bit values, written as plain decimal element content.
    t[ST_SYM_REWRITE_COUNT] = "\t\t<sym_rewrite_count>%u</sym_rewrite_count>\n";
    t[ST_SYM_UPDATE_COUNT] = "\t\t<sym_update_count>%u</sym_update_count>\n";
    t[ST_DATA_REWRITE_COUNT] = "\t\t<data_rewrite_count>%u</data_rewrite_count>\n";
    t[ST_DATA_UPDATE_COUNT] = "\t\t<data_update_count>%u</data_update_count>\n";
    t[ST_INCLUDES_OPEN] = "";
    t[ST_INCLUDE] = "\t\t<include name=\"%s\" />\n";
    t[ST_INCLUDE_SEPARATOR] = "";
    t[ST_INCLUDES_CLOSE] = "";
    t[ST_FUNCTIONS_OPEN] = "";
    t[ST_FUNCTION_SEPARATOR] = "";
    // This is a line directive outside any function element, indented at the level of a function.
    // Its conversions are "lu,u,u,s", and there is no type argument because the type attribute is
    // fixed text.
    t[ST_LINEDIR] = "\t\t<probe type=\"linedir\"\n\t\t   line=\"%lu\" sc_count=\"%u\" nesting=\"%u\" descr=\"%s\" />\n";

    t[ST_FUNCTION_OPEN] = "\t\t<function name=\"%s\">\n";
    t[ST_PARAMETERS] = "\t\t\t<parameters>%s</parameters>\n";
    t[ST_DEFINED_AT_LINE] = "\t\t\t<defined_at_line>%lu</defined_at_line>\n";
    // The call count is %lu, an unsigned 32-bit number. The total and maximum costs below are %ld,
    // signed 32-bit numbers.
    t[ST_CALL_COUNT] = "\t\t\t<call_count>%lu</call_count>\n";
    t[ST_TOTAL_COST] = "\t\t\t<total_execution_cost>%ld</total_execution_cost>\n";
    // The average is written with one decimal. For example, a value of 2.0 / 3 appears as 0.7.
    t[ST_AVERAGE_COST] = "\t\t\t<average_execution_cost>%.1f</average_execution_cost>\n";
    t[ST_MAX_COST] = "\t\t\t<max_execution_cost>%ld</max_execution_cost>\n";
    // The three NONE texts take no argument. They write the cost elements empty instead of leaving
    // them out, so every function element has the same children.
    t[ST_TOTAL_COST_NONE] = "\t\t\t<total_execution_cost></total_execution_cost>\n";
    t[ST_AVERAGE_COST_NONE] = "\t\t\t<average_execution_cost></average_execution_cost>\n";
    t[ST_MAX_COST_NONE] = "\t\t\t<max_execution_cost></max_execution_cost>\n";
    // All probes of a function are nested inside its body element, which is closed by
    // ST_PROBES_CLOSE.
    t[ST_PROBES_OPEN] = "\t\t\t<body>\n";
    t[ST_PROBE_SEPARATOR] = "";
    // The conversions are "s,lu,lu,u,u,s": type word, counter, line, sc_count, nesting, descr.
    // COUNT2 below differs only in the attribute name.
    t[ST_PROBE_COUNT1] =
        "\t\t\t\t<probe type=\"%s\" count1=\"%lu\"\n\t\t\t\t   line=\"%lu\" sc_count=\"%u\" nesting=\"%u\" descr=\"%s\" />\n";
    t[ST_PROBE_COUNT2] =
        "\t\t\t\t<probe type=\"%s\" count2=\"%lu\"\n\t\t\t\t   line=\"%lu\" sc_count=\"%u\" nesting=\"%u\" descr=\"%s\" />\n";
    t[ST_PROBE_COUNT1_PASSED] =
        "\t\t\t\t<probe type=\"%s\" count1=\"%lu\"\n\t\t\t\t   line=\"%lu\" sc_count=\"%u\" nesting=\"%u\" exepassed=\"1\" descr=\"%s\" />\n";
    t[ST_PROBE_COUNT1_NOT_PASSED] =
        "\t\t\t\t<probe type=\"%s\" count1=\"%lu\"\n\t\t\t\t   line=\"%lu\" sc_count=\"%u\" nesting=\"%u\" exepassed=\"0\" descr=\"%s\" />\n";
    t[ST_PROBE_COUNT1_ALARMED] =
        "\t\t\t\t<probe type=\"%s\" count1=\"%lu\" alarmed=\"1\"\n\t\t\t\t   line=\"%lu\" sc_count=\"%u\" nesting=\"%u\" descr=\"%s\" />\n";
    t[ST_PROBE_COUNT1_ALARMED_PASSED] =
        "\t\t\t\t<probe type=\"%s\" count1=\"%lu\" alarmed=\"1\"\n\t\t\t\t   line=\"%lu\" sc_count=\"%u\" nesting=\"%u\" exepassed=\"1\" descr=\"%s\" />\n";
    t[ST_PROBE_COUNT1_ALARMED_NOT_PASSED] =
        "\t\t\t\t<probe type=\"%s\" count1=\"%lu\" alarmed=\"1\"\n\t\t\t\t   line=\"%lu\" sc_count=\"%u\" nesting=\"%u\" exepassed=\"0\" descr=\"%s\" />\n";
    // Both counters come before the line, so the conversions are "s,lu,lu,lu,u,u,s".
    t[ST_PROBE_BOTH_COUNTS] =
        "\t\t\t\t<probe type=\"%s\" count1=\"%lu\" count2=\"%lu\"\n\t\t\t\t   line=\"%lu\" sc_count=\"%u\" nesting=\"%u\" descr=\"%s\" />\n";
    t[ST_PROBE_BOTH_COUNTS_ALARMED] =
        "\t\t\t\t<probe type=\"%s\" count1=\"%lu\" count2=\"%lu\" alarmed=\"1\"\n\t\t\t\t   line=\"%lu\" sc_count=\"%u\" nesting=\"%u\" descr=\"%s\" />\n";
    // The row number eval_no follows nesting, which gives "s,lu,lu,u,u,u,s". The FALSE_ROW texts
    // use the same order, with count2 as the counter.
    t[ST_PROBE_TRUE_ROW] =
        "\t\t\t\t<probe type=\"%s\" count1=\"%lu\"\n\t\t\t\t   line=\"%lu\" sc_count=\"%u\" nesting=\"%u\" eval_no=\"%u\" descr=\"%s\" />\n";
    t[ST_PROBE_TRUE_ROW_ALARMED] =
        "\t\t\t\t<probe type=\"%s\" count1=\"%lu\" alarmed=\"1\"\n\t\t\t\t   line=\"%lu\" sc_count=\"%u\" nesting=\"%u\" eval_no=\"%u\" descr=\"%s\" />\n";
    t[ST_PROBE_FALSE_ROW] =
        "\t\t\t\t<probe type=\"%s\" count2=\"%lu\"\n\t\t\t\t   line=\"%lu\" sc_count=\"%u\" nesting=\"%u\" eval_no=\"%u\" descr=\"%s\" />\n";
    t[ST_PROBE_FALSE_ROW_ALARMED] =
        "\t\t\t\t<probe type=\"%s\" count2=\"%lu\" alarmed=\"1\"\n\t\t\t\t   line=\"%lu\" sc_count=\"%u\" nesting=\"%u\" eval_no=\"%u\" descr=\"%s\" />\n";
    // A condition probe has no counter, so the conversions are "s,lu,u,u,u,s", with subcond_no as
    // the fourth number.
    t[ST_PROBE_CONDITION] =
        "\t\t\t\t<probe type=\"%s\" \n\t\t\t\t   line=\"%lu\" sc_count=\"%u\" nesting=\"%u\" subcond_no=\"%u\" descr=\"%s\" />\n";
    t[ST_PROBE_CONDITION_ALARMED] =
        "\t\t\t\t<probe type=\"%s\" alarmed=\"1\"\n\t\t\t\t   line=\"%lu\" sc_count=\"%u\" nesting=\"%u\" subcond_no=\"%u\" descr=\"%s\" />\n";
    t[ST_PROBE_PLAIN] =
        "\t\t\t\t<probe type=\"%s\"\n\t\t\t\t   line=\"%lu\" sc_count=\"%u\" nesting=\"%u\" descr=\"%s\" />\n";
    t[ST_PROBE_PLAIN_PASSED] =
        "\t\t\t\t<probe type=\"%s\"\n\t\t\t\t   line=\"%lu\" sc_count=\"%u\" nesting=\"%u\" exepassed=\"1\" descr=\"%s\" />\n";
    t[ST_PROBE_PLAIN_NOT_PASSED] =
        "\t\t\t\t<probe type=\"%s\"\n\t\t\t\t   line=\"%lu\" sc_count=\"%u\" nesting=\"%u\" exepassed=\"0\" descr=\"%s\" />\n";
    // This is the same argument list as ST_LINEDIR ("lu,u,u,s") but indented inside the body, with
    // its own fixed type word.
    t[ST_PROBE_LINEDIR_IN_FUNCTION] =
        "\t\t\t\t<probe type=\"linedir_in_function\"\n\t\t\t\t   line=\"%lu\" sc_count=\"%u\" nesting=\"%u\" descr=\"%s\" />\n";
    t[ST_PROBES_CLOSE] = "\t\t\t</body>\n";
    t[ST_FUNCTION_SUMMARY_OPEN] = "\t\t\t<function_summary>\n";
    t[ST_FUNCTION_TER] = "\t\t\t\t<ter>%u</ter>\n";
    t[ST_FUNCTION_HITS] = "\t\t\t\t<hits>%u</hits>\n";
    t[ST_FUNCTION_ALL] = "\t\t\t\t<all>%u</all>\n";
    t[ST_FUNCTION_STATEMENT_TER] = "\t\t\t\t<statement_ter>%u</statement_ter>\n";
    t[ST_FUNCTION_STATEMENT_HITS] = "\t\t\t\t<statement_hits>%u</statement_hits>\n";
    t[ST_FUNCTION_STATEMENT_ALL] = "\t\t\t\t<statement_all>%u</statement_all>\n";
    // The %s is filled with the syntax's true_word or false_word, which is "yes" or "no" here.
    t[ST_FUNCTION_STATEMENT_AVAILABLE] = "\t\t\t\t<statement_available>%s</statement_available>\n";
    t[ST_FUNCTION_SUMMARY_CLOSE] = "\t\t\t</function_summary>\n";
    t[ST_FUNCTION_CLOSE] = "\t\t</function>\n";
    t[ST_FUNCTIONS_CLOSE] = "";

    t[ST_FILE_SUMMARY_OPEN] = "\t\t<file_summary>\n";
    t[ST_FILE_FUNCTIONS] = "\t\t\t<functions>%u</functions>\n";
    // Line counts are %lu, while function counts are %u. The walk must pass the matching
    // struct_arg kinds.
    t[ST_FILE_LINES] = "\t\t\t<lines>%lu</lines>\n";
    t[ST_FILE_TER] = "\t\t\t<ter>%u</ter>\n";
    t[ST_FILE_HITS] = "\t\t\t<hits>%u</hits>\n";
    t[ST_FILE_ALL] = "\t\t\t<all>%u</all>\n";
    t[ST_FILE_STATEMENT_TER] = "\t\t\t<statement_ter>%u</statement_ter>\n";
    t[ST_FILE_STATEMENT_HITS] = "\t\t\t<statement_hits>%u</statement_hits>\n";
    t[ST_FILE_STATEMENT_ALL] = "\t\t\t<statement_all>%u</statement_all>\n";
    t[ST_FILE_STATEMENT_NA_FUNCTIONS] = "\t\t\t<statement_na_functions>%u</statement_na_functions>\n";
    t[ST_FILE_SUMMARY_CLOSE] = "\t\t</file_summary>\n";
    // The file close is followed by a blank line, so each file element stands apart from the next.
    t[ST_FILE_CLOSE] = "\t</file>\n\n";
    t[ST_FILES_CLOSE] = "";

    t[ST_SUMMARY_OPEN] = "\t<overall_summary>\n";
    // The views text is a %s value, so it is escaped like any other TEXT argument.
    t[ST_SUMMARY_VIEWS] = "\t\t<shown_coverage_views>%s</shown_coverage_views>\n";
    t[ST_SUMMARY_FILES] = "\t\t<files>%u</files>\n";
    t[ST_SUMMARY_HEADERS] = "\t\t<headers>%u</headers>\n";
    t[ST_SUMMARY_FUNCTIONS] = "\t\t<functions>%u</functions>\n";
    t[ST_SUMMARY_LINES] = "\t\t<lines>%lu</lines>\n";
    t[ST_SUMMARY_TER] = "\t\t<ter>%u</ter>\n";
    t[ST_SUMMARY_HITS] = "\t\t<hits>%u</hits>\n";
    t[ST_SUMMARY_ALL] = "\t\t<all>%u</all>\n";
    t[ST_SUMMARY_STATEMENT_TER] = "\t\t<statement_ter>%u</statement_ter>\n";
    t[ST_SUMMARY_STATEMENT_HITS] = "\t\t<statement_hits>%u</statement_hits>\n";
    t[ST_SUMMARY_STATEMENT_ALL] = "\t\t<statement_all>%u</statement_all>\n";
    t[ST_SUMMARY_STATEMENT_NA_FUNCTIONS] = "\t\t<statement_na_functions>%u</statement_na_functions>\n";
    t[ST_SUMMARY_CLOSE] = "\t</overall_summary>\n\n";
    // This is the last text of the walk and closes the root element opened by ST_DOCUMENT_OPEN.
    t[ST_DOCUMENT_CLOSE] = "</rux_xml_report>\n";
    return t;
}

// The table is built at compile time, so it already exists when xml_syntax, further down, stores a
// pointer to its data.
constexpr std::array<const char*, ST_TEXT_COUNT> xml_texts = make_xml_texts();

// The text with the five markup characters written as entities and each
// control byte 0x01 to 0x1F as '?', in one pass: runs without such bytes go
// in whole.
void xml_escape_append(std::string& out, const char* text) {
    // run marks the first byte that has not yet been copied to out.
    const char* run = text;
    // The loop has no condition and ends only at the terminating NUL, on the return below.
    for (const char* p = text;; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        // All five markup characters and every control byte are at or below '>' (0x3E). Higher
        // bytes, including 0x80 to 0xFF, stay in the current run without a switch.
        if (c > '>') continue;  // none of the bytes changed lies above '>'
        const char* entity = nullptr;
        switch (c) {
            case '&': entity = "&amp;"; break;
            case '<': entity = "&lt;"; break;
            case '>': entity = "&gt;"; break;
            case '\'': entity = "&apos;"; break;
            case '"': entity = "&quot;"; break;
            default:
                // Tab, newline and carriage return lie in this range too, so "a\tb" becomes "a?b".
                if (c >= 0x01 && c <= 0x1F) entity = "?";
                break;
        }
        // Other low bytes, such as space, digits and '=', are kept and stay part of the pending
        // run.
        if (!entity && c != '\0') continue;
        // The pending run is flushed before an entity is written and also at the NUL. For example,
        // "a<b" appends "a", then "&lt;", then "b" at the end.
        out.append(run, static_cast<size_t>(p - run));
        // At the terminator entity is still null, so the function returns before appending it.
        if (c == '\0') return;
        out.append(entity);
        // The next run starts just past the replaced byte, so that byte is never copied itself.
        run = p + 1;
    }
}

// The fields are filled by position: the module, the three internal-error line numbers (all
// unsigned long, so swapping them would go unnoticed), the escape function, the table, and the
// "yes" and "no" words.
const struct_syntax xml_syntax = {
    "postxml", 2089, 1925, 2212, xml_escape_append, xml_texts.data(), "yes", "no",
};

}  // namespace

// The whole XML report is written by the shared walk, so the header, files and summaries follow
// the walk's order, not this file's.
void xml_write_report(const char* file_name) { struct_write_report(&xml_syntax, file_name); }

// This escapes a single text into a fresh string, with the same rules as inside the report. An
// empty text yields an empty string.
std::string xml_escape_text(const char* text) {
    std::string result;
    xml_escape_append(result, text);
    return result;
}

// The pointer is to a file-scope constant, so it stays valid for the whole run and must not be
// freed.
const struct_syntax* xml_get_syntax() { return &xml_syntax; }
