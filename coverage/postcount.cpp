/*
 * Turns counter records into counts of all and missed coverage items under a view, and turns those
 * counts into percentages, view and mode text, and scaled timer costs. Every count_* function adds
 * through count_items, and every sum goes through add_saturating. count_probe picks the rule from
 * the kind's role, while count_function_start clears a function's sums before counting its start.
 * ter_percent then turns the summed all/missed pair into a percentage.
 */
#include "postcount.h"

#include <climits>

#include "postcmdl.h"
#include "postiter.h"
#include "postkind.h"
#include "posterr.h"

namespace {

// Sums of items never wrap: they stop at the largest value, and since every
// item adds at least as much to `all` as to `missed`, `missed` stays <= `all`.
uint32_t add_saturating(uint32_t a, uint32_t b) {
    uint32_t sum = a + b;
    // Unsigned addition wraps modulo 2^32, so a sum below `a` means it overflowed: UINT32_MAX-1
    // plus 3 wraps to 1 and is returned as UINT32_MAX.
    return sum < a ? UINT32_MAX : sum;
}

// Counts `items` items of which `missed` are not covered; 1 when any is missed.
int count_items(coverage_totals* totals, uint32_t items, uint32_t missed) {
    totals->all = add_saturating(totals->all, items);
    totals->missed = add_saturating(totals->missed, missed);
    return missed != 0 ? 1 : 0;
}

// A zero counter means the item was never reached, so it adds one missed item.
uint32_t zero_count(uint32_t count) { return count == 0 ? 1u : 0u; }

// The word of a view for files instrumented for multiconditions.
const char* multicondition_view_word(int view) {
    switch (view) {
    case COVERAGE_VIEW_AS_INSTRUMENTED: return "multicondition";
    case COVERAGE_VIEW_MCDC: return "MC/DC";
    case COVERAGE_VIEW_CONDITION: return "condition";
    case COVERAGE_VIEW_DECISION: return "decision";
    default: return nullptr;
    }
}

// Divides a timer value by the tick. The quotient is formed in 64 bits and
// its low 32 bits are kept, so that INT32_MIN / -1 gives INT32_MIN instead of
// trapping; a tick of 0 (refused at start-up) leaves the value unscaled.
int32_t scale_by_tick(int32_t value, int32_t tick) {
    if (tick == 1 || tick == 0) return value;
    int64_t quotient = static_cast<int64_t>(value) / static_cast<int64_t>(tick);
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(quotient)));
}

}  // namespace

uint32_t ter_percent(uint32_t all, uint32_t missed) {
    // No items or no misses give 100, so 100 means fully covered.
    if (all == 0 || missed == 0) return 100;
    uint32_t hits = all - missed;
    if (hits == 0) return 0;
    // Because 100.0 is a double, the product cannot overflow 32 bits.
    double p = hits * 100.0 / all;
    // Clamping to 1..99 keeps 0 and 100 for the exact cases: (200,1) gives 99.5 and so 99,
    // (1000,999) gives 0.1 and so 1, and (3,1) rounds 66.67 to 67.
    if (p < 1.0) return 1;
    if (p > 99.0) return 99;
    return static_cast<uint32_t>(p + 0.5);
}

uint32_t statement_ter(const coverage_totals* totals) {
    uint32_t all = totals->statement_all;
    // Hits are clamped to `all` so that all - hits cannot wrap.
    uint32_t hits = totals->statement_hits < all ? totals->statement_hits : all;
    return ter_percent(all, all - hits);
}

void modes_note_file(modes_seen* seen, const instr_mode* mode) {
    // Only the first matching mode is marked, with multicondition before decision and decision
    // before function.
    if (mode->multicondition)
        seen->multicondition = 1;
    else if (mode->decision)
        seen->decision = 1;
    else
        seen->function = 1;
}

void modes_add(modes_seen* into, const modes_seen* from) {
    into->function |= from->function;
    into->decision |= from->decision;
    into->multicondition |= from->multicondition;
}

std::string view_words(const modes_seen* seen, int view) {
    std::string joined;
    int words = 0;
    auto add = [&](const char* word) {
        // A slash goes before every word but the first.
        if (words++ > 0) joined += '/';
        joined += word;
    };
    const char* first = seen->multicondition ? multicondition_view_word(view) : nullptr;
    if (first) add(first);
    // The test on first skips the second "decision" when the multicondition word for this view is
    // already "decision".
    if (view >= COVERAGE_VIEW_DECISION && seen->decision && !(first && view == COVERAGE_VIEW_DECISION))
        add("decision");
    // "function" is also shown under the function view even when no file is function-only.
    if (seen->function || view == COVERAGE_VIEW_FUNCTION) add("function");
    // For example, multicondition and function files under the decision view give "mixed
    // decision/function".
    return words >= 2 ? "mixed " + joined : joined;
}

std::string mode_text(const instr_mode* mode) {
    std::string text = mode->multicondition ? "multicondition" : mode->decision ? "decision" : "function";
    // When both timing flags are set, inclusive timing wins.
    if (mode->inclusive_timing)
        text += "+inclusive_timing";
    else if (mode->exclusive_timing)
        text += "+exclusive_timing";
    return text;
}

int count_function_start(coverage_totals* function_totals, uint32_t call_count) {
    // The sums are cleared first, so the function's totals start with its own start probe.
    function_totals->all = 0;
    function_totals->missed = 0;
    return count_probe(function_totals, COVERAGE_VIEW_FUNCTION, PROBE_FUNCTION, call_count, 0);
}

int count_counter_probe(coverage_totals* totals, uint32_t count1) {
    return count_items(totals, 1, zero_count(count1));
}

int count_decision(coverage_totals* totals, int32_t kind, uint32_t count1, uint32_t count2) {
    int role = kind_role(kind);
    // A two-way decision counts two items, its true and false outcomes: counts 5 and 0 add 2 to
    // all and 1 to missed, and return 1.
    if (role == KIND_ROLE_DECISION) return count_items(totals, 2, zero_count(count1) + zero_count(count2));
    // A constant decision counts one item, missed only when neither outcome was ever seen.
    if (role == KIND_ROLE_CONST_DECISION) return count_items(totals, 1, (count1 == 0 && count2 == 0) ? 1u : 0u);
    err_internal("postcount", __LINE__);
}

int count_sub_condition(coverage_totals* totals, uint32_t count1, uint32_t count2) {
    return count_items(totals, 2, zero_count(count1) + zero_count(count2));
}

int count_row(coverage_totals* totals, int view, uint32_t count) {
    // Rows add to the totals only in the as-instrumented view; other views just report whether the
    // row was missed.
    if (view == COVERAGE_VIEW_AS_INSTRUMENTED) return count_items(totals, 1, zero_count(count));
    return count == 0 ? 1 : 0;
}

int count_mcdc_result(coverage_totals* totals, uint32_t not_shown) {
    return count_items(totals, 1, not_shown != 0 ? 1u : 0u);
}

int count_probe(coverage_totals* totals, int view, int32_t kind, uint32_t count1, uint32_t count2) {
    // A kind not counted under this view adds nothing and is never reported as missed.
    if (!kind_counted(kind, view)) return 0;
    switch (kind_role(kind)) {
        case KIND_ROLE_FUNCTION:
        case KIND_ROLE_COUNTER: return count_counter_probe(totals, count1);
        case KIND_ROLE_DECISION:
        case KIND_ROLE_CONST_DECISION: return count_decision(totals, kind, count1, count2);
        case KIND_ROLE_TRUE_ROW: return count_items(totals, 1, zero_count(count1));
        // True rows test the first counter and false rows the second.
        case KIND_ROLE_FALSE_ROW: return count_items(totals, 1, zero_count(count2));
        case KIND_ROLE_SUB_CONDITION: return count_sub_condition(totals, count1, count2);
        default: return 0;
    }
}

uint32_t count_add(uint32_t sum, uint32_t items) { return add_saturating(sum, items); }

void totals_add(coverage_totals* into, const coverage_totals* from) {
    into->all = add_saturating(into->all, from->all);
    into->missed = add_saturating(into->missed, from->missed);
    into->statement_all = add_saturating(into->statement_all, from->statement_all);
    into->statement_hits = add_saturating(into->statement_hits, from->statement_hits);
    into->statement_na_functions = add_saturating(into->statement_na_functions, from->statement_na_functions);
    into->functions = add_saturating(into->functions, from->functions);
}

// The total is the timer sum reinterpreted as a signed 32-bit value before the division.
void cost_scale(uint32_t timer_sum, int32_t timer_max, uint32_t calls, int32_t tick, int32_t* total,
                int32_t* largest, double* average) {
    *total = scale_by_tick(static_cast<int32_t>(timer_sum), tick);
    *largest = scale_by_tick(timer_max, tick);
    *average = static_cast<double>(*total);
    // With 0 or 1 calls the average is the scaled total itself.
    if (calls > 1) *average /= static_cast<double>(calls);
}
