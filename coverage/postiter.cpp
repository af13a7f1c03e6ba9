#include "postiter.h"

// This is the inner loop of every report, so a probe line is parsed in place
// from its stored text by the line reader (postline.h, whose fast path takes
// the plain form of the numbers), the description copied into the caller's
// std::string (whose capacity is reused), nothing allocated per line.

#include <climits>
#include <cstdint>
#include <cstring>
#include <vector>

#include "postdata.h"
#include "posterr.h"
#include "postkind.h"
#include "postline.h"
#include "postpool.h"
#include "postsym.h"

int counters_evaluated = 0;

namespace {

constexpr size_t NAME_LIMIT = SYM_SOURCE_NAME_LIMIT;  // source names as served to the writers

// Internal result of parsing a line that the iteration takes in without
// returning it (sum lines).
constexpr int READ_TAKEN_IN = -1;

// The fields of one probe line, parsed in place. The description is found
// only when a caller needs it (describe).
struct probe_fields : probe_line {
    const char* descr;  // points into the stored text; none until described
    size_t descr_length;
};

}  // namespace

// The fields of the lines that the second reading of a function parsed, in
// order: the walk that follows over the same lines takes them from here
// instead of parsing those lines again.
struct sym_reread_line {
    const line_node* node;
    probe_fields fields;
};

sym_walk::sym_walk() = default;
sym_walk::~sym_walk() = default;

namespace {


bool is_blank_line(const char* text) {
    for (; *text; ++text)
        if (*text != ' ' && *text != '\t') return false;
    return true;
}

// The five numbers of a probe line. False when the line is no valid probe
// line (fewer than five numbers, or one that does not fit its field).
inline bool parse_numbers(const char* text, probe_fields& fields) {
    if (line_read_probe(text, &fields) != LINE_OK) return false;
    fields.descr = nullptr;
    fields.descr_length = 0;
    return true;
}

// The fields of a line as the second reading of its function parsed them,
// when the walk comes to that line next.
inline bool reread_fields(sym_walk& w, const line_node* node, probe_fields& fields) {
    if (w.reread_taken == w.reread_lines.size() || w.reread_lines[w.reread_taken].node != node) return false;
    fields = w.reread_lines[w.reread_taken++].fields;
    return true;
}

// The description text of parsed fields: the rest of the line after the
// white space that follows the fifth number, at most 4095 characters, less one
// trailing blank.
inline void describe(probe_fields& fields) { fields.descr = line_probe_description(fields.rest, &fields.descr_length); }

// The error context of READ_ERROR: the symbol-file error names the source.
void set_read_error(sym_walk& w, const source_file* file) { w.error_file = file; }

// The next stored line node that is not blank, moving from file to file; none
// at the end of the model, where the walk becomes idle.
line_node* walk_next_node(sym_walk& w) {
    if (!w.file) {
        source_file* first = w.first ? w.first : source_files;
        if (!first || first == w.end) return nullptr;
        w.file = first;
        w.next = w.file->line_list;
    }
    for (;;) {
        while (!w.next) {
            w.finished_file = w.file;
            w.file = w.file->next;
            if (w.file == w.end) w.file = nullptr;
            if (!w.file) return nullptr;
            w.next = w.file->line_list;
        }
        line_node* node = w.next;
        w.next = node->next;
        if (is_blank_line(node->text)) continue;
        w.line_file = w.file;
        return node;
    }
}

// Passes over the line directly after the one just read, within its file.
void skip_following_line(sym_walk& w) {
    while (w.next && is_blank_line(w.next->text)) w.next = w.next->next;
    if (w.next) w.next = w.next->next;
}

// The sum of C[index + n] over the offsets n of a sum line's text, wrapping;
// without counter data 0. False when an offset does not fit 32 bits (the
// offsets are read whether or not there is counter data).
bool sum_of_offsets(const char* text, size_t length, uint32_t index, const data_record* data, uint32_t* sum) {
    uint32_t total = 0;
    offset_list offsets = line_offsets(text, length);
    uint32_t offset;
    for (;;) {
        line_result result = line_next_offset(&offsets, &offset);
        if (result == LINE_OTHER) break;
        if (result == LINE_MALFORMED) return false;
        if (!data) continue;
        // An index beyond 32 bits cannot be in any array: the accessor is given
        // the largest index, never a wrapped one that would read a wrong counter.
        uint64_t element = static_cast<uint64_t>(index) + offset;
        if (element > 0xFFFFFFFFull) element = 0xFFFFFFFFull;
        total += data_get_c_counter(static_cast<uint32_t>(element), data);
    }
    *sum = total;
    return true;
}

// The counters of a record from the file's counter data (before the
// evaluation). Kinds that take the preceding sums keep those in the record.
void fetch_counters(const sym_walk& w, int counters, uint32_t index, probe_record* record) {
    const data_record* data = w.line_file ? w.line_file->data : nullptr;
    uint32_t count1 = 0, count2 = 0, timer_sum = 0;
    int32_t timer_max = 0;
    switch (counters) {
    case KIND_COUNTERS_FUNCTION:
        if (data) {
            count1 = data_get_f_counter(index, data);
            if (w.mode.inclusive_timing || w.mode.exclusive_timing) {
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
    if (length > LINE_DESCR_LIMIT) length = LINE_DESCR_LIMIT;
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
int read_probe_line(sym_walk& w, const line_node* node, probe_record* record) {
    const char* text = node->text;
    if (line_is_include(text)) return read_include_line(node, record);

    probe_fields fields;
    if (!reread_fields(w, node, fields) && !parse_numbers(text, fields)) {
        set_read_error(w, w.line_file);
        return READ_ERROR;
    }
    const kind_row& row = kind_row_of(fields.kind);
    int result = row.result;
    if (result == READ_ERROR) {
        fill_fields(fields, fields.kind, record);
        set_read_error(w, w.line_file);
        return READ_ERROR;
    }
    int counters = row.counters;
    if (counters == KIND_COUNTERS_TRUE_SUM || counters == KIND_COUNTERS_FALSE_SUM) {
        if (!counters_evaluated) {
            describe(fields);
            const data_record* data = w.line_file ? w.line_file->data : nullptr;
            uint32_t sum;
            if (!sum_of_offsets(fields.descr, fields.descr_length, fields.counter_index, data, &sum)) {
                set_read_error(w, w.line_file);
                return READ_ERROR;
            }
            if (counters == KIND_COUNTERS_TRUE_SUM)
                record->count1 = sum;
            else
                record->count2 = sum;
        } else if (counters == KIND_COUNTERS_TRUE_SUM) {
            // The evaluation stored both sums in the record they belong to;
            // the false-sum line that follows has nothing to give.
            skip_following_line(w);
        }
        return READ_TAKEN_IN;
    }
    if (counters_evaluated)
        counters_from_node(node, record);
    else
        fetch_counters(w, counters, fields.counter_index, record);
    fill_fields(fields, row.delivered_as, record);
    return result;
}

// A name line starts a file: its name, then its instrumentation line.
int read_name_line(sym_walk& w, const line_node* node) {
    source_file* file = w.line_file;
    size_t length = std::strlen(node->text + 1);
    if (length > NAME_LIMIT) length = NAME_LIMIT;
    std::memcpy(w.name, node->text + 1, length);
    w.name[length] = '\0';

    // The instrumentation line must follow within the same file; a name line
    // that ends its file's lines cannot start a file.
    line_node* instr = walk_next_node(w);
    if (!instr || w.line_file != file) {
        set_read_error(w, file);
        return READ_ERROR;
    }
    instrumentation_line values;
    if (line_read_instrumentation(instr->text, &values) != LINE_OK) {
        set_read_error(w, file);
        return READ_ERROR;
    }
    const uint32_t flags = values.flags;
    w.time = values.time;
    w.sym_rewrite = values.rewrite_count;
    w.sym_update = values.update_count;
    w.mode.function = 1;
    w.mode.decision = (flags >> 1) & 1u;
    w.mode.multicondition = (flags >> 2) & 1u;
    w.mode.inclusive_timing = (flags >> 3) & 1u;
    w.mode.exclusive_timing = (flags >> 4) & 1u;
    w.data_rewrite = file->data ? file->data->rewrite_count : 0;
    w.data_update = file->data ? file->data->update_count : 0;
    return READ_NEW_FILE;
}

}  // namespace

void sym_walk_range(sym_walk& walk, source_file* first, source_file* end) {
    walk.first = first;
    walk.end = end;
    walk.file = nullptr;
    walk.next = nullptr;
}

namespace {

// The size of a file's part in a walk of the model: its counters and one.
uint64_t walk_size(const source_file* file) { return uint64_t(file->F) + file->J + file->D + file->C + 1; }

}  // namespace

unsigned sym_range_workers() {
    // Below this many counters for each, a worker costs more than it saves
    // in the walks of a run (the counter evaluation, header extraction and
    // the reports, measured on whole runs: 50,000 counters in 200 files run
    // faster on one thread, 140,000 in 600 files on three). Most of it is
    // the reports': a range formed apart is text in fresh memory, where one
    // thread writes into the report's own buffer.
    constexpr uint64_t LEAST_PER_WORKER = 40000;
    if (!source_files || !source_files->next) return 1;
    uint64_t total = 0;
    for (const source_file* file = source_files; file; file = file->next) total += walk_size(file);
    return pool_workers_for(total, LEAST_PER_WORKER);
}

std::vector<source_file*> sym_split_ranges(size_t parts) {
    // A range of fewer counters than this costs more to hand over than to form.
    constexpr uint64_t LEAST_RANGE = 256;
    uint64_t total = 0;
    for (const source_file* file = source_files; file; file = file->next) total += walk_size(file);
    uint64_t target = parts ? total / parts : total;
    if (target < LEAST_RANGE) target = LEAST_RANGE;
    std::vector<source_file*> starts;
    uint64_t in_range = 0;
    for (source_file* file = source_files; file; file = file->next) {
        if (starts.empty() || in_range >= target) {
            starts.push_back(file);
            in_range = 0;
        }
        in_range += walk_size(file);
    }
    starts.push_back(nullptr);
    return starts;
}

const char* sym_walk_error_source(const sym_walk& walk) {
    return walk.error_file ? walk.error_file->name.c_str() : "";
}

// The stored text is returned itself, not a copy: the model lives until the
// program ends and no caller changes or frees the line.
const char* sym_read_next_line(sym_walk& walk, source_file** file) {
    line_node* node = walk_next_node(walk);
    if (!node) return nullptr;
    if (file) *file = walk.line_file;
    return node->text;
}

int sym_read_next_probe(sym_walk& walk, probe_record* record) {
    for (;;) {
        line_node* node = walk_next_node(walk);
        if (!node) return READ_END;
        const char first = node->text[0];
        if (first == '%') continue;  // the counts line is never a record
        if (first == '@') return read_name_line(walk, node);
        int result = read_probe_line(walk, node, record);
        if (result == READ_TAKEN_IN) continue;
        return result;
    }
}

namespace {

// Stores the counters of every record of the walk's range in its line
// nodes, starting from `carry` (none: the model's start); READ_END when
// done, READ_ERROR at a damaged description. The evaluation reads of each
// probe line only what it needs: the kind, the counter index and, for sum
// lines, the offsets. `record` keeps the counts of the record read last,
// which the sum lines set and the multicondition records take, as the
// iteration does.
int sym_evaluate_range(sym_walk& walk, walk_carry* carry) {
    probe_record record;
    // Whether each count of `record` was set within the range.
    bool own1 = false;
    bool own2 = false;
    if (carry) {
        record.count1 = carry->count1;
        record.count2 = carry->count2;
    }
    auto range_end = [&](int result) {
        if (carry) {
            carry->count1 = record.count1;
            carry->count2 = record.count2;
            carry->set_count1 = own1;
            carry->set_count2 = own2;
        }
        return result;
    };
    for (;;) {
        line_node* node = walk_next_node(walk);
        if (!node) return range_end(READ_END);
        const char* text = node->text;
        const char first = text[0];
        if (first == '%') continue;  // the counts line is never a record
        if (first == '@') {
            if (read_name_line(walk, node) == READ_ERROR) return READ_ERROR;
            continue;
        }
        if (line_is_include(text)) {  // an include line: no counters
            record.count1 = 0;
            record.count2 = 0;
            own1 = own2 = true;
            continue;
        }
        probe_fields fields;
        if (!parse_numbers(text, fields)) {
            set_read_error(walk, walk.line_file);
            return READ_ERROR;
        }
        const kind_row& row = kind_row_of(fields.kind);
        const int result = row.result;
        const int counters = row.counters;
        if (result == READ_ERROR) {
            set_read_error(walk, walk.line_file);
            return READ_ERROR;
        }
        if (counters == KIND_COUNTERS_TRUE_SUM || counters == KIND_COUNTERS_FALSE_SUM) {
            describe(fields);
            const data_record* data = walk.line_file ? walk.line_file->data : nullptr;
            uint32_t sum;
            if (!sum_of_offsets(fields.descr, fields.descr_length, fields.counter_index, data, &sum)) {
                set_read_error(walk, walk.line_file);
                return READ_ERROR;
            }
            if (counters == KIND_COUNTERS_TRUE_SUM) {
                record.count1 = sum;
                own1 = true;
            } else {
                record.count2 = sum;
                own2 = true;
            }
            continue;
        }
        if (counters == KIND_COUNTERS_SUMS) {
            if (carry && !(own1 && own2)) carry->took = true;
        } else {
            own1 = own2 = true;
        }
        fetch_counters(walk, counters, fields.counter_index, &record);
        if (result == READ_FUNCTION) {
            node->count1 = record.count1;
            node->count2 = 0;
            node->timer_sum = record.timer_sum;
            node->timer_max = record.timer_max;
        } else if (result == READ_PROBE) {
            node->count1 = record.count1;
            node->count2 = record.count2;
            node->timer_sum = 0;
            node->timer_max = 0;
        }
        // a line directive: nothing to store
    }
}

}  // namespace

void sym_evaluate_counters() {
    const unsigned workers = sym_range_workers();
    if (workers < 2) {
        sym_walk walk;
        if (sym_evaluate_range(walk, nullptr) == READ_ERROR) err_fail(ERR_SYMBOL_FILE, sym_walk_error_source(walk), "");
        counters_evaluated = 1;
        return;
    }
    // Each range on its own with the default carry taken in, then taken in
    // file order with the carry that stood before it.
    std::vector<source_file*> files = sym_split_ranges(size_t(128) * workers);
    struct evaluated {
        sym_walk walk;
        walk_carry carry;
        int result = READ_END;
    };
    // Every item has a slot of its own: a slot is small, and workers never
    // wait for the taker, whose work per item is little.
    const size_t window = files.size() - 1;
    std::vector<evaluated> slots(window);
    auto evaluate = [&](evaluated& e, size_t item, const walk_carry& given) {
        sym_walk_range(e.walk, files[item], files[item + 1]);
        e.carry.start(given);
        e.result = sym_evaluate_range(e.walk, &e.carry);
    };
    walk_carry before;
    pool_run_ordered(
        files.size() - 1, workers, window, [&](size_t item, size_t slot) { evaluate(slots[slot], item, {}); },
        [&](size_t item, size_t slot) {
            evaluated& e = slots[slot];
            if (e.result != READ_ERROR)
                before.take(e.carry, [&](const walk_carry& given) { evaluate(e, item, given); });
            if (e.result == READ_ERROR) err_fail(ERR_SYMBOL_FILE, sym_walk_error_source(e.walk), "");
        });
    counters_evaluated = 1;
}

void sym_save_position(sym_walk& walk) {
    walk.saved_next = walk.next;
    walk.saved_file = walk.file;
    walk.reread_lines.clear();
    walk.reread_taken = 0;
}

void sym_restore_position(sym_walk& walk) {
    walk.next = walk.saved_next;
    walk.file = walk.saved_file;
}

int sym_reread_probe(sym_walk& walk, probe_record* record) {
    line_node* node = walk.next;
    if (!node || node->text[0] == '%') {
        record->kind = PROBE_FUNCTION;
        return READ_FUNCTION;
    }
    walk.next = node->next;
    probe_fields fields;
    if (!parse_numbers(node->text, fields)) {
        set_read_error(walk, walk.file);
        return READ_ERROR;
    }
    fill_fields(fields, fields.kind, record);
    counters_from_node(node, record);
    walk.reread_lines.push_back({node, fields});
    return fields.kind == PROBE_FUNCTION ? READ_FUNCTION : READ_PROBE;
}

const char* sym_get_source_name(const sym_walk& walk) { return walk.name; }

int32_t sym_get_is_header(const sym_walk& walk) { return walk.file ? walk.file->is_header : 0; }

instr_mode* sym_get_instr_mode(sym_walk& walk, instr_mode* mode) {
    if (!mode) return &walk.mode;
    *mode = walk.mode;
    return mode;
}

int32_t sym_get_instr_time(const sym_walk& walk) { return walk.time; }

void sym_get_counts(const sym_walk& walk, uint32_t* sym_rewrite_count, uint32_t* sym_update_count,
                    uint32_t* data_rewrite_count, uint32_t* data_update_count) {
    if (sym_rewrite_count) *sym_rewrite_count = walk.sym_rewrite;
    if (sym_update_count) *sym_update_count = walk.sym_update;
    if (data_rewrite_count) *data_rewrite_count = walk.data_rewrite;
    if (data_update_count) *data_update_count = walk.data_update;
}

uint32_t sym_get_lines(const sym_walk& walk) { return walk.finished_file ? walk.finished_file->lines : 0; }
