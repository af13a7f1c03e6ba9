// The execution time listing: per function of every timed source file its
// call count and its total, average and largest execution cost, scaled by
// TICK.
#include "posttime.h"

#include <memory>
#include <string>
#include <vector>

#include "postcfg.h"
#include "postcount.h"
#include "posterr.h"
#include "postiter.h"
#include "postkind.h"
#include "postlist.h"
#include "postpool.h"
#include "postprof.h"
#include "postsym.h"
#include "postutil.h"

namespace {

// One time listing over the files of a walk.
struct timing_walk {
    report_walk& walk;
    list_output& out;
    int32_t timing_tick = 1;
    probe_record record;
};

bool is_timed(const instr_mode& mode) { return mode.inclusive_timing || mode.exclusive_timing; }

void write_pending_linedir(timing_walk& w) {
    if (w.walk.pending_linedir.descr.empty()) return;
    list_put_line_number(w.out, w.walk.pending_linedir.line);
    list_set_nesting(w.out, w.walk.pending_linedir.nesting);
    list_put_description(w.out, w.walk.pending_linedir.kind, w.walk.pending_linedir.descr.c_str(), 0);
    list_flush_line(w.out);
    w.walk.pending_linedir.descr.clear();
}

void write_function_line(timing_walk& w) {
    int32_t total = 0;
    int32_t largest = 0;
    double average = 0.0;
    cost_scale(w.record.timer_sum, w.record.timer_max, w.record.count1, w.timing_tick, &total, &largest,
               &average);
    list_put_timing_line(w.out, w.record.descr.c_str(), w.record.line, w.record.count1, total, largest, average);
    list_flush_line(w.out);
}

// The table of a timed file; gives the result that ended the file.
int list_timed_file(timing_walk& w) {
    w.walk.pending_linedir.descr.clear();
    w.walk.pending_linedir_in_function.descr.clear();
    int result = prof_next_record(w.walk, &w.record);
    while (result == READ_INCLUDE) result = prof_next_record(w.walk, &w.record);
    list_write_newline(w.out);
    list_write_timing_column_header(w.out);
    while (result == READ_FUNCTION) {
        write_pending_linedir(w);
        write_function_line(w);
        result = prof_next_record(w.walk, &w.record);
        while (result == READ_PROBE) result = prof_next_record(w.walk, &w.record);
    }
    list_write_newline(w.out);
    // Every probe belongs to a function, and include lines stand only before
    // the first one: anything else here is a damaged description.
    if (result == READ_PROBE || result == READ_INCLUDE) prof_malformed_source(w.walk.cursor);
    return result;
}

// The files of the walk's range; gives READ_END or READ_ERROR.
int prof_list_timing_files(timing_walk& w) {
    int result = prof_next_record(w.walk, &w.record);
    while (result == READ_NEW_FILE) {
        instr_mode mode{};
        sym_get_instr_mode(w.walk.cursor, &mode);
        list_write_newline(w.out);
        list_write_monitored_file(w.out, sym_get_source_name(w.walk.cursor), sym_get_is_header(w.walk.cursor));
        list_write_instr_mode(w.out, &mode);
        if (is_timed(mode)) {
            result = list_timed_file(w);
        } else {
            do result = prof_next_record(w.walk, &w.record);
            while (result != READ_NEW_FILE && result != READ_END && result != READ_ERROR);
        }
    }
    return result;
}

// A range of files of the time listing formed by a worker.
struct formed_timing_file {
    report_walk walk;
    list_output out;
    int result = READ_END;
};

// Texts that grew beyond this are given back after use.
constexpr size_t KEPT_TEXT_CAPACITY = size_t(4) << 20;

// The file tables formed side by side on the workers and written in file order.
void write_timing_files_on_workers(list_output& out, int32_t timing_tick, unsigned workers) {
    // Ranges of files: a few per worker ahead of the writer.
    std::vector<source_file*> files = sym_split_ranges(size_t(128) * workers);
    const size_t window = size_t(2) * workers;
    std::vector<std::unique_ptr<formed_timing_file>> slots(window);
    for (auto& slot : slots) slot = std::make_unique<formed_timing_file>();
    pool_run_ordered(
        files.size() - 1, workers, window,
        [&](size_t item, size_t slot) {
            formed_timing_file& f = *slots[slot];
            list_open_memory(f.out);
            sym_walk_range(f.walk.cursor, files[item], files[item + 1]);
            timing_walk w{f.walk, f.out, timing_tick, probe_record()};
            f.result = prof_list_timing_files(w);
        },
        [&](size_t, size_t slot) {
            formed_timing_file& f = *slots[slot];
            list_write_chars(out, f.out.text.data(), f.out.text.size());
            if (f.out.text.capacity() > KEPT_TEXT_CAPACITY) std::string().swap(f.out.text);
            if (f.result == READ_ERROR) err_fail(ERR_SYMBOL_FILE, sym_walk_error_source(f.walk.cursor), "");
        });
}

}  // namespace

void prof_write_timing_listing() {
    std::string date = util_now_text();
    timing_walk w{prof_default_walk(), list_default_output(), 1, probe_record()};
    w.timing_tick = cfg_get_tick_divisor();
    if (w.timing_tick == 0) err_internal("postprof", 953);
    list_write_timing_banner(w.out);
    prof_write_input_files(w.out, 1, nullptr, nullptr);
    list_write_produced_at(w.out, date.c_str());
    list_write_cost_type(w.out, cfg_get_param(PARAM_EXECUTION_COST_TYPE));
    list_write_newline(w.out);
    uint32_t notices = err_get_notice_count();
    if (notices != 0) {
        list_write_notice_count(w.out, notices);
        list_write_newline(w.out);
    }
    const unsigned workers = pool_worker_count();
    if (workers >= 2) {
        write_timing_files_on_workers(w.out, w.timing_tick, workers);
    } else if (prof_list_timing_files(w) == READ_ERROR) {
        err_fail(ERR_SYMBOL_FILE, sym_walk_error_source(w.walk.cursor), "");
    }
}
