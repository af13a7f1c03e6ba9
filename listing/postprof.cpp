#include "postprof.h"

#include <memory>
#include <string>
#include <vector>

#include "postcmdl.h"
#include "postcount.h"
#include "posterr.h"
#include "postfiles.h"
#include "postiter.h"
#include "postkind.h"
#include "postlist.h"
#include "postmcdc.h"
#include "postpart.h"
#include "poststmt.h"
#include "postsym.h"
#include "postutil.h"

// --- Record look-ahead ---

namespace {
void take_directive(probe_record* into, const probe_record& directive, int32_t kind, int zero_position) {
    *into = directive;
    into->kind = kind;
    if (zero_position) {
        into->sc_count = 0;
        into->nesting = 0;
    }
}
}  // namespace

int prof_lookahead(report_walk& walk, probe_record* record, int zero_linedir_position) {
    bool have_directive = false;
    int result = sym_read_next_probe(walk.cursor, record);
    while (result == READ_LINEDIR) {
        walk.run_directive = *record;
        // A directive with an empty text counts as none.
        have_directive = !record->descr.empty();
        result = sym_read_next_probe(walk.cursor, record);
    }
    switch (result) {
        case READ_FUNCTION:
            if (have_directive)
                take_directive(&walk.pending_linedir, walk.run_directive, PROBE_LINEDIR, zero_linedir_position);
            else if (!walk.pending_linedir_in_function.descr.empty())
                take_directive(&walk.pending_linedir, walk.pending_linedir_in_function, PROBE_LINEDIR,
                               zero_linedir_position);
            walk.pending_linedir_in_function.descr.clear();
            break;
        case READ_PROBE:
            if (have_directive)
                walk.pending_linedir_in_function = walk.run_directive;
            else
                walk.pending_linedir_in_function.descr.clear();
            break;
        default:
            walk.pending_linedir.descr.clear();
            walk.pending_linedir_in_function.descr.clear();
            if (result == READ_NEW_FILE || result == READ_END) stmt_end_file(walk.stmt);
            break;
    }
    return result;
}

int prof_next_record(report_walk& walk, probe_record* record) { return prof_lookahead(walk, record, 0); }

void report_walk::start_range(source_file* first, source_file* end) {
    hold.clear();
    stmt_start_walk(stmt);
    sym_walk_range(cursor, first, end);
}

void report_walk::start_file() {
    pending_linedir.descr.clear();
    pending_linedir_in_function.descr.clear();
}

bool report_walk::start_function(const probe_record& function, bool decision_file, coverage_totals& totals,
                                 uint32_t* function_sc_count) {
    current_function = function;
    hold.start_function();
    *function_sc_count = 0;
    totals = coverage_totals();
    totals.functions = 1;
    count_function_start(&totals, function.count1);
    // Statement figures need the decisions: a function of another file, or
    // one in which the pass finds no statement, has none.
    if (decision_file) {
        uint32_t reached = 0;
        uint32_t all = 0;
        stmt_analyse_function(stmt, cursor, &function, keeping, function_sc_count, &reached, &all);
        totals.statement_hits = reached;
        totals.statement_all = all;
        if (reached != 0 || all != 0) return true;
    }
    totals.statement_na_functions = 1;
    return false;
}

// --- What a walk holds within a function ---

void function_hold::start_function() {
    decision_held_ = false;
    decision_written_ = true;
    rows_held_ = false;
    pairs_found_ = false;
}

void function_hold::clear() {
    start_function();
    mcdc_clear(mcdc_);
}

int function_hold::hold_decision(coverage_totals& totals, int view, const probe_record& probe) {
    int missed = count_probe(&totals, view, probe.kind, probe.count1, probe.count2);
    decision_ = probe;
    decision_held_ = true;
    decision_written_ = false;
    return missed;
}

const probe_record* function_hold::decision_to_write() {
    if (!decision_held_ || decision_written_) return nullptr;
    decision_written_ = true;
    return &decision_;
}

function_hold::row_count function_hold::hold_row(coverage_totals& totals, int view, const probe_record& probe) {
    row_count row;
    row.true_row = kind_role(probe.kind) == KIND_ROLE_TRUE_ROW;
    row.count = row.true_row ? probe.count1 : probe.count2;
    row.missed = count_probe(&totals, view, probe.kind, probe.count1, probe.count2);
    if (view == COVERAGE_VIEW_MCDC) {
        mcdc_add_vector(mcdc_, row.true_row ? 1 : 0, row.count, probe.descr.c_str());
        results_place_ = {probe.line, probe.sc_count, probe.nesting};
        rows_held_ = true;
    }
    return row;
}

bool function_hold::next_result(coverage_totals& totals, uint32_t* condition, int* missed, char* text) {
    if (!pairs_found_) {
        mcdc_find_pairs(mcdc_);
        pairs_found_ = true;
    }
    text[0] = '\0';
    uint32_t not_shown = 0;
    if (!mcdc_get_next_pair(mcdc_, &not_shown, condition, text)) {
        rows_held_ = false;
        pairs_found_ = false;
        return false;
    }
    *missed = count_mcdc_result(&totals, not_shown);
    return true;
}

void prof_malformed_source(const sym_walk& cursor) {
    err_fail(ERR_SYMBOL_FILE, sym_get_source_name(cursor), "");
}

// --- Heading lines shared by the listings ---

namespace {
void write_patterns(list_output& out, strlist* patterns, void (*write)(list_output&, const char*)) {
    for (void* item = strlist_first(patterns); item; item = strlist_next(patterns))
        write(out, static_cast<const char*>(item));
}
}  // namespace

void prof_write_notice_count(list_output& out) {
    uint32_t notices = err_get_notice_count();
    if (notices == 0) return;
    list_write_notice_count(out, notices);
    list_write_newline(out);
}

void prof_write_input_files(list_output& out, int32_t na_line, int32_t* any_symfile, int32_t* any_datafile) {
    int32_t symfiles = 0;
    int32_t datafiles = 0;
    files_rewind_symfiles();
    for (const char* name; (name = files_get_symfile_name()) != nullptr; files_next_symfile()) {
        list_write_symfile(out, name, files_get_symfile_modified());
        symfiles = 1;
    }
    files_rewind_datafiles();
    for (const char* name; (name = files_get_datafile_name()) != nullptr; files_next_datafile()) {
        list_write_datafile(out, name, files_get_datafile_modified());
        datafiles = 1;
    }
    if (!datafiles && na_line) list_write_datafile(out, nullptr, nullptr);
    write_patterns(out, cmdl_get_chosen_files(), list_write_chosen_file);
    write_patterns(out, cmdl_get_unchosen_files(), list_write_unchosen_file);
    if (any_symfile) *any_symfile = symfiles;
    if (any_datafile) *any_datafile = datafiles;
}

// --- Execution profile and untested code listings ---

namespace {

// State of one listing over its files.
struct listing_state {
    int mode = LISTING_PROFILE;
    int view = COVERAGE_VIEW_AS_INSTRUMENTED;
    std::string file_name;
    instr_mode file_mode{};
    int32_t file_heading_written = 0;
    int32_t function_line_written = 0;
    uint32_t function_sc_count = 0;
    walk_rows rows;
    coverage_totals function_totals;
    coverage_totals file_totals;
};

struct line_counts;

// One listing over the files of a walk: the walk, the output the text is
// formed into, the listing's own state, and the run totals and modes seen
// that its files add to.
struct listing_walk {
    listing_walk(report_walk& walk_, list_output& out_, coverage_totals& run_totals_, modes_seen& seen_)
        : walk(walk_),
          out(out_),
          run_totals(run_totals_),
          seen(seen_),
          pending_linedir(walk_.pending_linedir),
          pending_linedir_in_function(walk_.pending_linedir_in_function),
          current_function(walk_.current_function),
          hold(walk_.hold) {
        // The marks of the descriptions come from this walk's analysis.
        list_set_statement_analysis(out, &walk.stmt);
    }
    ~listing_walk() { list_set_statement_analysis(out, nullptr); }
    listing_walk(const listing_walk&) = delete;
    listing_walk& operator=(const listing_walk&) = delete;

    report_walk& walk;
    list_output& out;
    coverage_totals& run_totals;
    modes_seen& seen;
    probe_record& pending_linedir;
    probe_record& pending_linedir_in_function;
    probe_record& current_function;
    function_hold& hold;
    listing_state state;
    probe_record record;

    bool profile();
    void write_probe_line(uint32_t line, uint32_t nesting, int32_t kind, const std::string& text, uint32_t row,
                          const line_counts& counts);
    void write_file_heading();
    void prof_ensure_headings();
    void prof_write_pending_decision();
    void write_mcdc_results();
    void prof_list_counter_probe(const probe_record& probe);
    void prof_list_plain_probe(const probe_record& probe);
    void prof_count_decision(const probe_record& probe);
    void prof_list_sub_condition(const probe_record& probe);
    void prof_list_combination(const probe_record& probe);
    void prof_list_probe(const probe_record& probe);
    void prof_end_function();
    int list_function();
    void write_file_ter_block();
    int list_file();
    int prof_list_coverage_files();
};

bool listing_walk::profile() { return state.mode == LISTING_PROFILE; }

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

void listing_walk::write_probe_line(uint32_t line, uint32_t nesting, int32_t kind, const std::string& text,
                                    uint32_t row, const line_counts& counts) {
    list_put_line_number(out, line);
    list_set_nesting(out, nesting);
    list_put_description(out, kind, text.c_str(), row);
    if (counts.has_true) list_put_true_count(out, counts.true_count);
    if (counts.has_false) list_put_false_count(out, counts.false_count);
    if (counts.marker) list_put_marker(out, counts.marker);
    list_flush_line(out);
}

line_counts true_count_with_marker(uint32_t count, char marker) {
    line_counts counts;
    counts.has_true = true;
    counts.true_count = count;
    counts.marker = marker;
    return counts;
}

void listing_walk::write_file_heading() {
    list_write_newline(out);
    list_write_monitored_file(out, state.file_name.c_str(), sym_get_is_header(walk.cursor));
    list_write_instr_mode(out, &state.file_mode);
    list_write_newline(out);
    list_write_column_header(out);
    state.file_heading_written = 1;
}

// The headings a line of a function needs, each written at most once: the
// file heading, the directive before the function, the FUNCTION line, the
// directive before the probe.
void listing_walk::prof_ensure_headings() {
    if (!state.file_heading_written) write_file_heading();
    if (!pending_linedir.descr.empty()) {
        write_probe_line(pending_linedir.line, pending_linedir.nesting, PROBE_LINEDIR, pending_linedir.descr, 0,
                         line_counts());
        pending_linedir.descr.clear();
    }
    if (!state.function_line_written) {
        list_put_line_number(out, current_function.line);
        list_put_description(out, PROBE_FUNCTION, current_function.descr.c_str(), 0);
        list_put_true_count(out, current_function.count1);
        list_put_marker(out, marker_of(current_function.count1 == 0));
        list_flush_line(out);
        state.function_line_written = 1;
    }
    if (!pending_linedir_in_function.descr.empty()) {
        write_probe_line(pending_linedir_in_function.line, pending_linedir_in_function.nesting,
                         pending_linedir_in_function.kind, pending_linedir_in_function.descr, 0, line_counts());
        pending_linedir_in_function.descr.clear();
    }
}

void listing_walk::prof_write_pending_decision() {
    // A row or sub-condition without a decision before it in its function
    // still gets the headings of the line it writes.
    if (!hold.holds_decision()) {
        prof_ensure_headings();
        return;
    }
    const probe_record* held = hold.decision_to_write();
    if (!held) return;
    prof_ensure_headings();
    const probe_record& decision = *held;
    line_counts counts;
    if (kind_role(decision.kind) == KIND_ROLE_CONST_DECISION) {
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
}

// The MC/DC results of the rows held, one per condition.
void listing_walk::write_mcdc_results() {
    char text[MCDC_TEXT_SIZE];
    uint32_t condition = 0;
    int missed = 0;
    while (hold.next_result(state.function_totals, &condition, &missed, text)) {
        if (!profile() && !missed) continue;
        // A result that is not covered has normally a row of count 0 whose
        // line has put the decision line out already; a condition without
        // any pair has none, and its line must not stand without headings.
        if (!profile()) prof_write_pending_decision();
        const function_hold::place& place = hold.results_place();
        list_put_line_number(out, place.line);
        list_set_nesting(out, one_deeper(place.nesting));
        list_put_mcdc_description(out, condition, text);
        list_put_marker(out, marker_of(missed));
        list_flush_line(out);
    }
}

void listing_walk::prof_list_counter_probe(const probe_record& probe) {
    int missed = count_probe(&state.function_totals, state.view, probe.kind, probe.count1, probe.count2);
    if (!profile() && !missed) return;
    prof_ensure_headings();
    write_probe_line(probe.line, probe.nesting, probe.kind, probe.descr, 0,
                     true_count_with_marker(probe.count1, marker_of(missed)));
}

void listing_walk::prof_list_plain_probe(const probe_record& probe) {
    if (!profile()) return;
    prof_ensure_headings();
    write_probe_line(probe.line, probe.nesting, probe.kind, probe.descr, 0, line_counts());
}

void listing_walk::prof_count_decision(const probe_record& probe) {
    int missed = hold.hold_decision(state.function_totals, state.view, probe);
    if (profile() || missed) prof_write_pending_decision();
}

void listing_walk::prof_list_sub_condition(const probe_record& probe) {
    int missed = count_probe(&state.function_totals, state.view, probe.kind, probe.count1, probe.count2);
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
void listing_walk::prof_list_combination(const probe_record& probe) {
    const uint32_t row = state.rows.next();
    const function_hold::row_count held = hold.hold_row(state.function_totals, state.view, probe);
    bool zero = held.count == 0;
    line_counts counts;
    if (held.true_row) {
        counts.has_true = true;
        counts.true_count = held.count;
    } else {
        counts.has_false = true;
        counts.false_count = held.count;
    }
    if (state.view == COVERAGE_VIEW_AS_INSTRUMENTED) counts.marker = marker_of(zero);
    if (profile()) {
        prof_write_pending_decision();
        write_probe_line(probe.line, one_deeper(probe.nesting), probe.kind, probe.descr, row, counts);
    } else if (zero) {
        prof_write_pending_decision();
        if (state.view == COVERAGE_VIEW_AS_INSTRUMENTED)
            write_probe_line(probe.line, one_deeper(probe.nesting), probe.kind, probe.descr, row,
                             counts);
    }
}

void listing_walk::prof_list_probe(const probe_record& probe) {
    int32_t kind = probe.kind;
    int view = state.view;
    if (hold.results_due_before(kind)) write_mcdc_results();
    if (!kind_is_row(kind)) {
        state.rows.end();
    }
    if (probe.sc_count != 0 && probe.sc_count == state.function_sc_count) list_mark_own_sc_reached(out);
    if (!kind_shown(kind, view, state.file_mode.decision != 0)) return;
    switch (kind_role(kind)) {
        case KIND_ROLE_COUNTER: prof_list_counter_probe(probe); break;
        case KIND_ROLE_DECISION:
        case KIND_ROLE_CONST_DECISION: prof_count_decision(probe); break;
        case KIND_ROLE_TRUE_ROW:
        case KIND_ROLE_FALSE_ROW: prof_list_combination(probe); break;
        case KIND_ROLE_SUB_CONDITION: prof_list_sub_condition(probe); break;
        case KIND_ROLE_PLAIN: prof_list_plain_probe(probe); break;
        default: break;
    }
}

void listing_walk::prof_end_function() {
    if (!state.function_line_written) return;
    list_write_newline(out);
    if (profile()) {
        const coverage_totals& totals = state.function_totals;
        list_write_function_ter(out, current_function.descr.c_str(), totals.all - totals.missed, totals.all,
                                ter_percent(totals.all, totals.missed));
        list_write_function_statement_ter(out, totals.statement_hits, totals.statement_all, statement_ter(&totals));
    }
    list_write_separator(out);
}

// One function, from its start record in `record`; gives the result that
// ended it.
int listing_walk::list_function() {
    const bool statements =
        walk.start_function(record, state.file_mode.decision != 0, state.function_totals, &state.function_sc_count);
    list_set_statement_available(out, statements ? 1 : 0);
    list_clear_line(out);
    state.function_line_written = 0;
    if (profile() || record.count1 == 0) prof_ensure_headings();
    int result = prof_next_record(walk, &record);
    while (result == READ_PROBE) {
        prof_list_probe(record);
        result = prof_next_record(walk, &record);
    }
    // Rows still held belong to this function: their results close it.
    if (hold.holds_rows()) write_mcdc_results();
    if (state.file_mode.decision && state.view >= COVERAGE_VIEW_DECISION) prof_end_function();
    totals_add(&state.file_totals, &state.function_totals);
    return result;
}

void listing_walk::write_file_ter_block() {
    const coverage_totals& totals = state.file_totals;
    list_write_newline(out);
    list_write_file_ter(out, state.file_name.c_str(), totals.all - totals.missed, totals.all,
                        ter_percent(totals.all, totals.missed));
    list_write_file_statement_ter(out, totals.statement_hits, totals.statement_all, statement_ter(&totals),
                                  totals.statement_na_functions);
    list_write_separator(out);
}

// One file, from its READ_NEW_FILE; gives the result that ended it.
int listing_walk::list_file() {
    state.file_totals = coverage_totals();
    state.file_name = sym_get_source_name(walk.cursor);
    sym_get_instr_mode(walk.cursor, &state.file_mode);
    state.file_heading_written = 0;
    modes_note_file(&seen, &state.file_mode);
    if (profile()) write_file_heading();
    walk.start_file();
    int result = prof_next_record(walk, &record);
    while (result == READ_INCLUDE) {
        if (profile()) list_write_text_line(out, record.descr.c_str());
        result = prof_next_record(walk, &record);
    }
    while (result == READ_FUNCTION) result = list_function();
    // Every probe belongs to a function, and include lines stand only before
    // the first one: anything else here is a damaged description.
    if (result == READ_PROBE || result == READ_INCLUDE) prof_malformed_source(walk.cursor);
    totals_add(&run_totals, &state.file_totals);
    if (state.file_heading_written && profile()) write_file_ter_block();
    return result;
}

// The files of the walk's range; gives READ_END or READ_ERROR.
int listing_walk::prof_list_coverage_files() {
    int result = prof_next_record(walk, &record);
    while (result == READ_NEW_FILE) result = list_file();
    if (result == READ_ERROR) return result;
    if (result != READ_END) prof_malformed_source(walk.cursor);
    return result;
}

// The file sections of the coverage listing (`mode`) over the walk's range,
// formed into `out`; the totals of the files are added to `run_totals` and
// their modes noted in `seen` (walks over parts of the model add into the
// same sums). A range formed apart numbers its rows on from `carry` and
// leaves their last number there. Gives READ_END, or READ_ERROR with the
// source named by sym_walk_error_source(walk.cursor) (a record the
// instrumenter never puts where it stands ends the run at once).
int prof_walk_coverage_files(report_walk& walk, list_output& out, int mode, coverage_totals* run_totals,
                             modes_seen* seen, walk_carry* carry) {
    listing_walk listing(walk, out, *run_totals, *seen);
    listing.state.mode = mode == LISTING_UNTESTED ? LISTING_UNTESTED : LISTING_PROFILE;
    listing.state.view = cmdl_get_coverage_view();
    out.untested = mode == LISTING_UNTESTED ? 1 : 0;
    listing.state.rows.begin(carry);
    int result = listing.prof_list_coverage_files();
    listing.state.rows.finish();
    return result;
}

// A range of files of a coverage listing formed by a worker: its text, its
// totals and modes, and how its walk ended.
struct formed_listing_file {
    report_walk walk;
    list_output out;
    coverage_totals totals;
    modes_seen seen;
    walk_carry carry;
    int result = READ_END;
};

void form_listing_file(formed_listing_file& f, source_file* first, source_file* end, int mode,
                       const walk_carry& given) {
    f.totals = coverage_totals();
    f.seen = modes_seen();
    f.carry.start(given);
    list_open_memory(f.out);
    f.walk.start_range(first, end);
    f.result = prof_walk_coverage_files(f.walk, f.out, mode, &f.totals, &f.seen, &f.carry);
}

// A coverage listing: its heading, the file sections (formed side by side
// a range of files at a time, or in one walk), the totals added in file
// order, and the summary.
class coverage_part final : public report_part {
public:
    // Into `out`, or into an output of its own when there is none.
    coverage_part(int mode, list_output* out, stmt_keeping keeping)
        : own_(out ? nullptr : std::make_unique<list_output>()), out_(out ? *out : *own_), mode_(mode) {
        if (own_) list_start_output(*own_);
        walk_.keeping = keeping;
    }

    out_report& output() override { return out_.report; }

    void write_heading() override {
        std::string date = util_now_text();
        if (mode_ != LISTING_UNTESTED)
            list_write_profile_banner(out_);
        else
            list_write_untested_banner(out_);
        prof_write_input_files(out_, 1, nullptr, nullptr);
        list_write_produced_at(out_, date.c_str());
        list_write_coverage_view(out_, view_);
        list_write_newline(out_);
        prof_write_notice_count(out_);
    }

    void write_files() override {
        if (prof_walk_coverage_files(walk_, out_, mode_, &run_totals_, &seen_, nullptr) == READ_ERROR)
            err_fail(ERR_SYMBOL_FILE, sym_walk_error_source(walk_.cursor), "");
    }

    void make_slots(size_t window) override {
        slots_.resize(window);
        for (auto& slot : slots_) {
            slot = std::make_unique<formed_listing_file>();
            slot->walk.keeping = walk_.keeping;
        }
    }

    void form(source_file* first, source_file* end, size_t slot) override {
        form_listing_file(*slots_[slot], first, end, mode_, walk_carry());
    }

    void take(source_file* first, source_file* end, size_t slot) override {
        formed_listing_file& f = *slots_[slot];
        carry_.take(f.carry, [&](const walk_carry& given) {
            try {
                form_listing_file(f, first, end, mode_, given);
            } catch (const err_failure&) {
                // What was formed before the failure is written, as the walk would have.
                list_write_chars(out_, f.out.text.data(), f.out.text.size());
                throw;
            }
        });
        list_write_owned(out_, f.out.text);
        part_release_text(f.out.text);
        if (f.result == READ_ERROR) err_fail(ERR_SYMBOL_FILE, sym_walk_error_source(f.walk.cursor), "");
        totals_add(&run_totals_, &f.totals);
        modes_add(&seen_, &f.seen);
    }

    void write_closing() override {
        list_write_summary(out_, sym_count_source_files(), sym_count_header_files(), run_totals_.functions,
                           sym_count_lines(), ter_percent(run_totals_.all, run_totals_.missed),
                           run_totals_.all - run_totals_.missed, run_totals_.all, &seen_, view_);
        list_write_statement_summary(out_, statement_ter(&run_totals_), run_totals_.statement_hits,
                                     run_totals_.statement_all, run_totals_.statement_na_functions);
    }

private:
    std::unique_ptr<list_output> own_;
    list_output& out_;
    const int mode_;
    const int view_ = cmdl_get_coverage_view();
    report_walk walk_;  // the walk of the model in one piece
    coverage_totals run_totals_;
    modes_seen seen_;
    walk_carry carry_;  // what the ranges taken so far carry into the next
    std::vector<std::unique_ptr<formed_listing_file>> slots_;
};

}  // namespace

std::unique_ptr<report_part> prof_coverage_part(int mode, stmt_keeping keeping) {
    return std::make_unique<coverage_part>(mode, nullptr, keeping);
}

void prof_write_coverage_listing(list_output& out, int mode) {
    coverage_part part(mode, &out, STMT_TAKE_KEPT);
    part_run(part);
}
