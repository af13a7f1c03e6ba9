// MC/DC independence pairs of one multicondition decision at a time. Rows
// ("T", "F", "_" per condition) are handed in with their outcome and count;
// mcdc_find_pairs finds, per condition, every pair of a true and a false row
// that differ in that condition only (ignoring "_"), and chooses the first
// covered one (else the first); mcdc_get_next_pair gives the chosen pair of
// each condition with its text ("t +|- f", then the other pairs), cut at
// 4096 characters. A condition without any pair gives a result that is not
// shown, with the text "-"; a decision without a true-outcome row gives no
// result. Positions past the end of a row's text are not compared. The state
// of an analysis is an mcdc_analysis that its caller owns, one for each walk
// over the records.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Size of the caller's buffer for a pair text: 4096 characters and the terminator.
constexpr unsigned MCDC_TEXT_SIZE = 4097;

// A row, a pair and the pairs of one condition (private to the analysis).
struct mcdc_vector;
struct mcdc_pair;
struct mcdc_condition;

// The MC/DC analysis of one walk: the rows of the decision being collected
// with the number of the next one, then the pairs found with the cursor of
// the results. It serves one decision at a time (rows, find, results until
// none is left); analyses share nothing, so walks side by side each analyse
// with their own. The rows' memory is kept from decision to decision.
struct mcdc_analysis {
    mcdc_analysis();
    ~mcdc_analysis();
    mcdc_analysis(const mcdc_analysis&) = delete;
    mcdc_analysis& operator=(const mcdc_analysis&) = delete;

    // The rows of the decision being collected, in the order handed in, and
    // the kept characters of every row, back to back.
    std::vector<mcdc_vector> true_vectors;
    std::vector<mcdc_vector> false_vectors;
    std::string vector_texts;
    uint32_t next_number = 1;

    // The pairs found and, per condition, their chain; the next condition
    // whose result is given out, from 0.
    std::vector<mcdc_pair> pairs;
    std::vector<mcdc_condition> conditions;
    uint32_t cursor = 0;
};

void mcdc_add_vector(mcdc_analysis& analysis, int32_t outcome, uint32_t count, const char* text);
void mcdc_find_pairs(mcdc_analysis& analysis);
// Drops the rows collected and the pairs found: a walk that ended part-way
// through a decision leaves them, and the analysis may serve another range
// next.
void mcdc_clear(mcdc_analysis& analysis);
int mcdc_get_next_pair(mcdc_analysis& analysis, uint32_t* not_shown, uint32_t* subcond_no, char* text);
