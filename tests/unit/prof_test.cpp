// The record look-ahead with its pending line directives, what a coverage
// walk holds within a function, and the coverage walk where it meets
// records the instrumenter never writes. Each case of a walk builds a model
// by hand in a child process (the model, the option state and the listing
// output are process-wide) and hands back what it wrote.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "child_process.h"
#include "postcfg.h"
#include "postcmdl.h"
#include "postcount.h"
#include "postiter.h"
#include "postjson.h"
#include "postkind.h"
#include "postlist.h"
#include "postpart.h"
#include "postprof.h"
#include "poststmt.h"
#include "poststruct.h"
#include "postsym.h"
#include "posttime.h"

namespace {

// What one run of a test body in a child process left behind: its exit status, its two output
// streams and the listing it wrote, so that process-wide state set up by one case never reaches
// the next.
struct child_result {
    int status = -1;
    std::string output;  // standard output
    std::string errors;  // standard error
    std::string listing; // out.lst
};

std::string read_all(const std::string& path) { return read_whole_file(path); }

// Each call gets a directory of its own under the test temporary directory, named by process id
// and a serial number that rises with every call, so two children never share an out.lst. The
// bodies open out.lst and rux.ini by relative name while the listing is read back from this
// directory. A directory that cannot be made is reported as a test failure but the child still
// runs; the removal takes an error code so it cannot throw.
child_result run_child(const std::function<void()>& body) {
    static int serial = 0;
    std::string dir = ::testing::TempDir() + "prof_test_" + std::to_string(getpid()) + "_" + std::to_string(++serial);
    std::error_code failure;
    std::filesystem::create_directories(dir, failure);
    if (failure) ADD_FAILURE() << "cannot make " << dir;
    captured_child child = run_captured_in_child(dir, body);
    child_result result;
    result.status = child.status;
    result.output = child.out;
    result.errors = child.err;
    result.listing = read_all(dir + "/out.lst");
    std::filesystem::remove_all(dir, failure);
    return result;
}

// One stored line with the counters the evaluation would have given it.
struct stored_line {
    // The record text exactly as a symbol file holds it; the counters default to 0, which leaves
    // the line unexecuted.
    const char* text;
    uint32_t count1 = 0;
    uint32_t count2 = 0;
};

// Appends a source file to the model; its lines after the name line. The
// counters are read from the lines, as after the counter evaluation.
void add_file(const char* name, uint32_t lines, const std::vector<stored_line>& body) {
    // The first node of the line list is the name line "@name", and the records follow in the
    // order given; line_last is left at the final node. The file is linked at the tail of
    // source_files through a pointer to the last next field, so files appear in the order of the
    // calls. Setting counters_evaluated makes the writers take the counters given here as
    // evaluated.
    source_file* file = new source_file();
    file->name = name;
    file->lines = lines;
    file->instr_times = new instr_time_node{100, nullptr};
    std::string name_line = std::string("@") + name;
    line_node* last = sym_new_line(name_line.c_str());
    file->line_list = last;
    for (const stored_line& line : body) {
        line_node* node = sym_new_line(line.text);
        node->count1 = line.count1;
        node->count2 = line.count2;
        last->next = node;
        last = node;
    }
    file->line_last = last;
    source_file** link = &source_files;
    while (*link) link = &(*link)->next;
    *link = file;
    counters_evaluated = 1;
}

// Prints kind, line, sc_count, nesting and the description; the record text "50 2 3 0 4 # 2
// \"y.h\"" comes out as "50 2 3 4 '# 2 \"y.h\"'", because its fourth field is not part of the
// trace.
std::string describe(const probe_record& record) {
    return std::to_string(record.kind) + " " + std::to_string(record.line) + " " + std::to_string(record.sc_count) +
           " " + std::to_string(record.nesting) + " '" + record.descr + "'";
}

// Every result of a walk with the two directive buffers after it.
std::string lookahead_trace(report_walk& walk, int zero_position) {
    // One trace line per result of prof_lookahead: the result number, the record unless the result
    // is a new file, then L(...) for pending_linedir and P(...) for pending_linedir_in_function,
    // or "-" where a buffer's description is empty. The loop stops on READ_END or READ_ERROR, and
    // that last number gets no newline.
    std::string trace;
    probe_record record;
    for (;;) {
        int result = prof_lookahead(walk, &record, zero_position);
        trace += std::to_string(result);
        if (result == READ_END || result == READ_ERROR) break;
        if (result != READ_NEW_FILE) trace += " [" + describe(record) + "]";
        trace += walk.pending_linedir.descr.empty() ? " -" : " L(" + describe(walk.pending_linedir) + ")";
        trace += walk.pending_linedir_in_function.descr.empty()
                     ? " -"
                     : " P(" + describe(walk.pending_linedir_in_function) + ")";
        trace += "\n";
    }
    return trace;
}

void add_directive_file() {
    // Three functions f, g and h in one file, with runs of kind 50 and 51 directives between and
    // within them, for the look-ahead tests below.
    add_file("a.c", 20,
             {{"1 100 0 0"},
              {"50 1 0 0 0 # 1 \"x.h\""},
              {"50 2 3 0 4 # 2 \"y.h\""},  // the second of a run wins
              {"0 3 0 0 0 f", 1},
              {"51 4 1 0 2 # 4 \"a.c\""},
              {"13 5 1 0 1 x", 1},
              {"51 6 1 0 1 # 6 \"a.c\""},  // never written before the next function: moves
              {"13 7 2 1 1", 1},
              {"0 8 2 1 0 g", 1},
              {"50 9 2 0 0 "},             // an empty text counts as no directive
              {"0 10 2 2 0 h", 1},
              {"51 11 2 0 3 # 11 \"a.c\""},
              {"%20,3,2,0,0,0"}});
}

TEST(ProfLookahead, DirectivesAreParkedByWhatFollowsThem) {
    child_result result = run_child([] {
        add_directive_file();
        report_walk walk;
        std::fputs(lookahead_trace(walk, 0).c_str(), stdout);
    });
    EXPECT_EQ(0, result.status) << result.errors;
    EXPECT_EQ("0 - -\n"
              "1 [0 3 0 0 'f'] L(50 2 3 4 '# 2 \"y.h\"') -\n"
              "2 [13 5 1 1 'x'] L(50 2 3 4 '# 2 \"y.h\"') P(51 4 1 2 '# 4 \"a.c\"')\n"
              "2 [13 7 2 1 ''] L(50 2 3 4 '# 2 \"y.h\"') P(51 6 1 1 '# 6 \"a.c\"')\n"
              "1 [0 8 2 0 'g'] L(50 6 1 1 '# 6 \"a.c\"') -\n"
              "1 [0 10 2 0 'h'] L(50 6 1 1 '# 6 \"a.c\"') -\n"
              "4",
              result.output);
}

// With zero_position set, the copy in L has sc_count and nesting zeroed ("50 2 0 0", "50 6 0 0"),
// while the P buffer keeps its own values.
TEST(ProfLookahead, StructuredReportsZeroTheFunctionDirectivePosition) {
    child_result result = run_child([] {
        add_directive_file();
        report_walk walk;
        std::fputs(lookahead_trace(walk, 1).c_str(), stdout);
    });
    EXPECT_EQ(0, result.status) << result.errors;
    std::string trace = result.output;
    EXPECT_NE(std::string::npos, trace.find("1 [0 3 0 0 'f'] L(50 2 0 0 '# 2 \"y.h\"') -\n")) << trace;
    EXPECT_NE(std::string::npos, trace.find("P(51 4 1 2 '# 4 \"a.c\"')")) << trace;
    EXPECT_NE(std::string::npos, trace.find("1 [0 8 2 0 'g'] L(50 6 0 0 '# 6 \"a.c\"') -\n")) << trace;
}

// The "left over" text put into L before the walk is gone at the first result. Neither a.c's P
// text "in" nor its trailing 50 "last" reaches b.c: g shows "- -".
TEST(ProfLookahead, ANewFileEmptiesBothBuffers) {
    child_result result = run_child([] {
        add_file("a.c", 5, {{"1 100 0 0"}, {"0 1 0 0 0 f"}, {"51 2 0 0 1 in"}, {"13 3 0 0 1"}, {"50 4 0 0 0 last"},
                            {"%5,1,1,0,0,0"}});
        add_file("b.c", 5, {{"1 100 0 0"}, {"0 1 0 0 0 g"}, {"%5,1,0,0,0,0"}});
        report_walk walk;
        walk.pending_linedir.descr = "left over";
        std::fputs(lookahead_trace(walk, 0).c_str(), stdout);
    });
    EXPECT_EQ(0, result.status) << result.errors;
    EXPECT_EQ("0 - -\n"
              "1 [0 1 0 0 'f'] - -\n"
              "2 [13 3 0 1 ''] - P(51 2 0 1 'in')\n"
              "0 - -\n"
              "1 [0 1 0 0 'g'] - -\n"
              "4",
              result.output);
}

// The listing after its heading (which holds the date of the run).
std::string body_of(const std::string& listing) {
    // Skips everything up to the end of the line holding "Coverage view", since the heading holds
    // the date and would differ on each run; a listing without it is returned whole.
    size_t view = listing.find("Coverage view");
    if (view == std::string::npos) return listing;
    return listing.substr(listing.find('\n', view) + 1);
}

std::string blanks(size_t count) { return std::string(count, ' '); }

// The width is unsigned, so callers keep text no wider than width.
std::string right(const std::string& text, size_t width) { return blanks(width - text.size()) + text; }

// A probe line: HITS/TRUE, FALSE (empty text for none), marker, line and the
// description at column 30 + 2 * nesting.
std::string probe_line(const std::string& hits, const std::string& other, char marker, uint32_t line,
                       uint32_t nesting, const std::string& text) {
    // Trailing blanks are stripped, so a line with an empty description ends at its line number,
    // as the listing writer leaves it.
    std::string out = hits.empty() ? blanks(10) : right(hits, 10);
    out += " " + (other.empty() ? blanks(10) : right(other, 10)) + " " + std::string(1, marker) + " " +
           right(std::to_string(line), 5) + " " + blanks(2 * nesting) + text;
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out + "\n";
}

std::string file_heading(const char* name, const char* mode) {
    // The block the listing writes before each monitored file: two blank lines, file name and
    // instrumentation mode, the column heading and a rule of 77 '='.
    return std::string("\n\nMONITORED SOURCE FILE : ") + name + "\nINSTRUMENTATION MODE  : " + mode +
           "\n\n HITS/TRUE      FALSE    LINE DESCRIPTION\n" + std::string(77, '=') + "\n\n";
}

// A multicondition function whose last records are rows, then another one.
void add_rows_at_function_end() {
    // In f, a decision with three condition rows is followed directly by g's function record. The
    // rows' MC/DC results must therefore be given when g starts, since no other record closes
    // them.
    add_file("m.c", 10,
             {{"5 100 0 0"},
              {"0 1 0 0 0 f", 1},
              {"20 2 1 0 1 a && b", 1, 1},
              {"75 2 1 0 2 T T", 1},
              {"76 2 1 1 2 F _", 0, 1},
              {"76 2 1 2 2 T F", 0, 0},
              {"0 5 1 1 0 g", 1},
              {"1 6 2 0 0", 1},
              {"%10,2,1,1,3,0"}});
}

std::string summary(uint32_t functions, const char* ter_line, const char* statement_line) {
    // Fixed to one source file of 10 lines; the caller gives the two TER lines of the view in use.
    return std::string("\n\nSUMMARY\n=======\n\nSource files       : 1\nHeaders extracted  : 0\nFunctions          : ") +
           std::to_string(functions) + "\nSource lines       : 10\n" + ter_line + statement_line;
}

probe_record probe_of(int32_t kind, uint32_t line, const char* descr, uint32_t count1, uint32_t count2) {
    // Only kind, line, description and the two counters are set; every other field keeps the
    // probe_record default.
    probe_record probe;
    probe.kind = kind;
    probe.line = line;
    probe.descr = descr;
    probe.count1 = count1;
    probe.count2 = count2;
    return probe;
}

// A decision held in the decision view is counted as two outcomes: with count1 3 and count2 0, the
// false outcome is missed, giving all 2 and missed 1. decision_to_write hands it out once and then
// nullptr, while holds_decision stays true until start_function drops what is held.
TEST(FunctionHold, ADecisionIsWrittenOnceAndNotPastItsFunction) {
    function_hold hold;
    coverage_totals totals;
    EXPECT_EQ(nullptr, hold.decision_to_write());
    EXPECT_EQ(1, hold.hold_decision(totals, COVERAGE_VIEW_DECISION, probe_of(PROBE_IF, 4, "if (a)", 3, 0)));
    EXPECT_EQ(2u, totals.all);
    EXPECT_EQ(1u, totals.missed);
    const probe_record* decision = hold.decision_to_write();
    ASSERT_NE(nullptr, decision);
    EXPECT_EQ(4u, decision->line);
    EXPECT_EQ(nullptr, hold.decision_to_write());
    EXPECT_TRUE(hold.holds_decision());

    hold.hold_decision(totals, COVERAGE_VIEW_DECISION, probe_of(PROBE_WHILE, 7, "while (b)", 1, 1));
    hold.start_function();
    EXPECT_FALSE(hold.holds_decision());
    EXPECT_EQ(nullptr, hold.decision_to_write());
}

// A true row's count is its count1 and a false row's is its count2 (1 and 2 here). Results are not
// due before further condition kinds, but they are before any other kind such as an if; the place
// given for them is the line of the last row held.
TEST(FunctionHold, RowResultsAreDueAtTheFirstRecordThatIsNoConditionRecord) {
    function_hold hold;
    coverage_totals totals;
    // Outside the MC/DC view a row is counted and nothing is held.
    hold.hold_row(totals, COVERAGE_VIEW_AS_INSTRUMENTED, probe_of(PROBE_MULTI_COND_T, 2, "T T", 1, 0));
    EXPECT_FALSE(hold.holds_rows());

    function_hold::row_count row =
        hold.hold_row(totals, COVERAGE_VIEW_MCDC, probe_of(PROBE_MULTI_COND_T, 2, "T T", 1, 0));
    EXPECT_TRUE(row.true_row);
    EXPECT_EQ(1u, row.count);
    row = hold.hold_row(totals, COVERAGE_VIEW_MCDC, probe_of(PROBE_MULTI_COND_F, 3, "F _", 0, 2));
    EXPECT_FALSE(row.true_row);
    EXPECT_EQ(2u, row.count);
    EXPECT_FALSE(hold.results_due_before(PROBE_MULTI_COND_T));
    EXPECT_FALSE(hold.results_due_before(PROBE_SUB_COND));
    EXPECT_TRUE(hold.results_due_before(PROBE_IF));
    EXPECT_EQ(3u, hold.results_place().line);

    // Condition 1 has its pair; condition 2 has none, and is missed.
    coverage_totals results;
    std::vector<std::pair<uint32_t, int>> given;
    // next_result writes each result's text into this buffer.
    char text[MCDC_TEXT_SIZE];
    uint32_t condition = 0;
    int missed = 0;
    while (hold.next_result(results, &condition, &missed, text)) given.emplace_back(condition, missed);
    EXPECT_EQ((std::vector<std::pair<uint32_t, int>>{{1, 0}, {2, 1}}), given);
    EXPECT_EQ(2u, results.all);
    EXPECT_EQ(1u, results.missed);
    EXPECT_FALSE(hold.holds_rows());
    EXPECT_FALSE(hold.results_due_before(PROBE_IF));
}

// After the three rows come the two MC/DC lines at the rows' nesting, the condition without a pair
// marked '-'. Only then come g's lines; the file's TER of 6 of 7 items (85.7) is shown rounded as
// 86 %.
TEST(ProfCoverage, RowsLeftAtAFunctionEndGiveTheirResultsThere) {
    child_result result = run_child([] {
        add_rows_at_function_end();
        cmdl_set_coverage_view(COVERAGE_VIEW_MCDC);
        list_output out;
        list_open_output(out, "out.lst");
        prof_write_coverage_listing(out, LISTING_PROFILE);
        list_close_output(out);
    });
    EXPECT_EQ(0, result.status) << result.errors;
    std::string expected = "\n" + file_heading("m.c", "multicondition") +
                           probe_line("1", "", ' ', 1, 0, "FUNCTION f()") +
                           probe_line("1", "1", ' ', 2, 1, "if (a && b)") + probe_line("1", "", ' ', 2, 3, "1: T T") +
                           probe_line("", "1", ' ', 2, 3, "2: F _") + probe_line("", "0", ' ', 2, 3, "3: T F") +
                           probe_line("", "", ' ', 2, 3, "MC/DC (cond 1): 1 + 2") +
                           probe_line("", "", '-', 2, 3, "MC/DC (cond 2): 1 - 3") +
                           probe_line("1", "", ' ', 5, 0, "FUNCTION g()") + probe_line("1", "", ' ', 6, 0, "}") +
                           "\n***TER  86 % (  6/  7) of FILE m.c\n"
                           "       100 % (  0/  0) statement (N.A. for 2 functions)\n" +
                           std::string(77, '-') + "\n\n" +
                           summary(2, "TER                : 86 % (6/7) MC/DC\n",
                                   "TER                : 100 % (0/0) statement (N.A. for 2 functions)\n");
    EXPECT_EQ(expected, body_of(result.listing));
}

// The untested listing keeps the function and decision headings and the missed MC/DC result. It
// drops the executed rows, the paired condition, g and the file's TER block, going straight to the
// summary.
TEST(ProfCoverage, UntestedRowsLeftAtAFunctionEnd) {
    child_result result = run_child([] {
        add_rows_at_function_end();
        cmdl_set_coverage_view(COVERAGE_VIEW_MCDC);
        list_output out;
        list_open_output(out, "out.lst");
        prof_write_coverage_listing(out, LISTING_UNTESTED);
        list_close_output(out);
    });
    EXPECT_EQ(0, result.status) << result.errors;
    std::string expected = "\n" + file_heading("m.c", "multicondition") +
                           probe_line("1", "", ' ', 1, 0, "FUNCTION f()") +
                           probe_line("1", "1", ' ', 2, 1, "if (a && b)") +
                           probe_line("", "", '-', 2, 3, "MC/DC (cond 2): 1 - 3") +
                           summary(2, "TER                : 86 % (6/7) MC/DC\n",
                                   "TER                : 100 % (0/0) statement (N.A. for 2 functions)\n");
    EXPECT_EQ(expected, body_of(result.listing));
}

// Two rows, both of the true outcome, are both executed, so neither condition has a pair and both
// results are missed. The untested listing still writes the function and decision lines before
// them, although no row with a zero count is printed. Only the start of the body is compared.
TEST(ProfCoverage, AnUncoveredResultWithoutAZeroRowStillGetsItsHeadings) {
    // Only true-outcome rows, all executed: no condition has a pair.
    child_result result = run_child([] {
        add_file("m.c", 10,
                 {{"5 100 0 0"},
                  {"0 1 0 0 0 f", 1},
                  {"20 2 1 0 1 a || b", 1, 1},
                  {"75 2 1 0 2 T _", 1},
                  {"75 2 1 1 2 F T", 1},
                  {"1 3 2 0 0", 1},
                  {"%10,1,1,1,2,0"}});
        cmdl_set_coverage_view(COVERAGE_VIEW_MCDC);
        list_output out;
        list_open_output(out, "out.lst");
        prof_write_coverage_listing(out, LISTING_UNTESTED);
        list_close_output(out);
    });
    EXPECT_EQ(0, result.status) << result.errors;
    std::string body = body_of(result.listing);
    std::string expected = "\n" + file_heading("m.c", "multicondition") +
                           probe_line("1", "", ' ', 1, 0, "FUNCTION f()") +
                           probe_line("1", "1", ' ', 2, 1, "if (a || b)") +
                           probe_line("", "", '-', 2, 3, "MC/DC (cond 1): -") +
                           probe_line("", "", '-', 2, 3, "MC/DC (cond 2): -");
    EXPECT_EQ(expected, body.substr(0, expected.size()));
}

// The return record of p.c stands before any function record; the child must exit with status 1,
// and error 5 names p.c.
TEST(ProfCoverage, AProbeBeforeTheFirstFunctionIsADamagedDescription) {
    child_result result = run_child([] {
        add_file("p.c", 3, {{"3 100 0 0"}, {"13 2 0 0 0 x", 1}, {"0 3 0 0 0 f", 1}, {"%3,1,1,0,0,0"}});
        add_file("q.c", 3, {{"1 100 0 0"}, {"0 3 0 0 0 g", 1}, {"%3,1,0,0,0,0"}});
        list_output out;
        list_open_output(out, "out.lst");
        prof_write_coverage_listing(out, LISTING_PROFILE);
        list_close_output(out);
    });
    EXPECT_EQ(1, result.status);
    EXPECT_EQ("RUXPost error 5: Error in symbol file p.c\n", result.errors);
}

// A rux.ini with TICK = 1 is written in the child's directory and loaded before the model is
// built; the timing listing meets the same probe before the first function and gives error 5 for
// t.c.
TEST(ProfTiming, AProbeBeforeTheFirstFunctionOfATimedFile) {
    child_result result = run_child([] {
        std::FILE* ini = std::fopen("rux.ini", "w");
        std::fputs("TICK = 1\n", ini);
        std::fclose(ini);
        cfg_load(nullptr, 0);
        add_file("t.c", 3, {{"9 100 0 0"}, {"13 2 0 0 0 x", 1}, {"0 3 0 0 0 f", 1}, {"%3,1,1,0,0,1"}});
        list_output out;
        list_open_output(out, "out.lst");
        prof_write_timing_listing(out);
        list_close_output(out);
    });
    EXPECT_EQ(1, result.status);
    EXPECT_EQ("RUXPost error 5: Error in symbol file t.c\n", result.errors);
}

// A function with a return that ran no time.
void add_return_file() {
    add_file("k.c", 5, {{"3 100 0 0"}, {"0 1 0 0 0 f", 1}, {"13 2 1 0 1 x", 0}, {"1 3 1 1 0", 1}, {"%5,1,2,0,0,0"}});
}

// The profile listing into out.lst, then the JSON report into out.json,
// which is printed.
void write_profile_and_json() {
    // The JSON file is copied to standard output byte by byte so the parent can search it; if it
    // cannot be opened nothing is printed.
    list_output out;
    list_open_output(out, "out.lst");
    prof_write_coverage_listing(out, LISTING_PROFILE);
    list_close_output(out);
    json_write_report("out.json");
    std::FILE* json = std::fopen("out.json", "r");
    for (int c; json && (c = std::fgetc(json)) != EOF;) std::putchar(c);
    if (json) std::fclose(json);
}

// The writers take a kind's role and views from the kind table: a return
// whose row is changed into that of a plain record is no longer counted by
// the counting rule, and both the listing and the JSON report follow.
child_result write_listing_and_json(bool return_as_plain) {
    // The row is replaced before anything is counted, so both count_probe and the writers see the
    // change; the "counted" line shows what the counting rule makes of a return with zero
    // counters.
    return run_child([return_as_plain] {
        if (return_as_plain) {
            kind_row row = kind_row_of(PROBE_RETURN);
            row.role = KIND_ROLE_PLAIN;
            row.counted_views = 0;
            kind_replace_row(PROBE_RETURN, row);
        }
        coverage_totals t;
        int counted = count_probe(&t, COVERAGE_VIEW_AS_INSTRUMENTED, PROBE_RETURN, 0, 0);
        std::printf("counted %d all %u\n", counted, t.all);
        add_return_file();
        write_profile_and_json();
    });
}

// As in the table, the return with zero counts is counted and missed: it is marked '-', the TER is
// 2 of 3 (66.7, shown as 67), and the JSON marks it alarmed. As a plain record it has blank count
// columns and a TER of 2 of 2; in the JSON, line follows type straight away.
TEST(KindTable, AChangedRowChangesTheCountsOfTheListingAndTheReport) {
    child_result as_table = write_listing_and_json(false);
    child_result changed = write_listing_and_json(true);
    ASSERT_EQ(0, as_table.status) << as_table.errors;
    ASSERT_EQ(0, changed.status) << changed.errors;
    auto has = [](const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; };

    EXPECT_TRUE(has(as_table.output, "counted 1 all 1\n"));
    EXPECT_TRUE(has(as_table.listing, probe_line("0", "", '-', 2, 1, "return x")));
    EXPECT_TRUE(has(as_table.listing, "***TER  67 % (  2/  3) of FUNCTION f()\n"));
    EXPECT_TRUE(has(as_table.output, "\"type\": \"return\",\n\t\t\t\t\t\"count1\": 0,\n\t\t\t\t\t\"alarmed\": true,"));
    EXPECT_TRUE(has(as_table.output, "\"ter\": 67,\n\t\t\t\t\"hits\": 2,\n\t\t\t\t\"all\": 3,"));

    EXPECT_TRUE(has(changed.output, "counted 0 all 0\n"));
    EXPECT_TRUE(has(changed.listing, probe_line("", "", ' ', 2, 1, "return x")));
    EXPECT_TRUE(has(changed.listing, "***TER 100 % (  2/  2) of FUNCTION f()\n"));
    EXPECT_TRUE(has(changed.output, "\"type\": \"return\",\n\t\t\t\t\t\"line\": 2,"));
    EXPECT_TRUE(has(changed.output, "\"ter\": 100,\n\t\t\t\t\"hits\": 2,\n\t\t\t\t\"all\": 2,"));
}

// Nothing keeps a copy of the kind table: a row changed after a first
// listing is followed by the next listing and the report, in the probe
// iteration (a return made no probe ends the walk) as in the descriptions.
child_result write_twice(const kind_row& changed) {
    // The first listing goes to first.lst and is not read back. The row is changed only after it,
    // and the second listing goes to out.lst, which run_child returns, with the JSON report
    // printed.
    return run_child([changed] {
        add_return_file();
        list_output first;
        list_open_output(first, "first.lst");
        prof_write_coverage_listing(first, LISTING_PROFILE);
        list_close_output(first);
        kind_replace_row(PROBE_RETURN, changed);
        write_profile_and_json();
    });
}

// With the format "give %s back", both the later listing and the JSON report describe the return
// of x in the new words. Replacing the row with kind_row_of(-1) makes the second walk fail with
// error 5 for k.c and exit status 1.
TEST(KindTable, ARowChangedAfterAWalkIsFollowedByTheNext) {
    kind_row reworded = kind_row_of(PROBE_RETURN);
    reworded.format = "give %s back";
    child_result described = write_twice(reworded);
    ASSERT_EQ(0, described.status) << described.errors;
    auto has = [](const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; };
    EXPECT_TRUE(has(described.listing, probe_line("0", "", '-', 2, 1, "give x back")));
    EXPECT_FALSE(has(described.listing, "return x"));
    EXPECT_TRUE(has(described.output, "\"descr\": \"give x back\""));

    child_result no_probe = write_twice(kind_row_of(-1));
    EXPECT_EQ(1, no_probe.status);
    EXPECT_EQ("RUXPost error 5: Error in symbol file k.c\n", no_probe.errors);
}

// --- Statement results kept for the reports after ---

struct keeping_case {
    // Which part is built, with the worker count given as RUXPOST_WORKERS text ("1" for one walk,
    // "3" for ranges on workers), the keeping passed to the part, and the expected standard
    // output.
    const char* name;
    bool structured;  // the JSON report, else the execution profile listing
    const char* workers;
    stmt_keeping keeping;
    const char* kept;  // what each file holds afterwards
};

// Lets gtest print a case by its name alone in failure messages.
void PrintTo(const keeping_case& c, std::ostream* os) { *os << c.name; }

class KeptStatements : public ::testing::TestWithParam<keeping_case> {};

// A report part hands the run's choice to every walk it makes, the walk of
// the model in one piece and those of the ranges formed on the workers:
// one that keeps leaves complete results in every decision file, one that
// takes leaves none.
TEST_P(KeptStatements, EveryWalkOfAReportKeepsAsTheRunChose) {
    // The worker count is set inside the child before any part exists, so it cannot reach other
    // tests. After the part has run, each file prints how many functions its statement results
    // hold and whether they are complete.
    const keeping_case& c = GetParam();
    child_result result = run_child([&c] {
        setenv("RUXPOST_WORKERS", c.workers, 1);
        for (const char* name : {"a.c", "b.c"})
            add_file(name, 10,
                     {{"3 100 0 0"}, {"0 1 0 0 0 f", 1}, {"20 2 1 0 1 v", 1, 0}, {"3 3 1 0 1"}, {"1 4 2 0 0", 1},
                      {"0 5 2 1 0 g", 0}, {"1 6 3 0 0"}, {"%10,2,1,1,0,0"}});
        std::unique_ptr<report_part> part = c.structured ? struct_report_part(json_get_syntax(), c.keeping)
                                                         : prof_coverage_part(LISTING_PROFILE, c.keeping);
        part->output().open("out.lst");
        part_run(*part);
        part->output().close();
        for (const source_file* file = source_files; file; file = file->next)
            std::printf("%s %zu%s\n", file->name.c_str(), file->statement_results.functions.size(),
                        file->statement_results.complete ? " complete" : "");
    });
    EXPECT_EQ(0, result.status) << result.errors;
    EXPECT_EQ(c.kept, result.output);
}

// Both functions of each file kept and the results complete, or nothing kept and not complete.
constexpr const char* BOTH_KEPT = "a.c 2 complete\nb.c 2 complete\n";
constexpr const char* NONE_KEPT = "a.c 0\nb.c 0\n";

// Each part is run once in one walk with keeping, and on three workers both keeping and taking;
// the test names come from the case names.
INSTANTIATE_TEST_SUITE_P(
    Parts, KeptStatements,
    ::testing::Values(keeping_case{"ListingKeepsInOneWalk", false, "1", STMT_KEEP_NEW, BOTH_KEPT},
                      keeping_case{"ListingKeepsOnWorkers", false, "3", STMT_KEEP_NEW, BOTH_KEPT},
                      keeping_case{"ListingTakesOnWorkers", false, "3", STMT_TAKE_KEPT, NONE_KEPT},
                      keeping_case{"ReportKeepsInOneWalk", true, "1", STMT_KEEP_NEW, BOTH_KEPT},
                      keeping_case{"ReportKeepsOnWorkers", true, "3", STMT_KEEP_NEW, BOTH_KEPT},
                      keeping_case{"ReportTakesOnWorkers", true, "3", STMT_TAKE_KEPT, NONE_KEPT}),
    [](const ::testing::TestParamInfo<keeping_case>& info) { return std::string(info.param.name); });

}  // namespace
