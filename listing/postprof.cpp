#include "postprof.h"

#include <string>

#include "postcmdl.h"
#include "postcount.h"
#include "posterr.h"
#include "postfiles.h"
#include "postkind.h"
#include "postlist.h"
#include "postmcdc.h"
#include "poststmt.h"
#include "postsym.h"
#include "postutil.h"

probe_record pending_linedir;
probe_record pending_linedir_in_function;
probe_record pending_decision;
probe_record current_function;

// --- Record look-ahead ---

namespace {
// The last directive of the run being read; kept between calls only so that
// its text buffer is reused.
probe_record run_directive;

void take_directive(probe_record* into, const probe_record& directive, int32_t kind, int zero_position) {
    *into = directive;
    into->kind = kind;
    if (zero_position) {
        into->sc_count = 0;
        into->nesting = 0;
    }
}
}  // namespace

int prof_lookahead(probe_record* record, int zero_linedir_position) {
    bool have_directive = false;
    int result = sym_read_next_probe(record);
    while (result == READ_LINEDIR) {
        run_directive = *record;
        // A directive with an empty text counts as none.
        have_directive = !record->descr.empty();
        result = sym_read_next_probe(record);
    }
    switch (result) {
        case READ_FUNCTION:
            if (have_directive)
                take_directive(&pending_linedir, run_directive, PROBE_LINEDIR, zero_linedir_position);
            else if (!pending_linedir_in_function.descr.empty())
                take_directive(&pending_linedir, pending_linedir_in_function, PROBE_LINEDIR, zero_linedir_position);
            pending_linedir_in_function.descr.clear();
            break;
        case READ_PROBE:
            if (have_directive)
                pending_linedir_in_function = run_directive;
            else
                pending_linedir_in_function.descr.clear();
            break;
        default:
            pending_linedir.descr.clear();
            pending_linedir_in_function.descr.clear();
            break;
    }
    return result;
}

int prof_next_record(probe_record* record) { return prof_lookahead(record, 0); }

void prof_malformed_source() {
    err_fail(ERR_SYMBOL_FILE, sym_get_source_name(), "");
}

// --- Heading lines shared by the listings ---

namespace {
void write_patterns(strlist* patterns, void (*write)(const char*)) {
    for (void* item = strlist_first(patterns); item; item = strlist_next(patterns))
        write(static_cast<const char*>(item));
}
}  // namespace

void prof_write_input_files(int32_t na_line, int32_t* any_symfile, int32_t* any_datafile) {
    int32_t symfiles = 0;
    int32_t datafiles = 0;
    files_rewind_symfiles();
    for (const char* name; (name = files_get_symfile_name()) != nullptr; files_next_symfile()) {
        list_write_symfile(name, files_get_symfile_modified());
        symfiles = 1;
    }
    files_rewind_datafiles();
    for (const char* name; (name = files_get_datafile_name()) != nullptr; files_next_datafile()) {
        list_write_datafile(name, files_get_datafile_modified());
        datafiles = 1;
    }
    if (!datafiles && na_line) list_write_datafile(nullptr, nullptr);
    write_patterns(cmdl_get_chosen_files(), list_write_chosen_file);
    write_patterns(cmdl_get_unchosen_files(), list_write_unchosen_file);
    if (any_symfile) *any_symfile = symfiles;
    if (any_datafile) *any_datafile = datafiles;
}

// --- Execution profile and untested code listings ---

namespace {

coverage_totals run_totals;

// State of one walk over the model.
struct listing_state {
    int mode = LISTING_PROFILE;
    int view = COVERAGE_VIEW_AS_INSTRUMENTED;
    std::string file_name;
    instr_mode file_mode{};
    int32_t file_heading_written = 0;
    int32_t function_line_written = 0;
    int32_t decision_written = 0;
    int32_t decision_held = 0;  // a decision of the current function is in pending_decision
    uint32_t function_sc_count = 0;
    uint32_t row_number = 0;
    int32_t mcdc_pending = 0;
    uint32_t mcdc_line = 0;
    uint32_t mcdc_nesting = 0;
    coverage_totals function_totals;
    coverage_totals file_totals;
    modes_seen seen;
};

listing_state state;
probe_record record;

bool profile() { return state.mode == LISTING_PROFILE; }

char marker_of(int missed) { return missed ? '-' : ' '; }

uint32_t one_deeper(uint32_t nesting) { return nesting == UINT32_MAX ? nesting : nesting + 1; }

// One line of a probe: line number, description at the nesting, then the
// counts and the marker that are given.
struct line_counts {
    bool has_true = false;
    uint32_t true_count = 0;
    bool has_false = false;
    uint32_t false_count = 0;
    char marker = '\0';
};

void write_probe_line(uint32_t line, uint32_t nesting, int32_t kind, const std::string& text, uint32_t row,
                      const line_counts& counts) {
    list_put_line_number(line);
    list_set_nesting(nesting);
    list_put_description(kind, text.c_str(), row);
    if (counts.has_true) list_put_true_count(counts.true_count);
    if (counts.has_false) list_put_false_count(counts.false_count);
    if (counts.marker) list_put_marker(counts.marker);
    list_flush_line();
}

line_counts true_count_with_marker(uint32_t count, char marker) {
    line_counts counts;
    counts.has_true = true;
    counts.true_count = count;
    counts.marker = marker;
    return counts;
}

void write_file_heading() {
    list_write_newline();
    list_write_monitored_file(state.file_name.c_str());
    list_write_instr_mode(&state.file_mode);
    list_write_newline();
    list_write_column_header();
    state.file_heading_written = 1;
}

// The headings a line of a function needs, each written at most once: the
// file heading, the directive before the function, the FUNCTION line, the
// directive before the probe.
void prof_ensure_headings() {
    if (!state.file_heading_written) write_file_heading();
    if (!pending_linedir.descr.empty()) {
        write_probe_line(pending_linedir.line, pending_linedir.nesting, PROBE_LINEDIR, pending_linedir.descr, 0,
                         line_counts());
        pending_linedir.descr.clear();
    }
    if (!state.function_line_written) {
        list_put_line_number(current_function.line);
        list_put_description(PROBE_FUNCTION, current_function.descr.c_str(), 0);
        list_put_true_count(current_function.count1);
        list_put_marker(marker_of(current_function.count1 == 0));
        list_flush_line();
        state.function_line_written = 1;
    }
    if (!pending_linedir_in_function.descr.empty()) {
        write_probe_line(pending_linedir_in_function.line, pending_linedir_in_function.nesting,
                         pending_linedir_in_function.kind, pending_linedir_in_function.descr, 0, line_counts());
        pending_linedir_in_function.descr.clear();
    }
}

bool is_constant_decision(int32_t kind) { return kind >= PROBE_CONST_IF && kind <= PROBE_CONST_TERNARY; }

void prof_write_pending_decision() {
    // A row or sub-condition without a decision before it in its function
    // still gets the headings of the line it writes.
    if (!state.decision_held) {
        prof_ensure_headings();
        return;
    }
    if (state.decision_written) return;
    prof_ensure_headings();
    const probe_record& decision = pending_decision;
    line_counts counts;
    if (is_constant_decision(decision.kind)) {
        if (decision.count2 != 0) {
            counts.has_false = true;
            counts.false_count = decision.count2;
        } else {
            counts.has_true = true;
            counts.true_count = decision.count1;
        }
        counts.marker = marker_of(decision.count1 == 0 && decision.count2 == 0);
    } else {
        counts.has_true = true;
        counts.true_count = decision.count1;
        counts.has_false = true;
        counts.false_count = decision.count2;
        counts.marker = marker_of(decision.count1 == 0 || decision.count2 == 0);
    }
    write_probe_line(decision.line, decision.nesting, decision.kind, decision.descr, 0, counts);
    state.decision_written = 1;
}

// The MC/DC results of the rows handed to the analysis, one per condition.
void write_mcdc_results() {
    mcdc_find_pairs();
    char text[MCDC_TEXT_SIZE];
    uint32_t not_shown = 0;
    uint32_t condition = 0;
    for (;;) {
        text[0] = '\0';
        if (!mcdc_get_next_pair(&not_shown, &condition, text)) break;
        int missed = count_mcdc_result(&state.function_totals, not_shown);
        if (!profile() && !missed) continue;
        // A result that is not covered has normally a row of count 0 whose
        // line has put the decision line out already; a condition without
        // any pair has none, and its line must not stand without headings.
        if (!profile()) prof_write_pending_decision();
        list_put_line_number(state.mcdc_line);
        list_set_nesting(one_deeper(state.mcdc_nesting));
        list_put_mcdc_description(condition, text);
        list_put_marker(marker_of(missed));
        list_flush_line();
    }
    state.mcdc_pending = 0;
}

void prof_list_counter_probe(const probe_record& probe) {
    int missed = count_counter_probe(&state.function_totals, probe.count1);
    if (!profile() && !missed) return;
    prof_ensure_headings();
    write_probe_line(probe.line, probe.nesting, probe.kind, probe.descr, 0,
                     true_count_with_marker(probe.count1, marker_of(missed)));
}

void prof_list_plain_probe(const probe_record& probe) {
    if (!profile()) return;
    prof_ensure_headings();
    write_probe_line(probe.line, probe.nesting, probe.kind, probe.descr, 0, line_counts());
}

void prof_count_decision(const probe_record& probe) {
    int missed = count_decision(&state.function_totals, probe.kind, probe.count1, probe.count2);
    pending_decision = probe;
    state.decision_held = 1;
    state.decision_written = 0;
    if (profile() || missed) prof_write_pending_decision();
}

void prof_list_sub_condition(const probe_record& probe) {
    int missed = count_sub_condition(&state.function_totals, probe.count1, probe.count2);
    if (!profile() && !missed) return;
    prof_write_pending_decision();
    line_counts counts;
    counts.has_true = true;
    counts.true_count = probe.count1;
    counts.has_false = true;
    counts.false_count = probe.count2;
    counts.marker = marker_of(missed);
    write_probe_line(probe.line, one_deeper(probe.nesting), probe.kind, probe.descr, 0, counts);
}

// A row of a multicondition decision (true or false outcome).
void prof_list_combination(const probe_record& probe) {
    ++state.row_number;
    bool true_row = probe.kind == PROBE_MULTI_COND_T;
    uint32_t count = true_row ? probe.count1 : probe.count2;
    bool zero = count == 0;
    if (state.view == COVERAGE_VIEW_AS_INSTRUMENTED) count_row(&state.function_totals, state.view, count);
    line_counts counts;
    if (true_row) {
        counts.has_true = true;
        counts.true_count = count;
    } else {
        counts.has_false = true;
        counts.false_count = count;
    }
    if (state.view == COVERAGE_VIEW_AS_INSTRUMENTED) counts.marker = marker_of(zero);
    if (profile()) {
        prof_write_pending_decision();
        write_probe_line(probe.line, one_deeper(probe.nesting), probe.kind, probe.descr, state.row_number, counts);
    } else if (zero) {
        prof_write_pending_decision();
        if (state.view == COVERAGE_VIEW_AS_INSTRUMENTED)
            write_probe_line(probe.line, one_deeper(probe.nesting), probe.kind, probe.descr, state.row_number,
                             counts);
    }
    if (state.view == COVERAGE_VIEW_MCDC) {
        mcdc_add_vector(true_row ? 1 : 0, count, probe.descr.c_str());
        state.mcdc_line = probe.line;
        state.mcdc_nesting = probe.nesting;
        state.mcdc_pending = 1;
    }
}

bool is_mcdc_record(int32_t kind) { return kind >= PROBE_MULTI_COND_T && kind <= PROBE_FALSE_SUM_B; }

void prof_list_probe(const probe_record& probe) {
    int32_t kind = probe.kind;
    int view = state.view;
    if (state.mcdc_pending && !is_mcdc_record(kind)) write_mcdc_results();
    if (kind != PROBE_MULTI_COND_T && kind != PROBE_MULTI_COND_F) state.row_number = 0;
    if (probe.sc_count != 0 && probe.sc_count == state.function_sc_count) list_mark_own_sc_reached();
    switch (kind) {
        case PROBE_FUNCTION_END: case PROBE_LAMBDA: case PROBE_LAMBDA_END:
        case PROBE_GOTO: case PROBE_CONTINUE: case PROBE_BREAK: case PROBE_RETURN: case PROBE_CASE:
        case PROBE_DEFAULT: case PROBE_USER_COUNTER:
        case PROBE_TRY: case PROBE_SEH_TRY: case PROBE_THROW: case PROBE_CATCH: case PROBE_SEH_EXCEPT:
        case PROBE_SEH_FINALLY: case PROBE_SEH_LEAVE:
        case PROBE_WHILE_DECL: case PROBE_FOR_DECL: case PROBE_FOR_RANGE: case PROBE_FOR_EACH_RANGE_VC:
        case PROBE_FOREACH_RANGE_CSHARP:
            if (view >= COVERAGE_VIEW_DECISION) prof_list_counter_probe(probe);
            break;
        case PROBE_IF: case PROBE_ELSE_IF: case PROBE_WHILE: case PROBE_FOR: case PROBE_DO_WHILE:
        case PROBE_TERNARY: case PROBE_EXPR_ANDOR:
        case PROBE_CONST_IF: case PROBE_CONST_ELSE_IF: case PROBE_CONST_WHILE: case PROBE_CONST_FOR:
        case PROBE_CONST_DO_WHILE: case PROBE_CONST_TERNARY:
            if (view >= COVERAGE_VIEW_DECISION) prof_count_decision(probe);
            break;
        case PROBE_MULTI_COND_T: case PROBE_MULTI_COND_F:
            if (view >= COVERAGE_VIEW_MCDC) prof_list_combination(probe);
            break;
        case PROBE_SUB_COND:
            if (view == COVERAGE_VIEW_CONDITION) prof_list_sub_condition(probe);
            break;
        case PROBE_FUNCTION_END_NR:
            if (view >= COVERAGE_VIEW_DECISION && state.file_mode.decision) prof_list_plain_probe(probe);
            break;
        case PROBE_BLOCK_END: case PROBE_LAMBDA_END_NR: case PROBE_ELSE: case PROBE_DO: case PROBE_SWITCH:
        case PROBE_FUNCTION_TRY_BLOCK: case PROBE_LABEL: case PROBE_USER_ANNOTATION:
            if (view >= COVERAGE_VIEW_DECISION) prof_list_plain_probe(probe);
            break;
        default:
            break;
    }
}

// The statement pass of a function of a decision-instrumented file.
void make_statement_pass(const probe_record& function) {
    uint32_t reached = 0;
    uint32_t all = 0;
    stmt_analyse_function(&function, &state.function_sc_count, &reached, &all);
    state.function_totals.statement_hits = reached;
    state.function_totals.statement_all = all;
    if (reached == 0 && all == 0) {
        list_set_statement_available(0);
        state.function_totals.statement_na_functions = 1;
    } else {
        list_set_statement_available(1);
    }
}

void prof_end_function() {
    if (!state.function_line_written) return;
    list_write_newline();
    if (profile()) {
        const coverage_totals& totals = state.function_totals;
        list_write_function_ter(current_function.descr.c_str(), totals.all - totals.missed, totals.all,
                                ter_percent(totals.all, totals.missed));
        list_write_function_statement_ter(totals.statement_hits, totals.statement_all, statement_ter(&totals));
    }
    list_write_separator();
}

// One function, from its start record in `record`; gives the result that
// ended it.
int list_function() {
    state.function_sc_count = 0;
    state.function_totals = coverage_totals();
    count_function_start(&state.function_totals, record.count1);
    state.function_totals.functions = 1;
    if (state.file_mode.decision) {
        make_statement_pass(record);
    } else {
        state.function_totals.statement_na_functions = 1;
        list_set_statement_available(0);
    }
    list_clear_line();
    current_function = record;
    state.function_line_written = 0;
    // No decision of this function is held yet: rows without one write none.
    state.decision_held = 0;
    state.decision_written = 1;
    if (profile() || record.count1 == 0) prof_ensure_headings();
    state.mcdc_pending = 0;
    int result = prof_next_record(&record);
    while (result == READ_PROBE) {
        prof_list_probe(record);
        result = prof_next_record(&record);
    }
    // Rows still held belong to this function: their results close it.
    if (state.mcdc_pending) write_mcdc_results();
    if (state.file_mode.decision && state.view >= COVERAGE_VIEW_DECISION) prof_end_function();
    totals_add(&state.file_totals, &state.function_totals);
    return result;
}

void write_file_ter_block() {
    const coverage_totals& totals = state.file_totals;
    list_write_newline();
    list_write_file_ter(state.file_name.c_str(), totals.all - totals.missed, totals.all,
                        ter_percent(totals.all, totals.missed));
    list_write_file_statement_ter(totals.statement_hits, totals.statement_all, statement_ter(&totals),
                                  totals.statement_na_functions);
    list_write_separator();
}

// One file, from its READ_NEW_FILE; gives the result that ended it.
int list_file() {
    state.file_totals = coverage_totals();
    state.file_name = sym_get_source_name();
    sym_get_instr_mode(&state.file_mode);
    state.file_heading_written = 0;
    modes_note_file(&state.seen, &state.file_mode);
    if (profile()) write_file_heading();
    pending_linedir.descr.clear();
    pending_linedir_in_function.descr.clear();
    int result = prof_next_record(&record);
    while (result == READ_INCLUDE) {
        if (profile()) list_write_text_line(record.descr.c_str());
        result = prof_next_record(&record);
    }
    while (result == READ_FUNCTION) result = list_function();
    // Every probe belongs to a function, and include lines stand only before
    // the first one: anything else here is a damaged description.
    if (result == READ_PROBE || result == READ_INCLUDE) prof_malformed_source();
    totals_add(&run_totals, &state.file_totals);
    if (state.file_heading_written && profile()) write_file_ter_block();
    return result;
}

void prof_list_coverage_files() {
    int result = prof_next_record(&record);
    while (result == READ_NEW_FILE) result = list_file();
    if (result == READ_ERROR) {
        err_fail(ERR_SYMBOL_FILE);
    }
    if (result != READ_END) prof_malformed_source();
}

uint32_t count_extracted_headers() {
    uint32_t headers = 0;
    for (source_file* file = source_files; file; file = file->next)
        if (file->is_header == 1) ++headers;
    return headers;
}

}  // namespace

void prof_clear_run_totals() { run_totals = coverage_totals(); }

void prof_write_coverage_listing(int mode) {
    std::string date = util_now_text();
    state = listing_state();
    state.mode = mode == LISTING_UNTESTED ? LISTING_UNTESTED : LISTING_PROFILE;
    state.view = cmdl_get_coverage_view();
    if (profile())
        list_write_profile_banner();
    else
        list_write_untested_banner();
    prof_write_input_files(1, nullptr, nullptr);
    list_write_produced_at(date.c_str());
    list_write_coverage_view(state.view);
    list_write_newline();
    uint32_t notices = err_get_notice_count();
    if (notices != 0) {
        list_write_notice_count(notices);
        list_write_newline();
    }
    prof_list_coverage_files();
    list_write_summary(sym_count_source_files(), count_extracted_headers(), run_totals.functions,
                       sym_count_lines(), ter_percent(run_totals.all, run_totals.missed),
                       run_totals.all - run_totals.missed, run_totals.all, &state.seen, state.view);
    list_write_statement_summary(statement_ter(&run_totals), run_totals.statement_hits, run_totals.statement_all,
                                 run_totals.statement_na_functions);
}
