// Symbol files and the model of source files: the header check of symbol
// files, loading them into `source_files`, the resolution of repeated
// descriptions, the name index and cursors of the model, attaching counter
// data, and writing a target symbol file.
#include "postsym.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "postcmdl.h"
#include "postdata.h"
#include "posterr.h"
#include "postout.h"
#include "postfiles.h"
#include "postline.h"
#include "postutil.h"

source_file* source_files = nullptr;

namespace {

const char IDENTIFICATION_LINE[] = "RUX++ sym 8";
const char END_LINE[] = "END OF SYMBOLFILE";
constexpr size_t MAX_LINE = 4095;        // characters kept of a symbol-file line
constexpr size_t MAX_STAMP = 39;         // characters kept of the stamp line
constexpr size_t READ_BLOCK = 1 << 20;   // bytes read from a symbol file at a time
constexpr size_t TEXT_BLOCK = 1 << 20;   // bytes of one block of line texts
constexpr size_t NODE_CHUNK = 16384;     // line nodes allocated at a time

// ---------------------------------------------------------------------------
// Storage of line texts and line nodes. Texts live in large blocks and nodes
// come from chunks, so that a model of millions of lines costs a few large
// allocations. The texts of the description loaded last can be given back
// (the resolution of repeated descriptions often drops exactly that one).

struct text_block {
    char* data;
    size_t size;
    size_t used;
};

struct text_mark {
    size_t block;
    size_t used;
};

std::vector<text_block> text_blocks;
size_t text_current = 0;  // blocks after it are unused (used == 0)

line_node* free_nodes = nullptr;
std::vector<line_node*> node_chunks;
size_t chunk_used = NODE_CHUNK;

// The record whose texts are the last ones stored, with the place where they begin.
const source_file* mark_owner = nullptr;
text_mark owner_mark = {0, 0};

text_mark current_text_mark() {
    if (text_blocks.empty()) return {0, 0};
    return {text_current, text_blocks[text_current].used};
}

char* new_text_block(size_t size) { return static_cast<char*>(util_alloc(size)); }

const char* store_text(const char* text, size_t length) {
    size_t need = length + 1;
    if (text_blocks.empty()) {
        size_t size = need > TEXT_BLOCK ? need : TEXT_BLOCK;
        text_blocks.push_back({new_text_block(size), size, 0});
        text_current = 0;
    }
    text_block* block = &text_blocks[text_current];
    if (block->size - block->used < need) {
        size_t size = need > TEXT_BLOCK ? need : TEXT_BLOCK;
        if (text_current + 1 < text_blocks.size()) {
            text_block& next = text_blocks[text_current + 1];
            if (next.size < need) {
                util_free(next.data);
                next.data = new_text_block(size);
                next.size = size;
            }
            next.used = 0;
        } else {
            text_blocks.push_back({new_text_block(size), size, 0});
        }
        ++text_current;
        block = &text_blocks[text_current];
    }
    char* copy = block->data + block->used;
    if (length) std::memcpy(copy, text, length);
    copy[length] = '\0';
    block->used += need;
    return copy;
}

void rollback_texts(text_mark mark) {
    if (text_blocks.empty()) return;
    for (size_t i = mark.block + 1; i <= text_current && i < text_blocks.size(); ++i) text_blocks[i].used = 0;
    text_current = mark.block;
    text_blocks[text_current].used = mark.used;
}

line_node* new_node() {
    line_node* node = free_nodes;
    if (node) {
        free_nodes = node->next;
    } else {
        if (chunk_used == NODE_CHUNK) {
            node_chunks.push_back(static_cast<line_node*>(util_alloc(NODE_CHUNK * sizeof(line_node))));
            chunk_used = 0;
        }
        node = node_chunks.back() + chunk_used++;
    }
    node->text = nullptr;
    node->count1 = 0;
    node->count2 = 0;
    node->timer_sum = 0;
    node->timer_max = 0;
    node->next = nullptr;
    return node;
}

line_node* new_line(const char* text, size_t length) {
    line_node* node = new_node();
    node->text = store_text(text, length);
    return node;
}

// ---------------------------------------------------------------------------
// Bookkeeping of the list `source_files`: the last record, each record's
// predecessor, and the index of records by file-name key (records of one key
// in list order). The loader and the functions of this module keep it up to
// date; a list whose head or end was changed elsewhere is indexed again
// before the next lookup.

std::unordered_map<std::string, std::vector<source_file*>> name_index;
std::unordered_map<const source_file*, source_file*> predecessor;
source_file* list_tail = nullptr;
source_file* indexed_head = nullptr;  // the head of the list as this bookkeeping last saw it
bool index_built = false;

void index_clear() {
    name_index.clear();
    predecessor.clear();
    list_tail = nullptr;
}

void index_add(source_file* record, source_file* previous) {
    name_index[util_file_name_key(record->name.c_str())].push_back(record);
    predecessor[record] = previous;
    list_tail = record;
}

void index_rebuild() {
    index_clear();
    source_file* previous = nullptr;
    for (source_file* record = source_files; record; record = record->next) {
        index_add(record, previous);
        previous = record;
    }
    indexed_head = source_files;
    index_built = true;
}

void index_sync() {
    bool stale = !index_built || source_files != indexed_head;
    if (!stale && source_files && (!list_tail || list_tail->next)) stale = true;
    if (!stale && !source_files && list_tail) stale = true;
    if (stale) index_rebuild();
}

void index_forget(source_file* record) {
    auto found = name_index.find(util_file_name_key(record->name.c_str()));
    if (found != name_index.end()) {
        std::vector<source_file*>& records = found->second;
        for (size_t i = 0; i < records.size(); ++i) {
            if (records[i] != record) continue;
            records.erase(records.begin() + static_cast<std::ptrdiff_t>(i));
            break;
        }
        if (records.empty()) name_index.erase(found);
    }
    predecessor.erase(record);
}

void append_record(source_file* record) {
    index_sync();
    record->next = nullptr;
    if (list_tail)
        list_tail->next = record;
    else
        source_files = record;
    index_add(record, list_tail);
    indexed_head = source_files;
}

// Unlinks a record of the list (its predecessor from the bookkeeping).
void unlink_record(source_file* record) {
    auto found = predecessor.find(record);
    source_file* previous = found == predecessor.end() ? nullptr : found->second;
    source_file* next = record->next;
    if (previous)
        previous->next = next;
    else
        source_files = next;
    if (next)
        predecessor[next] = previous;
    else
        list_tail = previous;
    index_forget(record);
    indexed_head = source_files;
    record->next = nullptr;
}

// ---------------------------------------------------------------------------
// Cursors of the model.

source_file* record_cursor = nullptr;
instr_time_node* time_cursor = nullptr;

// The times of every record that holds more than one, so that finding a time
// does not walk a list that grows with every merged description.
std::unordered_map<const source_file*, std::unordered_set<int32_t>> merged_times;

// ---------------------------------------------------------------------------
// Reading a symbol file: large blocks, split into lines here. A line ends at
// LF (a CR directly before it belongs to the line end); at most MAX_LINE
// characters are kept, and the rest of a longer line is passed over up to and
// including the next LF, or up to a CR together with the character after it.

enum class line_status { LINE, END, FAILED };

struct symbol_reader {
    std::FILE* file = nullptr;
    std::vector<char> buffer;
    size_t position = 0;
    size_t length = 0;
    bool at_end = false;
    int read_errno = 0;
    bool has_nul = false;  // the block read holds a NUL byte somewhere
};

symbol_reader reader;
std::string reader_name;  // the symbol file open now, or being loaded
char stamp[MAX_STAMP + 1] = "";

bool reader_fill() {
    if (reader.at_end || reader.read_errno) return false;
    if (reader.buffer.size() != READ_BLOCK) reader.buffer.resize(READ_BLOCK);
    errno = 0;
    reader.length = std::fread(reader.buffer.data(), 1, READ_BLOCK, reader.file);
    reader.position = 0;
    reader.has_nul = std::memchr(reader.buffer.data(), '\0', reader.length) != nullptr;
    if (reader.length > 0) return true;
    if (std::ferror(reader.file))
        reader.read_errno = errno ? errno : EIO;
    else
        reader.at_end = true;
    return false;
}

// The next character, or -1 at the end (or after a read failure).
int reader_get() {
    if (reader.position == reader.length && !reader_fill()) return -1;
    return static_cast<unsigned char>(reader.buffer[reader.position++]);
}

// Passes over the rest of a line longer than MAX_LINE characters.
void reader_discard_rest() {
    for (;;) {
        int c = reader_get();
        if (c < 0 || c == '\n') return;
        if (c == '\r') {
            reader_get();
            return;
        }
    }
}

line_status reader_raw_line(std::string* line) {
    line->clear();
    if (reader.position == reader.length && !reader_fill())
        return reader.read_errno ? line_status::FAILED : line_status::END;
    for (;;) {
        if (reader.position == reader.length && !reader_fill()) break;
        size_t room = MAX_LINE - line->size();
        size_t available = reader.length - reader.position;
        size_t take = available < room ? available : room;
        const char* start = reader.buffer.data() + reader.position;
        const char* lf = static_cast<const char*>(std::memchr(start, '\n', take));
        if (lf) {
            line->append(start, static_cast<size_t>(lf - start));
            reader.position += static_cast<size_t>(lf - start) + 1;
            if (!line->empty() && line->back() == '\r') line->pop_back();
            return line_status::LINE;
        }
        line->append(start, take);
        reader.position += take;
        if (line->size() == MAX_LINE) {
            // A line end right after the kept characters ends the line as usual.
            if (reader.position == reader.length) reader_fill();
            if (reader.position < reader.length && reader.buffer[reader.position] == '\n') {
                ++reader.position;
                if (line->back() == '\r') line->pop_back();
                return line_status::LINE;
            }
            reader_discard_rest();
            break;
        }
    }
    return reader.read_errno ? line_status::FAILED : line_status::LINE;
}

bool is_blank_line(const std::string& line) {
    for (char c : line)
        if (c != ' ' && c != '\t') return false;
    return true;
}

// The next line that is not blank, cut at a NUL byte, without trailing blanks.
line_status reader_next_line(std::string* line) {
    for (;;) {
        line_status status = reader_raw_line(line);
        if (status != line_status::LINE) return status;
        size_t nul = line->find('\0');
        if (nul != std::string::npos) line->resize(nul);
        size_t end = line->find_last_not_of(' ');
        line->resize(end == std::string::npos ? 0 : end + 1);
        if (!is_blank_line(*line)) return line_status::LINE;
    }
}

// A line of the loader: NUL-terminated text that stays valid until the next
// line is read.
struct line_view {
    const char* text;
    size_t length;
};

// A line that ends within the block read: found in place, with its line end
// replaced by a NUL. False (nothing consumed) for a line that runs beyond
// the block or beyond MAX_LINE characters; reader_raw_line takes those.
bool reader_line_in_block(char** text, size_t* length) {
    size_t available = reader.length - reader.position;
    size_t span = available < MAX_LINE + 1 ? available : MAX_LINE + 1;
    char* start = reader.buffer.data() + reader.position;
    char* lf = span ? static_cast<char*>(std::memchr(start, '\n', span)) : nullptr;
    if (!lf) return false;
    size_t count = static_cast<size_t>(lf - start);
    reader.position += count + 1;
    if (count > 0 && start[count - 1] == '\r') --count;
    *text = start;
    *length = count;
    return true;
}

// The next line that is not blank, cut at a NUL byte, without trailing
// blanks, as reader_next_line gives it; mostly read in place.
line_status reader_next_view(line_view* line, std::string* spill) {
    for (;;) {
        char* text;
        size_t length;
        bool in_block = reader_line_in_block(&text, &length);
        if (!in_block) {
            line_status status = reader_raw_line(spill);
            if (status != line_status::LINE) return status;
            text = spill->data();
            length = spill->size();
        }
        // A block without a NUL byte has none in its lines.
        if (!in_block || reader.has_nul) {
            if (const void* nul = std::memchr(text, '\0', length))
                length = static_cast<size_t>(static_cast<const char*>(nul) - text);
        }
        while (length > 0 && text[length - 1] == ' ') --length;
        size_t first = 0;
        while (first < length && (text[first] == ' ' || text[first] == '\t')) ++first;
        if (first == length) continue;  // blank
        text[length] = '\0';
        line->text = text;
        line->length = length;
        return line_status::LINE;
    }
}

// Closes the open symbol file without looking at the result (before an error).
void reader_abandon() {
    if (reader.file) std::fclose(reader.file);
    reader.file = nullptr;
}

// Reports an error about the symbol file (its name first) and ends the program.
[[noreturn]] void symbol_file_error(int code, const char* failure_text) {
    std::string name = reader_name;
    reader_abandon();
    err_fail(code, name.c_str(), failure_text);
}

void remember_name(const char* name) { reader_name = name ? name : ""; }

// Opens the remembered file and checks its first two lines; the second becomes the stamp.
void sym_open_file() {
    reader.position = 0;
    reader.length = 0;
    reader.at_end = false;
    reader.read_errno = 0;
    reader.file = std::fopen(reader_name.c_str(), "r");
    if (!reader.file) symbol_file_error(ERR_OPEN_FILE, std::strerror(errno));
    std::string first;
    std::string second;
    for (std::string* line : {&first, &second}) {
        line_status status = reader_next_line(line);
        if (status == line_status::FAILED) symbol_file_error(ERR_READ_FILE, std::strerror(reader.read_errno));
        if (status == line_status::END) symbol_file_error(ERR_SYMBOL_FILE, nullptr);
    }
    if (first != IDENTIFICATION_LINE) symbol_file_error(ERR_BAD_STAMP, nullptr);
    util_copy_bounded(stamp, second.c_str(), sizeof stamp);
}

// ---------------------------------------------------------------------------
// Loading: the state of the description being loaded.

struct load_state {
    strlist* chosen = nullptr;  // -f patterns, or none
    bool keep_all = false;      // contents listings keep repeated descriptions
    source_file* current = nullptr;
    bool skipping = false;
    bool ended = false;
};

load_state loading;

[[noreturn]] void refuse_line() { symbol_file_error(ERR_SYMBOL_FILE, nullptr); }

void store_line(source_file* record, const char* text, size_t length) {
    line_node* node = new_line(text, length);
    if (record->line_last)
        record->line_last->next = node;
    else
        record->line_list = node;
    record->line_last = node;
}

// A description must have its instrumentation line before the next one begins.
void finish_description() {
    if (loading.current && !loading.current->instr_times) refuse_line();
}

void start_file() {
    loading.current = nullptr;
    loading.skipping = false;
    loading.ended = false;
}

void load_name_line(const line_view& line) {
    finish_description();
    loading.skipping = false;
    loading.ended = false;
    loading.current = nullptr;
    const char* name = line.text + 1;
    if (loading.chosen && !strlist_find(loading.chosen, name)) {
        loading.skipping = true;
        return;
    }
    source_file* record = new source_file{};
    record->name.assign(name, line.length - 1);
    append_record(record);
    owner_mark = current_text_mark();
    mark_owner = record;
    store_line(record, line.text, line.length);
    loading.current = record;
}

// A line of four numbers, of which one may not fit its field (`status`).
void load_instrumentation_line(const line_view& line, line_result status, const instrumentation_line& values) {
    if (loading.skipping) return;
    source_file* record = loading.current;
    if (!record || record->instr_times || status != LINE_OK || !(values.flags & 1u)) refuse_line();
    instr_time_node* node = static_cast<instr_time_node*>(util_alloc(sizeof(instr_time_node)));
    node->time = values.time;
    node->next = nullptr;
    record->instr_times = node;
    record->sym_rewrite_count = values.rewrite_count;
    record->sym_update_count = values.update_count;
    store_line(record, line.text, line.length);
}

void load_counts_line(const line_view& line) {
    if (loading.skipping) return;
    source_file* record = loading.current;
    uint32_t values[6];
    if (!record || !record->instr_times || loading.ended || line_read_counts(line.text, values) != LINE_OK) refuse_line();
    record->lines = values[0];
    record->F = values[1];
    record->J = values[2];
    record->D = values[3];
    record->C = values[4];
    record->T = values[5];
    store_line(record, line.text, line.length);
    loading.ended = true;
    loading.current = nullptr;  // complete: every further line but a name line is refused
    if (!loading.keep_all) sym_resolve_duplicate();
    mark_owner = nullptr;
}

void load_probe_line(const line_view& line) {
    if (loading.skipping) return;
    source_file* record = loading.current;
    if (!record || !record->instr_times || loading.ended) refuse_line();
    store_line(record, line.text, line.length);
}

void sym_load_line(const line_view& line) {
    const char first = line.text[0];
    if (first == '@') {
        load_name_line(line);
        return;
    }
    if (first == '#' && line.text[1] == 'l') refuse_line();
    instrumentation_line values;
    line_result instrumentation = line_read_instrumentation(line.text, &values);
    if (instrumentation != LINE_OTHER) {
        load_instrumentation_line(line, instrumentation, values);
        return;
    }
    if (first == '%') {
        load_counts_line(line);
        return;
    }
    load_probe_line(line);
}

void load_one_file(const char* name) {
    stamp[0] = '\0';
    sym_close_file();
    remember_name(name);
    sym_open_file();
    start_file();
    std::string spill;  // lines that do not end within the block read
    spill.reserve(MAX_LINE + 1);
    constexpr size_t END_LENGTH = sizeof END_LINE - 1;
    for (;;) {
        line_view line;
        line_status status = reader_next_view(&line, &spill);
        if (status != line_status::LINE) refuse_line();
        if (line.length == END_LENGTH && std::memcmp(line.text, END_LINE, END_LENGTH) == 0) break;
        sym_load_line(line);
    }
    finish_description();
    mark_owner = nullptr;
    sym_close_file();
}

// ---------------------------------------------------------------------------
// Resolution of repeated descriptions.

// Drops the record at the end of the list (the description just completed).
void remove_last_record(source_file* record) {
    unlink_record(record);
    sym_free_record(record);
}

bool same_contents(const source_file* a, const source_file* b) {
    const line_node* x = a->line_list;
    const line_node* y = b->line_list;
    for (int i = 0; i < 2; ++i) {
        if (x) x = x->next;
        if (y) y = y->next;
    }
    for (; x && y; x = x->next, y = y->next)
        if (std::strcmp(x->text, y->text) != 0) return false;
    return !x && !y;
}

bool has_time(const source_file* record, int32_t time) {
    auto merged = merged_times.find(record);
    if (merged != merged_times.end()) return merged->second.count(time) != 0;
    for (const instr_time_node* node = record->instr_times; node; node = node->next)
        if (node->time == time) return true;
    return false;
}

// Moves the single time of `from` into the time list of `into`: first when it
// is newer (the counts come with it), else second.
void merge_time(source_file* into, source_file* from) {
    instr_time_node* node = from->instr_times;
    from->instr_times = nullptr;
    instr_time_node* first = into->instr_times;
    std::unordered_set<int32_t>& times = merged_times[into];
    if (times.empty())
        for (const instr_time_node* known = first; known; known = known->next) times.insert(known->time);
    times.insert(node->time);
    if (node->time > first->time) {
        node->next = first;
        into->instr_times = node;
        into->sym_rewrite_count = from->sym_rewrite_count;
        into->sym_update_count = from->sym_update_count;
    } else {
        node->next = first->next;
        first->next = node;
    }
}

void issue_notice(int code, const source_file* record) {
    err_set_notice_args(record->name.c_str(), reader_name.c_str());
    err_print_notice(code);
}

// ---------------------------------------------------------------------------
// Writing a target symbol file, line by line through the file writer.

void target_write_line(out_target& out, const char* text) {
    std::string& pending = out.text();
    pending.append(text);
    pending.push_back('\n');
    out.written();
}

// The loader refuses a line that reads as an instrumentation line anywhere but
// second in its record, so only the second line needs the test.
void target_write_record(out_target& out, const source_file* record) {
    const line_node* second = record->line_list ? record->line_list->next : nullptr;
    for (const line_node* node = record->line_list; node; node = node->next) {
        instrumentation_line values;
        if (node == second && record->instr_times && line_read_instrumentation(node->text, &values) == LINE_OK) {
            char text[64];
            int length = std::snprintf(text, sizeof text, "%u %d %u %u\n", values.flags, record->instr_times->time,
                                       record->sym_rewrite_count, record->sym_update_count);
            out.write(text, static_cast<size_t>(length));
        } else {
            target_write_line(out, node->text);
        }
    }
}

void fill_entry(const source_file* record, int32_t* instr_time, uint32_t* F, uint32_t* J, uint32_t* D, uint32_t* C,
                uint32_t* T, uint32_t* rewrite_count, uint32_t* update_count) {
    *instr_time = record->instr_times ? record->instr_times->time : 0;
    *F = record->F;
    *J = record->J;
    *D = record->D;
    *C = record->C;
    *T = record->T;
    *rewrite_count = record->sym_rewrite_count;
    *update_count = record->sym_update_count;
}

}  // namespace

// ---------------------------------------------------------------------------
// Storage

const char* sym_store_text(const char* text, size_t length) {
    mark_owner = nullptr;  // texts stored from outside the loader may follow the last description's
    return store_text(text, length);
}

line_node* sym_new_line(const char* text) {
    mark_owner = nullptr;
    return new_line(text, std::strlen(text));
}

void sym_free_record(source_file* record) {
    if (!record) return;
    if (record == record_cursor) record_cursor = nullptr;
    merged_times.erase(record);
    line_node* node = record->line_list;
    while (node) {
        line_node* next = node->next;
        node->next = free_nodes;
        free_nodes = node;
        node = next;
    }
    instr_time_node* time = record->instr_times;
    while (time) {
        instr_time_node* next = time->next;
        util_free(time);
        time = next;
    }
    if (record == mark_owner) {
        rollback_texts(owner_mark);
        mark_owner = nullptr;
    }
    delete record;
}

// ---------------------------------------------------------------------------
// Symbol files

void sym_check_file(const char* name) {
    stamp[0] = '\0';
    sym_close_file();
    remember_name(name);
    sym_open_file();
}

const char* sym_get_stamp() { return stamp; }

void sym_close_file() {
    if (reader.file) {
        errno = 0;
        int closed = std::fclose(reader.file);
        reader.file = nullptr;
        if (closed != 0) {
            err_set_args(reader_name.c_str(), std::strerror(errno ? errno : EIO));
            err_report(ERR_CLOSE_FILE, ERR_MODE_EXIT_ON_ERROR);
        }
    }
    reader_name.clear();
}

void sym_load_all() {
    files_rewind_symfiles();
    const char* name = files_get_symfile_name();
    if (!name) err_internal("postsym", 1693);
    loading.chosen = cmdl_get_chosen_files();
    loading.keep_all = cmdl_get_list_flag() || cmdl_get_list_counters_flag();
    while (name) {
        load_one_file(name);
        files_next_symfile();
        name = files_get_symfile_name();
    }
}

void sym_write_target() {
    sym_load_all();
    const char* target = cmdl_get_target_symfile();
    out_target out(target ? target : "");
    out.open();
    target_write_line(out, IDENTIFICATION_LINE);
    target_write_line(out, util_now_text().c_str());
    for (const source_file* record = source_files; record; record = record->next) target_write_record(out, record);
    target_write_line(out, END_LINE);
    out.finish();
}

// ---------------------------------------------------------------------------
// Model

void sym_resolve_duplicate() {
    index_sync();
    source_file* added = list_tail;
    if (!added || !added->instr_times) return;
    auto found = name_index.find(util_file_name_key(added->name.c_str()));
    if (found == name_index.end() || found->second.front() == added) return;
    source_file* earlier = found->second.front();
    int32_t time = added->instr_times->time;
    if (!earlier->instr_times) return;
    if (has_time(earlier, time)) {
        remove_last_record(added);
        return;
    }
    if (same_contents(earlier, added)) {
        merge_time(earlier, added);
        remove_last_record(added);
        return;
    }
    if (time > earlier->instr_times->time) {
        unlink_record(earlier);
        sym_free_record(earlier);
        issue_notice(NOTICE_NEWER_INSTRUMENTATION, added);
        return;
    }
    issue_notice(NOTICE_OLD_INSTRUMENTATION, added);
    remove_last_record(added);
}

int sym_find_source(const char* name) {
    index_sync();
    time_cursor = nullptr;
    auto found = name_index.find(util_file_name_key(name ? name : ""));
    record_cursor = found == name_index.end() ? nullptr : found->second.front();
    return record_cursor ? 1 : 0;
}

int32_t sym_get_first_instr_time() {
    if (!record_cursor) err_internal("postsym", 1282);
    instr_time_node* first = record_cursor->instr_times;
    if (!first) {
        time_cursor = nullptr;
        return -1;
    }
    time_cursor = first->next;
    return first->time;
}

int sym_has_instr_time(int32_t time) {
    if (!record_cursor) err_internal("postsym", 1282);
    return has_time(record_cursor, time) ? 1 : 0;
}

int32_t sym_get_next_instr_time() {
    if (!time_cursor) return -1;
    int32_t time = time_cursor->time;
    time_cursor = time_cursor->next;
    return time;
}

const char* sym_get_first_entry(int32_t* instr_time, uint32_t* F, uint32_t* J, uint32_t* D, uint32_t* C, uint32_t* T,
                                uint32_t* rewrite_count, uint32_t* update_count) {
    record_cursor = source_files;
    return sym_get_next_entry(instr_time, F, J, D, C, T, rewrite_count, update_count);
}

const char* sym_get_next_entry(int32_t* instr_time, uint32_t* F, uint32_t* J, uint32_t* D, uint32_t* C, uint32_t* T,
                               uint32_t* rewrite_count, uint32_t* update_count) {
    source_file* record = record_cursor;
    if (!record) return nullptr;
    fill_entry(record, instr_time, F, J, D, C, T, rewrite_count, update_count);
    record_cursor = record->next;
    return record->name.c_str();
}

void sym_drop_sources_without_data() {
    source_file** link = &source_files;
    while (*link) {
        source_file* record = *link;
        if (record->data) {
            link = &record->next;
            continue;
        }
        *link = record->next;
        record->next = nullptr;
        if (record == record_cursor) record_cursor = nullptr;
    }
    index_rebuild();
}

int sym_has_sources() { return source_files ? 1 : 0; }

uint32_t sym_count_source_files() {
    uint32_t count = 0;
    for (const source_file* record = source_files; record; record = record->next)
        if (record->is_header == 0) ++count;
    return count;
}

uint32_t sym_count_lines() {
    uint32_t count = 0;
    for (const source_file* record = source_files; record; record = record->next)
        if (record->is_header == 0) count += record->lines;
    return count;
}

void sym_attach_data(data_record* record) {
    source_file* source = record_cursor;
    if (!source) err_internal("postsym", 1334);
    if (record->F != source->F || record->J != source->J || record->D != source->D || record->C != source->C ||
        record->T != source->T) {
        err_set_notice_args(record->name.c_str(), data_get_file_name());
        err_print_notice(NOTICE_COUNTER_SIZE_MISMATCH);
        return;
    }
    if (!source->data)
        source->data = data_copy_record(record);
    else
        data_add_counters(source->data, record);
}
