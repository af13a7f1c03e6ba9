#include "postmcdc.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "posterr.h"
#include "postutil.h"

namespace {

constexpr size_t TEXT_MAX = MCDC_TEXT_SIZE - 1;  // characters of a row text and of a pair text
constexpr uint32_t NO_PAIR = UINT32_MAX;

// A pair text names the chosen pair and then the other pairs of its condition,
// each at least ", 1 + 2" long, so no more than this many other pairs can
// appear in TEXT_MAX characters. Only that many pairs of a condition (and its
// chosen pair, wherever it stands) are kept: the results are the same as with
// every pair kept, and a decision whose rows all pair with each other cannot
// exhaust memory.
constexpr uint32_t KEPT_PER_CONDITION = TEXT_MAX / 7 + 2;

}  // namespace

struct mcdc_vector {
    uint32_t number;
    uint32_t count;
    int32_t outcome;
    size_t offset;  // of the kept characters in vector_texts
    uint32_t length;
};

struct mcdc_pair {
    uint32_t not_shown;
    uint32_t subcond_no;
    uint32_t true_vector;
    uint32_t false_vector;
    uint32_t next;  // index in `pairs` of the next pair of the same condition, or NO_PAIR
};

// The pairs of one condition: a chain through `pairs` in the order found
// (by true row, then false row), its chosen pair and how many were kept.
struct mcdc_condition {
    uint32_t first = NO_PAIR;
    uint32_t last = NO_PAIR;
    uint32_t first_shown = NO_PAIR;
    uint32_t kept = 0;
};

mcdc_analysis::mcdc_analysis() = default;
mcdc_analysis::~mcdc_analysis() = default;

namespace {

bool kept_character(char c) { return c == 'T' || c == 'F' || c == '_'; }

// The chosen pair of a condition: its first shown pair, else its first pair
// (NO_PAIR when it has none).
uint32_t chosen_pair(const mcdc_condition& c) { return c.first_shown != NO_PAIR ? c.first_shown : c.first; }

// Keeps a found pair unless its condition already has all the pairs its text
// can show; a first shown pair is always kept, since it is the one chosen.
void keep_pair(mcdc_analysis& an, uint32_t position, const mcdc_vector& t, const mcdc_vector& f) {
    uint32_t not_shown = (t.count > 0 && f.count > 0) ? 0 : 1;
    mcdc_condition& c = an.conditions[position];
    bool first_shown = not_shown == 0 && c.first_shown == NO_PAIR;
    if (c.kept >= KEPT_PER_CONDITION && !first_shown) return;
    if (an.pairs.size() >= NO_PAIR) util_out_of_memory();
    uint32_t index = static_cast<uint32_t>(an.pairs.size());
    an.pairs.push_back(mcdc_pair{not_shown, position + 1, t.number, f.number, NO_PAIR});
    if (c.last == NO_PAIR)
        c.first = index;
    else
        an.pairs[c.last].next = index;
    c.last = index;
    if (first_shown) c.first_shown = index;
    ++c.kept;
}

// Finds the conditions for which the rows t and f form a pair. Only positions
// below n that both rows have are compared. A position where the two differ
// and neither is "_" is a conflict: with one conflict the rows pair for that
// condition alone; with none they pair for every position where they differ
// (one of them "_" there); with two or more they pair for none.
void pair_rows(mcdc_analysis& an, const mcdc_vector& t, const mcdc_vector& f, uint32_t n) {
    uint32_t m = n;
    if (t.length < m) m = t.length;
    if (f.length < m) m = f.length;
    const char* a = an.vector_texts.data() + t.offset;
    const char* b = an.vector_texts.data() + f.offset;
    uint32_t conflicts = 0;
    uint32_t conflict_at = 0;
    for (uint32_t j = 0; j < m; ++j) {
        if (a[j] != b[j] && a[j] != '_' && b[j] != '_') {
            if (++conflicts > 1) return;
            conflict_at = j;
        }
    }
    if (conflicts == 1) {
        keep_pair(an, conflict_at, t, f);
        return;
    }
    for (uint32_t j = 0; j < m; ++j)
        if (a[j] != b[j]) keep_pair(an, j, t, f);
}

void drop_vectors(mcdc_analysis& an) {
    an.true_vectors.clear();
    an.false_vectors.clear();
    an.vector_texts.clear();
    an.next_number = 1;
}

template <typename T>
void release(std::vector<T>& v) {
    std::vector<T>().swap(v);
}

void drop_pairs(mcdc_analysis& an) {
    release(an.pairs);
    release(an.conditions);
    an.cursor = 0;
}

// Appends one "t s f" entry to the text, cut at TEXT_MAX characters.
void append_pair(char* text, size_t& length, const char* separator, const mcdc_pair& p) {
    char entry[48];
    int n = std::snprintf(entry, sizeof entry, "%s%u %c %u", separator, p.true_vector, p.not_shown ? '-' : '+',
                          p.false_vector);
    size_t add = n > 0 ? static_cast<size_t>(n) : 0;
    if (add > TEXT_MAX - length) add = TEXT_MAX - length;
    std::memcpy(text + length, entry, add);
    length += add;
    text[length] = '\0';
}

// The chosen pair, then every other pair of the condition in order; "-" for
// a condition without pairs.
void write_pair_text(const mcdc_analysis& an, const mcdc_condition& c, char* text) {
    uint32_t chosen = chosen_pair(c);
    if (chosen == NO_PAIR) {
        std::strcpy(text, "-");
        return;
    }
    size_t length = 0;
    append_pair(text, length, "", an.pairs[chosen]);
    for (uint32_t i = c.first; i != NO_PAIR && length < TEXT_MAX; i = an.pairs[i].next)
        if (i != chosen) append_pair(text, length, ", ", an.pairs[i]);
}

void find_pairs(mcdc_analysis& an) {
    uint32_t n = an.true_vectors.empty() ? 0 : an.true_vectors.front().length;
    an.conditions.assign(n, mcdc_condition{});
    for (const mcdc_vector& t : an.true_vectors)
        for (const mcdc_vector& f : an.false_vectors) pair_rows(an, t, f, n);
    an.cursor = 0;
}

}  // namespace

void mcdc_add_vector(mcdc_analysis& an, int32_t outcome, uint32_t count, const char* text) {
    mcdc_vector v{an.next_number, count, outcome, an.vector_texts.size(), 0};
    for (const char* c = text ? text : ""; *c && v.length < TEXT_MAX; ++c) {
        if (!kept_character(*c)) continue;
        an.vector_texts += *c;
        ++v.length;
    }
    (outcome == 1 ? an.true_vectors : an.false_vectors).push_back(v);
    ++an.next_number;
}

void mcdc_find_pairs(mcdc_analysis& an) {
    drop_pairs(an);
    find_pairs(an);
    drop_vectors(an);
}

void mcdc_clear(mcdc_analysis& an) {
    drop_pairs(an);
    drop_vectors(an);
}

int mcdc_get_next_pair(mcdc_analysis& an, uint32_t* not_shown, uint32_t* subcond_no, char* text) {
    if (an.cursor >= an.conditions.size()) {
        drop_pairs(an);
        return 0;
    }
    const mcdc_condition& c = an.conditions[an.cursor];
    uint32_t chosen = chosen_pair(c);
    *not_shown = chosen == NO_PAIR ? 1 : an.pairs[chosen].not_shown;
    *subcond_no = ++an.cursor;
    write_pair_text(an, c, text);
    return 1;
}
