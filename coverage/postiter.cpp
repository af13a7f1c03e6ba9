// The probe iteration over the model: the walk over the stored lines, the
// parsing of probe lines into probe_record values, the state of the file being
// read, the once-per-run counter evaluation and the second reading of one
// function. Declared in postsym.h; the model itself lives in postsym.cpp.
//
// This is the inner loop of every report, so a probe line is parsed in place
// from its stored text: numbers by hand, the description copied into the
// caller's std::string (whose capacity is reused), nothing allocated per line.
#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "postdata.h"
#include "posterr.h"
#include "postkind.h"
#include "postsym.h"

int counters_evaluated = 0;

namespace {

constexpr size_t NAME_LIMIT = 260;     // source names as served to the writers
constexpr size_t DESCR_LIMIT = 4095;   // description texts of probe records

// Internal result of parsing a line that the iteration takes in without
// returning it (sum lines).
constexpr int READ_TAKEN_IN = -1;

// --- The line walk ---
source_file* walk_file = nullptr;    // current file, none while idle
line_node* walk_next = nullptr;      // next line node of the current file
source_file* finished_file = nullptr;  // the file whose lines ran out last
source_file* line_file = nullptr;    // file of the line the walk returned last
line_node* record_node = nullptr;    // node of the record returned last

line_node* saved_next = nullptr;
source_file* saved_file = nullptr;

// --- The current file, set at its name line ---
char current_name[NAME_LIMIT + 1] = "";
instr_mode current_mode = {0, 0, 0, 0, 0};
int32_t current_time = 0;
uint32_t current_sym_rewrite = 0;
uint32_t current_sym_update = 0;
uint32_t current_data_rewrite = 0;
uint32_t current_data_update = 0;

// The fields of one probe line, parsed in place. The description is found
// only when a caller needs it (describe).
struct probe_fields {
    int32_t kind;
    uint32_t line;
    uint32_t sc_count;
    uint32_t counter_index;
    uint32_t nesting;
    const char* rest;   // just after the fifth number
    const char* descr;  // points into the stored text; none until described
    size_t descr_length;
};

// The fields of the lines that the second reading of a function parsed, in
// order: the walk that follows over the same lines takes them from here
// instead of parsing those lines again.
struct parsed_line {
    const line_node* node;
    probe_fields fields;
};
std::vector<parsed_line> reread_lines;
size_t reread_taken = 0;  // entries the walk has taken

// White space as the standard library's number conversions skip it.
inline bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
inline bool is_digit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

bool is_blank_line(const char* text) {
    for (; *text; ++text)
        if (*text != ' ' && *text != '\t') return false;
    return true;
}

// Reads one decimal number the way the standard library's conversions do:
// white space, an optional sign, at least one digit. On success `p` moves past
// the digits. `negative` tells the sign; `magnitude` is clamped just above the
// 32-bit range so that overflow stays visible to the callers.
bool read_decimal(const char*& p, bool& negative, uint64_t& magnitude) {
    const char* q = p;
    while (is_space(*q)) ++q;
    negative = false;
    if (*q == '+' || *q == '-') {
        negative = *q == '-';
        ++q;
    }
    if (!is_digit(*q)) return false;
    // Eleven digits cannot overflow 64 bits and already exceed 32.
    uint64_t value = 0;
    int digits = 0;
    for (; is_digit(*q); ++q, ++digits)
        if (digits < 11) value = value * 10 + static_cast<uint64_t>(*q - '0');
    magnitude = value > 0x100000000ull ? 0x100000000ull : value;  // stays beyond 32 bits
    p = q;
    return true;
}

// An unsigned 32-bit number: beyond the range it clamps to 4294967295; a minus
// sign negates modulo 2^32, as the unsigned conversion does.
bool read_unsigned(const char*& p, uint32_t& out) {
    bool negative;
    uint64_t magnitude;
    if (!read_decimal(p, negative, magnitude)) return false;
    if (magnitude > 0xFFFFFFFFull)
        out = 0xFFFFFFFFu;
    else
        out = negative ? static_cast<uint32_t>(0u - static_cast<uint32_t>(magnitude))
                       : static_cast<uint32_t>(magnitude);
    return true;
}

// A signed 32-bit number, clamped to the range of int32_t.
bool read_signed(const char*& p, int32_t& out) {
    bool negative;
    uint64_t magnitude;
    if (!read_decimal(p, negative, magnitude)) return false;
    if (negative)
        out = magnitude >= 0x80000000ull ? INT32_MIN : -static_cast<int32_t>(magnitude);
    else
        out = magnitude > 0x7FFFFFFFull ? INT32_MAX : static_cast<int32_t>(magnitude);
    return true;
}

// The common form of a number in a probe line: at most one blank, then at
// most nine plain digits (so that nothing can overflow). False, with `p`
// unchanged, for every other form; the general readings above take those and
// give the same value for this one.
inline bool read_plain(const char*& p, uint32_t& out) {
    const char* q = p + (*p == ' ' ? 1 : 0);
    uint32_t digit = static_cast<uint32_t>(static_cast<unsigned char>(q[0])) - '0';
    if (digit > 9) return false;
    uint32_t value = digit;
    for (int i = 1;; ++i) {
        digit = static_cast<uint32_t>(static_cast<unsigned char>(q[i])) - '0';
        if (digit > 9) {
            p = q + i;
            out = value;
            return true;
        }
        if (i == 9) return false;
        value = value * 10 + digit;
    }
}

inline bool read_u32(const char*& p, uint32_t& out) { return read_plain(p, out) || read_unsigned(p, out); }

inline bool read_s32(const char*& p, int32_t& out) {
    uint32_t value;
    if (read_plain(p, value)) {
        out = static_cast<int32_t>(value);
        return true;
    }
    return read_signed(p, out);
}

// The common form of the five numbers: plain digits from the first
// character on, single blanks between the numbers, at most nine digits each
// (so that nothing can overflow). The first three digits of a number are
// taken without a loop, as most numbers are that short. False for any other
// form, which the general reading takes (and reads to the same values).
inline bool scan_plain_numbers(const char* text, uint32_t values[5], const char** rest) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    for (int i = 0; i < 5; ++i) {
        if (i > 0) {
            if (*p != ' ') return false;
            ++p;
        }
        const uint32_t d0 = static_cast<uint32_t>(p[0]) - '0';
        if (d0 > 9) return false;
        const uint32_t d1 = static_cast<uint32_t>(p[1]) - '0';
        if (d1 > 9) {
            values[i] = d0;
            p += 1;
            continue;
        }
        const uint32_t d2 = static_cast<uint32_t>(p[2]) - '0';
        if (d2 > 9) {
            values[i] = d0 * 10 + d1;
            p += 2;
            continue;
        }
        uint32_t value = d0 * 100 + d1 * 10 + d2;
        p += 3;
        for (int digits = 3;; ++digits) {
            const uint32_t digit = static_cast<uint32_t>(*p) - '0';
            if (digit > 9) break;
            if (digits == 9) return false;
            value = value * 10 + digit;
            ++p;
        }
        values[i] = value;
    }
    *rest = reinterpret_cast<const char*>(p);
    return true;
}

// The five numbers of a probe line. False when fewer than five read.
inline bool parse_numbers(const char* text, probe_fields& fields) {
    uint32_t values[5];
    const char* rest;
    if (scan_plain_numbers(text, values, &rest)) {
        fields.kind = static_cast<int32_t>(values[0]);
        fields.line = values[1];
        fields.sc_count = values[2];
        fields.counter_index = values[3];
        fields.nesting = values[4];
        fields.rest = rest;
        fields.descr = nullptr;
        fields.descr_length = 0;
        return true;
    }
    const char* p = text;
    if (!read_s32(p, fields.kind) || !read_u32(p, fields.line) || !read_u32(p, fields.sc_count) ||
        !read_u32(p, fields.counter_index) || !read_u32(p, fields.nesting))
        return false;
    fields.rest = p;
    fields.descr = nullptr;
    fields.descr_length = 0;
    return true;
}

// The fields of a line as the second reading of its function parsed them,
// when the walk comes to that line next.
inline bool reread_fields(const line_node* node, probe_fields& fields) {
    if (reread_taken == reread_lines.size() || reread_lines[reread_taken].node != node) return false;
    fields = reread_lines[reread_taken++].fields;
    return true;
}

// The description text of parsed fields: the rest of the line after the
// white space that follows the fifth number, at most 4095 characters, less one
// trailing blank.
inline void describe(probe_fields& fields) {
    const char* p = fields.rest;
    while (is_space(*p)) ++p;
    size_t length = *p ? std::strlen(p) : 0;
    if (length > DESCR_LIMIT) length = DESCR_LIMIT;
    if (length > 0 && p[length - 1] == ' ') --length;
    fields.descr = p;
    fields.descr_length = length;
}

// The read result and the counters of every kind, taken from the kind table
// once (kinds outside it are no probes).
constexpr int32_t KIND_SLOTS = 128;
struct kind_facts {
    int8_t result;
    int8_t counters;
};
kind_facts kind_facts_table[KIND_SLOTS];
bool kind_facts_known = false;

inline kind_facts facts_of(int32_t kind) {
    if (!kind_facts_known) {
        for (int32_t k = 0; k < KIND_SLOTS; ++k) {
            kind_facts_table[k].result = static_cast<int8_t>(kind_read_result(k));
            kind_facts_table[k].counters = static_cast<int8_t>(kind_counters_of(k));
        }
        kind_facts_known = true;
    }
    if (kind < 0 || kind >= KIND_SLOTS) return kind_facts{static_cast<int8_t>(kind_read_result(kind)),
                                                          static_cast<int8_t>(kind_counters_of(kind))};
    return kind_facts_table[kind];
}

// The error context of READ_ERROR: the symbol-file error naming the source.
void set_read_error(const source_file* file) { err_set_args(file ? file->name.c_str() : "", ""); }

// The next stored line node that is not blank, moving from file to file; none
// at the end of the model, where the walk becomes idle.
line_node* walk_next_node() {
    if (!walk_file) {
        if (!source_files) return nullptr;
        walk_file = source_files;
        walk_next = walk_file->line_list;
    }
    for (;;) {
        while (!walk_next) {
            finished_file = walk_file;
            walk_file = walk_file->next;
            if (!walk_file) return nullptr;
            walk_next = walk_file->line_list;
        }
        line_node* node = walk_next;
        walk_next = node->next;
        if (is_blank_line(node->text)) continue;
        line_file = walk_file;
        return node;
    }
}

// Passes over the line directly after the one just read, within its file.
void skip_following_line() {
    while (walk_next && is_blank_line(walk_next->text)) walk_next = walk_next->next;
    if (walk_next) walk_next = walk_next->next;
}

// The sum of C[index + n] over the offsets n of a sum line's text, wrapping.
// The list ends at its end or at a piece that does not begin with a digit;
// empty pieces are passed over.
uint32_t sum_of_offsets(const char* text, size_t length, uint32_t index, const data_record* data) {
    if (!data) return 0;
    uint32_t sum = 0;
    const char* p = text;
    const char* end = text + length;
    while (p < end) {
        if (*p == ',') {
            ++p;
            continue;
        }
        if (!is_digit(*p)) break;
        uint64_t offset = 0;
        for (; p < end && is_digit(*p); ++p) {
            offset = offset * 10 + static_cast<uint64_t>(*p - '0');
            if (offset > 0xFFFFFFFFull) offset = 0x100000000ull;
        }
        // An index beyond 32 bits cannot be in any array: the accessor is given
        // the largest index, never a wrapped one that would read a wrong counter.
        uint64_t element = static_cast<uint64_t>(index) + offset;
        if (element > 0xFFFFFFFFull) element = 0xFFFFFFFFull;
        sum += data_get_c_counter(static_cast<uint32_t>(element), data);
        while (p < end && *p != ',') ++p;
    }
    return sum;
}

// The counters of a record from the file's counter data (before the
// evaluation). Kinds that take the preceding sums keep those in the record.
void fetch_counters(int counters, uint32_t index, probe_record* record) {
    const data_record* data = line_file ? line_file->data : nullptr;
    uint32_t count1 = 0, count2 = 0, timer_sum = 0;
    int32_t timer_max = 0;
    switch (counters) {
    case KIND_COUNTERS_FUNCTION:
        if (data) {
            count1 = data_get_f_counter(index, data);
            if (current_mode.inclusive_timing || current_mode.exclusive_timing) {
                timer_sum = data_get_t_sum(index, data);
                timer_max = data_get_t_max(index, data);
            }
        }
        break;
    case KIND_COUNTERS_JUMP:
        if (data) count1 = data_get_j_counter(index, data);
        break;
    case KIND_COUNTERS_DECISION:
        if (data) {
            count1 = data_get_d_true(index, data);
            count2 = data_get_d_false(index, data);
        }
        break;
    case KIND_COUNTERS_ROW_TRUE:
        if (data) count1 = data_get_c_counter(index, data);
        break;
    case KIND_COUNTERS_ROW_FALSE:
        if (data) count2 = data_get_c_counter(index, data);
        break;
    case KIND_COUNTERS_SUMS:
        count1 = record->count1;
        count2 = record->count2;
        break;
    default:
        break;
    }
    record->count1 = count1;
    record->count2 = count2;
    record->timer_sum = timer_sum;
    record->timer_max = timer_max;
}

void counters_from_node(const line_node* node, probe_record* record) {
    record->count1 = node->count1;
    record->count2 = node->count2;
    record->timer_sum = node->timer_sum;
    record->timer_max = node->timer_max;
}

void fill_fields(probe_fields& fields, int32_t kind, probe_record* record) {
    if (!fields.descr) describe(fields);
    record->kind = kind;
    record->line = fields.line;
    record->sc_count = fields.sc_count;
    record->nesting = fields.nesting;
    record->descr.assign(fields.descr, fields.descr_length);
}

// An include line: kind 50 with the whole line as its text; no numbers read.
int read_include_line(const line_node* node, probe_record* record) {
    size_t length = std::strlen(node->text);
    if (length > DESCR_LIMIT) length = DESCR_LIMIT;
    record->kind = PROBE_LINEDIR;
    record->line = 0;
    record->sc_count = 0;
    record->nesting = 0;
    record->descr.assign(node->text, length);
    if (counters_evaluated) {
        counters_from_node(node, record);
    } else {
        record->count1 = record->count2 = record->timer_sum = 0;
        record->timer_max = 0;
    }
    return READ_INCLUDE;
}

// Parses a stored probe line into the caller's record; a sum line leaves its
// sum in the record (before the evaluation) and gives READ_TAKEN_IN.
int read_probe_line(const line_node* node, probe_record* record) {
    const char* text = node->text;
    if (text[0] == '#' && text[1] == 'i') return read_include_line(node, record);

    probe_fields fields;
    if (!reread_fields(node, fields) && !parse_numbers(text, fields)) {
        set_read_error(line_file);
        return READ_ERROR;
    }
    const kind_facts facts = facts_of(fields.kind);
    int result = facts.result;
    if (result == READ_ERROR) {
        fill_fields(fields, fields.kind, record);
        set_read_error(line_file);
        return READ_ERROR;
    }
    int counters = facts.counters;
    if (counters == KIND_COUNTERS_TRUE_SUM || counters == KIND_COUNTERS_FALSE_SUM) {
        if (!counters_evaluated) {
            describe(fields);
            const data_record* data = line_file ? line_file->data : nullptr;
            uint32_t sum = sum_of_offsets(fields.descr, fields.descr_length, fields.counter_index, data);
            if (counters == KIND_COUNTERS_TRUE_SUM)
                record->count1 = sum;
            else
                record->count2 = sum;
        } else if (counters == KIND_COUNTERS_TRUE_SUM) {
            // The evaluation stored both sums in the record they belong to;
            // the false-sum line that follows has nothing to give.
            skip_following_line();
        }
        return READ_TAKEN_IN;
    }
    if (counters_evaluated)
        counters_from_node(node, record);
    else
        fetch_counters(counters, fields.counter_index, record);
    int32_t kind = fields.kind;
    if (kind >= PROBE_MULTI_IF && kind <= PROBE_MULTI_DO_WHILE) kind -= PROBE_MULTI_IF - PROBE_IF;
    fill_fields(fields, kind, record);
    return result;
}

// A name line starts a file: its name, then its instrumentation line.
int read_name_line(const line_node* node) {
    source_file* file = line_file;
    size_t length = std::strlen(node->text + 1);
    if (length > NAME_LIMIT) length = NAME_LIMIT;
    std::memcpy(current_name, node->text + 1, length);
    current_name[length] = '\0';

    // The instrumentation line must follow within the same file; a name line
    // that ends its file's lines cannot start a file.
    line_node* instr = walk_next_node();
    if (!instr || line_file != file) {
        set_read_error(file);
        return READ_ERROR;
    }
    const char* p = instr->text;
    uint32_t flags;
    if (!read_unsigned(p, flags) || !read_signed(p, current_time) || !read_unsigned(p, current_sym_rewrite) ||
        !read_unsigned(p, current_sym_update)) {
        set_read_error(file);
        return READ_ERROR;
    }
    current_mode.function = 1;
    current_mode.decision = (flags >> 1) & 1u;
    current_mode.multicondition = (flags >> 2) & 1u;
    current_mode.inclusive_timing = (flags >> 3) & 1u;
    current_mode.exclusive_timing = (flags >> 4) & 1u;
    current_data_rewrite = file->data ? file->data->rewrite_count : 0;
    current_data_update = file->data ? file->data->update_count : 0;
    return READ_NEW_FILE;
}

}  // namespace

// The stored text is returned itself, not a copy: the model lives until the
// program ends and no caller changes or frees the line.
const char* sym_read_next_line(source_file** file) {
    line_node* node = walk_next_node();
    if (!node) return nullptr;
    if (file) *file = line_file;
    return node->text;
}

int sym_read_next_probe(probe_record* record) {
    for (;;) {
        line_node* node = walk_next_node();
        if (!node) return READ_END;
        const char first = node->text[0];
        if (first == '%') continue;  // the counts line is never a record
        if (first == '@') return read_name_line(node);
        int result = read_probe_line(node, record);
        if (result == READ_TAKEN_IN) continue;
        record_node = node;
        return result;
    }
}

// The evaluation reads of each probe line only what it needs: the kind, the
// counter index and, for sum lines, the offsets. `record` keeps the counts of
// the record read last, which the sum lines set and the multicondition
// records take, as the iteration does.
void sym_evaluate_counters() {
    walk_file = nullptr;
    walk_next = nullptr;
    probe_record record;
    for (;;) {
        line_node* node = walk_next_node();
        if (!node) {
            counters_evaluated = 1;
            return;
        }
        const char* text = node->text;
        const char first = text[0];
        if (first == '%') continue;  // the counts line is never a record
        if (first == '@') {
            if (read_name_line(node) == READ_ERROR) {
                err_fail(ERR_SYMBOL_FILE);
            }
            continue;
        }
        if (first == '#' && text[1] == 'i') {  // an include line: no counters
            record.count1 = 0;
            record.count2 = 0;
            continue;
        }
        probe_fields fields;
        if (!parse_numbers(text, fields)) {
            set_read_error(line_file);
            err_fail(ERR_SYMBOL_FILE);
        }
        const kind_facts facts = facts_of(fields.kind);
        if (facts.result == READ_ERROR) {
            set_read_error(line_file);
            err_fail(ERR_SYMBOL_FILE);
        }
        if (facts.counters == KIND_COUNTERS_TRUE_SUM || facts.counters == KIND_COUNTERS_FALSE_SUM) {
            describe(fields);
            const data_record* data = line_file ? line_file->data : nullptr;
            uint32_t sum = sum_of_offsets(fields.descr, fields.descr_length, fields.counter_index, data);
            if (facts.counters == KIND_COUNTERS_TRUE_SUM)
                record.count1 = sum;
            else
                record.count2 = sum;
            continue;
        }
        fetch_counters(facts.counters, fields.counter_index, &record);
        record_node = node;
        if (facts.result == READ_FUNCTION) {
            node->count1 = record.count1;
            node->count2 = 0;
            node->timer_sum = record.timer_sum;
            node->timer_max = record.timer_max;
        } else if (facts.result == READ_PROBE) {
            node->count1 = record.count1;
            node->count2 = record.count2;
            node->timer_sum = 0;
            node->timer_max = 0;
        }
        // a line directive: nothing to store
    }
}

void sym_save_position() {
    saved_next = walk_next;
    saved_file = walk_file;
    reread_lines.clear();
    reread_taken = 0;
}

void sym_restore_position() {
    walk_next = saved_next;
    walk_file = saved_file;
}

int sym_reread_probe(probe_record* record) {
    line_node* node = walk_next;
    if (!node || node->text[0] == '%') {
        record->kind = PROBE_FUNCTION;
        return READ_FUNCTION;
    }
    walk_next = node->next;
    probe_fields fields;
    if (!parse_numbers(node->text, fields)) {
        set_read_error(walk_file);
        return READ_ERROR;
    }
    fill_fields(fields, fields.kind, record);
    counters_from_node(node, record);
    reread_lines.push_back({node, fields});
    return fields.kind == PROBE_FUNCTION ? READ_FUNCTION : READ_PROBE;
}

const char* sym_get_source_name() { return current_name; }

int32_t sym_get_is_header() { return walk_file ? walk_file->is_header : 0; }

instr_mode* sym_get_instr_mode(instr_mode* mode) {
    if (!mode) return &current_mode;
    *mode = current_mode;
    return mode;
}

int32_t sym_get_instr_time() { return current_time; }

void sym_get_counts(uint32_t* sym_rewrite_count, uint32_t* sym_update_count, uint32_t* data_rewrite_count,
                    uint32_t* data_update_count) {
    if (sym_rewrite_count) *sym_rewrite_count = current_sym_rewrite;
    if (sym_update_count) *sym_update_count = current_sym_update;
    if (data_rewrite_count) *data_rewrite_count = current_data_rewrite;
    if (data_update_count) *data_update_count = current_data_update;
}

uint32_t sym_get_lines() { return finished_file ? finished_file->lines : 0; }
