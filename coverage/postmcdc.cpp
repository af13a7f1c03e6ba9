#include "postmcdc.h"

#include <cstdio>
#include <cstring>
#include <new>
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

// The state of each thread: a decision is analysed wholly on the thread that
// walks it. Objects with a destructor are made on the heap at first use and
// never freed (see the statement analysis: no thread-local destructor to
// register when memory may be short).

// Made whole on first use, through a pointer that needs no making: a
// failure to make them leaves nothing half made.
struct mcdc_heap_state {
    // The rows of the decision being collected, in the order handed in.
    std::vector<mcdc_vector> true_vectors;
    std::vector<mcdc_vector> false_vectors;
    std::string vector_texts;  // the kept characters of every row, back to back
    // The pairs found and, per condition, their chain.
    std::vector<mcdc_pair> pairs;
    std::vector<mcdc_condition> conditions;
};
thread_local mcdc_heap_state* mcdc_heap_of_thread = nullptr;
mcdc_heap_state& mcdc_heap() {
    if (!mcdc_heap_of_thread) mcdc_heap_of_thread = new mcdc_heap_state;
    return *mcdc_heap_of_thread;
}
thread_local uint32_t next_number = 1;
// The next condition to give out, from 0.
thread_local uint32_t cursor = 0;

bool kept_character(char c) { return c == 'T' || c == 'F' || c == '_'; }

// The chosen pair of a condition: its first shown pair, else its first pair
// (NO_PAIR when it has none).
uint32_t chosen_pair(const mcdc_condition& c) { return c.first_shown != NO_PAIR ? c.first_shown : c.first; }

// Keeps a found pair unless its condition already has all the pairs its text
// can show; a first shown pair is always kept, since it is the one chosen.
void keep_pair(uint32_t position, const mcdc_vector& t, const mcdc_vector& f) {
    uint32_t not_shown = (t.count > 0 && f.count > 0) ? 0 : 1;
    mcdc_condition& c = mcdc_heap().conditions[position];
    bool first_shown = not_shown == 0 && c.first_shown == NO_PAIR;
    if (c.kept >= KEPT_PER_CONDITION && !first_shown) return;
    if (mcdc_heap().pairs.size() >= NO_PAIR) util_out_of_memory();
    uint32_t index = static_cast<uint32_t>(mcdc_heap().pairs.size());
    mcdc_heap().pairs.push_back(mcdc_pair{not_shown, position + 1, t.number, f.number, NO_PAIR});
    if (c.last == NO_PAIR)
        c.first = index;
    else
        mcdc_heap().pairs[c.last].next = index;
    c.last = index;
    if (first_shown) c.first_shown = index;
    ++c.kept;
}

// Finds the conditions for which the rows t and f form a pair. Only positions
// below n that both rows have are compared. A position where the two differ
// and neither is "_" is a conflict: with one conflict the rows pair for that
// condition alone; with none they pair for every position where they differ
// (one of them "_" there); with two or more they pair for none.
void pair_rows(const mcdc_vector& t, const mcdc_vector& f, uint32_t n) {
    uint32_t m = n;
    if (t.length < m) m = t.length;
    if (f.length < m) m = f.length;
    const char* a = mcdc_heap().vector_texts.data() + t.offset;
    const char* b = mcdc_heap().vector_texts.data() + f.offset;
    uint32_t conflicts = 0;
    uint32_t conflict_at = 0;
    for (uint32_t j = 0; j < m; ++j) {
        if (a[j] != b[j] && a[j] != '_' && b[j] != '_') {
            if (++conflicts > 1) return;
            conflict_at = j;
        }
    }
    if (conflicts == 1) {
        keep_pair(conflict_at, t, f);
        return;
    }
    for (uint32_t j = 0; j < m; ++j)
        if (a[j] != b[j]) keep_pair(j, t, f);
}

void drop_vectors() {
    mcdc_heap().true_vectors.clear();
    mcdc_heap().false_vectors.clear();
    mcdc_heap().vector_texts.clear();
    next_number = 1;
}

template <typename T>
void release(std::vector<T>& v) {
    std::vector<T>().swap(v);
}

void drop_pairs() {
    release(mcdc_heap().pairs);
    release(mcdc_heap().conditions);
    cursor = 0;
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
void write_pair_text(const mcdc_condition& c, char* text) {
    uint32_t chosen = chosen_pair(c);
    if (chosen == NO_PAIR) {
        std::strcpy(text, "-");
        return;
    }
    size_t length = 0;
    append_pair(text, length, "", mcdc_heap().pairs[chosen]);
    for (uint32_t i = c.first; i != NO_PAIR && length < TEXT_MAX; i = mcdc_heap().pairs[i].next)
        if (i != chosen) append_pair(text, length, ", ", mcdc_heap().pairs[i]);
}

void find_pairs() {
    uint32_t n = mcdc_heap().true_vectors.empty() ? 0 : mcdc_heap().true_vectors.front().length;
    mcdc_heap().conditions.assign(n, mcdc_condition{});
    for (const mcdc_vector& t : mcdc_heap().true_vectors)
        for (const mcdc_vector& f : mcdc_heap().false_vectors) pair_rows(t, f, n);
    cursor = 0;
}

}  // namespace

void mcdc_add_vector(int32_t outcome, uint32_t count, const char* text) {
    mcdc_vector v{next_number, count, outcome, mcdc_heap().vector_texts.size(), 0};
    for (const char* c = text ? text : ""; *c && v.length < TEXT_MAX; ++c) {
        if (!kept_character(*c)) continue;
        mcdc_heap().vector_texts += *c;
        ++v.length;
    }
    (outcome == 1 ? mcdc_heap().true_vectors : mcdc_heap().false_vectors).push_back(v);
    ++next_number;
}

void mcdc_find_pairs() {
    drop_pairs();
    find_pairs();
    drop_vectors();
}

void mcdc_clear() {
    drop_pairs();
    drop_vectors();
}

int mcdc_get_next_pair(uint32_t* not_shown, uint32_t* subcond_no, char* text) {
    if (cursor >= mcdc_heap().conditions.size()) {
        drop_pairs();
        return 0;
    }
    const mcdc_condition& c = mcdc_heap().conditions[cursor];
    uint32_t chosen = chosen_pair(c);
    *not_shown = chosen == NO_PAIR ? 1 : mcdc_heap().pairs[chosen].not_shown;
    *subcond_no = ++cursor;
    write_pair_text(c, text);
    return 1;
}
