/*
 * Tests of the coverage arithmetic: percentages of covered items, the words and texts naming
 * instrumentation modes, the per-probe counting rule applied under each of five views, the running
 * sums of coverage_totals with saturation at UINT32_MAX, and the scaling of timing sums by a tick.
 * Each test builds coverage_totals, modes_seen or instr_mode values locally and calls one function
 * on them, so nothing is shared between tests. Default-constructed coverage_totals and modes_seen
 * are relied on to start at zero.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "failure.h"
#include "postcmdl.h"
#include "postcount.h"
#include "postiter.h"
#include "postkind.h"
#include "postsym.h"

namespace {

// The result is the covered share rounded to the nearest percent, with halves going up: 3,1 gives
// 67 and 1000,15 gives 98.5, shown as 99. It stays within 1 to 99 when some but not all items are
// missed, so 200,1 gives 99 rather than 100 and 1000,999 gives 1 rather than 0. No items at all
// count as 100, and UINT32_MAX inputs must not overflow.
TEST(TerPercent, EdgesAndRounding) {
    struct {
        uint32_t all, missed, expected;
    } cases[] = {
        {0, 0, 100},     {5, 0, 100},   {5, 5, 0},     {3, 1, 67},     {8, 7, 13},
        {200, 1, 99},    {1000, 999, 1}, {1000, 15, 99}, {1000, 16, 98}, {2, 1, 50},
        {3, 2, 33},      {1, 1, 0},     {UINT32_MAX, 1, 99}, {UINT32_MAX, UINT32_MAX - 1, 1},
        {UINT32_MAX, UINT32_MAX, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.all) + "," + std::to_string(c.missed));
        EXPECT_EQ(c.expected, ter_percent(c.all, c.missed));
    }
}

// statement_ter is the percentage of statement_hits over statement_all: 7 of 10 gives 70, and no
// statements gives 100.
TEST(TerPercent, StatementTer) {
    coverage_totals t;
    EXPECT_EQ(100u, statement_ter(&t));  // no statements
    t.statement_all = 10;
    t.statement_hits = 7;
    EXPECT_EQ(70u, statement_ter(&t));
    t.statement_hits = 0;
    EXPECT_EQ(0u, statement_ter(&t));
    t.statement_hits = 10;
    EXPECT_EQ(100u, statement_ter(&t));
}

// modes_seen is built in the order function, decision, multicondition, as the trace shows. The
// function view always gives "function"; with nothing seen every other view gives an empty text;
// several modes seen give a "mixed" text that depends on the view.
TEST(ViewWords, FromModesSeenAndView) {
    struct {
        modes_seen seen;
        int view;
        const char* expected;
    } cases[] = {
        {{1, 0, 0}, COVERAGE_VIEW_AS_INSTRUMENTED, "function"},
        {{1, 0, 1}, COVERAGE_VIEW_MCDC, "mixed MC/DC/function"},
        {{0, 0, 1}, COVERAGE_VIEW_DECISION, "decision"},
        {{0, 1, 0}, COVERAGE_VIEW_FUNCTION, "function"},
        {{0, 0, 0}, COVERAGE_VIEW_DECISION, ""},
        {{0, 0, 0}, COVERAGE_VIEW_CONDITION, ""},
        {{0, 0, 0}, COVERAGE_VIEW_MCDC, ""},
        {{0, 0, 0}, COVERAGE_VIEW_AS_INSTRUMENTED, ""},
        {{0, 0, 0}, COVERAGE_VIEW_FUNCTION, "function"},
        {{0, 1, 1}, COVERAGE_VIEW_DECISION, "decision"},
        {{0, 1, 1}, COVERAGE_VIEW_CONDITION, "mixed condition/decision"},
        {{1, 1, 1}, COVERAGE_VIEW_AS_INSTRUMENTED, "mixed multicondition/decision/function"},
        {{1, 1, 1}, COVERAGE_VIEW_FUNCTION, "function"},
        {{0, 0, 1}, COVERAGE_VIEW_FUNCTION, "function"},
        {{1, 1, 0}, COVERAGE_VIEW_DECISION, "mixed decision/function"},
        {{0, 1, 0}, COVERAGE_VIEW_MCDC, "decision"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.seen.function) + std::to_string(c.seen.decision) +
                     std::to_string(c.seen.multicondition) + " view " + std::to_string(c.view));
        EXPECT_EQ(c.expected, view_words(&c.seen, c.view));
    }
}

// The first field is fixed at 1; the other four are passed in the order decision, multicondition,
// inclusive, exclusive.
instr_mode make_mode(int decision, int multicondition, int inclusive, int exclusive) {
    return instr_mode{1, decision, multicondition, inclusive, exclusive};
}

// Each noted file adds only its highest mode and flags accumulate: multicondition alone sets
// multicondition, decision with timing sets decision, and a file with neither sets function.
TEST(ModesSeen, TheHighestModeOfEachFile) {
    modes_seen seen;
    instr_mode multi_only = make_mode(0, 1, 0, 0);
    modes_note_file(&seen, &multi_only);
    EXPECT_EQ(0, seen.function);
    EXPECT_EQ(0, seen.decision);
    EXPECT_EQ(1, seen.multicondition);
    instr_mode decision = make_mode(1, 0, 1, 0);
    modes_note_file(&seen, &decision);
    EXPECT_EQ(0, seen.function);
    EXPECT_EQ(1, seen.decision);
    instr_mode function = make_mode(0, 0, 0, 1);
    modes_note_file(&seen, &function);
    EXPECT_EQ(1, seen.function);
    EXPECT_EQ(1, seen.decision);
    EXPECT_EQ(1, seen.multicondition);
}

// multicondition outranks decision, and neither gives "function"; timing adds "+inclusive_timing"
// or "+exclusive_timing", and inclusive is named when both are set.
TEST(ModeText, WordAndTiming) {
    struct {
        instr_mode mode;
        const char* expected;
    } cases[] = {
        {make_mode(0, 0, 0, 0), "function"},
        {make_mode(1, 0, 0, 0), "decision"},
        {make_mode(0, 1, 0, 0), "multicondition"},
        {make_mode(1, 1, 0, 0), "multicondition"},
        {make_mode(1, 0, 1, 0), "decision+inclusive_timing"},
        {make_mode(0, 0, 0, 1), "function+exclusive_timing"},
        {make_mode(1, 1, 1, 1), "multicondition+inclusive_timing"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.expected, mode_text(&c.mode));
}

// One row of the counting table checked under every view.
struct counting_case {
    std::vector<int32_t> kinds;
    uint32_t count1, count2;
    struct {
        uint32_t all, missed;
        int not_covered;
    } by_view[5];
};

// Groups of probe kinds that share one counting row each; the numbers are the kind values passed
// to count_probe.
const std::vector<int32_t> counter_kinds = {1,  4,  5,  10, 11, 12, 13, 14,  15,  55,  60,  61,
                                            62, 63, 64, 65, 66, 100, 101, 102, 103, 104};
const std::vector<int32_t> decision_kinds = {20, 21, 22, 23, 24, 25, 85, 70, 71, 72, 73, 74};
const std::vector<int32_t> const_kinds = {30, 31, 32, 33, 34, 35};
const std::vector<int32_t> never_kinds = {2, 3, 6, 40, 41, 42, 43, 45, 50, 51, 56, 90, 91, 92};

// Reading the rows: kind 0 counts in every view; counter kinds add nothing in the first view and
// one item in the others, missed when the second counter is 0; decision kinds add two items, one
// missed for each counter that is 0; kinds 75 and 76 count only in the last view, with opposite
// counters deciding coverage; the never kinds add nothing anywhere.
const counting_case counting_table[] = {
    {{0}, 0, 0, {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}}},
    {{0}, 3, 0, {{1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}}},
    {counter_kinds, 0, 9, {{0, 0, 0}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}}},
    {counter_kinds, 2, 0, {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}}},
    {decision_kinds, 0, 0, {{0, 0, 0}, {2, 2, 1}, {2, 2, 1}, {2, 2, 1}, {2, 2, 1}}},
    {decision_kinds, 5, 0, {{0, 0, 0}, {2, 1, 1}, {2, 1, 1}, {2, 1, 1}, {2, 1, 1}}},
    {decision_kinds, 0, 5, {{0, 0, 0}, {2, 1, 1}, {2, 1, 1}, {2, 1, 1}, {2, 1, 1}}},
    {decision_kinds, 5, 5, {{0, 0, 0}, {2, 0, 0}, {2, 0, 0}, {2, 0, 0}, {2, 0, 0}}},
    {const_kinds, 0, 0, {{0, 0, 0}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}, {1, 1, 1}}},
    {const_kinds, 0, 4, {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}}},
    {const_kinds, 4, 0, {{0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 0, 0}}},
    {{75}, 0, 7, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}}},
    {{75}, 7, 0, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 0, 0}}},
    {{76}, 7, 0, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 1, 1}}},
    {{76}, 0, 7, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {1, 0, 0}}},
    {{77}, 0, 0, {{0, 0, 0}, {0, 0, 0}, {2, 2, 1}, {0, 0, 0}, {0, 0, 0}}},
    {{77}, 0, 3, {{0, 0, 0}, {0, 0, 0}, {2, 1, 1}, {0, 0, 0}, {0, 0, 0}}},
    {{77}, 3, 3, {{0, 0, 0}, {0, 0, 0}, {2, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
    {never_kinds, 0, 0, {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}},
};

TEST(CountingRule, EveryRowUnderEveryView) {
    for (const counting_case& c : counting_table) {
        for (int32_t kind : c.kinds) {
            for (int view = 0; view <= 4; ++view) {
                SCOPED_TRACE("kind " + std::to_string(kind) + " view " + std::to_string(view) + " counts " +
                             std::to_string(c.count1) + "," + std::to_string(c.count2));
                coverage_totals t;
                // The sums start at 10 and 4, so the checks see additions rather than overwritten
                // values.
                t.all = 10;
                t.missed = 4;
                // count_probe returns 1 when the probe counts as not covered in that view.
                int not_covered = count_probe(&t, view, kind, c.count1, c.count2);
                EXPECT_EQ(10 + c.by_view[view].all, t.all);
                EXPECT_EQ(4 + c.by_view[view].missed, t.missed);
                EXPECT_EQ(c.by_view[view].not_covered, not_covered);
            }
        }
    }
}

TEST(CountingRule, FunctionStartStartsTheFunctionSums) {
    coverage_totals t;
    t.all = 7;
    t.missed = 3;
    t.statement_all = 5;
    // A function start drops the sums gathered so far and counts the function itself: all becomes
    // 1 and missed 1 when the call count is 0. statement_all is left as it was.
    EXPECT_EQ(1, count_function_start(&t, 0));  // never called: missed in every view
    EXPECT_EQ(1u, t.all);
    EXPECT_EQ(1u, t.missed);
    EXPECT_EQ(5u, t.statement_all);
    EXPECT_EQ(0, count_function_start(&t, 4));
    EXPECT_EQ(1u, t.all);
    EXPECT_EQ(0u, t.missed);
}

TEST(CountingRule, SingleRowHelpers) {
    coverage_totals t;
    // All these helpers add to one total, giving 2+4+1+2+2 items and 1+3+0+1+1 missed: a counter
    // adds one item, an if with both counters 0 adds two missed, a sub-condition adds two, an
    // MC/DC result one.
    EXPECT_EQ(1, count_counter_probe(&t, 0));
    EXPECT_EQ(0, count_counter_probe(&t, 1));
    EXPECT_EQ(1, count_decision(&t, PROBE_IF, 0, 0));   // adds 2 and 2
    EXPECT_EQ(1, count_decision(&t, PROBE_IF, 3, 0));   // adds 2 and 1
    EXPECT_EQ(0, count_decision(&t, PROBE_CONST_IF, 0, 1));  // covered
    EXPECT_EQ(1, count_sub_condition(&t, 1, 0));
    EXPECT_EQ(1, count_mcdc_result(&t, 1));
    EXPECT_EQ(0, count_mcdc_result(&t, 0));
    EXPECT_EQ(2u + 4 + 1 + 2 + 2, t.all);
    EXPECT_EQ(1u + 3 + 0 + 1 + 1, t.missed);
    // A row counts only as instrumented, but always tells whether it ran.
    coverage_totals r;
    // count_row adds to the sums only under the as-instrumented view, yet returns whether the row
    // ran, 1 for a count of 0, under every view.
    EXPECT_EQ(1, count_row(&r, COVERAGE_VIEW_MCDC, 0));
    EXPECT_EQ(0, count_row(&r, COVERAGE_VIEW_MCDC, 2));
    EXPECT_EQ(0u, r.all);
    EXPECT_EQ(1, count_row(&r, COVERAGE_VIEW_AS_INSTRUMENTED, 0));
    EXPECT_EQ(0, count_row(&r, COVERAGE_VIEW_AS_INSTRUMENTED, 2));
    EXPECT_EQ(2u, r.all);
    EXPECT_EQ(1u, r.missed);
}

TEST(CountingRule, DecisionHelperRefusesOtherKinds) {
    coverage_totals t;
    // A kind that is not a decision raises ERR_INTERNAL naming module postcount, and nothing is
    // added.
    err_failure failure = failure_of([&] { count_decision(&t, PROBE_RETURN, 0, 0); });
    EXPECT_EQ(ERR_INTERNAL, failure.code);
    EXPECT_STREQ("postcount", failure.internal_module);
    EXPECT_EQ(0u, t.all);
}

TEST(CountingRule, SumsAddAndSaturate) {
    coverage_totals file;
    // The braces fill all, missed, statement_all and statement_hits first and functions last.
    coverage_totals function{3, 1, 10, 7, 0, 1};
    totals_add(&file, &function);
    totals_add(&file, &function);
    EXPECT_EQ(6u, file.all);
    EXPECT_EQ(2u, file.missed);
    EXPECT_EQ(20u, file.statement_all);
    EXPECT_EQ(14u, file.statement_hits);
    EXPECT_EQ(2u, file.functions);
    // Every field saturates at UINT32_MAX; missed, UINT32_MAX - 2 plus 1, still fits exactly.
    coverage_totals big{UINT32_MAX - 1, UINT32_MAX - 2, UINT32_MAX, UINT32_MAX, UINT32_MAX, UINT32_MAX};
    totals_add(&big, &function);
    EXPECT_EQ(UINT32_MAX, big.all);
    EXPECT_EQ(UINT32_MAX - 1, big.missed);
    EXPECT_EQ(UINT32_MAX, big.statement_hits);
    EXPECT_EQ(UINT32_MAX, big.functions);
    coverage_totals near{UINT32_MAX, UINT32_MAX - 1};
    // Adding two missed items to UINT32_MAX - 1 saturates at UINT32_MAX, so missed reaches all but
    // never passes it.
    count_decision(&near, PROBE_IF, 0, 0);
    EXPECT_EQ(UINT32_MAX, near.all);
    EXPECT_EQ(UINT32_MAX, near.missed);  // never above all
}

// total is the sum read as a signed 32-bit value divided by the tick, largest is the maximum
// divided by the tick with truncation toward zero, and average is the scaled total over the calls,
// with 0 calls treated as 1. For the first row 1234/10 gives 123, 99/10 gives 9 and 123/4 gives
// 30.75. A tick of 0 leaves both values unscaled.
TEST(CostScale, ScalingByTick) {
    struct {
        uint32_t sum;
        int32_t max;
        uint32_t calls;
        int32_t tick;
        int32_t total, largest;
        double average;
        const char* shown;
    } cases[] = {
        {1234, 99, 4, 10, 123, 9, 30.75, "30.8"},
        {12345, 4096, 4, 1000, 12, 4, 3.0, "3.0"},
        {12345, 4096, 1, 1000, 12, 4, 12.0, "12.0"},
        {12345, 4096, 0, 1000, 12, 4, 12.0, "12.0"},
        {4294967295u, 7, 1, 1, -1, 7, -1.0, "-1.0"},
        {2147483648u, 0, 2, 1, INT32_MIN, 0, -1073741824.0, "-1073741824.0"},
        {4294967286u, -99, 1, 10, -1, -9, -1.0, "-1.0"},  // negatives truncate toward zero
        {100, -7, 1, 2, 50, -3, 50.0, "50.0"},
        {5, 5, 1, -1, -5, -5, -5.0, "-5.0"},            // TICK 4294967295
        {2147483648u, INT32_MIN, 1, -1, INT32_MIN, INT32_MIN, -2147483648.0, "-2147483648.0"},
        {2147483648u, 5, 1, INT32_MIN, 1, 0, 1.0, "1.0"},  // TICK 2147483648
        {1234, 99, 3, 0, 1234, 99, 1234.0 / 3, "411.3"},  // a tick of 0 divides nothing
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("sum " + std::to_string(c.sum) + " tick " + std::to_string(c.tick));
        int32_t total = 0, largest = 0;
        double average = 0;
        // Edge rows: 4294967286 read as signed is -10 and gives -1 with tick 10; INT32_MIN divided
        // by a tick of -1 stays INT32_MIN; with a tick of INT32_MIN, 2147483648 gives 1 and 5
        // gives 0.
        cost_scale(c.sum, c.max, c.calls, c.tick, &total, &largest, &average);
        EXPECT_EQ(c.total, total);
        EXPECT_EQ(c.largest, largest);
        EXPECT_DOUBLE_EQ(c.average, average);
        char shown[64];
        // The one-decimal text is pinned as well, since 30.75 must print as "30.8".
        std::snprintf(shown, sizeof shown, "%.1f", average);
        EXPECT_STREQ(c.shown, shown);
    }
}

}  // namespace
