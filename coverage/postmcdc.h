// MC/DC independence pairs of one multicondition decision at a time. Rows
// ("T", "F", "_" per condition) are handed in with their outcome and count;
// mcdc_find_pairs finds, per condition, every pair of a true and a false row
// that differ in that condition only (ignoring "_"), and chooses the first
// covered one (else the first); mcdc_get_next_pair gives the chosen pair of
// each condition with its text ("t +|- f", then the other pairs), cut at
// 4096 characters. A condition without any pair gives a result that is not
// shown, with the text "-"; a decision without a true-outcome row gives no
// result. Positions past the end of a row's text are not compared. Each
// thread has its own analysis state.
#pragma once

#include <cstdint>

// Size of the caller's buffer for a pair text: 4096 characters and the terminator.
constexpr unsigned MCDC_TEXT_SIZE = 4097;

void mcdc_add_vector(int32_t outcome, uint32_t count, const char* text);
void mcdc_find_pairs();
// Drops the rows collected and the pairs found: a walk that ended part-way
// through a decision leaves them, and the thread may form other text next.
void mcdc_clear();
int mcdc_get_next_pair(uint32_t* not_shown, uint32_t* subcond_no, char* text);
