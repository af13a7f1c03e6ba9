// Resolution of repeated descriptions of one source file (names of one
// file-name key). Once a description is complete at the end of the list, it
// is weighed against the first record of its key: a time that record
// already has drops the new one; the same probe and counts lines (all but
// the name and instrumentation lines) merge its time into that record's
// times, first when newer (its rewrite and update counts with it), and drop
// it; else the newer instrumentation stays and the older goes, with a
// notice. A record without an instrumentation line is left as it is.
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <unordered_set>

#include "posterr.h"
#include "postsym.h"
#include "postsym_impl.h"

using namespace sym_internal;

namespace {

// The times of every record that holds more than one, so that finding a time
// does not walk a list that grows with every merged description.
std::unordered_map<const source_file*, std::unordered_set<int32_t>> merged_times;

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

}  // namespace

namespace sym_internal {

bool has_time(const source_file* record, int32_t time) {
    auto merged = merged_times.find(record);
    if (merged != merged_times.end()) return merged->second.count(time) != 0;
    for (const instr_time_node* node = record->instr_times; node; node = node->next)
        if (node->time == time) return true;
    return false;
}

void forget_merged_times(const source_file* record) { merged_times.erase(record); }

}  // namespace sym_internal

void sym_resolve_duplicate() {
    source_file* added = index_last();
    if (!added || !added->instr_times) return;
    source_file* earlier = index_first_named(added->name.c_str());
    if (!earlier || earlier == added) return;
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
