// The model of source files: the list `source_files` in load order, its
// bookkeeping, the cursors of its lookups and entries, and the model's
// operations (finding a record and its times, the entries, dropping records
// without data, counts, attaching counter data, freeing a record).
//
// The bookkeeping holds the last record, each record's predecessor and the
// index of records by file-name key (util_file_name_key), the records of a
// key in list order, so that the first is the one found. It is kept up to
// date by the loader (append_record) and the resolution of repeated
// descriptions (unlink_record); a list whose head or end was changed
// elsewhere is indexed again before the next lookup.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "postdata.h"
#include "posterr.h"
#include "postsym.h"
#include "postsym_impl.h"
#include "postutil.h"

using namespace sym_internal;

source_file* source_files = nullptr;

namespace {

// ---------------------------------------------------------------------------
// Bookkeeping of the list `source_files`.

// The records of a key in list order: the first, and those after it (a
// vector only where a file is described more than once).
struct named_records {
    source_file* first;
    std::vector<source_file*> rest;
};

// Names compare and hash by their file-name key (util_file_name_key), so
// that a key is the name of the first record of it, and no key is made.
struct key_hash {
    size_t operator()(std::string_view name) const {
        uint64_t hash = 14695981039346656037u;  // FNV-1a
        for (char c : name) hash = (hash ^ static_cast<unsigned char>(util_fold_name_char(c))) * 1099511628211u;
        return static_cast<size_t>(hash);
    }
};

struct key_equal {
    bool operator()(std::string_view a, std::string_view b) const { return util_same_file_name_text(a, b); }
};

// Keyed by the name of the first record of the key.
std::unordered_map<std::string_view, named_records, key_hash, key_equal> name_index;
source_file* list_tail = nullptr;
source_file* indexed_head = nullptr;  // the head of the list as this bookkeeping last saw it
bool index_built = false;

void index_clear() {
    name_index.clear();
    list_tail = nullptr;
}

void index_add(source_file* record, source_file* previous) {
    auto found = name_index.find(std::string_view(record->name.c_str()));
    if (found == name_index.end())
        name_index.emplace(std::string_view(record->name.c_str()), named_records{record, {}});
    else
        found->second.rest.push_back(record);
    record->previous = previous;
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
    auto found = name_index.find(std::string_view(record->name.c_str()));
    if (found != name_index.end()) {
        named_records& named = found->second;
        if (named.first == record) {
            if (named.rest.empty()) {
                name_index.erase(found);
            } else {
                // The next record of the key comes first, and its name is the key.
                auto entry = name_index.extract(found);
                named_records& moved = entry.mapped();
                moved.first = moved.rest.front();
                moved.rest.erase(moved.rest.begin());
                entry.key() = std::string_view(moved.first->name.c_str());
                name_index.insert(std::move(entry));
            }
        } else {
            for (size_t i = 0; i < named.rest.size(); ++i) {
                if (named.rest[i] != record) continue;
                named.rest.erase(named.rest.begin() + static_cast<std::ptrdiff_t>(i));
                break;
            }
        }
    }
    record->previous = nullptr;
}

// ---------------------------------------------------------------------------
// Cursors of the model.

source_file* record_cursor = nullptr;
instr_time_node* time_cursor = nullptr;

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

void attach_data(data_record* record, bool take) {
    source_file* source = record_cursor;
    if (!source) err_internal("postsym", 1334);
    if (record->F != source->F || record->J != source->J || record->D != source->D || record->C != source->C ||
        record->T != source->T) {
        err_set_notice_args(record->name.c_str(), data_get_file_name());
        err_print_notice(NOTICE_COUNTER_SIZE_MISMATCH);
        return;
    }
    if (source->data)
        data_add_counters(source->data, record);
    else if (take)
        source->data = new data_record(std::move(*record));
    else
        source->data = data_copy_record(record);
}

}  // namespace

namespace sym_internal {

source_file* index_last() {
    index_sync();
    return list_tail;
}

source_file* index_first_named(const char* name) {
    auto found = name_index.find(std::string_view(name));
    return found == name_index.end() ? nullptr : found->second.first;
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
    source_file* previous = record->previous;
    source_file* next = record->next;
    if (previous)
        previous->next = next;
    else
        source_files = next;
    if (next)
        next->previous = previous;
    else
        list_tail = previous;
    index_forget(record);
    indexed_head = source_files;
    record->next = nullptr;
}

}  // namespace sym_internal

void sym_free_record(source_file* record) {
    if (!record) return;
    if (record == record_cursor) record_cursor = nullptr;
    forget_merged_times(record);
    release_lines(record);
    free_record_memory(record);
}

int sym_find_source(const char* name) {
    index_sync();
    time_cursor = nullptr;
    record_cursor = index_first_named(name ? name : "");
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

uint32_t sym_count_header_files() {
    uint32_t count = 0;
    for (const source_file* record = source_files; record; record = record->next)
        if (record->is_header == 1) ++count;
    return count;
}

void sym_attach_data(data_record* record) { attach_data(record, false); }

void sym_take_data(data_record* record) { attach_data(record, true); }
