// Statement coverage: tree building, the walk with its marks, and the mark
// iterator, driven through stmt_add_probe with hand-made records; and the
// results that one report keeps for the next, over a model built by hand.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include "failure.h"
#include "model_builder.h"
#include "postiter.h"
#include "poststmt.h"

namespace {

struct rec {
    int32_t kind;
    uint32_t sc_count;
    uint32_t count1;
    uint32_t count2;
    std::string text = "";
};

struct outcome {
    uint32_t reached;
    uint32_t all;
    std::vector<int> marks;  // one per record of a marked kind, in order
};

bool is_marked_kind(int32_t kind) {
    return (kind >= 1 && kind <= 3) || kind == 5 || kind == 6 || kind == 14 || kind == 15 || kind == 45;
}

void feed(stmt_analysis& an, const std::vector<rec>& records) {
    for (const rec& r : records) stmt_add_probe(an, r.kind, r.sc_count, r.count1, r.count2, r.text.c_str());
}

outcome analyse(stmt_analysis& an, const std::vector<rec>& records) {
    feed(an, records);
    outcome result{};
    stmt_compute_coverage(an, &result.reached, &result.all);
    for (const rec& r : records)
        if (is_marked_kind(r.kind)) result.marks.push_back(stmt_get_next_exepassed(an));
    return result;
}

// The same with an analysis of its own.
outcome analyse(const std::vector<rec>& records) {
    stmt_analysis an;
    return analyse(an, records);
}

struct stmt_case {
    const char* name;
    std::vector<rec> records;
    uint32_t reached;
    uint32_t all;
    std::vector<int> marks;  // empty: every mark 0
};

const std::vector<stmt_case>& cases() {
    static const std::vector<stmt_case> table = {
        {"WorkedExample",
         {{0, 0, 2, 0}, {20, 1, 2, 0}, {13, 2, 2, 0}, {3, 2, 0, 0}, {13, 3, 0, 0}, {1, 3, 0, 0}},
         3, 4, {0, 0}},
        {"FunctionEndWithoutStatements", {{0, 0, 1, 0}, {1, 0, 1, 0}}, 0, 0, {}},
        {"FunctionEndNrWithoutStatements", {{0, 0, 1, 0}, {2, 0, 0, 0}}, 0, 0, {}},
        // The false outcome marks the if's own end, so reach goes on after the
        // if although its branch ended in a return.
        {"IfFalseOutcomeMarksOwnEnd",
         {{0, 0, 1, 0}, {20, 1, 1, 1}, {13, 2, 1, 0}, {3, 2, 0, 0}, {25, 3, 0, 0}, {1, 3, 1, 0}},
         4, 4, {1, 0}},
        {"IfNeverFalse",
         {{0, 0, 1, 0}, {20, 1, 1, 0}, {13, 2, 1, 0}, {3, 2, 0, 0}, {25, 3, 0, 0}, {1, 3, 1, 0}},
         3, 4, {0, 0}},
        // The then-branch's end passes the end of the whole chain.
        {"IfElseOnlyThenRan",
         {{0, 0, 1, 0}, {20, 1, 1, 0}, {25, 2, 0, 0}, {3, 2, 0, 0}, {40, 2, 0, 0}, {25, 3, 0, 0}, {3, 3, 0, 0},
          {25, 4, 0, 0}, {1, 4, 1, 0}},
         4, 5, {0, 1, 0}},
        {"CaseFallThrough",
         {{0, 0, 1, 0}, {42, 1, 0, 0}, {14, 2, 3, 0}, {25, 3, 0, 0}, {14, 4, 0, 0}, {25, 5, 0, 0}, {12, 6, 3, 0},
          {14, 7, 0, 0}, {3, 7, 0, 0}, {1, 8, 1, 0}},
         7, 9, {0, 1, 0, 1, 0}},
        {"LabelsMarkedOnlyByExecutedGoto",
         {{0, 0, 1, 0}, {20, 1, 1, 0}, {10, 2, 1, 0, "L1"}, {3, 2, 0, 0}, {10, 3, 0, 0, "L2"}, {45, 4, 0, 0, "L1"},
          {25, 5, 0, 0}, {45, 6, 0, 0, "L2"}, {45, 7, 0, 0, "L3"}, {1, 8, 1, 0}},
         7, 9, {0, 1, 0, 0, 0}},
        {"GotoZeroCounterReachedByFlow",
         {{0, 0, 1, 0}, {25, 1, 0, 0}, {10, 3, 0, 0, "X"}, {1, 3, 1, 0}}, 2, 3, {0}},
        // A jump that stands for no statement takes nothing from what others reached.
        {"JumpWithoutStatementsAfterReached",
         {{0, 0, 1, 0}, {25, 1, 0, 0}, {10, 1, 0, 0, "X"}, {1, 2, 1, 0}}, 2, 2, {0}},
        {"JumpWithoutStatementsFirst", {{0, 5, 1, 0}, {13, 5, 0, 0}, {1, 6, 1, 0}}, 1, 1, {0}},
        {"SwitchWithoutDefaultNextSiblingRan",
         {{0, 0, 1, 0}, {42, 1, 0, 0}, {14, 2, 0, 0}, {13, 3, 0, 0}, {3, 3, 0, 0}, {55, 4, 1, 0}, {1, 4, 1, 0}},
         3, 5, {0, 1, 0}},
        {"SwitchWithDefaultNextSiblingRan",
         {{0, 0, 1, 0}, {42, 1, 0, 0}, {15, 2, 0, 0}, {13, 3, 0, 0}, {3, 3, 0, 0}, {55, 4, 1, 0}, {1, 4, 1, 0}},
         3, 5, {0, 0, 0}},
        {"SwitchWithoutDefaultNextSiblingIdle",
         {{0, 0, 1, 0}, {42, 1, 0, 0}, {14, 2, 0, 0}, {13, 3, 0, 0}, {3, 3, 0, 0}, {55, 4, 0, 0}, {1, 4, 1, 0}},
         2, 5, {0, 0, 0}},
        {"SwitchNotReached",
         {{0, 0, 0, 0}, {42, 1, 0, 0}, {14, 2, 0, 0}, {13, 3, 0, 0}, {3, 3, 0, 0}, {55, 4, 1, 0}, {1, 4, 1, 0}},
         1, 5, {0, 0, 0}},
        // Marks set before the walk gave up stay.
        {"BreakOutsideLoopGivesUp",
         {{0, 0, 1, 0}, {20, 1, 1, 1}, {12, 2, 1, 0}, {3, 2, 0, 0}, {1, 3, 1, 0}}, 0, 0, {1, 0}},
        {"IdleBreakOutsideLoop",
         {{0, 0, 1, 0}, {20, 1, 1, 1}, {12, 2, 0, 0}, {3, 2, 0, 0}, {1, 3, 1, 0}}, 4, 4, {1, 0}},
        {"BreakLeavesLoop",
         {{0, 0, 1, 0}, {22, 1, 1, 0}, {12, 2, 1, 0}, {3, 2, 0, 0}, {25, 3, 0, 0}, {1, 3, 1, 0}}, 4, 4, {1, 0}},
        {"LabelledBreakLeavesOuterLoop",
         {{0, 0, 1, 0}, {45, 1, 0, 0, "outer"}, {22, 2, 1, 0}, {22, 3, 1, 0}, {12, 4, 1, 0, "outer"}, {3, 4, 0, 0},
          {3, 4, 0, 0}, {25, 5, 0, 0}, {1, 5, 1, 0}},
         7, 7, {0, 0, 1, 0}},
        {"LabelledBreakLeavesIfChain",
         {{0, 0, 1, 0}, {45, 1, 0, 0, "L"}, {20, 2, 1, 0}, {12, 3, 1, 0, "L"}, {3, 3, 0, 0}, {40, 3, 0, 0},
          {25, 4, 0, 0}, {3, 4, 0, 0}, {25, 5, 0, 0}, {1, 5, 1, 0}},
         5, 6, {0, 0, 1, 0}},
        {"LabelledBreakWithoutLabel",
         {{0, 0, 1, 0}, {22, 1, 1, 0}, {12, 2, 1, 0, "nowhere"}, {3, 2, 0, 0}, {25, 3, 0, 0}, {1, 3, 1, 0}},
         3, 4, {0, 0}},
        {"TryFollowedByNonHandler",
         {{0, 0, 1, 0}, {60, 1, 1, 0}, {25, 2, 0, 0}, {3, 2, 0, 0}, {25, 3, 0, 0}, {1, 3, 1, 0}}, 0, 0, {}},
        {"TryWithCatch",
         {{0, 0, 1, 0}, {60, 1, 1, 0}, {25, 2, 0, 0}, {3, 2, 0, 0}, {63, 3, 0, 0}, {25, 4, 0, 0}, {3, 4, 0, 0},
          {1, 4, 1, 0}},
         3, 4, {0, 1, 0}},
        {"HandlerOfFunctionTryBlock",
         {{0, 0, 1, 0}, {25, 1, 0, 0}, {1, 1, 1, 0}, {63, 2, 1, 0}, {25, 3, 0, 0}, {3, 3, 0, 0}}, 2, 2, {1, 1}},
        // Each lambda end gives back the reach from its lambda's start.
        {"NestedLambdasRestoreReach",
         {{0, 0, 1, 0}, {4, 1, 0, 0}, {25, 2, 0, 0}, {4, 3, 2, 0}, {25, 4, 0, 0}, {5, 5, 0, 0}, {25, 6, 0, 0},
          {5, 7, 0, 0}, {25, 8, 0, 0}, {1, 8, 1, 0}},
         4, 8, {0, 1, 0}},
        {"DoWhileMarksNextSibling",
         {{0, 0, 1, 0}, {41, 1, 0, 0}, {25, 2, 0, 0}, {3, 2, 0, 0}, {24, 3, 2, 1}, {45, 4, 0, 0, "x"}, {1, 4, 1, 0}},
         4, 4, {0, 1, 0}},
        {"DeclarationLoopExecutedMarksEnd",
         {{0, 0, 1, 0}, {101, 1, 0, 0}, {25, 2, 0, 0}, {3, 2, 0, 0}, {25, 3, 0, 0}, {1, 3, 1, 0}}, 3, 4, {1, 0}},
        {"ConditionRowsFallToNextNode",
         {{0, 0, 1, 0}, {70, 1, 1, 0}, {75, 2, 1, 0}, {77, 3, 1, 1}, {81, 4, 0, 0}, {25, 5, 0, 0}, {3, 5, 0, 0},
          {1, 5, 1, 0}},
         6, 6, {1, 0}},
        // Records that do not fit the block structure switch the analysis off.
        {"ElseFirstInBlock",
         {{0, 0, 1, 0}, {20, 1, 1, 0}, {40, 2, 1, 0}, {25, 3, 0, 0}, {3, 3, 0, 0}, {3, 3, 0, 0}, {1, 4, 1, 0}},
         0, 0, {}},
        {"ElseFirstInFunction", {{0, 0, 1, 0}, {40, 1, 1, 0}, {3, 1, 0, 0}, {1, 2, 1, 0}}, 0, 0, {}},
        {"ElseAfterPlainNode",
         {{0, 0, 1, 0}, {25, 1, 0, 0}, {40, 2, 0, 0}, {3, 2, 0, 0}, {1, 3, 1, 0}}, 0, 0, {}},
        {"ElseIfAfterElse",
         {{0, 0, 1, 0}, {20, 1, 1, 0}, {3, 1, 0, 0}, {40, 2, 0, 0}, {3, 2, 0, 0}, {21, 3, 0, 0}, {3, 3, 0, 0},
          {1, 4, 1, 0}},
         0, 0, {}},
        {"HandlerAfterPlainNode",
         {{0, 0, 1, 0}, {25, 1, 0, 0}, {63, 2, 0, 0}, {3, 2, 0, 0}, {1, 3, 1, 0}}, 0, 0, {}},
        {"BlockEndClosingFunction", {{0, 0, 1, 0}, {25, 1, 0, 0}, {3, 1, 0, 0}, {1, 2, 1, 0}}, 0, 0, {}},
        {"BlockEndClosingLambda",
         {{0, 0, 1, 0}, {4, 1, 1, 0}, {3, 2, 0, 0}, {1, 3, 1, 0}}, 0, 0, {}},
        {"LambdaEndClosingIf",
         {{0, 0, 1, 0}, {20, 1, 1, 0}, {5, 2, 0, 0}, {1, 3, 1, 0}}, 0, 0, {}},
        {"FunctionEndInsideIf", {{0, 0, 1, 0}, {20, 1, 1, 0}, {1, 2, 1, 0}}, 0, 0, {}},
        {"EndWithNoOpenBlock", {{0, 0, 1, 0}, {25, 1, 0, 0}, {1, 1, 1, 0}, {3, 2, 0, 0}}, 0, 0, {}},
    };
    return table;
}

void PrintTo(const stmt_case& c, std::ostream* os) { *os << c.name; }

class StmtTable : public ::testing::TestWithParam<stmt_case> {};

void expect_outcome(stmt_analysis& an, const stmt_case& c, const outcome& got) {
    EXPECT_EQ(got.reached, c.reached);
    EXPECT_EQ(got.all, c.all);
    std::vector<int> marks = c.marks;
    if (marks.empty()) marks.assign(got.marks.size(), 0);
    EXPECT_EQ(got.marks, marks);
    // Asked beyond the marked records: 0.
    EXPECT_EQ(stmt_get_next_exepassed(an), 0);
    EXPECT_EQ(stmt_get_next_exepassed(an), 0);
}

TEST_P(StmtTable, CountsAndMarks) {
    const stmt_case& c = GetParam();
    stmt_analysis an;
    expect_outcome(an, c, analyse(an, c.records));
}

// One analysis serves function after function: what the earlier ones left
// changes nothing.
TEST_P(StmtTable, CountsAndMarksAfterOtherFunctions) {
    const stmt_case& c = GetParam();
    stmt_analysis an;
    for (const stmt_case& other : cases()) analyse(an, other.records);
    expect_outcome(an, c, analyse(an, c.records));
}

// A multicondition file's decisions take part like the plain ones, and
// records that make no node, wherever they stand, change nothing.
TEST_P(StmtTable, MulticonditionKindsAndIgnoredRecordsChangeNothing) {
    const stmt_case& c = GetParam();
    static const int32_t ignored[] = {43, 50, 51, 56, 75, 76, 77, 78, 79, 80, 81, 90, 91, 92, 7, 44, 200, -1, -70};
    std::vector<rec> records;
    size_t next_ignored = 0;
    for (size_t i = 0; i < c.records.size(); i++) {
        rec r = c.records[i];
        if (r.kind >= 20 && r.kind <= 24) r.kind += 50;
        records.push_back(r);
        const int32_t kind = ignored[next_ignored++ % std::size(ignored)];
        records.push_back({kind, 987654u, 5, 6, "ignored"});
    }
    stmt_analysis an;
    expect_outcome(an, c, analyse(an, records));
}

INSTANTIATE_TEST_SUITE_P(Stmt, StmtTable, ::testing::ValuesIn(cases()),
                         [](const ::testing::TestParamInfo<stmt_case>& info) { return std::string(info.param.name); });

std::vector<rec> nested_ifs(uint32_t depth) {
    std::vector<rec> records{{0, 0, 1, 0}};
    for (uint32_t i = 1; i <= depth; i++) records.push_back({20, i, 1, 0});
    for (uint32_t i = 0; i < depth; i++) records.push_back({3, depth, 0, 0});
    records.push_back({1, depth + 1, 1, 0});
    return records;
}

TEST(Stmt, FourHundredNinetyNineNestedBlocksAreAnalysed) {
    outcome got = analyse(nested_ifs(499));
    // Each if: one statement and its decision; the function end one more.
    EXPECT_EQ(got.reached, 999u);
    EXPECT_EQ(got.all, 999u);
    std::vector<int> marks(499, 1);
    marks.push_back(0);
    EXPECT_EQ(got.marks, marks);
}

TEST(Stmt, FiveHundredNestedBlocksSwitchOff) {
    outcome got = analyse(nested_ifs(500));
    EXPECT_EQ(got.reached, 0u);
    EXPECT_EQ(got.all, 0u);
    EXPECT_EQ(got.marks, std::vector<int>(501, 0));
}

TEST(Stmt, BreakDeepInsideFindsOutermostLoop) {
    // A loop, 497 ifs inside it, a break in the innermost if.
    std::vector<rec> records{{0, 0, 1, 0}, {22, 1, 1, 0}};
    for (uint32_t i = 0; i < 497; i++) records.push_back({20, 2 + i, 1, 0});
    records.push_back({12, 499, 1, 0});
    for (uint32_t i = 0; i < 498; i++) records.push_back({3, 499, 0, 0});
    records.push_back({1, 500, 1, 0});
    outcome got = analyse(records);
    EXPECT_EQ(got.all, 2u + 2u * 497u + 1u + 1u);
    EXPECT_EQ(got.reached, got.all);
    ASSERT_EQ(got.marks.size(), 499u);
    EXPECT_EQ(got.marks[497], 1);  // the loop's end
    EXPECT_EQ(got.marks[0], 0);    // the innermost if's end: its branch ended in the break
}

TEST(Stmt, ManySiblings) {
    // A switch with one entered case and many that it falls through.
    const uint32_t n = 50000;
    std::vector<rec> records{{0, 0, 1, 0}, {42, 1, 0, 0}, {14, 2, 1, 0}};
    for (uint32_t i = 2; i <= n; i++) records.push_back({14, 1 + i, 0, 0});
    records.push_back({3, n + 1, 0, 0});
    records.push_back({1, n + 1, 1, 0});
    outcome got = analyse(records);
    EXPECT_EQ(got.all, n + 2);
    EXPECT_EQ(got.reached, n + 1);
    std::vector<int> marks(n + 2, 1);
    marks.front() = 0;
    marks.back() = 0;
    EXPECT_EQ(got.marks, marks);
}

TEST(Stmt, ManyLabelsAndGotos) {
    const uint32_t n = 20000;
    std::vector<rec> records{{0, 0, 1, 0}};
    uint32_t sc = 0;
    for (uint32_t i = 0; i < n; i++) records.push_back({10, ++sc, i % 2, 0, "L" + std::to_string(i)});
    for (uint32_t i = 0; i < n; i++) records.push_back({45, ++sc, 0, 0, "L" + std::to_string(i)});
    records.push_back({1, sc, 1, 0});
    outcome got = analyse(records);
    ASSERT_EQ(got.marks.size(), n + 1);
    for (uint32_t i = 0; i < n; i++) ASSERT_EQ(got.marks[i], static_cast<int>(i % 2)) << i;
    EXPECT_EQ(got.all, 2 * n);
}

TEST(Stmt, FunctionRecordClearsIterator) {
    stmt_analysis an;
    analyse(an, {{0, 0, 1, 0}, {20, 1, 1, 1}, {3, 1, 0, 0}, {1, 2, 1, 0}});
    stmt_add_probe(an, 0, 10, 1, 0, "");
    EXPECT_EQ(stmt_get_next_exepassed(an), 0);
    uint32_t reached = 9, all = 9;
    stmt_compute_coverage(an, &reached, &all);
    EXPECT_EQ(reached, 0u);
    EXPECT_EQ(all, 0u);
}

TEST(Stmt, NothingBeforeFirstFunction) {
    stmt_analysis an;
    EXPECT_EQ(stmt_get_next_exepassed(an), 0);
    feed(an, {{20, 1, 1, 1}, {3, 1, 0, 0}, {1, 2, 1, 0}});
    uint32_t reached = 7, all = 7;
    stmt_compute_coverage(an, &reached, &all);
    EXPECT_EQ(reached, 0u);
    EXPECT_EQ(all, 0u);
    EXPECT_EQ(stmt_get_next_exepassed(an), 0);
}

// Two analyses side by side, one function each: neither sees the other's
// tree, marks or cursor.
TEST(Stmt, AnalysesShareNothing) {
    const std::vector<rec> first = {{0, 0, 2, 0}, {20, 1, 2, 0}, {13, 2, 2, 0}, {3, 2, 0, 0}, {13, 3, 0, 0},
                                    {1, 3, 0, 0}};
    const std::vector<rec> second = {{0, 0, 1, 0}, {20, 1, 1, 1}, {13, 2, 1, 0}, {3, 2, 0, 0}, {25, 3, 0, 0},
                                     {1, 3, 1, 0}};
    stmt_analysis a;
    stmt_analysis b;
    feed(a, first);
    uint32_t reached = 0, all = 0;
    stmt_compute_coverage(a, &reached, &all);
    EXPECT_EQ(reached, 3u);
    EXPECT_EQ(all, 4u);
    feed(b, second);
    stmt_compute_coverage(b, &reached, &all);
    EXPECT_EQ(reached, 4u);
    EXPECT_EQ(all, 4u);
    EXPECT_EQ(stmt_get_next_exepassed(b), 1);
    EXPECT_EQ(stmt_get_next_exepassed(a), 0);
    EXPECT_EQ(stmt_get_next_exepassed(a), 0);
    EXPECT_EQ(stmt_get_next_exepassed(b), 0);
    EXPECT_EQ(stmt_get_next_exepassed(a), 0);
    EXPECT_EQ(stmt_get_next_exepassed(b), 0);
}

// --- Results kept from one report for the next ---

struct function_result {
    uint32_t sc_count;
    uint32_t reached;
    uint32_t all;
    std::vector<int> marks;  // the first 80 the iterator gives
    bool operator==(const function_result&) const = default;
};

class KeptResults : public ::testing::Test {
protected:
    void TearDown() override {
        counters_evaluated = 0;
        set_model({});
    }

    // Every function of the model analysed in one walk, as a report walks
    // it, into `results` as the walk goes. The walk ends at a damaged line,
    // or, with `past_damage`, goes on after it.
    static void analyse_model(stmt_analysis& an, stmt_keeping keeping, std::vector<function_result>& results,
                              bool past_damage = false) {
        sym_walk walk;
        sym_walk_range(walk, nullptr, nullptr);
        stmt_start_walk(an);
        probe_record record;
        for (int result = sym_read_next_probe(walk, &record);; result = sym_read_next_probe(walk, &record)) {
            if (result == READ_NEW_FILE || result == READ_END) stmt_end_file(an);
            if (result == READ_END || (result == READ_ERROR && !past_damage)) return;
            if (result != READ_FUNCTION) continue;
            function_result f{};
            stmt_analyse_function(an, walk, &record, keeping, &f.sc_count, &f.reached, &f.all);
            for (int i = 0; i < 80; ++i) f.marks.push_back(stmt_get_next_exepassed(an));
            results.push_back(f);
        }
    }

    static std::vector<function_result> analyse_model(stmt_analysis& an, stmt_keeping keeping) {
        std::vector<function_result> results;
        analyse_model(an, keeping, results);
        return results;
    }

    static std::vector<function_result> analyse_model(stmt_keeping keeping = STMT_TAKE_KEPT) {
        stmt_analysis an;
        return analyse_model(an, keeping);
    }

    // The model of `file` alone, with counters, analysed by a first report
    // that keeps its results; they are what a run that keeps nothing gets.
    static std::vector<function_result> first_report_over(source_file* file, bool set = true) {
        set_model({file});
        counters_evaluated = 1;
        if (set) set_counts(file, true);
        const std::vector<function_result> fresh = analyse_model();
        EXPECT_TRUE(file->statement_results.functions.empty());
        const std::vector<function_result> first = analyse_model(STMT_KEEP_NEW);
        EXPECT_EQ(first, fresh);
        return first;
    }

    // Counters on every probe line of `file`, as the evaluation leaves them:
    // some of each, or none at all.
    static void set_counts(source_file* file, bool any) {
        uint32_t n = 0;
        for (line_node* node = file->line_list; node; node = node->next, ++n) {
            node->count1 = any ? 1 + n % 3 : 0;
            node->count2 = any ? n % 2 : 0;
        }
    }
};

// Two functions of a decision file with ifs, a loop, a switch and marks.
source_file* decision_file(const char* damaged = nullptr) {
    return make_file("src/d.c", {"@src/d.c", "3 1700000000 0 0", "0 10 0 0 0 check", "90 10 0 0 0 (int v)",
                                 "20 12 1 0 1 v > 0", "13 13 2 0 2 1", "3 14 2 0 1", "40 14 2 0 1",
                                 "13 15 3 1 2 0", "3 16 3 0 1", "1 17 3 2 0", "0 20 3 1 0 pick",
                                 "42 22 4 0 1 v", "14 23 4 3 2 1", "12 24 5 4 3", damaged ? damaged : "14 25 5 5 2 2",
                                 "15 26 5 6 2", "13 27 6 7 3 -1", "3 28 6 0 1", "13 29 7 8 1 0", "2 30 7 0 0",
                                 "%31,2,9,1,0,0"});
}

bool same_results(const kept_statement_results& a, const kept_statement_results& b) {
    if (a.functions.size() != b.functions.size() || a.marks != b.marks || a.complete != b.complete) return false;
    for (size_t i = 0; i < a.functions.size(); ++i) {
        const kept_statement_result& x = a.functions[i];
        const kept_statement_result& y = b.functions[i];
        if (x.line != y.line || x.reached != y.reached || x.all != y.all ||
            x.function_sc_count != y.function_sc_count || x.mark_count != y.mark_count)
            return false;
    }
    return true;
}

TEST_F(KeptResults, LaterReportsTakeTheKeptResults) {
    source_file* file = decision_file();
    const std::vector<function_result> first = first_report_over(file);
    ASSERT_EQ(first.size(), 2u);
    EXPECT_EQ(file->statement_results.functions.size(), 2u);
    EXPECT_TRUE(file->statement_results.complete);
    EXPECT_NE(first[0].reached, 0u);
    EXPECT_NE(std::count(first[1].marks.begin(), first[1].marks.end(), 1), 0);
    // The next reports take them, on another analysis, and get what
    // analysing gives; one that keeps results does not add to those that
    // another made.
    const kept_statement_results kept = file->statement_results;
    EXPECT_EQ(analyse_model(STMT_KEEP_NEW), first);
    EXPECT_TRUE(same_results(file->statement_results, kept));
    EXPECT_EQ(analyse_model(), first);
    // Taken, not analysed again: counters changed behind the run's back do
    // not show until the kept results are gone.
    set_counts(file, false);
    EXPECT_EQ(analyse_model(), first);
    file->statement_results = kept_statement_results();
    EXPECT_NE(analyse_model(), first);
}

TEST_F(KeptResults, OneAnalysisFollowsTheWalkAcrossFilesAndRanges) {
    source_file* a = decision_file();
    source_file* b = decision_file();
    set_model({a, b});
    counters_evaluated = 1;
    set_counts(a, true);
    set_counts(b, false);
    stmt_analysis an;
    const std::vector<function_result> first = analyse_model(an, STMT_KEEP_NEW);
    ASSERT_EQ(first.size(), 4u);
    EXPECT_NE(first[0], first[2]);
    // The same analysis walks again from the start, and a report that
    // keeps nothing more takes what the first kept.
    EXPECT_EQ(analyse_model(an, STMT_KEEP_NEW), first);
    EXPECT_EQ(analyse_model(an, STMT_TAKE_KEPT), first);
    EXPECT_EQ(analyse_model(), first);
}

// Labels, as many gotos and the function's end, some marks 0 and some 1:
// past a byte of marks, and past a word.
TEST_F(KeptResults, MarksBeyondAByteAndAWordAreKeptInOrder) {
    for (int labels : {10, 70}) {
        SCOPED_TRACE(labels);
        source_file* file = make_file("src/m.c", {"@src/m.c", "3 1700000000 0 0", "0 10 0 0 0 many"});
        std::vector<std::string> lines;
        for (int i = 0; i < labels; ++i)
            lines.push_back("10 " + std::to_string(11 + i) + " " + std::to_string(1 + i) + " 1 0 L" +
                            std::to_string(i));
        for (int i = 0; i < labels; ++i)
            lines.push_back("45 " + std::to_string(11 + labels + i) + " " + std::to_string(1 + labels + i) +
                            " 1 0 L" + std::to_string(i));
        lines.push_back("1 " + std::to_string(11 + 2 * labels) + " " + std::to_string(2 * labels) + " 0 0");
        lines.push_back("%" + std::to_string(11 + 2 * labels) + ",1,0,0,0,0");
        for (const std::string& text : lines) {
            line_node* node = sym_new_line(text.c_str());
            node->next = nullptr;
            file->line_last->next = node;
            file->line_last = node;
        }
        // The function is called; the labels are passed in turns.
        uint32_t n = 0;
        for (line_node* node = file->line_list; node; node = node->next, ++n) {
            node->count1 = n == 2 ? 1 : n % 2;
            node->count2 = 0;
        }
        const std::vector<function_result> first = first_report_over(file, false);
        ASSERT_EQ(first.size(), 1u);
        const std::vector<int>& marks = first[0].marks;
        EXPECT_NE(std::count(marks.begin(), marks.begin() + 10, 0), 0);
        EXPECT_NE(std::count(marks.begin(), marks.begin() + 10, 1), 0);
        EXPECT_NE(std::count(marks.begin() + 8, marks.begin() + 10, 1), 0);  // in the second byte
        if (labels > 64) {
            EXPECT_NE(std::count(marks.begin() + 64, marks.begin() + labels, 1), 0);  // in the second word
        }
        EXPECT_EQ(analyse_model(), first);
    }
}

TEST_F(KeptResults, AFunctionEndingInADamagedLineIsNotKept) {
    source_file* file = decision_file("14 x");
    const std::vector<function_result> first = first_report_over(file);
    ASSERT_EQ(first.size(), 2u);
    set_counts(file, false);
    const std::vector<function_result> again = analyse_model();
    ASSERT_EQ(again.size(), 2u);
    EXPECT_EQ(again[0], first[0]);  // kept
    file->statement_results = kept_statement_results();
    const std::vector<function_result> fresh = analyse_model();
    EXPECT_NE(fresh[0], first[0]);
    EXPECT_EQ(again[1], fresh[1]);  // analysed again
}

// --- What the kept results rest on: a model that does not change between
// reports, and a walk that meets every function of a file in turn ---

// A decision file of `count` functions, each an if, its block end and the
// function's end; a function numbered `damaged` has a damaged block end.
source_file* functions_file(int count, int damaged = -1) {
    source_file* file = make_file("src/f.c", {"@src/f.c", "3 1700000000 0 0"});
    auto add = [file](const std::string& text) {
        line_node* node = sym_new_line(text.c_str());
        node->next = nullptr;
        file->line_last->next = node;
        file->line_last = node;
    };
    for (int i = 0; i < count; ++i) {
        const std::string line = std::to_string(10 * (i + 1));
        const std::string sc = std::to_string(2 * i);
        add("0 " + line + " " + sc + " 0 0 f" + std::to_string(i));
        add("20 " + line + "1 " + std::to_string(2 * i + 1) + " 0 1 v");
        add(i == damaged ? "3 x" : "3 " + line + "2 " + std::to_string(2 * i + 1) + " 0 1");
        add("1 " + line + "3 " + std::to_string(2 * i + 2) + " 0 0");
    }
    add("%" + std::to_string(10 * count + 10) + "," + std::to_string(count) + ",0,1,0,0");
    return file;
}

// The line node at `index` (0: the name line).
line_node* line_at(source_file* file, int index) {
    line_node* node = file->line_list;
    for (int i = 0; i < index; ++i) node = node->next;
    return node;
}

// Function i of a functions_file begins at line 2 + 4 i.
int function_line(int function) { return 2 + 4 * function; }

// The functions [from, to) dropped from the file.
void drop_functions(source_file* file, int from, int to) {
    line_at(file, function_line(from) - 1)->next = line_at(file, function_line(to));
}

struct model_change {
    const char* name;
    int functions;
    int damaged;            // the function with a damaged line, or -1
    void (*change)(source_file* file);
    size_t done_before;  // functions the later walk gives before the internal error
};

void PrintTo(const model_change& c, std::ostream* os) { *os << c.name; }

class KeptResultsChecked : public KeptResults, public ::testing::WithParamInterface<model_change> {};

// A first report keeps what it can of the file's results (all of them, or
// those before a damaged function, where its walk breaks off); the model is
// changed; a later report, keeping or not, ends with an internal error of
// the statement analysis where the walk no longer matches the results.
TEST_P(KeptResultsChecked, ALaterWalkThatDoesNotMatchTheKeptResultsEndsTheRun) {
    const model_change& c = GetParam();
    for (stmt_keeping later : {STMT_TAKE_KEPT, STMT_KEEP_NEW}) {
        SCOPED_TRACE(later);
        source_file* file = functions_file(c.functions, c.damaged);
        set_model({file});
        counters_evaluated = 1;
        set_counts(file, true);
        const std::vector<function_result> first = analyse_model(STMT_KEEP_NEW);
        c.change(file);
        stmt_analysis an;
        std::vector<function_result> results;
        const err_failure failure = failure_of([&] { analyse_model(an, later, results); });
        EXPECT_EQ(failure.code, ERR_INTERNAL);
        EXPECT_STREQ(failure.internal_module, "poststmt");
        ASSERT_EQ(results.size(), c.done_before);
        // What was given before is what the first report gave.
        for (size_t i = 0; i < results.size() && i < first.size(); ++i) EXPECT_EQ(results[i], first[i]) << i;
        set_model({});
    }
}

INSTANTIATE_TEST_SUITE_P(
    ModelChanges, KeptResultsChecked,
    ::testing::Values(
        // The result kept first belongs to a function no longer there.
        model_change{"FirstFunctionGone", 3, -1, [](source_file* f) { drop_functions(f, 0, 1); }, 0},
        // The file ends before the last function kept.
        model_change{"LastFunctionGone", 3, -1, [](source_file* f) { drop_functions(f, 2, 3); }, 2},
        // A function past the complete results.
        model_change{"FunctionAdded", 2, -1,
                     [](source_file* f) {
                         line_node* counts = line_at(f, function_line(2));
                         line_node* added = sym_new_line("0 90 8 0 0 g");
                         line_node* end = sym_new_line("1 91 9 0 0");
                         line_at(f, function_line(2) - 1)->next = added;
                         added->next = end;
                         end->next = counts;
                     },
                     2},
        // The first report broke off at a damaged function after keeping
        // two; the file now ends after the first.
        model_change{"FewerThanAWalkThatBrokeOffKept", 3, 2, [](source_file* f) { drop_functions(f, 1, 3); }, 1}),
    [](const ::testing::TestParamInfo<model_change>& info) { return std::string(info.param.name); });

// A walk that keeps goes on past no function whose result it did not keep:
// the results hold the functions before the current one, in order. Only a
// walk that goes on past a damaged line (no report does) finds it otherwise.
TEST_F(KeptResults, AWalkThatKeepsAndGoesOnPastADamagedFunctionEndsTheRun) {
    source_file* file = functions_file(3, 1);
    set_model({file});
    counters_evaluated = 1;
    set_counts(file, true);
    stmt_analysis an;
    std::vector<function_result> results;
    analyse_model(an, STMT_TAKE_KEPT, results, true);
    EXPECT_EQ(results.size(), 3u);
    EXPECT_TRUE(file->statement_results.functions.empty());
    results.clear();
    const err_failure failure = failure_of([&] { analyse_model(an, STMT_KEEP_NEW, results, true); });
    EXPECT_EQ(failure.code, ERR_INTERNAL);
    EXPECT_STREQ(failure.internal_module, "poststmt");
    EXPECT_EQ(results.size(), 2u);
    EXPECT_EQ(file->statement_results.functions.size(), 1u);
}

}  // namespace
