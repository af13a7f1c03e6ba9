/*
 * Builds, when the program is compiled, one row per probe kind saying how its record is read, what
 * the iteration returns for it, which views show and count it, which statement rule and mark
 * apply, when its counters mean it ran and how its header text is matched; most accessors below
 * answer from that row through kind_row_of. make_table fills the rows through small helpers that
 * derive the read result and views from the role. make_splits then records, for each row's format,
 * where its single "%s" lies, and kind_describe builds a description from those splits.
 * kind_replace_row swaps one row and its split at run time, so a row and its split stay in step.
 */
#include "postkind.h"

#include <array>
#include <cstring>
#include <initializer_list>

#include "postcmdl.h"
#include "posterr.h"
#include "postiter.h"

namespace {

// Cap on a built description: append_bounded cuts each piece at this total, so a long text is
// truncated instead of growing the string further.
constexpr size_t DESCRIPTION_MAX = 4096;

// Bit sets of views built from kind_view_bit; the narrower sets below are carved out of this one
// for roles that appear in fewer views.
constexpr uint32_t VIEWS_ALL = kind_view_bit(COVERAGE_VIEW_FUNCTION) | kind_view_bit(COVERAGE_VIEW_DECISION) |
                               kind_view_bit(COVERAGE_VIEW_CONDITION) | kind_view_bit(COVERAGE_VIEW_MCDC) |
                               kind_view_bit(COVERAGE_VIEW_AS_INSTRUMENTED);
constexpr uint32_t VIEWS_FROM_DECISION = VIEWS_ALL & ~kind_view_bit(COVERAGE_VIEW_FUNCTION);
constexpr uint32_t VIEWS_FROM_MCDC = kind_view_bit(COVERAGE_VIEW_MCDC) | kind_view_bit(COVERAGE_VIEW_AS_INSTRUMENTED);
constexpr uint32_t VIEW_CONDITION = kind_view_bit(COVERAGE_VIEW_CONDITION);
constexpr uint32_t VIEW_AS_INSTRUMENTED = kind_view_bit(COVERAGE_VIEW_AS_INSTRUMENTED);

// The row of every kind that no probe claims: not a probe, no type word or format, read as
// READ_ERROR, delivered as -1, shown and counted in no view and never executed by its counters.
constexpr kind_row no_probe_row{0, nullptr, nullptr, KIND_COUNTERS_NONE, READ_ERROR, -1, KIND_ROLE_NONE, 0, 0, 0, 0,
                                KIND_MARK_NONE, KIND_STMT_IGNORED, KIND_EXECUTED_NEVER, KIND_HEADER_MATCH_TEXT};

// What a role means for the views: where it is shown and where it counts.
struct role_views {
    uint32_t shown;
    uint32_t counted;
};

// Example: a true or false row is shown in the MCDC and as-instrumented views but counted only in
// the as-instrumented one; a plain row is shown from the decision view on but counted nowhere;
// roles not listed (line directives, sums, hidden) get no view at all.
constexpr role_views views_of(int role) {
    switch (role) {
        case KIND_ROLE_FUNCTION: return {VIEWS_ALL, VIEWS_ALL};
        case KIND_ROLE_COUNTER:
        case KIND_ROLE_DECISION:
        case KIND_ROLE_CONST_DECISION: return {VIEWS_FROM_DECISION, VIEWS_FROM_DECISION};
        case KIND_ROLE_TRUE_ROW:
        case KIND_ROLE_FALSE_ROW: return {VIEWS_FROM_MCDC, VIEW_AS_INSTRUMENTED};
        case KIND_ROLE_SUB_CONDITION: return {VIEW_CONDITION, VIEW_CONDITION};
        case KIND_ROLE_PLAIN: return {VIEWS_FROM_DECISION, 0};
        default: return {0, 0};
    }
}

// A row of the table: the reading columns, the role (which gives the views),
// the statement rule and the executed test; the mark and the function-end
// flag are set where they apply.
constexpr kind_row probe(int kind, const char* type_word, const char* format, int counters, int role, int statement,
                         int executed = KIND_EXECUTED_NEVER) {
    // The read result follows from the role alone: function rows end as READ_FUNCTION, line
    // directives as READ_LINEDIR, and every other role, the hidden and sum rows included, as
    // READ_PROBE.
    int result = role == KIND_ROLE_FUNCTION ? READ_FUNCTION
                 : role == KIND_ROLE_LINE_DIRECTIVE ? READ_LINEDIR
                                                    : READ_PROBE;
    role_views views = views_of(role);
    // delivered_as starts as the kind itself, and the two zero flags and the mark start cleared;
    // make_table sets them afterwards only for the kinds that need them.
    return kind_row{1,    type_word, format, counters,          result,         kind,      role, 0, views.shown, 0,
                    views.counted, KIND_MARK_NONE, statement, executed, KIND_HEADER_MATCH_TEXT};
}

// Later rows copy earlier ones (the multicondition loop), so the order of the assignments below
// matters.
constexpr std::array<kind_row, KIND_LIMIT> make_table() {
    std::array<kind_row, KIND_LIMIT> t{};
    // Starting every entry as no_probe_row keeps each kind not assigned below reading as an error
    // and shown nowhere.
    for (auto& e : t) e = no_probe_row;
    // Jump-style counter rows: one counter pair, with the executed test given per kind.
    auto counter = [&](int kind, const char* type_word, const char* format, int statement, int executed) {
        t[kind] = probe(kind, type_word, format, KIND_COUNTERS_JUMP, KIND_ROLE_COUNTER, statement, executed);
    };
    // Plain rows: no counters, shown from the decision view on, counted in no view, never executed
    // by counters.
    auto plain = [&](int kind, const char* type_word, const char* format, int statement) {
        t[kind] = probe(kind, type_word, format, KIND_COUNTERS_NONE, KIND_ROLE_PLAIN, statement);
    };
    // Decision rows take their role as an argument so the const variants can share this helper.
    auto decision = [&](int kind, const char* type_word, const char* format, int role, int statement,
                        int executed) {
        t[kind] = probe(kind, type_word, format, KIND_COUNTERS_DECISION, role, statement, executed);
    };
    t[PROBE_FUNCTION] = probe(PROBE_FUNCTION, "function", "FUNCTION %s()", KIND_COUNTERS_FUNCTION,
                              KIND_ROLE_FUNCTION, KIND_STMT_FUNCTION);
    counter(PROBE_FUNCTION_END, "function_end", "}", KIND_STMT_FUNCTION_END, KIND_EXECUTED_COUNT1);
    plain(PROBE_FUNCTION_END_NR, "function_end_nr", "}", KIND_STMT_FUNCTION_END);
    // The end of a function without a return counter is shown only where the file has decision
    // instrumentation (see kind_shown).
    t[PROBE_FUNCTION_END_NR].shown_needs_decision = 1;
    t[PROBE_FUNCTION_END].ends_function = t[PROBE_FUNCTION_END_NR].ends_function = 1;
    t[PROBE_FUNCTION_END].mark = t[PROBE_FUNCTION_END_NR].mark = KIND_MARK_FUNCTION_END;
    plain(PROBE_BLOCK_END, "block_end", "}", KIND_STMT_BLOCK_END);
    t[PROBE_BLOCK_END].mark = KIND_MARK_BLOCK_END;
    counter(PROBE_LAMBDA, "lambda", "lambda-[]()", KIND_STMT_LAMBDA, KIND_EXECUTED_NEVER);
    counter(PROBE_LAMBDA_END, "lambda_end", "}", KIND_STMT_LAMBDA_END, KIND_EXECUTED_COUNT1);
    plain(PROBE_LAMBDA_END_NR, "lambda_end_nr", "}", KIND_STMT_LAMBDA_END);
    t[PROBE_LAMBDA_END].mark = t[PROBE_LAMBDA_END_NR].mark = KIND_MARK_ALWAYS;
    counter(PROBE_GOTO, "goto", "goto %s", KIND_STMT_JUMP, KIND_EXECUTED_COUNT1);
    counter(PROBE_CONTINUE, "continue", "continue %s", KIND_STMT_JUMP, KIND_EXECUTED_COUNT1);
    counter(PROBE_BREAK, "break", "break %s", KIND_STMT_BREAK, KIND_EXECUTED_COUNT1);
    counter(PROBE_RETURN, "return", "return %s", KIND_STMT_JUMP, KIND_EXECUTED_COUNT1);
    counter(PROBE_CASE, "case", "case %s:", KIND_STMT_CASE, KIND_EXECUTED_NEVER);
    counter(PROBE_DEFAULT, "default", "default:", KIND_STMT_CASE, KIND_EXECUTED_NEVER);
    // Case and default labels, like labels below, are never judged executed by their counters;
    // they only take the passed-only mark.
    t[PROBE_CASE].mark = t[PROBE_DEFAULT].mark = KIND_MARK_PASSED_ONLY;
    decision(PROBE_IF, "if", "if (%s)", KIND_ROLE_DECISION, KIND_STMT_IF, KIND_EXECUTED_EITHER);
    decision(PROBE_ELSE_IF, "else_if", "else if (%s)", KIND_ROLE_DECISION, KIND_STMT_ELSE_IF, KIND_EXECUTED_NEVER);
    decision(PROBE_WHILE, "while", "while (%s)", KIND_ROLE_DECISION, KIND_STMT_LOOP, KIND_EXECUTED_EITHER);
    decision(PROBE_FOR, "for", "for (;%s;)", KIND_ROLE_DECISION, KIND_STMT_LOOP, KIND_EXECUTED_EITHER);
    decision(PROBE_DO_WHILE, "do_while", "do-while (%s)", KIND_ROLE_DECISION, KIND_STMT_DO_WHILE,
             KIND_EXECUTED_EITHER);
    decision(PROBE_TERNARY, "ternary", "ternary-?: %s", KIND_ROLE_DECISION, KIND_STMT_TERNARY, KIND_EXECUTED_NEVER);
    decision(PROBE_CONST_IF, "const_if", "const-if (%s)", KIND_ROLE_CONST_DECISION, KIND_STMT_IF,
             KIND_EXECUTED_EITHER);
    decision(PROBE_CONST_ELSE_IF, "const_else_if", "const-else if (%s)", KIND_ROLE_CONST_DECISION,
             KIND_STMT_ELSE_IF, KIND_EXECUTED_NEVER);
    decision(PROBE_CONST_WHILE, "const_while", "const-while (%s)", KIND_ROLE_CONST_DECISION, KIND_STMT_LOOP,
             KIND_EXECUTED_EITHER);
    decision(PROBE_CONST_FOR, "const_for", "const-for (;%s;)", KIND_ROLE_CONST_DECISION, KIND_STMT_LOOP,
             KIND_EXECUTED_EITHER);
    decision(PROBE_CONST_DO_WHILE, "const_do_while", "const-do-while (%s)", KIND_ROLE_CONST_DECISION,
             KIND_STMT_DO_WHILE, KIND_EXECUTED_EITHER);
    decision(PROBE_CONST_TERNARY, "const_ternary", "const-ternary-?: %s", KIND_ROLE_CONST_DECISION,
             KIND_STMT_TERNARY, KIND_EXECUTED_NEVER);
    plain(PROBE_ELSE, "else", "else", KIND_STMT_ELSE);
    plain(PROBE_DO, "do", "do", KIND_STMT_DO);
    plain(PROBE_SWITCH, "switch", "switch (%s)", KIND_STMT_SWITCH);
    plain(PROBE_FUNCTION_TRY_BLOCK, "function_try_block", "try", KIND_STMT_IGNORED);
    plain(PROBE_LABEL, "label", "%s:", KIND_STMT_LABEL);
    t[PROBE_LABEL].mark = KIND_MARK_PASSED_ONLY;
    t[PROBE_LINEDIR] = probe(PROBE_LINEDIR, "linedir", nullptr, KIND_COUNTERS_NONE, KIND_ROLE_LINE_DIRECTIVE,
                             KIND_STMT_IGNORED);
    t[PROBE_LINEDIR_IN_FUNCTION] = probe(PROBE_LINEDIR_IN_FUNCTION, "linedir_in_function", nullptr,
                                         KIND_COUNTERS_NONE, KIND_ROLE_LINE_DIRECTIVE, KIND_STMT_IGNORED);
    counter(PROBE_USER_COUNTER, "user_counter", "User counter: %s", KIND_STMT_USER_COUNTER, KIND_EXECUTED_COUNT1);
    plain(PROBE_USER_ANNOTATION, "user_annotation", "User annotation: %s", KIND_STMT_IGNORED);
    counter(PROBE_TRY, "try", "try", KIND_STMT_TRY, KIND_EXECUTED_COUNT1);
    counter(PROBE_SEH_TRY, "__try", "__try", KIND_STMT_TRY, KIND_EXECUTED_COUNT1);
    counter(PROBE_THROW, "throw", "throw %s", KIND_STMT_JUMP, KIND_EXECUTED_COUNT1);
    counter(PROBE_CATCH, "catch", "catch (%s)", KIND_STMT_HANDLER, KIND_EXECUTED_NEVER);
    counter(PROBE_SEH_EXCEPT, "__except", "__except (%s)", KIND_STMT_HANDLER, KIND_EXECUTED_NEVER);
    counter(PROBE_SEH_FINALLY, "__finally", "__finally", KIND_STMT_HANDLER, KIND_EXECUTED_NEVER);
    counter(PROBE_SEH_LEAVE, "__leave", "__leave", KIND_STMT_JUMP, KIND_EXECUTED_COUNT1);
    // The multicondition decisions read as the plain decisions 50 below them,
    // with the preceding sum lines as their counters, and leave the iteration
    // as those decisions. The statement analysis sees them as they stand.
    for (int kind = PROBE_MULTI_IF; kind <= PROBE_MULTI_DO_WHILE; ++kind) {
        // Copies the plain decision row at the same offset (for example PROBE_MULTI_IF + 2 from
        // PROBE_IF + 2), so this must run after those rows are set and both ranges must list their
        // kinds in the same order; otherwise it copies no_probe_row or the wrong decision.
        t[kind] = t[kind - (PROBE_MULTI_IF - PROBE_IF)];
        t[kind].counters = KIND_COUNTERS_SUMS;
        t[kind].delivered_as = kind - (PROBE_MULTI_IF - PROBE_IF);
    }
    // The true and false rows of a multicondition table print their text unchanged, since their
    // format is a bare "%s".
    t[PROBE_MULTI_COND_T] = probe(PROBE_MULTI_COND_T, "multi_cond_t", "%s", KIND_COUNTERS_ROW_TRUE,
                                  KIND_ROLE_TRUE_ROW, KIND_STMT_IGNORED);
    t[PROBE_MULTI_COND_F] = probe(PROBE_MULTI_COND_F, "multi_cond_f", "%s", KIND_COUNTERS_ROW_FALSE,
                                  KIND_ROLE_FALSE_ROW, KIND_STMT_IGNORED);
    t[PROBE_SUB_COND] = probe(PROBE_SUB_COND, "sub_cond", "COND (%s)", KIND_COUNTERS_SUMS, KIND_ROLE_SUB_CONDITION,
                              KIND_STMT_IGNORED);
    // Sum lines have no type word or format, so kind_describe gives them an empty description;
    // only their counters are used.
    t[PROBE_TRUE_SUM_A] = probe(PROBE_TRUE_SUM_A, nullptr, nullptr, KIND_COUNTERS_TRUE_SUM, KIND_ROLE_TRUE_SUM,
                                KIND_STMT_IGNORED);
    t[PROBE_FALSE_SUM_A] = probe(PROBE_FALSE_SUM_A, nullptr, nullptr, KIND_COUNTERS_FALSE_SUM, KIND_ROLE_FALSE_SUM,
                                 KIND_STMT_IGNORED);
    t[PROBE_TRUE_SUM_B] = probe(PROBE_TRUE_SUM_B, nullptr, nullptr, KIND_COUNTERS_TRUE_SUM, KIND_ROLE_TRUE_SUM,
                                KIND_STMT_IGNORED);
    t[PROBE_FALSE_SUM_B] = probe(PROBE_FALSE_SUM_B, nullptr, nullptr, KIND_COUNTERS_FALSE_SUM, KIND_ROLE_FALSE_SUM,
                                 KIND_STMT_IGNORED);
    t[PROBE_EXPR_ANDOR] = probe(PROBE_EXPR_ANDOR, "expr_andor", "expr-andor: %s", KIND_COUNTERS_SUMS,
                                KIND_ROLE_DECISION, KIND_STMT_AND_OR, KIND_EXECUTED_EITHER);
    // Hidden rows read as probes but are shown and counted in no view.
    t[PROBE_PARAMETERS] = probe(PROBE_PARAMETERS, nullptr, nullptr, KIND_COUNTERS_NONE, KIND_ROLE_HIDDEN,
                                KIND_STMT_IGNORED);
    t[PROBE_KIND_91] = probe(PROBE_KIND_91, nullptr, nullptr, KIND_COUNTERS_NONE, KIND_ROLE_HIDDEN,
                             KIND_STMT_IGNORED);
    t[PROBE_KIND_92] = probe(PROBE_KIND_92, nullptr, nullptr, KIND_COUNTERS_NONE, KIND_ROLE_HIDDEN,
                             KIND_STMT_IGNORED);
    // Loops that declare a variable count as jump counters: executed once count1 is above 0.
    counter(PROBE_WHILE_DECL, "while_decl", "while (%s) {", KIND_STMT_RANGE_LOOP, KIND_EXECUTED_COUNT1);
    counter(PROBE_FOR_DECL, "for_decl", "for (;%s;) {", KIND_STMT_RANGE_LOOP, KIND_EXECUTED_COUNT1);
    counter(PROBE_FOR_RANGE, "for_range", "for (%s) {", KIND_STMT_RANGE_LOOP, KIND_EXECUTED_COUNT1);
    counter(PROBE_FOR_EACH_RANGE_VC, "for_each_range_vc", "for each (%s) {", KIND_STMT_RANGE_LOOP,
            KIND_EXECUTED_COUNT1);
    counter(PROBE_FOREACH_RANGE_CSHARP, "foreach_range_csharp", "foreach (%s) {", KIND_STMT_RANGE_LOOP,
            KIND_EXECUTED_COUNT1);
    // Header extraction: the function records may name the function with or
    // without its class, the parameter records are never compared, and a
    // throw that quotes its text may quote another.
    for (int kind : {PROBE_FUNCTION, PROBE_FUNCTION_END, PROBE_FUNCTION_END_NR})
        t[kind].header_match = KIND_HEADER_MATCH_FUNCTION;
    for (int kind : {PROBE_PARAMETERS, PROBE_KIND_91, PROBE_KIND_92}) t[kind].header_match = KIND_HEADER_MATCH_ANY;
    t[PROBE_THROW].header_match = KIND_HEADER_MATCH_QUOTED;
    return t;
}

// Counts characters like strlen, but can run in a constant expression, which split_of needs.
constexpr size_t text_length(const char* text) {
    size_t length = 0;
    while (text[length]) ++length;
    return length;
}

// Example: "if (%s)" gives before 4, after ")" with after_length 1; "else" gives before 4 and no
// after; a null format leaves the split at its defaults.
constexpr kind_format_split split_of(const char* format) {
    kind_format_split split;
    split.format = format;
    if (!format) return split;
    size_t at = 0;
    while (format[at] && !(format[at] == '%' && format[at + 1] == 's')) ++at;
    split.before = at;
    // Without a "%s", after stays unset, and kind_describe then copies only the before part and
    // drops the text.
    if (format[at]) {
        split.after = format + at + 2;
        split.after_length = text_length(split.after);
    }
    return split;
}

constexpr std::array<kind_format_split, KIND_LIMIT> make_splits(const std::array<kind_row, KIND_LIMIT>& table) {
    std::array<kind_format_split, KIND_LIMIT> splits{};
    // One split per kind, taken from the same rows, so split i always describes the format of row
    // i.
    for (size_t kind = 0; kind < KIND_LIMIT; ++kind) splits[kind] = split_of(table[kind].format);
    return splits;
}

// The rows above, made when the program is compiled.
constexpr std::array<kind_row, KIND_LIMIT> built_rows = make_table();

// Appends at most what still fits into DESCRIPTION_MAX characters.
void append_bounded(std::string& out, const char* text, size_t length) {
    // Relies on out never being longer than DESCRIPTION_MAX, which holds because after the clear
    // in kind_describe only this function grows it.
    size_t room = DESCRIPTION_MAX - out.size();
    out.append(text, length < room ? length : room);
}

}  // namespace

// Both in place before any code runs (constant initialization), so that no
// order of initialization between files matters.
constinit std::array<kind_row, KIND_LIMIT> kind_table::rows = built_rows;
// Built from the same built_rows as the rows, so each split matches its row until kind_replace_row
// changes both.
constinit std::array<kind_format_split, KIND_LIMIT> kind_table::format_splits = make_splits(built_rows);
constinit const kind_row kind_table::no_probe = no_probe_row;
constinit const kind_format_split kind_table::no_format{};

// Returns the previous row so the caller can restore it with a second call; the split is refreshed
// too, so kind_describe uses the new format at once.
kind_row kind_replace_row(int kind, const kind_row& row) {
    // An out-of-range kind is an internal error rather than a write past the table.
    if (kind < 0 || kind >= KIND_LIMIT) err_internal("postkind", __LINE__);
    kind_row old = kind_table::rows[static_cast<size_t>(kind)];
    kind_table::rows[static_cast<size_t>(kind)] = row;
    kind_table::format_splits[static_cast<size_t>(kind)] = split_of(row.format);
    return old;
}

int kind_is_probe(int kind) { return kind_row_of(kind).is_probe; }

const char* kind_type_word(int kind) { return kind_row_of(kind).type_word; }

const char* kind_format(int kind) { return kind_row_of(kind).format; }

int kind_counters_of(int kind) { return kind_row_of(kind).counters; }

int kind_read_result(int kind) { return kind_row_of(kind).result; }

int kind_role(int kind) { return kind_row_of(kind).role; }

int32_t kind_delivered_as(int32_t kind) {
    const kind_row& row = kind_row_of(kind);
    // A kind that is not a probe comes back unchanged; a multicondition decision comes back as its
    // plain decision.
    return row.is_probe ? row.delivered_as : kind;
}

bool kind_ends_function(int kind) { return kind_row_of(kind).ends_function != 0; }

bool kind_shown(int kind, int view, bool decision_file) {
    const kind_row& row = kind_row_of(kind);
    // The decision-only flag hides the row in files without decision instrumentation, whatever its
    // view bits say.
    if (row.shown_needs_decision && !decision_file) return false;
    return (row.shown_views & kind_view_bit(view)) != 0;
}

bool kind_counted(int kind, int view) { return (kind_row_of(kind).counted_views & kind_view_bit(view)) != 0; }

int kind_mark_rule(int kind) { return kind_row_of(kind).mark; }

bool kind_takes_mark(int kind) { return kind_row_of(kind).mark != KIND_MARK_NONE; }

// Both row roles are the lines of a multicondition table; sub-conditions and sums are not rows.
bool kind_is_row(int kind) {
    int role = kind_role(kind);
    return role == KIND_ROLE_TRUE_ROW || role == KIND_ROLE_FALSE_ROW;
}

bool kind_is_condition_record(int kind) {
    int role = kind_role(kind);
    return kind_is_row(kind) || role == KIND_ROLE_SUB_CONDITION || role == KIND_ROLE_TRUE_SUM ||
           role == KIND_ROLE_FALSE_SUM;
}

bool kind_is_line_directive(int kind) { return kind_role(kind) == KIND_ROLE_LINE_DIRECTIVE; }

int kind_statement_rule(int kind) { return kind_row_of(kind).statement; }

int kind_header_match_rule(int kind) { return kind_row_of(kind).header_match; }

int kind_of_header_line(const char* text) {
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    // Reads only the first two characters: "7 " gives 7, "42" gives 42 (whatever follows), "05"
    // gives -1 because of the leading zero, and "4x" gives -1.
    if (!digit(text[0])) return -1;
    if (text[1] == ' ') return text[0] - '0';
    if (!digit(text[1]) || text[0] == '0') return -1;
    return (text[0] - '0') * 10 + (text[1] - '0');
}

bool kind_executed_by_counters(int kind, uint32_t count1, uint32_t count2) {
    // Example: an if with count1 0 and count2 3 counts as executed (EITHER), a return with the
    // same counts does not (COUNT1), and a case never does.
    switch (kind_row_of(kind).executed) {
        case KIND_EXECUTED_COUNT1: return count1 > 0;
        case KIND_EXECUTED_EITHER: return count1 > 0 || count2 > 0;
        default: return false;
    }
}

void kind_describe(int kind, const char* text, std::string& out) {
    // Cleared first, so a kind without a format (line directives, sums, hidden rows) leaves an
    // empty string.
    out.clear();
    const kind_format_split& split = kind_format_split_of(kind);
    if (!split.format) return;
    // A null text is treated as empty, so "return %s" becomes "return " before the trim.
    if (!text) text = "";
    // The text goes in as it stands (it may hold '%'); only the one "%s" of
    // the format is replaced.
    append_bounded(out, split.format, split.before);
    // The text and the part after it are added only when the format has a placeholder, for example
    // "FUNCTION %s()" with "main" gives "FUNCTION main()".
    if (split.after) {
        append_bounded(out, text, std::strlen(text));
        append_bounded(out, split.after, split.after_length);
    }
    // Trailing spaces are cut, so "return " becomes "return" and a description of spaces only
    // becomes empty.
    size_t end = out.find_last_not_of(' ');
    out.resize(end == std::string::npos ? 0 : end + 1);
}
