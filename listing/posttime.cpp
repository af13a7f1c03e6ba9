// The execution time listing: per function of every timed source file its
// call count and its total, average and largest execution cost, scaled by
// TICK.
#include <string>

#include "postcfg.h"
#include "postcount.h"
#include "posterr.h"
#include "postkind.h"
#include "postlist.h"
#include "postprof.h"
#include "postsym.h"
#include "postutil.h"

namespace {

int32_t timing_tick = 1;
probe_record record;

bool is_timed(const instr_mode& mode) { return mode.inclusive_timing || mode.exclusive_timing; }

void write_pending_linedir() {
    if (pending_linedir.descr.empty()) return;
    list_put_line_number(pending_linedir.line);
    list_set_nesting(pending_linedir.nesting);
    list_put_description(pending_linedir.kind, pending_linedir.descr.c_str(), 0);
    list_flush_line();
    pending_linedir.descr.clear();
}

void write_function_line() {
    int32_t total = 0;
    int32_t largest = 0;
    double average = 0.0;
    cost_scale(record.timer_sum, record.timer_max, record.count1, timing_tick, &total, &largest, &average);
    list_put_timing_line(record.descr.c_str(), record.line, record.count1, total, largest, average);
    list_flush_line();
}

// The table of a timed file; gives the result that ended the file.
int list_timed_file() {
    pending_linedir.descr.clear();
    pending_linedir_in_function.descr.clear();
    int result = prof_next_record(&record);
    while (result == READ_INCLUDE) result = prof_next_record(&record);
    list_write_newline();
    list_write_timing_column_header();
    while (result == READ_FUNCTION) {
        write_pending_linedir();
        write_function_line();
        result = prof_next_record(&record);
        while (result == READ_PROBE) result = prof_next_record(&record);
    }
    list_write_newline();
    // Every probe belongs to a function, and include lines stand only before
    // the first one: anything else here is a damaged description.
    if (result == READ_PROBE || result == READ_INCLUDE) prof_malformed_source();
    return result;
}

void prof_list_timing_files() {
    int result = prof_next_record(&record);
    while (result == READ_NEW_FILE) {
        instr_mode mode{};
        sym_get_instr_mode(&mode);
        list_write_newline();
        list_write_monitored_file(sym_get_source_name());
        list_write_instr_mode(&mode);
        if (is_timed(mode)) {
            result = list_timed_file();
        } else {
            do result = prof_next_record(&record);
            while (result != READ_NEW_FILE && result != READ_END && result != READ_ERROR);
        }
    }
    if (result == READ_ERROR) {
        err_fail(ERR_SYMBOL_FILE);
    }
}

}  // namespace

void prof_write_timing_listing() {
    std::string date = util_now_text();
    timing_tick = cfg_get_tick_divisor();
    if (timing_tick == 0) err_internal("postprof", 953);
    list_write_timing_banner();
    prof_write_input_files(1, nullptr, nullptr);
    list_write_produced_at(date.c_str());
    list_write_cost_type(cfg_get_param(PARAM_EXECUTION_COST_TYPE));
    list_write_newline();
    uint32_t notices = err_get_notice_count();
    if (notices != 0) {
        list_write_notice_count(notices);
        list_write_newline();
    }
    prof_list_timing_files();
}
