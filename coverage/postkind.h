// The probe kinds: the one table that says, for every kind that opens a probe
// line, its type word in the reports, its description format (and that
// format cut at its "%s"), which counters of the file's counter data it
// reads, what the probe iteration returns for it, its role in the writers,
// the coverage views that show and count it, its statement mark, what the
// statement analysis makes of it, and how header extraction compares its
// lines. Kinds missing from the table are no probes (READ_ERROR). Every other
// module asks the table, or names a kind by its PROBE_ constant; none of them
// tells kinds apart by their digits or keeps a copy of the table.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

// The kinds of the table are the numbers 0 to KIND_LIMIT - 1; every other
// number is no probe.
constexpr int KIND_LIMIT = 105;

enum probe_kind {
    PROBE_FUNCTION = 0,
    PROBE_FUNCTION_END = 1,
    PROBE_FUNCTION_END_NR = 2,
    PROBE_BLOCK_END = 3,
    PROBE_LAMBDA = 4,
    PROBE_LAMBDA_END = 5,
    PROBE_LAMBDA_END_NR = 6,
    PROBE_GOTO = 10,
    PROBE_CONTINUE = 11,
    PROBE_BREAK = 12,
    PROBE_RETURN = 13,
    PROBE_CASE = 14,
    PROBE_DEFAULT = 15,
    PROBE_IF = 20,
    PROBE_ELSE_IF = 21,
    PROBE_WHILE = 22,
    PROBE_FOR = 23,
    PROBE_DO_WHILE = 24,
    PROBE_TERNARY = 25,
    PROBE_CONST_IF = 30,
    PROBE_CONST_ELSE_IF = 31,
    PROBE_CONST_WHILE = 32,
    PROBE_CONST_FOR = 33,
    PROBE_CONST_DO_WHILE = 34,
    PROBE_CONST_TERNARY = 35,
    PROBE_ELSE = 40,
    PROBE_DO = 41,
    PROBE_SWITCH = 42,
    PROBE_FUNCTION_TRY_BLOCK = 43,
    PROBE_LABEL = 45,
    PROBE_LINEDIR = 50,
    PROBE_LINEDIR_IN_FUNCTION = 51,
    PROBE_USER_COUNTER = 55,
    PROBE_USER_ANNOTATION = 56,
    PROBE_TRY = 60,
    PROBE_SEH_TRY = 61,
    PROBE_THROW = 62,
    PROBE_CATCH = 63,
    PROBE_SEH_EXCEPT = 64,
    PROBE_SEH_FINALLY = 65,
    PROBE_SEH_LEAVE = 66,
    PROBE_MULTI_IF = 70,
    PROBE_MULTI_ELSE_IF = 71,
    PROBE_MULTI_WHILE = 72,
    PROBE_MULTI_FOR = 73,
    PROBE_MULTI_DO_WHILE = 74,
    PROBE_MULTI_COND_T = 75,
    PROBE_MULTI_COND_F = 76,
    PROBE_SUB_COND = 77,
    PROBE_TRUE_SUM_A = 78,
    PROBE_FALSE_SUM_A = 79,
    PROBE_TRUE_SUM_B = 80,
    PROBE_FALSE_SUM_B = 81,
    PROBE_EXPR_ANDOR = 85,
    PROBE_PARAMETERS = 90,
    PROBE_KIND_91 = 91,
    PROBE_KIND_92 = 92,
    PROBE_WHILE_DECL = 100,
    PROBE_FOR_DECL = 101,
    PROBE_FOR_RANGE = 102,
    PROBE_FOR_EACH_RANGE_VC = 103,
    PROBE_FOREACH_RANGE_CSHARP = 104,
};

// Which counters a kind's record takes from the file's counter data.
enum kind_counters {
    KIND_COUNTERS_NONE = 0,
    KIND_COUNTERS_FUNCTION,   // count1 = F[i]; timers Ts[i], Tm[i] in timed files
    KIND_COUNTERS_JUMP,       // count1 = J[i]
    KIND_COUNTERS_DECISION,   // count1 = Dt[i], count2 = Df[i]
    KIND_COUNTERS_ROW_TRUE,   // count1 = C[i]
    KIND_COUNTERS_ROW_FALSE,  // count2 = C[i]
    KIND_COUNTERS_SUMS,       // count1, count2 = the preceding true and false sums
    KIND_COUNTERS_TRUE_SUM,   // a true-sum line
    KIND_COUNTERS_FALSE_SUM,  // a false-sum line
};

// What a record of the kind is to the writers and the counting rule.
enum kind_role {
    KIND_ROLE_NONE = 0,        // no probe
    KIND_ROLE_FUNCTION,        // the function start
    KIND_ROLE_COUNTER,         // a jump, loop, exception or user counter: count1 hits
    KIND_ROLE_DECISION,        // both outcomes count
    KIND_ROLE_CONST_DECISION,  // covered when either outcome occurred
    KIND_ROLE_TRUE_ROW,        // a multicondition row of the true outcome (count1)
    KIND_ROLE_FALSE_ROW,       // a multicondition row of the false outcome (count2)
    KIND_ROLE_SUB_CONDITION,   // both outcomes of one condition
    KIND_ROLE_TRUE_SUM,        // a true-sum line, taken in by the iteration
    KIND_ROLE_FALSE_SUM,       // a false-sum line, taken in by the iteration
    KIND_ROLE_PLAIN,           // shown without counts, never counted
    KIND_ROLE_LINE_DIRECTIVE,  // a line directive, held until a line needs it
    KIND_ROLE_HIDDEN,          // read, but no listing line of its own
};

// The statement mark a written record carries, asked from the statement
// analysis in record order (see stmt_get_next_exepassed).
enum kind_mark {
    KIND_MARK_NONE = 0,
    KIND_MARK_FUNCTION_END,  // "+" or "-", only in a function with a function try block
    KIND_MARK_BLOCK_END,     // "+" or "-", when nested or the function's own count not yet reached
    KIND_MARK_ALWAYS,        // "+" or "-"
    KIND_MARK_PASSED_ONLY,   // "+" when passed, nothing otherwise
};

// What a record is to the statement analysis: the place of its node in the
// block tree and the rule of its step in the walk.
enum kind_statement {
    KIND_STMT_IGNORED = 0,  // makes no node
    KIND_STMT_FUNCTION,     // the root
    KIND_STMT_LAMBDA,       // opens a lambda's block
    KIND_STMT_IF,           // opens a block; starts an if chain
    KIND_STMT_ELSE_IF,      // opens a block; continues an if chain
    KIND_STMT_ELSE,         // opens a block; ends an if chain
    KIND_STMT_LOOP,         // a while or for decision; opens a block
    KIND_STMT_DO,           // opens a block
    KIND_STMT_SWITCH,       // opens a block
    KIND_STMT_TRY,          // opens a block; handlers follow it
    KIND_STMT_HANDLER,      // opens a block; follows a try or a handler
    KIND_STMT_RANGE_LOOP,   // a declaration or range loop; opens a block
    KIND_STMT_DO_WHILE,     // plain node that may pass the statement after it
    KIND_STMT_TERNARY,      // plain node
    KIND_STMT_AND_OR,       // plain node
    KIND_STMT_USER_COUNTER, // plain node
    KIND_STMT_JUMP,         // goto, continue, return, throw, __leave
    KIND_STMT_BREAK,
    KIND_STMT_CASE,         // case or default label
    KIND_STMT_LABEL,
    KIND_STMT_FUNCTION_END, // closes the function's block
    KIND_STMT_LAMBDA_END,   // closes a lambda's block
    KIND_STMT_BLOCK_END,    // closes the block of any other opener
};

// When a node's own counters show that control passed it.
enum kind_executed {
    KIND_EXECUTED_NEVER = 0,
    KIND_EXECUTED_COUNT1,  // count1 > 0
    KIND_EXECUTED_EITHER,  // count1 > 0 or count2 > 0
};

// How header extraction compares a line of the kind in a header record with
// the line of a section paired with it (line directives aside, which compare
// the files they name).
enum kind_header_match {
    KIND_HEADER_MATCH_TEXT = 0,  // kind, line number, sc_count and the rest after the counter index, as written
    KIND_HEADER_MATCH_ANY,       // equal to any line of a kind that matches any (the parameter records)
    KIND_HEADER_MATCH_FUNCTION,  // also equal when one names the function Name and the other Name::Name
    KIND_HEADER_MATCH_QUOTED,    // also equal whatever the rest when the header line holds a double quote
};

// A set of coverage views, one bit per view (bit v for view v).
constexpr uint32_t kind_view_bit(int view) { return view >= 0 && view < 32 ? 1u << view : 0u; }

// One row of the table.
struct kind_row {
    int32_t is_probe;
    const char* type_word;  // nullptr: the reports print no type word
    const char* format;     // nullptr: no description
    int32_t counters;       // kind_counters
    int32_t result;         // read_result
    int32_t delivered_as;   // the kind the iteration hands to the writers
    int32_t role;           // kind_role
    int32_t ends_function;  // 1 for the function ends
    uint32_t shown_views;   // views whose profile listing writes a line for it
    int32_t shown_needs_decision;  // shown only in files instrumented for decisions
    uint32_t counted_views;        // views in which it counts
    int32_t mark;                  // kind_mark
    int32_t statement;             // kind_statement
    int32_t executed;              // kind_executed
    int32_t header_match;          // kind_header_match
};

// A kind's description format cut at its first "%s", once per kind rather
// than searched for each description.
struct kind_format_split {
    const char* format = nullptr;  // nullptr: no description
    size_t before = 0;             // the length of the text before "%s" (all of it when there is none)
    const char* after = nullptr;   // the text after "%s"; nullptr when there is none
    size_t after_length = 0;
};

// The table itself, for the inline look-ups below (the inner loops of the
// probe iteration and the listings use them for every record). Only
// kind_replace_row changes it; nothing else reads it directly.
namespace kind_table {
extern std::array<kind_row, KIND_LIMIT> rows;
extern std::array<kind_format_split, KIND_LIMIT> format_splits;  // of the formats in `rows`
extern const kind_row no_probe;
extern const kind_format_split no_format;
}  // namespace kind_table

// The row of a kind; the row of no probe for numbers outside the table.
inline const kind_row& kind_row_of(int kind) {
    return kind >= 0 && kind < KIND_LIMIT ? kind_table::rows[static_cast<size_t>(kind)] : kind_table::no_probe;
}
// The kind's format cut at its "%s"; no format for kinds without one.
inline const kind_format_split& kind_format_split_of(int kind) {
    return kind >= 0 && kind < KIND_LIMIT ? kind_table::format_splits[static_cast<size_t>(kind)]
                                          : kind_table::no_format;
}
// Puts `row` in place of the row of `kind` (a kind of the table), cuts its
// format anew and returns the row it replaced. Meant for tests that show what
// depends on a row: every query and every user of the table follows the new
// row from then on, as nothing keeps a copy of it. Not while walks run.
kind_row kind_replace_row(int kind, const kind_row& row);

// 1 when the kind opens a probe line of the table, else 0.
int kind_is_probe(int kind);
// The type word the reports print, or nullptr for kinds without one.
const char* kind_type_word(int kind);
// The description format ("if (%s)" ...), or nullptr for kinds without one.
// Kinds 70 to 74 give the formats of 20 to 24.
const char* kind_format(int kind);
int kind_counters_of(int kind);
// The read_result of the kind (READ_FUNCTION, READ_PROBE, READ_LINEDIR);
// READ_ERROR for kinds that are no probe. Sum lines give READ_PROBE.
int kind_read_result(int kind);
// The description text of a record as the reports show it: the kind's format
// with the text in place of its "%s", trailing blanks removed, at most 4096
// characters; empty for kinds without a format.
void kind_describe(int kind, const char* text, std::string& out);

// Queries of the rows.
int kind_role(int kind);
// The multicondition decisions leave the iteration as the plain decisions;
// every other kind as itself.
int32_t kind_delivered_as(int32_t kind);
bool kind_ends_function(int kind);
// Whether the profile listing shows a record of the kind under `view`, in a
// file whose instrumentation has the decision flag or not.
bool kind_shown(int kind, int view, bool decision_file);
bool kind_counted(int kind, int view);
int kind_mark_rule(int kind);
// The kinds whose marks the statement analysis hands out in record order.
bool kind_takes_mark(int kind);
// The rows of a multicondition decision (true and false outcome).
bool kind_is_row(int kind);
// Rows, sub-conditions and sum lines: the records that belong to the
// multicondition decision before them.
bool kind_is_condition_record(int kind);
bool kind_is_line_directive(int kind);
int kind_statement_rule(int kind);
bool kind_executed_by_counters(int kind, uint32_t count1, uint32_t count2);
// The kind_header_match of the kind; KIND_HEADER_MATCH_TEXT for kinds that
// are no probe.
int kind_header_match_rule(int kind);
// The kind of a line as header extraction reads it from its first
// characters: one digit followed by a blank (the function records and the
// other one-digit kinds), or two digits that make a number of at least 10
// (the rest: a third digit is not read); -1 for any other start.
int kind_of_header_line(const char* text);
