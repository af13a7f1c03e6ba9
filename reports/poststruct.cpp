// The structured-report walk: header, notices, files, functions, probes and
// summaries, written through the format table of a syntax (XML or JSON).
#include "poststruct.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "postcfg.h"
#include "postcmdl.h"
#include "postcount.h"
#include "posterr.h"
#include "postfiles.h"
#include "postiter.h"
#include "postjson.h"
#include "postkind.h"
#include "postmcdc.h"
#include "postout.h"
#include "postprof.h"
#include "postpart.h"
#include "poststmt.h"
#include "postsym.h"
#include "postutil.h"

const char* const struct_copyright_lines[2] = {
    "Copyright (c) The ruxpost developers.",
    "All rights reserved.",
};

namespace {

// The state of one report: its output, the current file and function, and
// the sums of function, file and run.
struct compiled_syntax;

struct report_state {
    const struct_syntax* syntax = nullptr;
    const compiled_syntax* compiled = nullptr;  // the syntax's format texts, cut into pieces
    report_walk* walk = nullptr;  // the records and what the walk holds back
    int view = COVERAGE_VIEW_AS_INSTRUMENTED;

    out_report file;  // the report file
    // Where the text goes: the report file, or `memory` while a worker forms
    // the text of one source file.
    out_report* report = nullptr;
    std::string memory;
    std::string& text() { return report ? report->text() : memory; }
    void written() {
        if (report) report->written();
    }

    // The current file.
    std::string file_name;
    instr_mode file_mode{};
    int32_t file_is_header = 0;
    uint32_t sym_rewrite_count = 0;
    uint32_t sym_update_count = 0;
    uint32_t data_rewrite_count = 0;
    uint32_t data_update_count = 0;

    coverage_totals function_totals;
    coverage_totals file_totals;
    coverage_totals run_totals;

    // The current function.
    int32_t statement_available = 1;
    uint32_t function_sc_count = 0;
    int32_t function_head_written = 0;
    int32_t parameters_written = 0;
    walk_rows rows;
    int32_t own_sc_reached = 0;
    int32_t function_try_block_seen = 0;

    std::string description;  // scratch for kind_describe
};

// --- Output ---

// A format text cut once into its pieces: literal text, each followed by the
// letter of a conversion ('\0': none), so that forming a report does not
// read its format texts again and again.
struct format_piece {
    const char* text;
    size_t length;
    char conversion;
};

struct compiled_text {
    size_t length = 0;  // of the whole format text
    bool cut = false;   // false: a conversion that is none; formed by struct_format
    std::vector<format_piece> pieces;
};

struct compiled_syntax {
    const struct_syntax* syntax = nullptr;
    std::vector<compiled_text> texts;
};

size_t conversion_length(const char* p);
void append_real(std::string& out, double value);

compiled_text cut_text(const char* format) {
    compiled_text text;
    text.length = std::strlen(format);
    const char* p = format;
    for (;;) {
        const char* percent = std::strchr(p, '%');
        if (!percent) {
            text.pieces.push_back({p, std::strlen(p), '\0'});
            break;
        }
        if (percent[1] == '%') {
            text.pieces.push_back({p, static_cast<size_t>(percent - p) + 1, '\0'});
            p = percent + 2;
            continue;
        }
        size_t length = conversion_length(percent + 1);
        if (length == 0) return text;
        text.pieces.push_back({p, static_cast<size_t>(percent - p), percent[length]});
        p = percent + 1 + length;
    }
    text.cut = true;
    return text;
}

// The format texts of `syntax` cut into pieces, made once per syntax (on the
// main thread, before any worker forms text) and kept.
const compiled_syntax* compiled_of(const struct_syntax* syntax) {
    static std::vector<compiled_syntax*>& made = *new std::vector<compiled_syntax*>;
    for (const compiled_syntax* compiled : made)
        if (compiled->syntax == syntax) return compiled;
    auto* compiled = new compiled_syntax;
    compiled->syntax = syntax;
    for (int index = 0; index < ST_TEXT_COUNT; ++index) compiled->texts.push_back(cut_text(syntax->texts[index]));
    made.push_back(compiled);
    return compiled;
}

// struct_format over a text cut into pieces. The pieces and numbers gather
// in a buffer and go into `out` together, before each text argument (which
// the escape appends itself) and at the end.
int format_pieces(std::string& out, const compiled_text& text, const struct_arg* args, size_t count,
                  struct_escape_function escape) {
    char buffer[512];
    size_t filled = 0;
    auto flush = [&] {
        out.append(buffer, filled);
        filled = 0;
    };
    auto add_piece = [&](const format_piece& piece) {
        const char* data = piece.text;
        const size_t length = piece.length;
        if (length > sizeof buffer - filled) {
            flush();
            if (length > sizeof buffer) {
                out.append(data, length);
                return;
            }
        }
        std::memcpy(buffer + filled, data, length);
        filled += length;
    };
    size_t used = 0;
    for (const format_piece& piece : text.pieces) {
        add_piece(piece);
        if (piece.conversion == '\0') continue;
        if (used == count) {
            flush();
            return 0;
        }
        const struct_arg& arg = args[used++];
        switch (piece.conversion) {
            case 's':
                flush();
                if (arg.type == struct_arg::TEXT)
                    escape(out, arg.text);
                else if (arg.type == struct_arg::RAW_TEXT)
                    out.append(arg.text);
                else
                    return 0;
                break;
            case 'u':
            case 'd': {
                if (arg.type != (piece.conversion == 'u' ? struct_arg::UNSIGNED : struct_arg::SIGNED)) {
                    flush();
                    return 0;
                }
                if (sizeof buffer - filled < 24) flush();
                char* end = piece.conversion == 'u'
                                ? std::to_chars(buffer + filled, buffer + sizeof buffer, arg.unsigned_value).ptr
                                : std::to_chars(buffer + filled, buffer + sizeof buffer, arg.signed_value).ptr;
                filled = static_cast<size_t>(end - buffer);
                break;
            }
            default:
                flush();
                if (arg.type != struct_arg::REAL) return 0;
                append_real(out, arg.real_value);
                break;
        }
    }
    flush();
    return used == count ? 1 : 0;
}

int format_in(std::string& out, const struct_syntax* syntax, const compiled_syntax* compiled, int index,
              const struct_arg* args, size_t count) {
    if (compiled && compiled->texts[index].cut)
        return format_pieces(out, compiled->texts[index], args, count, syntax->escape);
    return struct_format(out, syntax->texts[index], args, count, syntax->escape);
}

int format_text(report_state& st, int index, const struct_arg* args, size_t count) {
    return format_in(st.text(), st.syntax, st.compiled, index, args, count);
}

void put_text(report_state& st, int index) {
    if (st.compiled)
        st.text().append(st.syntax->texts[index], st.compiled->texts[index].length);
    else
        st.text() += st.syntax->texts[index];
    st.written();
}

void put(report_state& st, int index, std::initializer_list<struct_arg> args) {
    if (!format_text(st, index, args.begin(), args.size())) err_internal(st.syntax->module, __LINE__);
    st.written();
}

// A text whose one argument is a truth value, written as each syntax's own
// word for it.
void put_truth(report_state& st, int index, bool value) {
    const struct_arg word = struct_text_arg(value ? st.syntax->true_word : st.syntax->false_word);
    if (!format_text(st, index, &word, 1)) err_internal(st.syntax->module, __LINE__);
    st.written();
}

const char* describe(report_state& st, int kind, const std::string& text) {
    kind_describe(kind, text.c_str(), st.description);
    return st.description.c_str();
}

// A probe object: type word, the numbers in the order of the template, and
// the description.
void put_probe(report_state& st, int index, const char* type_word, std::initializer_list<uint32_t> numbers,
               const char* description) {
    struct_arg args[8];
    if (numbers.size() > 6) err_internal(st.syntax->module, __LINE__);
    size_t count = 0;
    args[count++] = struct_text_arg(type_word);
    for (uint32_t n : numbers) args[count++] = struct_unsigned_arg(n);
    args[count++] = struct_text_arg(description);
    if (!format_text(st, index, args, count)) err_internal(st.syntax->module, __LINE__);
    st.written();
}

void put_linedir(report_state& st, int index, const probe_record& directive) {
    put(st, index,
        {struct_unsigned_arg(directive.line), struct_unsigned_arg(directive.sc_count),
         struct_unsigned_arg(directive.nesting), struct_text_arg(directive.descr.c_str())});
}

// --- Header and notices ---

const char* view_text(int view) {
    switch (view) {
        case COVERAGE_VIEW_FUNCTION: return "Reduced to function coverage";
        case COVERAGE_VIEW_DECISION: return "Reduced to decision coverage";
        case COVERAGE_VIEW_CONDITION: return "Reduced to condition coverage";
        case COVERAGE_VIEW_MCDC: return "Reduced to MC/DC coverage";
        default: return "As instrumented";
    }
}

void write_copyright(report_state& st) {
    put_text(st, ST_COPYRIGHT_OPEN);
    for (size_t i = 0; i < 2; ++i) {
        if (i > 0) put_text(st, ST_COPYRIGHT_SEPARATOR);
        put(st, ST_COPYRIGHT_LINE, {struct_raw_text_arg(struct_copyright_lines[i])});
    }
    put_text(st, ST_COPYRIGHT_CLOSE);
}

void write_input_files(report_state& st) {
    put_text(st, ST_SYMBOLFILES_OPEN);
    files_rewind_symfiles();
    for (int first = 1; const char* name = files_get_symfile_name(); first = 0) {
        if (!first) put_text(st, ST_LIST_SEPARATOR);
        const char* modified = files_get_symfile_modified();
        put(st, ST_SYMBOLFILE, {struct_text_arg(name), struct_text_arg(modified ? modified : "")});
        files_next_symfile();
    }
    put_text(st, ST_SYMBOLFILES_CLOSE);

    put_text(st, ST_DATAFILES_OPEN);
    files_rewind_datafiles();
    for (int first = 1; const char* name = files_get_datafile_name(); first = 0) {
        if (!first) put_text(st, ST_LIST_SEPARATOR);
        const char* modified = files_get_datafile_modified();
        put(st, ST_DATAFILE, {struct_text_arg(name), struct_text_arg(modified ? modified : "")});
        files_next_datafile();
    }
    put_text(st, ST_DATAFILES_CLOSE);
}

void write_text_list(report_state& st, int open, int item, int close, strlist* list) {
    put_text(st, open);
    int first = 1;
    for (void* text = strlist_first(list); text; text = strlist_next(list), first = 0) {
        if (!first) put_text(st, ST_LIST_SEPARATOR);
        put(st, item, {struct_text_arg(static_cast<const char*>(text))});
    }
    put_text(st, close);
}

void write_header_info(report_state& st) {
    std::string now = util_now_text();
    put_text(st, ST_HEADER_OPEN);
    put_text(st, ST_VERSION);
    write_copyright(st);
    write_input_files(st);
    write_text_list(st, ST_CHOSEN_OPEN, ST_PATTERN, ST_CHOSEN_CLOSE, cmdl_get_chosen_files());
    write_text_list(st, ST_UNCHOSEN_OPEN, ST_PATTERN, ST_UNCHOSEN_CLOSE, cmdl_get_unchosen_files());
    put(st, ST_REPORT_GENERATED, {struct_text_arg(now.c_str())});
    put(st, ST_REQUESTED_VIEW, {struct_text_arg(view_text(st.view))});
    const char* options = cmdl_get_options_text();
    put(st, ST_OPTIONS, {struct_text_arg(options ? options : "")});
    put(st, ST_COST_FUNCTION, {struct_text_arg(cfg_get_param(PARAM_TIMER))});
    put(st, ST_COST_TYPE, {struct_text_arg(cfg_get_param(PARAM_EXECUTION_COST_TYPE))});
    put(st, ST_COST_SCALING, {struct_text_arg(cfg_get_param(PARAM_TICK))});
    put_text(st, ST_HEADER_CLOSE);
}

void write_notices(report_state& st) {
    put_text(st, ST_NOTICES_OPEN);
    uint32_t count = err_get_notice_count();
    for (uint32_t index = 0; index < count; ++index) {
        if (index > 0) put_text(st, ST_LIST_SEPARATOR);
        std::string text = err_get_notice_text(index);
        put(st, ST_NOTICE, {struct_text_arg(text.c_str())});
    }
    put_text(st, ST_NOTICES_CLOSE);
}

// --- Probes ---

// The directive held for the next probe that is written, written before it.
void write_directive_in_function(report_state& st) {
    if (st.walk->pending_linedir_in_function.descr.empty()) return;
    put_linedir(st, ST_PROBE_LINEDIR_IN_FUNCTION, st.walk->pending_linedir_in_function);
    st.walk->pending_linedir_in_function.descr.clear();
}

void write_mcdc_results(report_state& st) {
    function_hold& hold = st.walk->hold;
    char text[MCDC_TEXT_SIZE];
    uint32_t subcond_no = 0;
    int missed = 0;
    while (hold.next_result(st.function_totals, &subcond_no, &missed, text)) {
        const function_hold::place& place = hold.results_place();
        put_text(st, ST_PROBE_SEPARATOR);
        put_probe(st, missed ? ST_PROBE_CONDITION_ALARMED : ST_PROBE_CONDITION, "mcdc",
                  {place.line, place.sc_count, place.nesting, subcond_no}, text);
    }
}

// The rest of the function's head: parameters (unless a parameters record
// wrote them), defining line, call count, execution costs, the opening of
// the probe list and the function's own probe.
void write_function_head(report_state& st) {
    const probe_record& function = st.walk->current_function;
    if (!st.parameters_written) put(st, ST_PARAMETERS, {struct_text_arg("")});
    put(st, ST_DEFINED_AT_LINE, {struct_unsigned_arg(function.line)});
    put(st, ST_CALL_COUNT, {struct_unsigned_arg(function.count1)});
    if (st.file_mode.inclusive_timing || st.file_mode.exclusive_timing) {
        int32_t total = 0;
        int32_t largest = 0;
        double average = 0.0;
        cost_scale(function.timer_sum, function.timer_max, function.count1, cfg_get_tick_divisor(), &total,
                   &largest, &average);
        put(st, ST_TOTAL_COST, {struct_signed_arg(total)});
        put(st, ST_AVERAGE_COST, {struct_real_arg(average)});
        put(st, ST_MAX_COST, {struct_signed_arg(largest)});
    } else {
        put_text(st, ST_TOTAL_COST_NONE);
        put_text(st, ST_AVERAGE_COST_NONE);
        put_text(st, ST_MAX_COST_NONE);
    }
    put_text(st, ST_PROBES_OPEN);
    put_probe(st, function.count1 > 0 ? ST_PROBE_COUNT1 : ST_PROBE_COUNT1_ALARMED, kind_type_word(PROBE_FUNCTION),
              {function.count1, function.line, function.sc_count, function.nesting},
              describe(st, PROBE_FUNCTION, function.descr));
    st.own_sc_reached = 0;
    st.function_try_block_seen = 0;
    st.function_head_written = 1;
}

// Whether the statement mark of a record is asked for and how it is shown.
enum mark_answer { MARK_NONE = -1, MARK_FALSE = 0, MARK_TRUE = 1 };

// A mark whose 0 is shown as "not passed".
mark_answer ask_mark(report_state& st) { return stmt_get_next_exepassed(st.walk->stmt) ? MARK_TRUE : MARK_FALSE; }
// A mark whose 0 is not shown at all.
mark_answer ask_mark_true_only(report_state& st) {
    return stmt_get_next_exepassed(st.walk->stmt) ? MARK_TRUE : MARK_NONE;
}

// The statement mark of a written record, by the mark rule of its kind.
mark_answer statement_mark(report_state& st, const probe_record& record) {
    if (!st.statement_available) return MARK_NONE;
    switch (kind_mark_rule(record.kind)) {
        case KIND_MARK_FUNCTION_END: return st.function_try_block_seen ? ask_mark(st) : MARK_NONE;
        case KIND_MARK_BLOCK_END: return record.nesting > 0 || !st.own_sc_reached ? ask_mark(st) : MARK_NONE;
        case KIND_MARK_ALWAYS: return ask_mark(st);
        case KIND_MARK_PASSED_ONLY: return ask_mark_true_only(st);
        default: return MARK_NONE;
    }
}

void write_counter_probe(report_state& st, const probe_record& record) {
    const char* type_word = kind_type_word(record.kind);
    if (!type_word) err_internal(st.syntax->module, st.syntax->counter_probe_error_line);
    int alarmed = count_probe(&st.function_totals, st.view, record.kind, record.count1, record.count2);
    put_text(st, ST_PROBE_SEPARATOR);
    write_directive_in_function(st);
    mark_answer mark = statement_mark(st, record);
    int index;
    if (mark == MARK_NONE)
        index = alarmed ? ST_PROBE_COUNT1_ALARMED : ST_PROBE_COUNT1;
    else if (mark == MARK_TRUE)
        index = alarmed ? ST_PROBE_COUNT1_ALARMED_PASSED : ST_PROBE_COUNT1_PASSED;
    else
        index = alarmed ? ST_PROBE_COUNT1_ALARMED_NOT_PASSED : ST_PROBE_COUNT1_NOT_PASSED;
    put_probe(st, index, type_word, {record.count1, record.line, record.sc_count, record.nesting},
              describe(st, record.kind, record.descr));
}

void write_plain_probe(report_state& st, const probe_record& record) {
    const char* type_word = kind_type_word(record.kind);
    if (!type_word) err_internal(st.syntax->module, st.syntax->plain_probe_error_line);
    put_text(st, ST_PROBE_SEPARATOR);
    write_directive_in_function(st);
    if (record.kind == PROBE_FUNCTION_TRY_BLOCK) st.function_try_block_seen = 1;
    mark_answer mark = statement_mark(st, record);
    int index = mark == MARK_NONE ? ST_PROBE_PLAIN : mark == MARK_TRUE ? ST_PROBE_PLAIN_PASSED
                                                                       : ST_PROBE_PLAIN_NOT_PASSED;
    put_probe(st, index, type_word, {record.line, record.sc_count, record.nesting},
              describe(st, record.kind, record.descr));
}

bool is_two_way_decision(int kind) { return kind_role(kind) == KIND_ROLE_DECISION; }
bool is_constant_decision(int kind) { return kind_role(kind) == KIND_ROLE_CONST_DECISION; }

// Writes the decision that the walk holds, once.
void flush_decision(report_state& st) {
    const probe_record* held = st.walk->hold.decision_to_write();
    if (!held) return;
    const probe_record& decision = *held;
    const char* type_word = kind_type_word(decision.kind);
    if (!type_word || !(is_two_way_decision(decision.kind) || is_constant_decision(decision.kind)))
        err_internal(st.syntax->module, st.syntax->decision_error_line);
    put_text(st, ST_PROBE_SEPARATOR);
    write_directive_in_function(st);
    const char* description = describe(st, decision.kind, decision.descr);
    if (is_two_way_decision(decision.kind)) {
        int index = decision.count1 > 0 && decision.count2 > 0 ? ST_PROBE_BOTH_COUNTS : ST_PROBE_BOTH_COUNTS_ALARMED;
        put_probe(st, index, type_word,
                  {decision.count1, decision.count2, decision.line, decision.sc_count, decision.nesting},
                  description);
    } else if (decision.count1 > 0) {
        put_probe(st, ST_PROBE_COUNT1, type_word, {decision.count1, decision.line, decision.sc_count, decision.nesting},
                  description);
    } else if (decision.count2 > 0) {
        put_probe(st, ST_PROBE_COUNT2, type_word, {decision.count2, decision.line, decision.sc_count, decision.nesting},
                  description);
    } else {
        put_probe(st, ST_PROBE_COUNT1_ALARMED, type_word, {0u, decision.line, decision.sc_count, decision.nesting},
                  description);
    }
}

void write_decision(report_state& st, const probe_record& record) {
    st.walk->hold.hold_decision(st.function_totals, st.view, record);
    flush_decision(st);
}

// A multicondition row (kinds 75, 76), in views 3 and 4.
void write_row(report_state& st, const probe_record& record) {
    // A decision still held is written first, with its own separator.
    flush_decision(st);
    put_text(st, ST_PROBE_SEPARATOR);
    const uint32_t row = st.rows.next();
    const function_hold::row_count held = st.walk->hold.hold_row(st.function_totals, st.view, record);
    int index = held.true_row ? (held.missed ? ST_PROBE_TRUE_ROW_ALARMED : ST_PROBE_TRUE_ROW)
                              : (held.missed ? ST_PROBE_FALSE_ROW_ALARMED : ST_PROBE_FALSE_ROW);
    put_probe(st, index, kind_type_word(record.kind),
              {held.count, record.line, record.sc_count, record.nesting, row},
              describe(st, record.kind, record.descr));
}

// A sub-condition (kind 77), in view 2.
void write_sub_condition(report_state& st, const probe_record& record) {
    flush_decision(st);
    put_text(st, ST_PROBE_SEPARATOR);
    int alarmed = count_probe(&st.function_totals, st.view, record.kind, record.count1, record.count2);
    put_probe(st, alarmed ? ST_PROBE_BOTH_COUNTS_ALARMED : ST_PROBE_BOTH_COUNTS, kind_type_word(record.kind),
              {record.count1, record.count2, record.line, record.sc_count, record.nesting},
              describe(st, record.kind, record.descr));
}

// One record of the current function after its start.
void write_probe(report_state& st, probe_record& record) {
    int kind = record.kind;
    if (st.walk->hold.results_due_before(kind)) write_mcdc_results(st);
    if (!kind_is_row(kind)) {
        st.rows.end();
    }
    if (record.sc_count != 0 && record.sc_count == st.function_sc_count) st.own_sc_reached = 1;
    // A parameters record belongs before the head; one met after the head has
    // no place left in the function and is passed over.
    if (kind == PROBE_PARAMETERS && !st.function_head_written) {
        put(st, ST_PARAMETERS, {struct_text_arg(record.descr.c_str())});
        st.parameters_written = 1;
    }
    if (!st.function_head_written) write_function_head(st);

    int v = st.view;
    // The function's end is written in every view: where it does not count
    // it is written as the end without a counter.
    if (kind_ends_function(kind)) {
        if (kind_counted(kind, v)) {
            write_counter_probe(st, record);
        } else {
            record.kind = PROBE_FUNCTION_END_NR;
            write_plain_probe(st, record);
        }
        return;
    }
    // Every other record is written where the listing of a decision file
    // shows it.
    if (!kind_shown(kind, v, true)) return;
    switch (kind_role(kind)) {
        case KIND_ROLE_PLAIN: write_plain_probe(st, record); break;
        case KIND_ROLE_COUNTER: write_counter_probe(st, record); break;
        case KIND_ROLE_DECISION:
        case KIND_ROLE_CONST_DECISION: write_decision(st, record); break;
        case KIND_ROLE_TRUE_ROW:
        case KIND_ROLE_FALSE_ROW: write_row(st, record); break;
        case KIND_ROLE_SUB_CONDITION: write_sub_condition(st, record); break;
        default: break;
    }
}

// --- Functions ---

void write_function_summary(report_state& st) {
    const coverage_totals& f = st.function_totals;
    totals_add(&st.file_totals, &f);
    put_text(st, ST_PROBES_CLOSE);
    put_text(st, ST_FUNCTION_SUMMARY_OPEN);
    put(st, ST_FUNCTION_TER, {struct_unsigned_arg(ter_percent(f.all, f.missed))});
    put(st, ST_FUNCTION_HITS, {struct_unsigned_arg(f.all - f.missed)});
    put(st, ST_FUNCTION_ALL, {struct_unsigned_arg(f.all)});
    bool available = st.file_mode.decision && st.statement_available;
    put(st, ST_FUNCTION_STATEMENT_TER, {struct_unsigned_arg(available ? statement_ter(&f) : 100)});
    put(st, ST_FUNCTION_STATEMENT_HITS, {struct_unsigned_arg(available ? f.statement_hits : 0)});
    put(st, ST_FUNCTION_STATEMENT_ALL, {struct_unsigned_arg(available ? f.statement_all : 0)});
    put_truth(st, ST_FUNCTION_STATEMENT_AVAILABLE, available);
    put_text(st, ST_FUNCTION_SUMMARY_CLOSE);
    put_text(st, ST_FUNCTION_CLOSE);
}

// One function, from its start record in `record`; returns the result of
// the first record after it, which is left in `record`.
int write_function(report_state& st, probe_record& record, int first) {
    if (!first) put_text(st, ST_FUNCTION_SEPARATOR);
    st.statement_available = st.walk->start_function(record, st.file_mode.decision != 0, st.function_totals,
                                                     &st.function_sc_count);
    if (!st.walk->pending_linedir.descr.empty()) {
        put_linedir(st, ST_LINEDIR, st.walk->pending_linedir);
        st.walk->pending_linedir.descr.clear();
    }
    put(st, ST_FUNCTION_OPEN, {struct_text_arg(record.descr.c_str())});

    int result = prof_lookahead(*st.walk, &record, 1);
    st.function_head_written = 0;
    st.parameters_written = 0;
    while (result == READ_PROBE) {
        write_probe(st, record);
        result = prof_lookahead(*st.walk, &record, 1);
    }
    // Rows still held belong to this function, and a function without any
    // record after its start still gets its head and an empty probe list.
    if (st.walk->hold.holds_rows()) write_mcdc_results(st);
    if (!st.function_head_written) write_function_head(st);
    write_function_summary(st);
    return result;
}

// --- Files ---

void write_file_head(report_state& st) {
    put(st, ST_FILE_NAME, {struct_text_arg(st.file_name.c_str())});
    put(st, ST_FILE_TYPE, {struct_text_arg(st.file_is_header ? "header" : "source")});
    std::string mode = mode_text(&st.file_mode);
    put(st, ST_INSTRUMENTATION_MODE, {struct_text_arg(mode.c_str())});
    std::string stamp = util_date_text(sym_get_instr_time(st.walk->cursor));
    put(st, ST_INSTRUMENTATION_TIMESTAMP, {struct_text_arg(stamp.c_str())});
    put(st, ST_SYM_REWRITE_COUNT, {struct_unsigned_arg(st.sym_rewrite_count)});
    put(st, ST_SYM_UPDATE_COUNT, {struct_unsigned_arg(st.sym_update_count)});
    put(st, ST_DATA_REWRITE_COUNT, {struct_unsigned_arg(st.data_rewrite_count)});
    put(st, ST_DATA_UPDATE_COUNT, {struct_unsigned_arg(st.data_update_count)});
}

// The source lines of the current file. Once the walk has left the file the
// iteration knows them; a file whose walk broke off (the report then ends
// with an error) is looked up in the model by its whole name as the walk
// served it (cut to SYM_SOURCE_NAME_LIMIT characters), so that "a.c" is not
// taken for an "a.cpp" before it.
uint32_t current_file_lines(const report_state& st, int finished) {
    if (st.file_is_header) return 0;
    if (finished) return sym_get_lines(st.walk->cursor);
    for (const source_file* file = source_files; file; file = file->next)
        if (!file->is_header && std::string_view(file->name).substr(0, SYM_SOURCE_NAME_LIMIT) == st.file_name)
            return file->lines;
    return 0;
}

void write_file_summary(report_state& st, int finished) {
    const coverage_totals& f = st.file_totals;
    totals_add(&st.run_totals, &f);
    put_text(st, ST_FILE_SUMMARY_OPEN);
    put(st, ST_FILE_FUNCTIONS, {struct_unsigned_arg(f.functions)});
    put(st, ST_FILE_LINES, {struct_unsigned_arg(current_file_lines(st, finished))});
    put(st, ST_FILE_TER, {struct_unsigned_arg(ter_percent(f.all, f.missed))});
    put(st, ST_FILE_HITS, {struct_unsigned_arg(f.all - f.missed)});
    put(st, ST_FILE_ALL, {struct_unsigned_arg(f.all)});
    bool decision = st.file_mode.decision;
    put(st, ST_FILE_STATEMENT_TER, {struct_unsigned_arg(decision ? statement_ter(&f) : 100)});
    put(st, ST_FILE_STATEMENT_HITS, {struct_unsigned_arg(decision ? f.statement_hits : 0)});
    put(st, ST_FILE_STATEMENT_ALL, {struct_unsigned_arg(decision ? f.statement_all : 0)});
    put(st, ST_FILE_STATEMENT_NA_FUNCTIONS, {struct_unsigned_arg(f.statement_na_functions)});
    put_text(st, ST_FILE_SUMMARY_CLOSE);
    put_text(st, ST_FILE_CLOSE);
}

void start_file(report_state& st, modes_seen* seen) {
    st.file_is_header = sym_get_is_header(st.walk->cursor);
    st.file_totals = coverage_totals{};
    st.file_name = sym_get_source_name(st.walk->cursor);
    sym_get_instr_mode(st.walk->cursor, &st.file_mode);
    sym_get_counts(st.walk->cursor, &st.sym_rewrite_count, &st.sym_update_count, &st.data_rewrite_count,
                   &st.data_update_count);
    modes_note_file(seen, &st.file_mode);
}

// The include lines at the start of a file; returns the first result after them.
int write_includes(report_state& st, probe_record& record, int result) {
    if (result != READ_INCLUDE) return result;
    put_text(st, ST_INCLUDES_OPEN);
    for (int first = 1; result == READ_INCLUDE; first = 0) {
        if (!first) put_text(st, ST_INCLUDE_SEPARATOR);
        put(st, ST_INCLUDE, {struct_text_arg(record.descr.c_str())});
        result = prof_lookahead(*st.walk, &record, 1);
    }
    put_text(st, ST_INCLUDES_CLOSE);
    return result;
}

// One file from its READ_NEW_FILE in `record`; returns the result that ended it.
int write_file(report_state& st, probe_record& record, modes_seen* seen) {
    start_file(st, seen);
    write_file_head(st);
    st.walk->start_file();
    int result = write_includes(st, record, prof_lookahead(*st.walk, &record, 1));
    put_text(st, ST_FUNCTIONS_OPEN);
    for (int first_function = 1; result == READ_FUNCTION; first_function = 0)
        result = write_function(st, record, first_function);
    put_text(st, ST_FUNCTIONS_CLOSE);
    write_file_summary(st, result == READ_NEW_FILE || result == READ_END);
    return result;
}

// A probe outside any function, or an include line after the first
// function, belongs to no place of the report: the run ends after the
// file list is closed.
bool is_misplaced(int result) { return result == READ_PROBE || result == READ_INCLUDE; }

[[noreturn]] void fail_after_files(report_state& st, int result) {
    if (result == READ_ERROR) err_fail(ERR_SYMBOL_FILE, sym_walk_error_source(st.walk->cursor), "");
    err_fail(ERR_SYMBOL_FILE, st.file_name.c_str(), "");
}

// The files in one walk, between the opening and the closing of the file
// list (which the report writes).
void write_files_in_walk(report_state& st, modes_seen* seen) {
    probe_record record;
    int result = prof_lookahead(*st.walk, &record, 1);
    for (int first = 1; result == READ_NEW_FILE; first = 0) {
        if (!first) put_text(st, ST_FILE_SEPARATOR);
        result = write_file(st, record, seen);
    }
    if (result == READ_ERROR || is_misplaced(result)) {
        put_text(st, ST_FILES_CLOSE);
        fail_after_files(st, result);
    }
}

// A range of source files of a structured report formed by a worker.
struct formed_struct_file {
    report_walk walk;
    report_state st;
    modes_seen seen;
    walk_carry carry;
    int started = 0;  // the range began with a file
    int result = READ_END;
};

// Forms the files [first, end) into `f`.
void form_struct_files(formed_struct_file& f, const report_state& run, source_file* first, source_file* end,
                       const walk_carry& given) {
    report_state& st = f.st;
    st.syntax = run.syntax;
    st.compiled = run.compiled;
    st.view = run.view;
    st.walk = &f.walk;
    st.report = nullptr;
    st.memory.clear();
    st.run_totals = coverage_totals{};
    f.carry.start(given);
    st.rows.begin(&f.carry);
    f.seen = modes_seen();
    f.walk.start_range(first, end);
    probe_record record;
    int result = prof_lookahead(f.walk, &record, 1);
    f.started = result == READ_NEW_FILE;
    // The separator before the range's first file is the writer's.
    for (int first_file = 1; result == READ_NEW_FILE; first_file = 0) {
        if (!first_file) put_text(st, ST_FILE_SEPARATOR);
        result = write_file(st, record, &f.seen);
    }
    f.result = result;
    st.rows.finish();
}

// --- Run summary ---

void write_overall_summary(report_state& st, const modes_seen* seen) {
    const coverage_totals& r = st.run_totals;
    put_text(st, ST_SUMMARY_OPEN);
    std::string words = view_words(seen, st.view);
    put(st, ST_SUMMARY_VIEWS, {struct_text_arg(words.c_str())});
    put(st, ST_SUMMARY_FILES, {struct_unsigned_arg(sym_count_source_files())});
    put(st, ST_SUMMARY_HEADERS, {struct_unsigned_arg(sym_count_header_files())});
    put(st, ST_SUMMARY_FUNCTIONS, {struct_unsigned_arg(r.functions)});
    put(st, ST_SUMMARY_LINES, {struct_unsigned_arg(sym_count_lines())});
    put(st, ST_SUMMARY_TER, {struct_unsigned_arg(ter_percent(r.all, r.missed))});
    put(st, ST_SUMMARY_HITS, {struct_unsigned_arg(r.all - r.missed)});
    put(st, ST_SUMMARY_ALL, {struct_unsigned_arg(r.all)});
    bool statements = seen->decision || seen->multicondition;
    put(st, ST_SUMMARY_STATEMENT_TER, {struct_unsigned_arg(statements ? statement_ter(&r) : 100)});
    put(st, ST_SUMMARY_STATEMENT_HITS, {struct_unsigned_arg(statements ? r.statement_hits : 0)});
    put(st, ST_SUMMARY_STATEMENT_ALL, {struct_unsigned_arg(statements ? r.statement_all : 0)});
    put(st, ST_SUMMARY_STATEMENT_NA_FUNCTIONS, {struct_unsigned_arg(r.statement_na_functions)});
    put_text(st, ST_SUMMARY_CLOSE);
}

// A structured report: the document's opening with the header, the notices
// and the opening of the file list, the files (formed side by side a range
// of files at a time, or in one walk) with the sums of the run added in file
// order, and the closing with the run's summary.
class struct_part final : public report_part {
public:
    struct_part(const struct_syntax* syntax, stmt_keeping keeping) {
        walk_.keeping = keeping;
        st_.syntax = syntax;
        st_.compiled = compiled_of(syntax);
        st_.walk = &walk_;
        st_.view = cmdl_get_coverage_view();
        st_.report = &st_.file;
    }

    out_report& output() override { return st_.file; }

    void write_heading() override {
        put_text(st_, ST_DOCUMENT_OPEN);
        write_header_info(st_);
        write_notices(st_);
        put_text(st_, ST_FILES_OPEN);
    }

    void write_files() override { write_files_in_walk(st_, &seen_); }

    // A structured report writes about three times the text of a listing
    // for the same counters: its ranges are smaller, so that the ranges
    // formed ahead of the writer hold half the text that ranges of a
    // listing's size would.
    size_t ranges_per_worker() const override { return 256; }

    void make_slots(size_t window) override {
        slots_.resize(window);
        for (auto& slot : slots_) {
            slot = std::make_unique<formed_struct_file>();
            slot->walk.keeping = walk_.keeping;
        }
    }

    void form(source_file* first, source_file* end, size_t slot) override {
        form_struct_files(*slots_[slot], st_, first, end, walk_carry());
    }

    void take(source_file* first, source_file* end, size_t slot) override {
        formed_struct_file& f = *slots_[slot];
        carry_.take(f.carry, [&](const walk_carry& given) {
            try {
                form_struct_files(f, st_, first, end, given);
            } catch (const err_failure&) {
                // What was formed before the failure is written, as the walk would have.
                if (f.started && any_file_) put_text(st_, ST_FILE_SEPARATOR);
                st_.report->write(f.st.memory.data(), f.st.memory.size());
                throw;
            }
        });
        if (f.started) {
            if (any_file_) put_text(st_, ST_FILE_SEPARATOR);
            any_file_ = 1;
        }
        st_.report->write_owned(f.st.memory);
        part_release_text(f.st.memory);
        if (f.result == READ_ERROR || is_misplaced(f.result)) {
            put_text(st_, ST_FILES_CLOSE);
            fail_after_files(f.st, f.result);
        }
        totals_add(&st_.run_totals, &f.st.run_totals);
        modes_add(&seen_, &f.seen);
    }

    void write_closing() override {
        put_text(st_, ST_FILES_CLOSE);
        write_overall_summary(st_, &seen_);
        put_text(st_, ST_DOCUMENT_CLOSE);
    }

private:
    report_walk walk_;  // the walk of the model in one piece
    report_state st_;
    modes_seen seen_;
    int any_file_ = 0;
    walk_carry carry_;  // what the ranges taken so far carry into the next
    std::vector<std::unique_ptr<formed_struct_file>> slots_;
};

// --- Formatting ---

void append_real(std::string& out, double value) {
    char digits[400];  // room for the largest double in fixed notation
    int n = std::snprintf(digits, sizeof digits, "%.1f", value);
    if (n > 0) out.append(digits, std::min(static_cast<size_t>(n), sizeof digits - 1));
}

// The conversion at `p` (just after '%'): its letters and length, or 0.
size_t conversion_length(const char* p) {
    if (p[0] == 's' || p[0] == 'u') return 1;
    if (p[0] == 'l' && (p[1] == 'u' || p[1] == 'd')) return 2;
    if (p[0] == '.' && p[1] == '1' && p[2] == 'f') return 3;
    return 0;
}

}  // namespace

struct_arg struct_text_arg(const char* text) { return struct_arg{struct_arg::TEXT, text ? text : "", 0, 0, 0.0}; }
struct_arg struct_raw_text_arg(const char* text) {
    return struct_arg{struct_arg::RAW_TEXT, text ? text : "", 0, 0, 0.0};
}
struct_arg struct_unsigned_arg(uint32_t value) { return struct_arg{struct_arg::UNSIGNED, nullptr, value, 0, 0.0}; }
struct_arg struct_signed_arg(int32_t value) { return struct_arg{struct_arg::SIGNED, nullptr, 0, value, 0.0}; }
struct_arg struct_real_arg(double value) { return struct_arg{struct_arg::REAL, nullptr, 0, 0, value}; }

int struct_format(std::string& out, const char* format, const struct_arg* args, size_t count,
                  struct_escape_function escape) {
    compiled_text text = cut_text(format);
    return text.cut ? format_pieces(out, text, args, count, escape) : 0;
}

std::string struct_conversions(const char* format) {
    std::string result;
    for (const char* p = std::strchr(format, '%'); p; p = std::strchr(p, '%')) {
        ++p;
        if (*p == '%') {
            ++p;
            continue;
        }
        size_t length = conversion_length(p);
        if (!result.empty()) result += ',';
        result.append(length ? std::string(p, length) : std::string("?"));
        p += length;
    }
    return result;
}

std::unique_ptr<report_part> struct_report_part(const struct_syntax* syntax, stmt_keeping keeping) {
    return std::make_unique<struct_part>(syntax, keeping);
}

void struct_write_report(const struct_syntax* syntax, const char* file_name) {
    struct_part part(syntax, STMT_TAKE_KEPT);
    part.output().open(file_name);
    part_run(part);
    part.output().close();
}
