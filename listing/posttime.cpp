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
#include "postpart.h"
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

// The time listing: its heading and the file tables (formed side by side a
// range of files at a time, or in one walk); it has no closing.
class timing_part final : public report_part {
public:
    // Into `out`, or into an output of its own when there is none.
    explicit timing_part(list_output* out)
        : own_(out ? nullptr : std::make_unique<list_output>()), out_(out ? *out : *own_) {
        if (own_) list_start_output(*own_);
    }

    out_report& output() override { return out_.report; }

    void write_heading() override {
        std::string date = util_now_text();
        timing_tick_ = cfg_get_tick_divisor();
        if (timing_tick_ == 0) err_internal("postprof", 953);
        list_write_timing_banner(out_);
        prof_write_input_files(out_, 1, nullptr, nullptr);
        list_write_produced_at(out_, date.c_str());
        list_write_cost_type(out_, cfg_get_param(PARAM_EXECUTION_COST_TYPE));
        list_write_newline(out_);
        prof_write_notice_count(out_);
    }

    void write_files() override {
        timing_walk w{walk_, out_, timing_tick_, probe_record()};
        if (prof_list_timing_files(w) == READ_ERROR)
            err_fail(ERR_SYMBOL_FILE, sym_walk_error_source(w.walk.cursor), "");
    }

    void make_slots(size_t window) override {
        slots_.resize(window);
        for (auto& slot : slots_) slot = std::make_unique<formed_timing_file>();
    }

    void form(source_file* first, source_file* end, size_t slot) override {
        formed_timing_file& f = *slots_[slot];
        list_open_memory(f.out);
        f.walk.start_range(first, end);
        timing_walk w{f.walk, f.out, timing_tick_, probe_record()};
        f.result = prof_list_timing_files(w);
    }

    void take(source_file*, source_file*, size_t slot) override {
        formed_timing_file& f = *slots_[slot];
        list_write_owned(out_, f.out.text);
        part_release_text(f.out.text);
        if (f.result == READ_ERROR) err_fail(ERR_SYMBOL_FILE, sym_walk_error_source(f.walk.cursor), "");
    }

    void write_closing() override {}

private:
    std::unique_ptr<list_output> own_;
    list_output& out_;
    int32_t timing_tick_ = 1;
    report_walk walk_;  // the walk of the model in one piece
    std::vector<std::unique_ptr<formed_timing_file>> slots_;
};

}  // namespace

std::unique_ptr<report_part> prof_timing_part() { return std::make_unique<timing_part>(nullptr); }

void prof_write_timing_listing(list_output& out) {
    timing_part part(&out);
    part_run(part);
}
