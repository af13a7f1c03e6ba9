/*
 * Tests the probe kind table behind postkind.h for every kind number from -1 to 105. For each kind
 * it checks whether it is a probe, and its type word, description, counter layout, read result,
 * header match rule and writer columns. probe_kinds lists the 62 probe kinds with their expected
 * answers, and the other tests check that every number outside it answers as no probe.
 * AReplacedRowIsAnsweredAtOnce swaps one row through kind_replace_row and restores it before it
 * ends, so later tests see the original table.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "postiter.h"
#include "postkind.h"
#include "postsym.h"

namespace {

// One expected row: the kind number, its type word, what kind_describe makes of the text "x", its
// counter layout and the result of reading it.
struct kind_case {
    int kind;
    const char* type_word;  // nullptr: none
    const char* described;  // the description of the text "x"
    int counters;
    int result;
};

// Kinds 70 to 74 repeat the type words and descriptions of 20 to 24, but with KIND_COUNTERS_SUMS.
// Kinds 78 to 81 and 90 to 92 have no type word and describe as empty text.
const kind_case probe_kinds[] = {
    {0, "function", "FUNCTION x()", KIND_COUNTERS_FUNCTION, READ_FUNCTION},
    {1, "function_end", "}", KIND_COUNTERS_JUMP, READ_PROBE},
    {2, "function_end_nr", "}", KIND_COUNTERS_NONE, READ_PROBE},
    {3, "block_end", "}", KIND_COUNTERS_NONE, READ_PROBE},
    {4, "lambda", "lambda-[]()", KIND_COUNTERS_JUMP, READ_PROBE},
    {5, "lambda_end", "}", KIND_COUNTERS_JUMP, READ_PROBE},
    {6, "lambda_end_nr", "}", KIND_COUNTERS_NONE, READ_PROBE},
    {10, "goto", "goto x", KIND_COUNTERS_JUMP, READ_PROBE},
    {11, "continue", "continue x", KIND_COUNTERS_JUMP, READ_PROBE},
    {12, "break", "break x", KIND_COUNTERS_JUMP, READ_PROBE},
    {13, "return", "return x", KIND_COUNTERS_JUMP, READ_PROBE},
    {14, "case", "case x:", KIND_COUNTERS_JUMP, READ_PROBE},
    {15, "default", "default:", KIND_COUNTERS_JUMP, READ_PROBE},
    {20, "if", "if (x)", KIND_COUNTERS_DECISION, READ_PROBE},
    {21, "else_if", "else if (x)", KIND_COUNTERS_DECISION, READ_PROBE},
    {22, "while", "while (x)", KIND_COUNTERS_DECISION, READ_PROBE},
    {23, "for", "for (;x;)", KIND_COUNTERS_DECISION, READ_PROBE},
    {24, "do_while", "do-while (x)", KIND_COUNTERS_DECISION, READ_PROBE},
    {25, "ternary", "ternary-?: x", KIND_COUNTERS_DECISION, READ_PROBE},
    {30, "const_if", "const-if (x)", KIND_COUNTERS_DECISION, READ_PROBE},
    {31, "const_else_if", "const-else if (x)", KIND_COUNTERS_DECISION, READ_PROBE},
    {32, "const_while", "const-while (x)", KIND_COUNTERS_DECISION, READ_PROBE},
    {33, "const_for", "const-for (;x;)", KIND_COUNTERS_DECISION, READ_PROBE},
    {34, "const_do_while", "const-do-while (x)", KIND_COUNTERS_DECISION, READ_PROBE},
    {35, "const_ternary", "const-ternary-?: x", KIND_COUNTERS_DECISION, READ_PROBE},
    {40, "else", "else", KIND_COUNTERS_NONE, READ_PROBE},
    {41, "do", "do", KIND_COUNTERS_NONE, READ_PROBE},
    {42, "switch", "switch (x)", KIND_COUNTERS_NONE, READ_PROBE},
    {43, "function_try_block", "try", KIND_COUNTERS_NONE, READ_PROBE},
    {45, "label", "x:", KIND_COUNTERS_NONE, READ_PROBE},
    {50, "linedir", "", KIND_COUNTERS_NONE, READ_LINEDIR},
    {51, "linedir_in_function", "", KIND_COUNTERS_NONE, READ_LINEDIR},
    {55, "user_counter", "User counter: x", KIND_COUNTERS_JUMP, READ_PROBE},
    {56, "user_annotation", "User annotation: x", KIND_COUNTERS_NONE, READ_PROBE},
    {60, "try", "try", KIND_COUNTERS_JUMP, READ_PROBE},
    {61, "__try", "__try", KIND_COUNTERS_JUMP, READ_PROBE},
    {62, "throw", "throw x", KIND_COUNTERS_JUMP, READ_PROBE},
    {63, "catch", "catch (x)", KIND_COUNTERS_JUMP, READ_PROBE},
    {64, "__except", "__except (x)", KIND_COUNTERS_JUMP, READ_PROBE},
    {65, "__finally", "__finally", KIND_COUNTERS_JUMP, READ_PROBE},
    {66, "__leave", "__leave", KIND_COUNTERS_JUMP, READ_PROBE},
    {70, "if", "if (x)", KIND_COUNTERS_SUMS, READ_PROBE},
    {71, "else_if", "else if (x)", KIND_COUNTERS_SUMS, READ_PROBE},
    {72, "while", "while (x)", KIND_COUNTERS_SUMS, READ_PROBE},
    {73, "for", "for (;x;)", KIND_COUNTERS_SUMS, READ_PROBE},
    {74, "do_while", "do-while (x)", KIND_COUNTERS_SUMS, READ_PROBE},
    {75, "multi_cond_t", "x", KIND_COUNTERS_ROW_TRUE, READ_PROBE},
    {76, "multi_cond_f", "x", KIND_COUNTERS_ROW_FALSE, READ_PROBE},
    {77, "sub_cond", "COND (x)", KIND_COUNTERS_SUMS, READ_PROBE},
    {78, nullptr, "", KIND_COUNTERS_TRUE_SUM, READ_PROBE},
    {79, nullptr, "", KIND_COUNTERS_FALSE_SUM, READ_PROBE},
    {80, nullptr, "", KIND_COUNTERS_TRUE_SUM, READ_PROBE},
    {81, nullptr, "", KIND_COUNTERS_FALSE_SUM, READ_PROBE},
    {85, "expr_andor", "expr-andor: x", KIND_COUNTERS_SUMS, READ_PROBE},
    {90, nullptr, "", KIND_COUNTERS_NONE, READ_PROBE},
    {91, nullptr, "", KIND_COUNTERS_NONE, READ_PROBE},
    {92, nullptr, "", KIND_COUNTERS_NONE, READ_PROBE},
    {100, "while_decl", "while (x) {", KIND_COUNTERS_JUMP, READ_PROBE},
    {101, "for_decl", "for (;x;) {", KIND_COUNTERS_JUMP, READ_PROBE},
    {102, "for_range", "for (x) {", KIND_COUNTERS_JUMP, READ_PROBE},
    {103, "for_each_range_vc", "for each (x) {", KIND_COUNTERS_JUMP, READ_PROBE},
    {104, "foreach_range_csharp", "foreach (x) {", KIND_COUNTERS_JUMP, READ_PROBE},
};

// Seeds the output with "stale", so an empty result shows that kind_describe cleared the string
// instead of leaving it untouched.
std::string describe(int kind, const char* text) {
    std::string out = "stale";
    kind_describe(kind, text, out);
    return out;
}

std::string type_word(int kind) {
    const char* word = kind_type_word(kind);
    return word ? word : "<none>";
}

TEST(ProbeKinds, EveryKindOfTheTable) {
    for (const kind_case& c : probe_kinds) {
        SCOPED_TRACE(c.kind);
        // kind_is_probe answers with the int 1, not just any nonzero value.
        EXPECT_EQ(1, kind_is_probe(c.kind));
        EXPECT_EQ(c.type_word ? c.type_word : "<none>", type_word(c.kind));
        EXPECT_EQ(c.described, describe(c.kind, "x"));
        EXPECT_EQ(c.counters, kind_counters_of(c.kind));
        EXPECT_EQ(c.result, kind_read_result(c.kind));
    }
}

TEST(ProbeKinds, NumbersOutsideTheTableAreNoProbes) {
    // -1 and INT_MIN lie below the table and 105 and up lie above it. 44 is a gap inside it.
    std::vector<int> others = {-1, INT_MIN, 105, 106, 1000, INT_MAX, 44};
    const std::pair<int, int> ranges[] = {{7, 9},   {16, 19}, {26, 29}, {36, 39}, {46, 49}, {52, 54},
                                          {57, 59}, {67, 69}, {82, 84}, {86, 89}, {93, 99}};
    for (auto [low, high] : ranges)
        for (int kind = low; kind <= high; ++kind) others.push_back(kind);
    // Together with the table they cover 0 to 104.
    EXPECT_EQ(105u, others.size() - 6 + std::size(probe_kinds));
    for (int kind : others) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(0, kind_is_probe(kind));
        EXPECT_EQ(nullptr, kind_type_word(kind));
        EXPECT_EQ(nullptr, kind_format(kind));
        EXPECT_EQ(KIND_COUNTERS_NONE, kind_counters_of(kind));
        EXPECT_EQ(READ_ERROR, kind_read_result(kind));
        // The "stale" seed must be replaced by an empty string, not kept.
        EXPECT_EQ("", describe(kind, "x"));
    }
}

TEST(ProbeKinds, MulticonditionDecisionsUseThePlainFormats) {
    // The loop relies on PROBE_MULTI_IF through PROBE_MULTI_DO_WHILE sitting 50 above the plain if
    // through do_while kinds. STREQ compares the two formats by content.
    for (int kind = PROBE_MULTI_IF; kind <= PROBE_MULTI_DO_WHILE; ++kind)
        EXPECT_STREQ(kind_format(kind - 50), kind_format(kind));
}

TEST(ProbeKinds, DescriptionTexts) {
    struct {
        int kind;
        const char* text;
        const char* expected;
    } cases[] = {
        {PROBE_RETURN, "x", "return x"},
        {PROBE_RETURN, "", "return"},     // no blank behind the word
        {PROBE_RETURN, nullptr, "return"},  // a missing record's text is empty
        {PROBE_RETURN, "x   ", "return x"},
        {PROBE_FUNCTION, "main", "FUNCTION main()"},
        {PROBE_LABEL, "done", "done:"},
        {PROBE_FUNCTION_TRY_BLOCK, "ignored", "try"},
        {PROBE_TRY, "ignored", "try"},
        {PROBE_DEFAULT, "ignored", "default:"},
        {PROBE_MULTI_COND_T, "T F _  ", "T F _"},
        {PROBE_MULTI_COND_T, "  ", ""},
        {PROBE_IF, "a % 2 == 0 && s == \"%s%d\"", "if (a % 2 == 0 && s == \"%s%d\")"},  // the text is no format
        {PROBE_LINEDIR, "#line 4 \"a.c\"", ""},
        {PROBE_PARAMETERS, "int a", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(c.expected, describe(c.kind, c.text));
    }
    // The function, block and lambda ends all describe as a lone brace, whatever their text.
    for (int kind : {1, 2, 3, 5, 6}) EXPECT_EQ("}", describe(kind, "x"));
}

TEST(ProbeKinds, LongDescriptionsAreCutAt4096Characters) {
    std::string text(4095, 'a');
    // "FUNCTION " is 9 characters, and 9 + 4095 + 2 for "()" is more than 4096. The result is
    // therefore cut to 4096: 9 plus 4087 a's, and the "()" is lost.
    std::string out = describe(PROBE_FUNCTION, text.c_str());
    EXPECT_EQ(4096u, out.size());
    EXPECT_EQ("FUNCTION " + std::string(4087, 'a'), out);
    // The cut comes first, then the trailing blanks go.
    text = std::string(4086, 'a') + std::string(9, ' ');
    // 4086 a's plus 9 blanks are cut to "FUNCTION " plus 4086 a's plus one blank, 4096 characters.
    // Trimming then removes that blank and leaves 4095.
    out = describe(PROBE_FUNCTION, text.c_str());
    EXPECT_EQ("FUNCTION " + std::string(4086, 'a'), out);
    // A text that fits with its format is kept whole.
    text = std::string(4095, 'b');
    // The PROBE_MULTI_COND_F description is the text alone, so 4095 characters fit and none are
    // cut.
    EXPECT_EQ(text, describe(PROBE_MULTI_COND_F, text.c_str()));
}

// Each format cut once at its first "%s"; the cut is the format's.
TEST(ProbeKinds, FormatSplitsAreThoseOfTheFormats) {
    // Runs from -1 up to and including KIND_LIMIT, so it covers one number on each side of the
    // kinds. The split must hold the same format pointer as kind_format.
    for (int kind = -1; kind <= KIND_LIMIT; ++kind) {
        SCOPED_TRACE(kind);
        const kind_format_split& split = kind_format_split_of(kind);
        const char* format = kind_format(kind);
        EXPECT_EQ(format, split.format);
        if (!format) continue;
        const char* hole = std::strstr(format, "%s");
        // before is the offset of the first "%s", or the whole length when there is none. after
        // points just past the "%s", and after_length counts what follows it. For "give %s back"
        // that is before 5, after " back" and after_length 5.
        EXPECT_EQ(hole ? static_cast<size_t>(hole - format) : std::strlen(format), split.before);
        EXPECT_EQ(hole ? hole + 2 : nullptr, split.after);
        EXPECT_EQ(hole ? std::strlen(hole + 2) : 0u, split.after_length);
    }
    // KIND_LIMIT is one past the highest probe kind, 104.
    EXPECT_EQ(105, KIND_LIMIT);
}

// A replaced row is what every query answers, its format cut anew; the old
// row put back is answered again.
TEST(ProbeKinds, AReplacedRowIsAnsweredAtOnce) {
    // Starts from a copy of the current row so that fields left unchanged keep their values.
    kind_row row = kind_row_of(PROBE_RETURN);
    row.format = "give %s back";
    row.counters = KIND_COUNTERS_NONE;
    row.header_match = KIND_HEADER_MATCH_ANY;
    // kind_replace_row returns the row it displaced, which is kept so it can be put back. Only
    // EXPECT checks sit between the swap and the restore, so a failing check never skips the
    // restore and leaves the table altered for later tests.
    const kind_row old = kind_replace_row(PROBE_RETURN, row);
    EXPECT_STREQ("give %s back", kind_format(PROBE_RETURN));
    // "give " is 5 characters, so the split was redone for the new format.
    EXPECT_EQ(5u, kind_format_split_of(PROBE_RETURN).before);
    EXPECT_EQ("give x back", describe(PROBE_RETURN, "x"));
    EXPECT_EQ(KIND_COUNTERS_NONE, kind_counters_of(PROBE_RETURN));
    EXPECT_EQ(KIND_HEADER_MATCH_ANY, kind_header_match_rule(PROBE_RETURN));
    kind_replace_row(PROBE_RETURN, old);
    EXPECT_EQ("return x", describe(PROBE_RETURN, "x"));
    // 7 is the split of the original format, recomputed once the old row is back.
    EXPECT_EQ(7u, kind_format_split_of(PROBE_RETURN).before);
    EXPECT_EQ(KIND_COUNTERS_JUMP, kind_counters_of(PROBE_RETURN));
    EXPECT_EQ(KIND_HEADER_MATCH_TEXT, kind_header_match_rule(PROBE_RETURN));
}

// The kind that header extraction reads from a line's first characters.
TEST(ProbeKinds, KindOfAHeaderLine) {
    const struct {
        const char* text;
        int kind;
    } cases[] = {{"0 12 3 0 1 main", 0}, {"2 1 1 0 1 f", 2}, {"9 1 1", 9},     {"90 1 1 0 1 p", 90},
                 {"920 1 1", 92},        {"62 1 1 0 \"x\"", 62}, {"620 1", 62}, {"00 1 1", -1},
                 {"090 1 1", -1},        {"062 1", -1},       {"0\t1 1", -1}, {"@a.c", -1},
                 {"", -1}};
    for (const auto& c : cases) EXPECT_EQ(c.kind, kind_of_header_line(c.text)) << c.text;
}

// How header extraction compares the lines of each kind: the function
// records may differ in a class name, the parameter records are equal to one
// another whatever they hold, a throw that quotes its text may quote another;
// every other kind as written.
TEST(ProbeKinds, HeaderMatchRuleOfEveryKind) {
    // Every number from -1 through KIND_LIMIT starts from KIND_HEADER_MATCH_TEXT, and the listed
    // ranges override it. -1 and 105 therefore get TEXT too.
    for (int kind = -1; kind <= KIND_LIMIT; ++kind) {
        SCOPED_TRACE(kind);
        int expected = KIND_HEADER_MATCH_TEXT;
        if (kind >= 0 && kind <= 2) expected = KIND_HEADER_MATCH_FUNCTION;
        if (kind >= 90 && kind <= 92) expected = KIND_HEADER_MATCH_ANY;
        if (kind == 62) expected = KIND_HEADER_MATCH_QUOTED;
        EXPECT_EQ(expected, kind_header_match_rule(kind));
    }
}

// The writers' columns of every kind: role, the views that show and count
// it ("01234" lists the views), statement mark, statement rule and when its
// own counters show that control passed it.
struct writer_case {
    // Every kind number in the list shares the same columns.
    std::vector<int> kinds;
    int role;
    const char* shown;
    const char* counted;
    int mark;
    int statement;
    int executed;
};

// Writes the views present in a set as digits in rising order, using kind_view_bit for each view's
// bit. A set holding views 3 and 4 gives "34".
std::string views_of(uint32_t set) {
    std::string views;
    for (int view = 0; view <= 4; ++view)
        if (set & kind_view_bit(view)) views += static_cast<char>('0' + view);
    return views;
}

TEST(ProbeKinds, WriterColumnsOfEveryKind) {
    const int ROLE_COUNTER = KIND_ROLE_COUNTER, NONE = KIND_MARK_NONE, NEVER = KIND_EXECUTED_NEVER,
              COUNT1 = KIND_EXECUTED_COUNT1, EITHER = KIND_EXECUTED_EITHER;
    // The last row holds non-probes: -1, a gap, 44 and the limit 105. Each must answer with no
    // role, no views, no mark and the ignored statement rule.
    const writer_case cases[] = {
        {{0}, KIND_ROLE_FUNCTION, "01234", "01234", NONE, KIND_STMT_FUNCTION, NEVER},
        {{1}, ROLE_COUNTER, "1234", "1234", KIND_MARK_FUNCTION_END, KIND_STMT_FUNCTION_END, COUNT1},
        {{2}, KIND_ROLE_PLAIN, "1234", "", KIND_MARK_FUNCTION_END, KIND_STMT_FUNCTION_END, NEVER},
        {{3}, KIND_ROLE_PLAIN, "1234", "", KIND_MARK_BLOCK_END, KIND_STMT_BLOCK_END, NEVER},
        {{4}, ROLE_COUNTER, "1234", "1234", NONE, KIND_STMT_LAMBDA, NEVER},
        {{5}, ROLE_COUNTER, "1234", "1234", KIND_MARK_ALWAYS, KIND_STMT_LAMBDA_END, COUNT1},
        {{6}, KIND_ROLE_PLAIN, "1234", "", KIND_MARK_ALWAYS, KIND_STMT_LAMBDA_END, NEVER},
        {{10, 11, 13, 62, 66}, ROLE_COUNTER, "1234", "1234", NONE, KIND_STMT_JUMP, COUNT1},
        {{12}, ROLE_COUNTER, "1234", "1234", NONE, KIND_STMT_BREAK, COUNT1},
        {{14, 15}, ROLE_COUNTER, "1234", "1234", KIND_MARK_PASSED_ONLY, KIND_STMT_CASE, NEVER},
        {{20, 70}, KIND_ROLE_DECISION, "1234", "1234", NONE, KIND_STMT_IF, EITHER},
        {{21, 71}, KIND_ROLE_DECISION, "1234", "1234", NONE, KIND_STMT_ELSE_IF, NEVER},
        {{22, 23, 72, 73}, KIND_ROLE_DECISION, "1234", "1234", NONE, KIND_STMT_LOOP, EITHER},
        {{24, 74}, KIND_ROLE_DECISION, "1234", "1234", NONE, KIND_STMT_DO_WHILE, EITHER},
        {{25}, KIND_ROLE_DECISION, "1234", "1234", NONE, KIND_STMT_TERNARY, NEVER},
        {{30}, KIND_ROLE_CONST_DECISION, "1234", "1234", NONE, KIND_STMT_IF, EITHER},
        {{31}, KIND_ROLE_CONST_DECISION, "1234", "1234", NONE, KIND_STMT_ELSE_IF, NEVER},
        {{32, 33}, KIND_ROLE_CONST_DECISION, "1234", "1234", NONE, KIND_STMT_LOOP, EITHER},
        {{34}, KIND_ROLE_CONST_DECISION, "1234", "1234", NONE, KIND_STMT_DO_WHILE, EITHER},
        {{35}, KIND_ROLE_CONST_DECISION, "1234", "1234", NONE, KIND_STMT_TERNARY, NEVER},
        {{40}, KIND_ROLE_PLAIN, "1234", "", NONE, KIND_STMT_ELSE, NEVER},
        {{41}, KIND_ROLE_PLAIN, "1234", "", NONE, KIND_STMT_DO, NEVER},
        {{42}, KIND_ROLE_PLAIN, "1234", "", NONE, KIND_STMT_SWITCH, NEVER},
        {{43, 56}, KIND_ROLE_PLAIN, "1234", "", NONE, KIND_STMT_IGNORED, NEVER},
        {{45}, KIND_ROLE_PLAIN, "1234", "", KIND_MARK_PASSED_ONLY, KIND_STMT_LABEL, NEVER},
        {{50, 51}, KIND_ROLE_LINE_DIRECTIVE, "", "", NONE, KIND_STMT_IGNORED, NEVER},
        {{55}, ROLE_COUNTER, "1234", "1234", NONE, KIND_STMT_USER_COUNTER, COUNT1},
        {{60, 61}, ROLE_COUNTER, "1234", "1234", NONE, KIND_STMT_TRY, COUNT1},
        {{63, 64, 65}, ROLE_COUNTER, "1234", "1234", NONE, KIND_STMT_HANDLER, NEVER},
        {{75}, KIND_ROLE_TRUE_ROW, "34", "4", NONE, KIND_STMT_IGNORED, NEVER},
        {{76}, KIND_ROLE_FALSE_ROW, "34", "4", NONE, KIND_STMT_IGNORED, NEVER},
        {{77}, KIND_ROLE_SUB_CONDITION, "2", "2", NONE, KIND_STMT_IGNORED, NEVER},
        {{78, 80}, KIND_ROLE_TRUE_SUM, "", "", NONE, KIND_STMT_IGNORED, NEVER},
        {{79, 81}, KIND_ROLE_FALSE_SUM, "", "", NONE, KIND_STMT_IGNORED, NEVER},
        {{85}, KIND_ROLE_DECISION, "1234", "1234", NONE, KIND_STMT_AND_OR, EITHER},
        {{90, 91, 92}, KIND_ROLE_HIDDEN, "", "", NONE, KIND_STMT_IGNORED, NEVER},
        {{100, 101, 102, 103, 104}, ROLE_COUNTER, "1234", "1234", NONE, KIND_STMT_RANGE_LOOP, COUNT1},
        {{-1, 7, 44, 105}, KIND_ROLE_NONE, "", "", NONE, KIND_STMT_IGNORED, NEVER},
    };
    int rows = 0;
    for (const writer_case& c : cases) {
        for (int kind : c.kinds) {
            SCOPED_TRACE(kind);
            const kind_row& row = kind_row_of(kind);
            // is_probe adds 1 for each probe kind listed. The total matches the table's 62 only if
            // every table kind appears here, counting any repeats.
            rows += row.is_probe;
            EXPECT_EQ(c.role, kind_role(kind));
            EXPECT_EQ(c.shown, views_of(row.shown_views));
            EXPECT_EQ(c.counted, views_of(row.counted_views));
            EXPECT_EQ(c.mark, kind_mark_rule(kind));
            EXPECT_EQ(c.mark != NONE, kind_takes_mark(kind));
            EXPECT_EQ(c.statement, kind_statement_rule(kind));
            // With counters (1, 1), every kind except the NEVER kinds counts as executed. With (0,
            // 1), only EITHER kinds do, so COUNT1 kinds depend on the first counter alone. With
            // (0, 0), no kind counts as executed.
            EXPECT_EQ(c.executed != NEVER, kind_executed_by_counters(kind, 1, 1));
            EXPECT_EQ(c.executed == EITHER, kind_executed_by_counters(kind, 0, 1));
            EXPECT_FALSE(kind_executed_by_counters(kind, 0, 0));
        }
    }
    EXPECT_EQ(62, rows);  // every kind of the table is above
    // Only the function ends end a function; only the end without a counter
    // needs a decision-instrumented file to be shown.
    for (int kind = -1; kind <= 105; ++kind) {
        SCOPED_TRACE(kind);
        EXPECT_EQ(kind == 1 || kind == 2, kind_ends_function(kind));
        // With a second argument of 1, flipping the last argument of kind_shown turns a hidden
        // kind into a shown one for kind 2 alone.
        EXPECT_EQ(kind == 2, kind_shown(kind, 1, true) && !kind_shown(kind, 1, false));
        // Kinds 70 to 74 are delivered as 20 to 24, and every other number, -1 and 105 included,
        // as itself.
        EXPECT_EQ(kind >= 70 && kind <= 74 ? kind - 50 : kind, kind_delivered_as(kind));
    }
}

}  // namespace
