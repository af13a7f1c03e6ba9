// Header-file extraction over the stored lines of the model.
//
// A section is the stretch of a source's lines after a kind-50 line directive
// naming another file, up to the next kind-50 line or the counts line. The
// first section found for a header becomes a header record (placed just
// before its source); equal sections of later sources add their counters
// into it, a differing one stays where it is with a notice. Afterwards the
// directives left around the extracted stretches are tidied away.
//
// Speed: header records, the include lines and the directives of the source
// being worked on are found through indexes of the name ends that decide a
// match, so no look-up compares a name with every record, include line or
// directive, also when many names share their last path component. The
// walk over every line that finds the directives of each record is done on
// the worker threads, ahead of the extraction, which goes through the records
// in order on the calling thread: extracting from one record changes the
// line structure of that record and of the header records it makes, and only
// the counters of existing header records, so what the walk found of a later
// record still holds when its turn comes.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "postdata.h"
#include "posterr.h"
#include "posthdr.h"
#include "postiter.h"
#include "postkind.h"
#include "postline.h"
#include "postpool.h"
#include "postsym.h"
#include "postutil.h"

namespace {

constexpr size_t HEADER_NAME_LIMIT = LINE_NAME_LIMIT;  // header names, directive and include names

// --- Names ---

// A name cut to 261 characters in the folded form of header names
// (util_fold_header_name).
struct normal_name {
    char text[HEADER_NAME_LIMIT];
    size_t length;
};

void normalise(std::string_view name, normal_name& out) {
    out.length = util_fold_header_name(name, out.text, HEADER_NAME_LIMIT);
}

// Compares two normalised names from their ends; they match when they agree
// back to a slash, or back to a "./" in one of them.
bool tails_match(const normal_name& a, const normal_name& b) {
    size_t i = a.length, j = b.length;  // characters left in each
    for (;;) {
        bool a_used = i == 0, b_used = j == 0;
        char ca = a_used ? '\0' : a.text[i - 1];
        char cb = b_used ? '\0' : b.text[j - 1];
        if (a_used && (b_used || cb == '/')) return true;
        if (b_used && ca == '/') return true;
        if (!a_used && ca == '.' && i < a.length && a.text[i] == '/' && (b_used || cb != '.')) return true;
        if (!b_used && cb == '.' && j < b.length && b.text[j] == '/' && (a_used || ca != '.')) return true;
        if (a_used || b_used || ca != cb) return false;
        --i;
        --j;
    }
}

bool names_match(std::string_view a, std::string_view b) {
    if (util_same_file_name_text(a, b)) return true;
    normal_name na, nb;
    normalise(a, na);
    normalise(b, nb);
    return tails_match(na, nb);
}

// An index of names by the suffixes that decide whether two names match.
// Two normalised names match exactly when one of them is the other, or one
// is the other's end after a slash, or one has a "./" whose slash begins the
// part that both end in and the other has no dot before that part. So each
// name is filed under its whole text and under each of its ends that start
// after a slash, at the slash of a "./", or at another slash, and a look-up
// visits only the lists under which a matching name can stand. A list holds
// only names that match (unless two different ends hash alike), so a name is
// found without comparing it with every name that shares its last part.
class name_index {
public:
    // Files `name` under `id`; ids are added in increasing order.
    void add(std::string_view name, uint32_t id) {
        suffixes ends(name);
        const normal_name& n = ends.normal;
        lists_[ends.key(WHOLE, 0)].push_back(id);
        for (size_t p = 1; p <= n.length; ++p) {
            if (n.text[p - 1] == '/') lists_[ends.key(AFTER_SLASH, p)].push_back(id);
            if (p == n.length || n.text[p] != '/') continue;
            lists_[ends.key(n.text[p - 1] == '.' ? AT_DOT_SLASH : AT_SLASH, p)].push_back(id);
        }
    }

    // Calls visit(ids) for each list that can hold names matching `name`,
    // until it returns true. Every id whose name matches is in one of them.
    template <typename Visit>
    void visit_candidates(std::string_view name, Visit visit) const {
        suffixes ends(name);
        const normal_name& n = ends.normal;
        auto look = [&](int kind, size_t p) {
            auto found = lists_.find(ends.key(kind, p));
            return found != lists_.end() && visit(found->second);
        };
        // The same name, or a name that is an end of this one.
        if (look(WHOLE, 0)) return;
        for (size_t p = 1; p <= n.length; ++p) {
            bool at_dot_slash = p < n.length && n.text[p - 1] == '.' && n.text[p] == '/';
            if ((n.text[p - 1] == '/' || at_dot_slash) && look(WHOLE, p)) return;
        }
        // Names that end in this whole name.
        if (look(AFTER_SLASH, 0)) return;
        if (n.length > 0 && n.text[0] == '/' && look(AT_DOT_SLASH, 0)) return;
        // Names that share an end beginning with a slash, with a "./" on one side only.
        for (size_t p = 1; p < n.length; ++p) {
            if (n.text[p] != '/') continue;
            if (look(n.text[p - 1] == '.' ? AT_SLASH : AT_DOT_SLASH, p)) return;
        }
    }

    void clear() { lists_.clear(); }

private:
    enum { WHOLE, AFTER_SLASH, AT_DOT_SLASH, AT_SLASH };

    // A normalised name with the hashes of all its ends.
    struct suffixes {
        normal_name normal;
        uint64_t hashes[HEADER_NAME_LIMIT + 1];
        explicit suffixes(std::string_view name) {
            normalise(name, normal);
            uint64_t weight = 1;
            hashes[normal.length] = 0;
            for (size_t p = normal.length; p-- > 0;) {
                hashes[p] = hashes[p + 1] + static_cast<unsigned char>(normal.text[p]) * weight;
                weight *= 0x100000001B3ULL;
            }
        }
        // The key of the end from position p, filed as `kind`.
        uint64_t key(int kind, size_t p) const {
            uint64_t x = hashes[p] ^ ((normal.length - p) << 8) ^ static_cast<uint64_t>(kind);
            x ^= x >> 30;
            x *= 0xBF58476D1CE4E5B9ULL;
            x ^= x >> 27;
            x *= 0x94D049BB133111EBULL;
            return x ^ (x >> 31);
        }
    };

    std::unordered_map<uint64_t, std::vector<uint32_t>> lists_;
};

// --- Lines ---

// Lines are read by the symbol-file line reader (postline.h): a line's kind
// here is the number of its leading digits (at most three), -1 without one.
inline int line_kind(const char* text) { return line_leading_kind(text); }

inline bool is_directive_kind(int kind) { return kind_is_line_directive(kind); }
inline bool is_counts_line(const line_node* line) { return line->text[0] == '%'; }
inline bool begins_with(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// The file a directive names; false when it names none.
inline bool directive_file(const char* text, std::string_view& file) { return line_directive_file(text, &file); }

// True when the line is a directive naming a file that matches `name`.
bool directive_names(const char* text, std::string_view name) {
    std::string_view file;
    return directive_file(text, file) && names_match(file, name);
}

inline bool is_include_line(const char* text) { return line_is_include_of_name(text); }
inline std::string_view included_name(const char* text) { return line_included_name(text); }

// --- Header records ---

// Header records in the order they were indexed, and their names indexed by
// their place in that order: the first match is the one with the lowest place.
std::vector<source_file*> indexed_headers;
name_index header_index;

void index_header(source_file* header) {
    header_index.add(header->name, static_cast<uint32_t>(indexed_headers.size()));
    indexed_headers.push_back(header);
}

// Every header record made, so that the records stay reachable for the life
// of the program also after a filter has unlinked them from source_files
// (never destroyed, like the rest of the model).
std::vector<source_file*>* header_records = new std::vector<source_file*>;

// The first header record whose name matches `name`, or none.
source_file* find_header(std::string_view name) {
    uint32_t first = UINT32_MAX;
    header_index.visit_candidates(name, [&](const std::vector<uint32_t>& ids) {
        for (uint32_t id : ids) {
            if (id >= first) break;
            if (names_match(indexed_headers[id]->name, name)) {
                first = id;
                break;
            }
        }
        return false;
    });
    return first == UINT32_MAX ? nullptr : indexed_headers[first];
}

// --- The source being worked on ---

struct source_state {
    source_file* source;
    source_file* previous;  // the record before `source` in source_files
    // Names of the include lines that stand in an unbroken run from the third
    // line on, indexed: these are what an include check sees.
    std::vector<std::string_view> include_names;
    name_index includes;
    // Whether include lines inserted now extend that run (no other line
    // beginning with "#i" stands between the run and the insertion point).
    bool run_open;
    line_node* include_tail;  // the line after which the next include line goes
    // The kind-50 lines up to the counts line, in order, and the positions in
    // that list of those naming a file, indexed by the file. Extraction moves
    // and drops only lines between two of them, so the list stays in line
    // order and the kind-50 line after the one at position q is the one at q + 1.
    std::vector<line_node*> directives;
    name_index directive_files;
};

void index_include(source_state& state, std::string_view name) {
    state.includes.add(name, static_cast<uint32_t>(state.include_names.size()));
    state.include_names.push_back(name);
}

// What the walk over the lines of a run of records found: per record, its
// kind-50 lines up to the counts line, in order, and whether any line after
// the instrumentation line is a directive (kind 50 or 51), that is, whether
// the tidying afterwards has anything to look at in it. Only pointers to the
// kind-50 lines are kept, and two words a record, so this stays small.
struct scanned_records {
    struct record {
        size_t directives_end;  // where its kind-50 lines end in `directives`
        bool any_directive;
    };
    std::vector<line_node*> directives;  // of all records scanned, one after another
    std::vector<record> records;

    void clear() {
        directives.clear();
        records.clear();
    }

    // Walks the lines of the next record.
    void scan(const source_file* source) {
        bool any_directive = false;
        size_t position = 0;
        for (line_node* line = source->line_list; line && !is_counts_line(line); line = line->next, ++position) {
            int kind = line_kind(line->text);
            if (!is_directive_kind(kind)) continue;
            if (position >= 2) any_directive = true;
            if (kind == PROBE_LINEDIR) directives.push_back(line);
        }
        records.push_back({directives.size(), any_directive});
    }
};

// The sources that have directives after their instrumentation line: the
// only ones the tidying can change.
std::vector<source_file*> sources_with_directives;

// Takes the source's kind-50 lines (`count` from `directives`) and indexes
// them and its include lines.
void begin_source(source_state& state, source_file* source, source_file* previous, line_node* const* directives,
                  size_t count) {
    state.source = source;
    state.previous = previous;
    state.directives.assign(directives, directives + count);
    for (size_t position = 0; position < count; ++position) {
        std::string_view file;
        if (directive_file(directives[position]->text, file))
            state.directive_files.add(file, static_cast<uint32_t>(position));
    }
    state.include_tail = source->line_list ? source->line_list->next : nullptr;
    state.run_open = true;
    if (!state.include_tail) return;
    line_node* line = state.include_tail->next;
    while (line && is_include_line(line->text)) {
        index_include(state, included_name(line->text));
        line = line->next;
    }
    if (line && begins_with(line->text, "#i")) state.run_open = false;
}

// Whether an include line of the source names the header.
bool hdr_is_included(const source_state& state, std::string_view header) {
    bool included = false;
    state.includes.visit_candidates(header, [&](const std::vector<uint32_t>& ids) {
        for (uint32_t id : ids)
            if (names_match(state.include_names[id], header)) return included = true;
        return false;
    });
    return included;
}

// Links "#include \"name\"" in after the instrumentation line and after the
// lines beginning with "#i" that follow it.
void insert_include_line(source_state& state, std::string_view header) {
    line_node* after = state.include_tail;
    if (!after) after = state.source->line_list;
    if (!after) return;
    while (after->next && begins_with(after->next->text, "#i")) after = after->next;
    std::string text = "#include \"";
    text.append(header);
    text += '"';
    line_node* line = sym_new_line(text.c_str());
    line->next = after->next;
    after->next = line;
    if (state.source->line_last == after) state.source->line_last = line;
    state.include_tail = line;
    if (state.run_open) index_include(state, included_name(line->text));
}

// --- Sections ---

struct section {
    line_node* start;  // the directive before the section's lines
    line_node* end;    // the kind-50 line or counts line after them
    uint32_t start_position;  // position of `start` among the source's kind-50 lines
};

inline bool section_is_empty(const section& found) { return found.start->next == found.end; }

// Whether a kind-50 directive can start a section: it names a file other than
// the source, and that file is the header looked for (when one is given) or
// one that the source does not include yet. A directive naming no file starts
// nothing.
bool can_start(const source_state& state, const char* text, const std::string_view* header) {
    std::string_view file;
    if (!directive_file(text, file) || names_match(file, state.source->name)) return false;
    return header ? names_match(file, *header) : !hdr_is_included(state, file);
}

// Runs a section from its start directive: true with the end line when found;
// false when a kind-51 directive back to the source abandons it (`resume` is
// then the line after that directive) or the lines run out (`resume` none).
bool run_section(const source_state& state, line_node* start, line_node** end, line_node** resume) {
    for (line_node* line = start->next; line; line = line->next) {
        int kind = line_kind(line->text);
        if (is_counts_line(line) || kind == PROBE_LINEDIR) {
            *end = line;
            return true;
        }
        if (kind == PROBE_LINEDIR_IN_FUNCTION && directive_names(line->text, state.source->name)) {
            *resume = line->next;
            return false;
        }
    }
    *resume = nullptr;
    return false;
}

// Searches a section of any header not included yet among the kind-50 lines
// from position `first` on. A section abandoned at a kind-51 line has no
// kind-50 line before that line, so the search goes on at the next one.
bool hdr_find_section(const source_state& state, uint32_t first, section& found) {
    for (uint32_t position = first; position < state.directives.size(); ++position) {
        line_node* start = state.directives[position];
        if (!can_start(state, start->text, nullptr)) continue;
        line_node* resume;
        if (run_section(state, start, &found.end, &resume)) {
            found.start = start;
            found.start_position = position;
            return true;
        }
        if (!resume) return false;
    }
    return false;
}

// The position of the first kind-50 line from position `from` on that names
// a file matching `header`, or UINT32_MAX.
uint32_t next_directive_of(const source_state& state, std::string_view header, uint32_t from) {
    uint32_t next = UINT32_MAX;
    state.directive_files.visit_candidates(header, [&](const std::vector<uint32_t>& positions) {
        for (auto it = std::lower_bound(positions.begin(), positions.end(), from);
             it != positions.end() && *it < next; ++it) {
            std::string_view file;
            if (directive_file(state.directives[*it]->text, file) && names_match(file, header)) {
                next = *it;
                break;
            }
        }
        return false;
    });
    return next;
}

// Searches a section of the header `header` among the kind-50 lines from
// position `first` on. Only directives naming the header can start one, so
// only those are looked at.
bool hdr_find_section(const source_state& state, std::string_view header, uint32_t first, section& found) {
    for (uint32_t position = next_directive_of(state, header, first); position != UINT32_MAX;
         position = next_directive_of(state, header, position + 1)) {
        line_node* start = state.directives[position];
        if (!can_start(state, start->text, &header)) continue;
        line_node* resume;
        if (run_section(state, start, &found.end, &resume)) {
            found.start = start;
            found.start_position = position;
            return true;
        }
        if (!resume) return false;
        // Abandoned: the search goes on at the next kind-50 line.
    }
    return false;
}

// Position of the first kind-50 line after a section's end line.
inline uint32_t after_end(const section& found) { return found.start_position + 2; }

// Whether a section line Ls equals a header line Lh, by the rule that the
// kind table gives the kind of Lh (as the comparison reads a line's kind).
bool lines_equal(const char* lh, const char* ls) {
    if (is_directive_kind(line_kind(lh)) && is_directive_kind(line_kind(ls))) {
        std::string_view file_h, file_s;
        bool named_h = directive_file(lh, file_h), named_s = directive_file(ls, file_s);
        if (!named_h || !named_s) return named_h == named_s;
        return names_match(file_h, file_s);
    }
    const int match = kind_header_match_rule(kind_of_header_line(lh));
    if (match == KIND_HEADER_MATCH_ANY && kind_header_match_rule(kind_of_header_line(ls)) == KIND_HEADER_MATCH_ANY)
        return true;

    // Kind, line number and sc_count with their separators, up to and
    // including the third blank.
    size_t i = 0;
    for (int blanks = 0; blanks < 3; ++i) {
        if (lh[i] == '\0' || ls[i] == '\0' || lh[i] != ls[i]) return false;
        if (lh[i] == ' ') ++blanks;
    }
    // The counter index is skipped in both.
    const char* rest_h = line_skip_digits(lh + i);
    const char* rest_s = line_skip_digits(ls + i);
    std::string_view h(rest_h), s(rest_s);

    // A function record Name against Name::Name, in either line.
    if (match == KIND_HEADER_MATCH_FUNCTION) {
        std::string_view shorter = h.size() < s.size() ? h : s;
        std::string_view longer = h.size() < s.size() ? s : h;
        if (shorter.size() >= 3 && longer.size() == 2 * shorter.size() - 1) {
            std::string_view text = shorter.substr(3);
            std::string_view tail = longer.substr(3);
            if (tail.substr(0, text.size()) == text && tail.substr(text.size(), 2) == "::" &&
                tail.substr(text.size() + 2) == text)
                return true;
        }
    }
    if (match == KIND_HEADER_MATCH_QUOTED && std::strchr(lh, '"')) return true;
    return h == s;
}

// Whether the section equals the header's lines from `header_line` on; on a
// match `after` receives the header line after the last one paired.
bool hdr_match_section(const source_file* source, const source_file* header, line_node* header_line,
                       const section& found, line_node** after) {
    if (header) {
        const line_node* instr_s = source && source->line_list ? source->line_list->next : nullptr;
        const line_node* instr_h = header->line_list ? header->line_list->next : nullptr;
        if (!instr_s || !instr_h || instr_s->text[0] != instr_h->text[0]) return false;
    }
    line_node* lh = header_line;
    for (line_node* ls = found.start->next; ls != found.end; ls = ls->next) {
        if (!lh || !lines_equal(lh->text, ls->text)) return false;
        lh = lh->next;
        if (ls->next != found.end && (!lh || is_counts_line(lh))) return false;  // the section is longer
    }
    *after = lh;
    return true;
}

// Adds the counters of an equal section into the header's lines, by the rules
// of merging counter data: a function record's count and timers, both
// counts of every other line.
void add_section_counters(line_node* header_line, const section& found) {
    line_node* lh = header_line;
    for (line_node* ls = found.start->next; ls != found.end; ls = ls->next, lh = lh->next) {
        if (kind_counters_of(kind_of_header_line(lh->text)) == KIND_COUNTERS_FUNCTION) {
            lh->count1 = data_add_saturating(lh->count1, ls->count1);
            lh->timer_sum += ls->timer_sum;
            if (ls->timer_max > lh->timer_max) lh->timer_max = ls->timer_max;
        } else {
            lh->count1 = data_add_saturating(lh->count1, ls->count1);
            lh->count2 = data_add_saturating(lh->count2, ls->count2);
        }
    }
}

inline void unlink_section(const section& found) { found.start->next = found.end; }

inline line_node* last_section_line(const section& found) {
    line_node* line = found.start;
    while (line->next != found.end) line = line->next;
    return line;
}

// Makes the header record from the first section of a header and links it in
// before the source. Returns the line after which further sections go (the
// line before the new counts line).
line_node* hdr_create_record(source_state& state, std::string_view name, const section& found,
                             source_file** created) {
    source_file* source = state.source;
    // Made with new, as the model frees a record that loading did not make
    // (free_record_memory); running out of memory raises the failure through
    // the new-handler, as a checked allocation does.
    source_file* header = new source_file{};
    header->name.assign(name);
    header->is_header = 1;
    header->instr_times = source->instr_times;
    header->sym_rewrite_count = source->sym_rewrite_count;
    header->sym_update_count = source->sym_update_count;
    header->data = nullptr;

    std::string name_line = "@";
    name_line.append(name);
    line_node* first = sym_new_line(name_line.c_str());
    const line_node* instr = source->line_list ? source->line_list->next : nullptr;
    line_node* instr_copy = sym_new_line(instr ? instr->text : "");
    line_node* counts = sym_new_line("%0,0,0,0,0,0");
    first->next = instr_copy;
    line_node* tail = instr_copy;
    if (!section_is_empty(found)) {
        instr_copy->next = found.start->next;
        tail = last_section_line(found);
    }
    tail->next = counts;
    counts->next = nullptr;
    header->line_list = first;
    header->line_last = counts;
    unlink_section(found);

    header->next = source;
    if (state.previous)
        state.previous->next = header;
    else
        source_files = header;
    state.previous = header;
    index_header(header);
    header_records->push_back(header);
    *created = header;
    return tail;
}

// Moves a further section of the header just made in before its counts line.
line_node* hdr_move_section(line_node* tail, const section& found) {
    if (section_is_empty(found)) return tail;
    line_node* first = found.start->next;
    line_node* last = last_section_line(found);
    last->next = tail->next;
    tail->next = first;
    unlink_section(found);
    return last;
}

void notice_header_differs(std::string_view header, const source_file* source) {
    std::string name(header);
    err_set_notice_args(name.c_str(), source->name.c_str());
    err_print_notice(NOTICE_HEADER_DIFFERS);
}

// A header seen for the first time: its record takes this section and the
// further sections of the same header in this source, the first searched from
// the section's end line itself.
void take_new_header(source_state& state, std::string_view name, const section& found) {
    source_file* header;
    line_node* tail = hdr_create_record(state, name, found, &header);
    insert_include_line(state, name);
    section further;
    for (uint32_t first = found.start_position + 1; hdr_find_section(state, name, first, further);
         first = after_end(further))
        tail = hdr_move_section(tail, further);
}

// A header already extracted: equal sections add their counters into it.
void merge_into_header(source_state& state, source_file* header, std::string_view name, const section& found) {
    line_node* header_line = header->line_list->next ? header->line_list->next->next : nullptr;
    line_node* after;
    if (!hdr_match_section(state.source, header, header_line, found, &after)) {
        notice_header_differs(name, state.source);
        return;
    }
    add_section_counters(header_line, found);
    unlink_section(found);
    insert_include_line(state, name);
    header_line = after;
    section further;
    for (uint32_t first = after_end(found); hdr_find_section(state, name, first, further);
         first = after_end(further)) {
        if (!hdr_match_section(nullptr, nullptr, header_line, further, &after)) {
            notice_header_differs(name, state.source);
            return;
        }
        add_section_counters(header_line, further);
        unlink_section(further);
        header_line = after;
    }
}

// Takes the header sections out of one record; `previous` is the record
// before it in source_files, none for the first. `scanned` holds the walk
// over its lines, record `index` there.
void extract_from(source_file* source, source_file* previous, const scanned_records& scanned, size_t index) {
    const size_t first = index ? scanned.records[index - 1].directives_end : 0;
    const scanned_records::record& walked = scanned.records[index];
    if (walked.any_directive) sources_with_directives.push_back(source);
    // Sections start only at kind-50 lines.
    if (walked.directives_end == first) return;
    source_state state;
    begin_source(state, source, previous, scanned.directives.data() + first, walked.directives_end - first);
    section found;
    uint32_t position = 0;
    while (hdr_find_section(state, position, found)) {
        std::string_view name;
        directive_file(found.start->text, name);
        source_file* header = find_header(name);
        if (!header)
            take_new_header(state, name, found);
        else
            merge_into_header(state, header, name, found);
        // On from the section's end line, the kind-50 line after its start.
        position = found.start_position + 1;
    }
}

// Drops the directives left without a purpose in the source records.
void hdr_tidy_line_directives() {
    for (source_file* source : sources_with_directives) {
        if (source->is_header) continue;
        uint32_t kept = 0;  // directives to other files kept since the last one back
        // The name and instrumentation lines are never directives, whatever
        // number the instrumentation line begins with.
        line_node* previous = source->line_list ? source->line_list->next : nullptr;
        if (!previous) continue;
        line_node* line = previous->next;
        while (line && !is_counts_line(line)) {
            line_node* next = line->next;
            bool drop = false;
            if (is_directive_kind(line_kind(line->text))) {
                if (next && is_directive_kind(line_kind(next->text))) {
                    drop = true;
                } else if (!directive_names(line->text, source->name)) {
                    ++kept;
                } else if (kept == 0) {
                    drop = true;
                } else {
                    kept = 0;
                }
            }
            if (drop) {
                previous->next = next;
                if (source->line_last == line) source->line_last = previous;
            } else {
                previous = line;
            }
            line = next;
        }
    }
}

// Walks and extracts one record after the other.
void extract_on_this_thread() {
    scanned_records scanned;
    source_file* previous = nullptr;
    for (source_file* record = source_files; record; record = record->next) {
        scanned.clear();
        scanned.scan(record);
        extract_from(record, previous, scanned, 0);
        previous = record;
    }
}

// The records are walked in runs on the worker threads and extracted from in
// order on this one, each run as soon as it is walked. The records are
// gathered first, so the workers never follow the links of source_files,
// which the extraction changes when it links a header record in. The walk of
// a line is quick and each run handed over wakes this thread, so the runs are
// few and long: four per worker.
void extract_on_workers(unsigned workers) {
    const std::vector<source_file*> starts = sym_split_ranges(size_t(4) * workers);
    std::vector<source_file*> records;
    std::vector<size_t> run_starts;  // run r is records[run_starts[r]] up to records[run_starts[r + 1]]
    size_t next_start = 0;
    for (source_file* record = source_files; record; record = record->next) {
        if (next_start < starts.size() && record == starts[next_start]) {
            run_starts.push_back(records.size());
            ++next_start;
        }
        records.push_back(record);
    }
    run_starts.push_back(records.size());

    const size_t window = size_t(4) * workers;
    std::vector<scanned_records> slots(window);
    source_file* previous = nullptr;
    pool_run_ordered(
        run_starts.size() - 1, workers, window,
        [&](size_t run, size_t slot) {
            scanned_records& scanned = slots[slot];
            scanned.clear();
            for (size_t i = run_starts[run]; i < run_starts[run + 1]; ++i) scanned.scan(records[i]);
        },
        [&](size_t run, size_t slot) {
            // When the walk failed part way, the records it finished are
            // extracted from before the failure is reported.
            const scanned_records& scanned = slots[slot];
            for (size_t index = 0; index < scanned.records.size(); ++index) {
                source_file* record = records[run_starts[run] + index];
                extract_from(record, previous, scanned, index);
                previous = record;
            }
        });
}

}  // namespace

int hdr_match_names(const char* a, const char* b) {
    if (!a || !b) return 0;
    return names_match(a, b) ? 1 : 0;
}

void hdr_extract_headers() {
    header_index.clear();
    indexed_headers.clear();
    for (source_file* record = source_files; record; record = record->next)
        if (record->is_header) index_header(record);
    sources_with_directives.clear();
    const unsigned workers = sym_range_workers();
    if (workers < 2)
        extract_on_this_thread();
    else
        extract_on_workers(workers);
    hdr_tidy_line_directives();
    sources_with_directives.clear();
    header_index.clear();
    indexed_headers.clear();
}
