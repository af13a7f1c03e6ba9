#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "postcmdl.h"
#include "postcount.h"
#include "postkind.h"
#include "postmcdc.h"

namespace {

struct row {
    int32_t outcome;  // 1 true, 0 false
    uint32_t count;
    std::string text;
};

struct result {
    uint32_t not_shown;
    uint32_t subcond_no;
    std::string text;
    bool operator==(const result&) const = default;
};

void PrintTo(const result& r, std::ostream* os) {
    *os << "{" << r.not_shown << ", " << r.subcond_no << ", \"" << r.text << "\"}";
}

// Hands the rows of one decision in, finds its pairs and takes every result.
std::vector<result> run_decision(mcdc_analysis& an, const std::vector<row>& rows) {
    for (const row& r : rows) mcdc_add_vector(an, r.outcome, r.count, r.text.c_str());
    mcdc_find_pairs(an);
    std::vector<result> results;
    std::vector<char> text(MCDC_TEXT_SIZE);  // exactly the caller's buffer: ASan sees any overrun
    uint32_t not_shown = 7, subcond_no = 7;
    while (mcdc_get_next_pair(an, &not_shown, &subcond_no, text.data()) == 1)
        results.push_back(result{not_shown, subcond_no, text.data()});
    return results;
}

// The same with an analysis of its own.
std::vector<result> run_decision(const std::vector<row>& rows) {
    mcdc_analysis an;
    return run_decision(an, rows);
}

TEST(McdcPairs, DecisionsWithTheirChosenPairs) {
    struct {
        const char* name;
        std::vector<row> rows;
        std::vector<result> expected;
    } cases[] = {
        {"a && b",
         {{1, 5, "TT"}, {0, 2, "TF"}, {0, 0, "F_"}},
         {{1, 1, "1 - 3"}, {0, 2, "1 + 2"}}},
        {"a || b",
         {{1, 4, "T_"}, {1, 0, "FT"}, {0, 3, "FF"}},
         {{0, 1, "1 + 3"}, {1, 2, "2 - 3"}}},
        {"a != b",
         {{1, 3, "TF"}, {1, 0, "FT"}, {0, 2, "TT"}, {0, 1, "FF"}},
         {{0, 1, "1 + 4, 2 - 3"}, {0, 2, "1 + 3, 2 - 4"}}},
        // (a && b) || (c && d): condition 3 prefers its later shown pair,
        // condition 4 has no shown pair.
        {"four conditions",
         {{1, 2, "TT__"},
          {1, 0, "TFTT"},
          {1, 5, "F_TT"},
          {0, 1, "TFF_"},
          {0, 3, "TFTF"},
          {0, 1, "F_F_"},
          {0, 0, "F_TF"}},
         {{0, 1, "1 + 6, 1 - 7"}, {0, 2, "1 + 4, 1 + 5"}, {0, 3, "3 + 6, 2 - 4"}, {1, 4, "2 - 5, 3 - 7"}}},
        // Only "T", "F" and "_" are compared.
        {"separators", {{1, 1, "T, T"}, {0, 1, " T ,F "}}, {{1, 1, "-"}, {0, 2, "1 + 2"}}},
        // "_" against a value is a difference, and no conflict elsewhere.
        {"not evaluated", {{1, 1, "T_"}, {0, 1, "_F"}}, {{0, 1, "1 + 2"}, {0, 2, "1 + 2"}}},
        // Equal rows pair for nothing: each condition gets a result that is not covered.
        {"no pair", {{1, 1, "TT"}, {0, 1, "TT"}}, {{1, 1, "-"}, {1, 2, "-"}}},
        {"no false row", {{1, 1, "TF"}, {1, 1, "FT"}}, {{1, 1, "-"}, {1, 2, "-"}}},
        {"no true row", {{0, 1, "TF"}, {0, 1, "FT"}}, {}},
        {"first true row without conditions", {{1, 1, "x y"}, {0, 1, "TF"}}, {}},
        // Positions past a row's end are not compared.
        {"short and long false rows",
         {{1, 1, "TT"}, {0, 1, "F"}, {0, 1, "TFT"}},
         {{0, 1, "1 + 2"}, {0, 2, "1 + 3"}}},
        {"short true row", {{1, 1, "TT"}, {1, 1, "T"}, {0, 1, "FF"}}, {{0, 1, "2 + 3"}, {1, 2, "-"}}},
        // Outcomes other than 1 are false rows.
        {"other outcomes", {{1, 1, "T"}, {-3, 1, "F"}}, {{0, 1, "1 + 2"}}},
    };
    // Each decision with an analysis of its own, then all of them with one.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, run_decision(c.rows));
    }
    mcdc_analysis an;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, run_decision(an, c.rows));
    }
}

TEST(McdcPairs, NumberingStartsAgainAfterADecision) {
    mcdc_analysis an;
    EXPECT_EQ((std::vector<result>{{0, 1, "1 + 2"}}), run_decision(an, {{1, 1, "T"}, {0, 1, "F"}}));
    EXPECT_EQ((std::vector<result>{{0, 1, "1 + 2"}}), run_decision(an, {{1, 1, "T"}, {0, 1, "F"}}));
    // A decision without results also resets the numbers.
    EXPECT_TRUE(run_decision(an, {{0, 1, "T"}, {0, 1, "F"}}).empty());
    EXPECT_EQ((std::vector<result>{{1, 1, "2 - 1"}}), run_decision(an, {{0, 0, "F"}, {1, 1, "T"}}));
    // Taking a result after the last gives 0 again.
    uint32_t not_shown, subcond_no;
    char text[MCDC_TEXT_SIZE];
    EXPECT_EQ(0, mcdc_get_next_pair(an, &not_shown, &subcond_no, text));
}

TEST(McdcPairs, ClearDropsRowsAndPairsLeftPartWay) {
    mcdc_analysis an;
    // Rows of a decision whose walk ended before its pairs were found.
    mcdc_add_vector(an, 1, 1, "TT");
    mcdc_add_vector(an, 0, 1, "FT");
    mcdc_clear(an);
    EXPECT_EQ((std::vector<result>{{0, 1, "1 + 2"}}), run_decision(an, {{1, 1, "T"}, {0, 1, "F"}}));
    // Results of a decision not all taken.
    mcdc_add_vector(an, 1, 1, "TT");
    mcdc_add_vector(an, 0, 1, "FT");
    mcdc_add_vector(an, 0, 1, "TF");
    mcdc_find_pairs(an);
    uint32_t not_shown, subcond_no;
    char text[MCDC_TEXT_SIZE];
    EXPECT_EQ(1, mcdc_get_next_pair(an, &not_shown, &subcond_no, text));
    mcdc_clear(an);
    EXPECT_EQ(0, mcdc_get_next_pair(an, &not_shown, &subcond_no, text));
    EXPECT_EQ((std::vector<result>{{0, 1, "1 + 2"}}), run_decision(an, {{1, 1, "T"}, {0, 1, "F"}}));
}

// Two analyses side by side, one decision each: the rows, their numbers and
// the results of one do not reach the other.
TEST(McdcPairs, AnalysesShareNothing) {
    mcdc_analysis a;
    mcdc_analysis b;
    mcdc_add_vector(a, 1, 5, "TT");
    mcdc_add_vector(b, 1, 4, "T_");
    mcdc_add_vector(a, 0, 2, "TF");
    mcdc_add_vector(b, 1, 0, "FT");
    mcdc_add_vector(a, 0, 0, "F_");
    mcdc_add_vector(b, 0, 3, "FF");
    mcdc_find_pairs(a);
    mcdc_find_pairs(b);
    uint32_t not_shown = 0, subcond_no = 0;
    char text[MCDC_TEXT_SIZE];
    ASSERT_EQ(1, mcdc_get_next_pair(b, &not_shown, &subcond_no, text));
    EXPECT_EQ((result{0, 1, "1 + 3"}), (result{not_shown, subcond_no, text}));
    ASSERT_EQ(1, mcdc_get_next_pair(a, &not_shown, &subcond_no, text));
    EXPECT_EQ((result{1, 1, "1 - 3"}), (result{not_shown, subcond_no, text}));
    ASSERT_EQ(1, mcdc_get_next_pair(b, &not_shown, &subcond_no, text));
    EXPECT_EQ((result{1, 2, "2 - 3"}), (result{not_shown, subcond_no, text}));
    ASSERT_EQ(1, mcdc_get_next_pair(a, &not_shown, &subcond_no, text));
    EXPECT_EQ((result{0, 2, "1 + 2"}), (result{not_shown, subcond_no, text}));
    EXPECT_EQ(0, mcdc_get_next_pair(a, &not_shown, &subcond_no, text));
    EXPECT_EQ(0, mcdc_get_next_pair(b, &not_shown, &subcond_no, text));
}

// The text that every pair of one condition gives: the chosen pair first,
// then every other pair in order, cut at 4096 characters.
std::string expected_text(const std::vector<std::string>& pairs, size_t chosen) {
    std::string text = pairs[chosen];
    for (size_t i = 0; i < pairs.size(); ++i)
        if (i != chosen) text += ", " + pairs[i];
    return text.substr(0, MCDC_TEXT_SIZE - 1);
}

TEST(McdcPairs, LongPairTextsAreCut) {
    // One condition, 300 true and 300 false rows: 90000 pairs. Only the last
    // pair of all ran in both rows, so it is chosen and written first.
    const uint32_t side = 300;
    std::vector<row> rows;
    for (uint32_t i = 0; i < side; ++i) rows.push_back({1, i == side - 1 ? 1u : 0u, "T"});
    for (uint32_t i = 0; i < side; ++i) rows.push_back({0, i == side - 1 ? 1u : 0u, "F"});
    std::vector<std::string> pairs;
    for (uint32_t t = 1; t <= side; ++t)
        for (uint32_t f = side + 1; f <= 2 * side; ++f)
            pairs.push_back(std::to_string(t) + (t == side && f == 2 * side ? " + " : " - ") + std::to_string(f));
    std::vector<result> results = run_decision(rows);
    ASSERT_EQ(1u, results.size());
    EXPECT_EQ(0u, results[0].not_shown);
    EXPECT_EQ(MCDC_TEXT_SIZE - 1, results[0].text.size());
    EXPECT_EQ(expected_text(pairs, pairs.size() - 1), results[0].text);
    EXPECT_EQ(0u, results[0].text.find("300 + 600, 1 - 301, 1 - 302"));
}

TEST(McdcPairs, ManyConditionsAndRows) {
    // 4095 conditions; rows not evaluated at all against rows of all "T":
    // every true row pairs with every false row for every condition.
    const std::string all_open(4095, '_');
    const std::string all_true(4095, 'T');
    std::vector<row> rows;
    for (int i = 0; i < 40; ++i) rows.push_back({1, 1, all_open});
    for (int i = 0; i < 40; ++i) rows.push_back({0, i % 2 == 0 ? 0u : 1u, all_true});
    std::vector<result> results = run_decision(rows);
    ASSERT_EQ(4095u, results.size());
    for (uint32_t c = 0; c < results.size(); ++c) {
        EXPECT_EQ(c + 1, results[c].subcond_no);
        EXPECT_EQ(0u, results[c].not_shown);
        ASSERT_EQ(0u, results[c].text.find("1 + 42, 1 - 41, 1 - 43, 1 + 44"));
        EXPECT_LE(results[c].text.size(), MCDC_TEXT_SIZE - 1);
    }
}

TEST(McdcPairs, CountedAsOneItemPerCondition) {
    // In the MC/DC view a decision of three conditions adds 2 for itself and
    // one per condition; its rows add nothing.
    std::vector<row> rows = {{1, 1, "TT_"}, {1, 1, "F_T"}, {0, 1, "TF_"}, {0, 0, "F_F"}, {0, 1, "TFF"}};
    coverage_totals t;
    count_probe(&t, COVERAGE_VIEW_MCDC, PROBE_IF, 2, 2);
    for (const row& r : rows)
        count_probe(&t, COVERAGE_VIEW_MCDC, r.outcome == 1 ? PROBE_MULTI_COND_T : PROBE_MULTI_COND_F,
                    r.outcome == 1 ? r.count : 0, r.outcome == 1 ? 0 : r.count);
    std::vector<result> results = run_decision(rows);
    EXPECT_EQ((std::vector<result>{{0, 1, "2 + 3, 1 - 4"}, {0, 2, "1 + 3, 1 + 5"}, {1, 3, "2 - 4"}}), results);
    for (const result& r : results) count_mcdc_result(&t, r.not_shown);
    EXPECT_EQ(5u, t.all);
    EXPECT_EQ(1u, t.missed);
}

}  // namespace
