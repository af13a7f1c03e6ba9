// The listing output: columns, placing and cutting of descriptions, statement
// marks, the TER and summary lines, and output errors. Each case writes
// through an output of its own in a child process, since the option state is
// process-wide.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <ctime>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "postcmdl.h"
#include "postcount.h"
#include "postkind.h"
#include "postlist.h"
#include "poststmt.h"
#include "postsym.h"

namespace {

// What the parent gets back from a child: its exit status, the listing file with any standard
// output appended after a "[stdout]" tag, and standard error.
struct child_result {
    // Stays -1 until the child's status is copied in.
    int status = -1;
    std::string output;
    std::string errors;
};

std::string read_all(const std::string& path) { return read_whole_file(path); }

// Each call names a new directory from the process id and a per-process serial, so no case sees
// another's out.lst. A failure to create it is reported, but the name is still returned.
std::string scratch_dir() {
    static int serial = 0;
    std::string dir = ::testing::TempDir() + "list_test_" + std::to_string(getpid()) + "_" + std::to_string(++serial);
    std::error_code failure;
    std::filesystem::create_directories(dir, failure);
    if (failure) ADD_FAILURE() << "cannot make " << dir;
    return dir;
}

// Runs `body` in a child whose working directory is a fresh scratch
// directory, after parsing `args` (the listing width and so on) when given.
// The listing file "out.lst", standard output and standard error are handed
// back.
child_result run_child(const std::vector<std::string>& args, const std::function<void()>& body) {
    std::string dir = scratch_dir();
    // Everything in this lambda runs in the child, so the time zone, the parsed options and any
    // exit the code under test makes leave the test process as it was.
    captured_child child = run_captured_in_child(dir, [&] {
        // A fixed zone makes formatted times, such as the instrumentation time in the heading,
        // come out the same on every machine.
        setenv("TZ", "UTC", 1);
        tzset();
        if (!args.empty()) {
            // The parser gets a program name as its first word, as main's argv would hold it.
            std::vector<std::string> words{"ruxpost"};
            words.insert(words.end(), args.begin(), args.end());
            std::vector<char*> argv;
            // The pointers go into `words`, which outlives the parse.
            for (std::string& word : words) argv.push_back(word.data());
            // A null entry ends argv, as it does for main.
            argv.push_back(nullptr);
            cmdl_parse(static_cast<int>(words.size()), argv.data());
        }
        body();
    });
    child_result result;
    result.status = child.status;
    // The listing is read in the parent once the child has ended.
    result.output = read_all(dir + "/out.lst");
    result.errors = child.err;
    // Standard output is kept apart by its tag, so a test can tell which stream a line reached.
    if (!child.out.empty()) result.output += "[stdout]" + child.out;
    std::error_code failure;
    // The directory is removed whatever the outcome; a failure to remove it is ignored.
    std::filesystem::remove_all(dir, failure);
    return result;
}

// Arguments that set the listing width; every width test passes the same other words with it.
std::vector<std::string> width_args(const char* width) { return {"-w", width, "a.sym", "-p", "x"}; }

// The listing written by `lines` into out.lst under the given arguments.
std::string listing(const std::vector<std::string>& args, const std::function<void(list_output&)>& lines) {
    // The child opens out.lst in its scratch directory, lets `lines` write through it and closes
    // it.
    child_result result = run_child(args, [&] {
        list_output out;
        list_open_output(out, "out.lst");
        lines(out);
        list_close_output(out);
    });
    // A failing status fails the test, but the listing is still returned for the comparison that
    // follows.
    EXPECT_EQ(0, result.status) << result.errors;
    return result.output;
}

std::string blanks(size_t count) { return std::string(count, ' '); }

// `text` right-aligned in a field of `width` columns.
std::string right(const std::string& text, size_t width) { return blanks(width - text.size()) + text; }

// One description line of kind 51 (shown as it stands, indented and cut).
std::string directive_line(const char* width, uint32_t nesting, const std::string& text) {
    return listing(width_args(width), [&](list_output& out) {
        list_set_nesting(out, nesting);
        list_put_description(out, PROBE_LINEDIR_IN_FUNCTION, text.c_str(), 0);
        list_flush_line(out);
    });
}

// Counting columns from 0: the true count ends at 9, the false count at 20, the marker sits at 22
// after a blank, the line number is right-aligned to end at 28, and the description starts at 30 +
// 2 * nesting, here 32. The second flush, with nothing put, writes an empty line.
TEST(ListLine, ColumnsOfAProbeLine) {
    std::string text = listing({}, [](list_output& out) {
        list_put_line_number(out, 12);
        list_set_nesting(out, 1);
        list_put_description(out, PROBE_IF, "x > 0", 0);
        list_put_true_count(out, 5);
        list_put_false_count(out, 0);
        list_put_marker(out, '-');
        list_flush_line(out);
        list_flush_line(out);
    });
    EXPECT_EQ("         5          0 -    12   if (x > 0)\n\n", text);
}

// A five-column number ends at column 28; a sixth digit takes column 29 and a seventh is dropped,
// so 1234567 shows as 123456 and the description still starts at column 30.
TEST(ListLine, LongLineNumbersRunIntoTheDescription) {
    std::string text = listing({}, [](list_output& out) {
        list_put_line_number(out, 123456);
        list_put_description(out, PROBE_FUNCTION, "f", 0);
        list_flush_line(out);
        list_put_line_number(out, 1234567);
        list_put_description(out, PROBE_FUNCTION, "f", 0);
        list_flush_line(out);
    });
    EXPECT_EQ(blanks(24) + "123456FUNCTION f()\n" + blanks(24) + "123456FUNCTION f()\n", text);
}

// The blank marker leaves only blanks after "return", and none of them reach the file.
TEST(ListLine, TrailingBlanksAreNotWritten) {
    std::string text = listing({}, [](list_output& out) {
        list_put_marker(out, ' ');
        list_set_nesting(out, 0);
        list_put_description(out, PROBE_RETURN, "", 0);
        list_put_line_number(out, 3);
        list_flush_line(out);
    });
    EXPECT_EQ(blanks(28) + "3 return\n", text);
}

// One directive-line case: the width given, the nesting, the text length, the column where the
// text must start, the characters shown and whether the last two are "..".
struct cut_case {
    const char* width;
    uint32_t nesting;
    size_t length;
    size_t start;
    size_t shown;  // characters shown, the last two being ".." when cut
    bool cut;
};

// Letters a to z repeated, so the characters kept show exactly where the text was cut.
std::string pattern_text(size_t length) {
    std::string text;
    for (size_t i = 0; i < length; ++i) text += static_cast<char>('a' + i % 26);
    return text;
}

// The text starts at s = 30 + 2 * nesting and may use L = W - s columns. A width below 32 acts as
// 32 and one above 4096 as 4096, and s moves back to W - 2 when fewer than two columns would
// remain. A text longer than L keeps L - 2 characters and gets "..": at width 80 and nesting 0, 60
// characters become 48 plus ".." in columns 30 to 79.
TEST(ListLine, IndentingAndCuttingToTheWidth) {
    const cut_case cases[] = {
        {"80", 0, 60, 30, 50, true},          // 48 characters and ".." in columns 30-79
        {"80", 0, 50, 30, 50, false},         // exactly W - s: not cut
        {"80", 0, 51, 30, 50, true},          // one more: cut
        {"80", 2, 46, 34, 46, false},
        {"80", 24, 3, 78, 2, true},           // s + 1 = W - 1 < W: room for two
        {"80", 25, 3, 78, 2, true},           // s = W: ".." in the last two columns
        {"80", 25, 2, 78, 2, false},          // two characters stay whole
        {"80", 25, 1, 78, 1, false},
        {"0", 0, 3, 30, 2, true},             // width 0: ".." at column 30
        {"0", 0, 2, 30, 2, false},
        {"31", 0, 10, 30, 2, true},           // W <= 31: column 30
        {"32", 1, 10, 30, 2, true},           // s = 32, W - 2 = 30
        {"32", 0, 10, 30, 2, true},           // s = 30, L = 2
        {"2147483647", 0, 4095, 30, 4066, true},  // wider than the buffer: W is 4096
        {"2147483647", 2033, 40, 4094, 2, true},  // s = 4096
        {"2147483647", 3000, 40, 4094, 2, true},
        {"4096", 4294967295u, 40, 4094, 2, true},  // 30 + 2 * nesting beyond 32 bits
        {"4096", 2032, 2, 4094, 2, false},         // s = 4094 < W - 1: room for two
    };
    for (const cut_case& c : cases) {
        std::string text = pattern_text(c.length);
        std::string expected = text.substr(0, c.shown);
        if (c.cut) expected.replace(c.shown - 2, 2, "..");
        // Each case runs in a child of its own, since the width is parsed into process-wide
        // options.
        EXPECT_EQ(blanks(c.start) + expected + "\n", directive_line(c.width, c.nesting, text))
            << "width " << c.width << " nesting " << c.nesting << " length " << c.length;
    }
}

// At width 40 and nesting 7, only the directive inside a function is indented, with s = 44 moved
// back to 38, and cut. Function lines, both function ends and the outer directive start at column
// 30 and show the 40-character name whole, though it runs past column 40.
TEST(ListLine, FunctionLinesEndsAndOuterDirectivesAreNeverIndentedNorCut) {
    std::string name = pattern_text(40);
    std::string text = listing(width_args("40"), [&](list_output& out) {
        list_set_nesting(out, 7);
        list_put_description(out, PROBE_FUNCTION, name.c_str(), 0);
        list_flush_line(out);
        list_put_description(out, PROBE_FUNCTION_END, "", 0);
        list_flush_line(out);
        list_put_description(out, PROBE_FUNCTION_END_NR, "", 0);
        list_flush_line(out);
        list_put_description(out, PROBE_LINEDIR, name.c_str(), 0);
        list_flush_line(out);
        list_put_description(out, PROBE_LINEDIR_IN_FUNCTION, name.c_str(), 0);
        list_flush_line(out);
    });
    EXPECT_EQ(blanks(30) + "FUNCTION " + name + "()\n" + blanks(30) + "}\n" + blanks(30) + "}\n" + blanks(30) + name +
                  "\n" + blanks(38) + "..\n",
              text);
}

// Without a width, each line still ends at 4096 characters: the function line keeps 4066 after
// column 30, and the timing line, whose fixed columns take 52, keeps 4044 characters of the name
// and loses its "()".
TEST(ListLine, NothingIsWrittenBeyondTheLastColumn) {
    std::string name = pattern_text(4095);
    std::string text = listing({}, [&](list_output& out) {
        list_put_description(out, PROBE_FUNCTION, name.c_str(), 0);
        list_flush_line(out);
        list_put_timing_line(out, name.c_str(), 7, 1, 2, 3, 2.0);
        list_flush_line(out);
    });
    std::string first = blanks(30) + ("FUNCTION " + name).substr(0, 4066) + "\n";
    std::string second = right("1", 10) + right("2", 11) + right("2.0", 13) + right("3", 11) + right("7", 6) + " " +
                         name.substr(0, 4044) + "\n";
    EXPECT_EQ(first + second, text);
}

// A row line of a multi-condition probe shows its row number, a colon and the text. An MC/DC line
// shows "MC/DC (cond n): " and the pairs, cut like a description: 34 + 16 + 28 + 2 = 80 columns at
// width 80. A parameters probe puts no text, so its line is empty.
TEST(ListLine, RowsAndMcdcResults) {
    std::string pair(4096, 'p');
    std::string text = listing(width_args("80"), [&](list_output& out) {
        list_set_nesting(out, 2);
        list_put_description(out, PROBE_MULTI_COND_T, "T F", 3);
        list_flush_line(out);
        list_set_nesting(out, 2);
        list_put_mcdc_description(out, 2, "1 + 3, 2 - 4");
        list_flush_line(out);
        list_set_nesting(out, 2);
        list_put_mcdc_description(out, 1, pair.c_str());
        list_flush_line(out);
        list_put_description(out, PROBE_PARAMETERS, "(int x)", 0);
        list_flush_line(out);
    });
    EXPECT_EQ(blanks(34) + "3: T F\n" + blanks(34) + "MC/DC (cond 2): 1 + 3, 2 - 4\n" + blanks(34) +
                  "MC/DC (cond 1): " + std::string(28, 'p') + "..\n\n",
              text);
}

// The columns hold, in order, the second, third, fifth (one decimal, 30.75 giving 30.8), fourth
// and first numbers of the call, then the name and "()". The seven-digit first number takes the
// column of the name's first letter, as "ompute()" shows, and the width of 10 does not cut the
// line.
TEST(ListLine, TimingLineColumns) {
    std::string text = listing(width_args("10"), [](list_output& out) {
        list_put_timing_line(out, "compute", 1234567, 4, -123, 9, 30.75);
        list_flush_line(out);
        list_put_timing_line(out, "f", 5, 0, 0, 0, 0.0);
        list_flush_line(out);
    });
    EXPECT_EQ(right("4", 10) + right("-123", 11) + right("30.8", 13) + right("9", 11) + " 1234567ompute()\n" +
                  right("0", 10) + right("0", 11) + right("0.0", 13) + right("0", 11) + right("5", 6) + " f()\n",
              text);
}

// The tree of the worked example of the statement analysis with the if's
// false outcome taken: its block end is passed (1), the function end is not.
// The output takes its marks from it.
void analyse_if_with_false_outcome(list_output& out) {
    // Static so the pointer handed to the output stays valid after return; each test calls this
    // only inside its own child.
    static stmt_analysis an;
    stmt_add_probe(an, PROBE_FUNCTION, 0, 1, 0, "f");
    stmt_add_probe(an, PROBE_IF, 1, 1, 1, "x");
    stmt_add_probe(an, PROBE_RETURN, 2, 1, 0, "");
    stmt_add_probe(an, PROBE_BLOCK_END, 2, 0, 0, "");
    stmt_add_probe(an, PROBE_RETURN, 3, 1, 0, "");
    stmt_add_probe(an, PROBE_FUNCTION_END, 3, 1, 0, "");
    uint32_t reached = 0, all = 0;
    // Only the per-probe answers matter here; the two totals are not checked.
    stmt_compute_coverage(an, &reached, &all);
    list_set_statement_analysis(out, &an);
}

// Writes one description line of the given kind at the given nesting.
void put_line(list_output& out, int32_t kind, uint32_t nesting, const char* text) {
    list_set_nesting(out, nesting);
    list_put_description(out, kind, text, 0);
    list_flush_line(out);
}

// The analysis answers 1 and then 0. A mark is "+" for 1 and "-" for 0 or once the answers have
// run out, as the last block end and the lambda end show. A line that takes no mark does not move
// the cursor, so the first block end at nesting 1 still gets the first answer.
TEST(ListMarks, OnlyMarkedProbesAdvanceTheStatementCursor) {
    std::string text = listing({}, [](list_output& out) {
        analyse_if_with_false_outcome(out);
        // With 0 the marks are written; with 1 none are, as a later test shows.
        out.untested = 0;
        // Without statement coverage available no mark is written at all.
        list_set_statement_available(out, 1);
        put_line(out, PROBE_FUNCTION, 0, "f");
        put_line(out, PROBE_FUNCTION_END, 0, "");  // no function try block: no mark, no question
        list_mark_own_sc_reached(out);
        put_line(out, PROBE_BLOCK_END, 0, "");     // own statement count reached at nesting 0: no mark
        put_line(out, PROBE_BLOCK_END, 1, "");     // first answer: the block end was passed
        put_line(out, PROBE_CASE, 1, "1");         // second answer 0: a case gets no mark
        put_line(out, PROBE_BLOCK_END, 1, "");     // no answer left: 0
        put_line(out, PROBE_LAMBDA_END, 1, "");
    });
    EXPECT_EQ(blanks(30) + "FUNCTION f()\n" + blanks(30) + "}\n" + blanks(30) + "}\n" + blanks(32) + "}+\n" +
                  blanks(32) + "case 1:\n" + blanks(32) + "}-\n" + blanks(32) + "}-\n",
              text);
}

// A label takes "+" for answer 1, while a default given answer 0 shows no "-".
TEST(ListMarks, CaseDefaultAndLabelGetPlusOnly) {
    std::string text = listing({}, [](list_output& out) {
        analyse_if_with_false_outcome(out);
        out.untested = 0;
        list_set_statement_available(out, 1);
        put_line(out, PROBE_LABEL, 1, "done");     // answer 1
        put_line(out, PROBE_DEFAULT, 1, "");       // answer 0
    });
    EXPECT_EQ(blanks(32) + "done:+\n" + blanks(32) + "default:\n", text);
}

// Function ends take marks only after a function try block in the same function; the try line
// starts at column 32 from its nesting of 1.
TEST(ListMarks, FunctionEndsAreMarkedAfterAFunctionTryBlock) {
    std::string text = listing({}, [](list_output& out) {
        analyse_if_with_false_outcome(out);
        out.untested = 0;
        list_set_statement_available(out, 1);
        put_line(out, PROBE_FUNCTION, 0, "f");
        put_line(out, PROBE_FUNCTION_TRY_BLOCK, 1, "");
        put_line(out, PROBE_FUNCTION_END, 0, "");    // answer 1 (the block end)
        put_line(out, PROBE_FUNCTION_END_NR, 0, ""); // answer 0
        put_line(out, PROBE_FUNCTION, 0, "g");       // a new function forgets the try block
        put_line(out, PROBE_FUNCTION_END, 0, "");
    });
    EXPECT_EQ(blanks(30) + "FUNCTION f()\n" + blanks(32) + "try\n" + blanks(30) + "}+\n" + blanks(30) + "}-\n" +
                  blanks(30) + "FUNCTION g()\n" + blanks(30) + "}\n",
              text);
}

// A line in the untested listing, or one written without statement coverage, takes neither a mark
// nor an answer, so the third block end still gets the first answer.
TEST(ListMarks, NoMarksInTheUntestedListingOrWithoutStatementCoverage) {
    std::string text = listing({}, [](list_output& out) {
        analyse_if_with_false_outcome(out);
        out.untested = 1;
        list_set_statement_available(out, 1);
        put_line(out, PROBE_BLOCK_END, 1, "");
        out.untested = 0;
        list_set_statement_available(out, 0);
        put_line(out, PROBE_BLOCK_END, 1, "");
        list_set_statement_available(out, 1);
        put_line(out, PROBE_BLOCK_END, 1, "");  // the cursor has not moved: the first answer
    });
    EXPECT_EQ(blanks(32) + "}\n" + blanks(32) + "}\n" + blanks(32) + "}+\n", text);
}

// At width 40 and nesting 1 the text starts at column 32 and has L = 8 columns, the mark included.
// After the analysis is handed over again, the third line takes answer 1, so "abcdefg:+", 9
// characters, keeps 6 and gets "..".
TEST(ListMarks, TheMarkIsPartOfTheTextThatIsCut) {
    std::string text = listing(width_args("40"), [](list_output& out) {
        analyse_if_with_false_outcome(out);
        out.untested = 0;
        list_set_statement_available(out, 1);
        put_line(out, PROBE_LABEL, 1, "abcdef");  // "abcdef:+" is 8 characters, L is 8
        put_line(out, PROBE_LABEL, 1, "abcdefg"); // answer 0: "abcdefg:" fits
        analyse_if_with_false_outcome(out);
        put_line(out, PROBE_LABEL, 1, "abcdefg"); // "abcdefg:+" is cut
    });
    EXPECT_EQ(blanks(32) + "abcdef:+\n" + blanks(32) + "abcdefg:\n" + blanks(32) + "abcdef..\n", text);
}

// The percentage takes three columns, and each count at least three inside the parentheses, with
// 1234 written whole. A function statement line with 0 of 0 reads "N.A.", a file statement line
// with 0 of 0 reads 100 %, and a nonzero last argument adds the count of functions for which
// statement coverage was N.A.
TEST(ListTer, FunctionAndFileLines) {
    std::string text = listing({}, [](list_output& out) {
        list_write_function_ter(out, "main", 3, 4, 75);
        list_write_function_statement_ter(out, 0, 0, 100);
        list_write_function_statement_ter(out, 1234, 1500, 82);
        list_write_file_ter(out, "src/a.c", 0, 0, 100);
        list_write_file_statement_ter(out, 0, 0, 100, 0);
        list_write_file_statement_ter(out, 0, 0, 100, 2);
        list_write_file_statement_ter(out, 5, 9, 56, 0);
        list_write_file_statement_ter(out, 5, 9, 56, 1);
    });
    EXPECT_EQ("***TER  75 % (  3/  4) of FUNCTION main()\n"
              "       N.A. statement\n"
              "        82 % (1234/1500) statement\n"
              "***TER 100 % (  0/  0) of FILE src/a.c\n"
              "       100 % (  0/  0) statement\n"
              "       100 % (  0/  0) statement (N.A. for 2 functions)\n"
              "        56 % (  5/  9) statement\n"
              "        56 % (  5/  9) statement (N.A. for 1 functions)\n",
              text);
}

// Writes a summary with fixed totals, checks that the text starts with the heading and TER line,
// and returns what follows: the words naming the coverage view.
std::string summary_tail(const modes_seen& seen, int view) {
    std::string text = listing({}, [&](list_output& out) { list_write_summary(out, 1, 0, 2, 30, 50, 1, 2, &seen, view); });
    std::string head = "\n\nSUMMARY\n=======\n\nSource files       : 1\nHeaders extracted  : 0\n"
                       "Functions          : 2\nSource lines       : 30\nTER                : 50 % (1/2)";
    // rfind from position 0 can only match at the start, so 0 means the text begins with the
    // heading.
    EXPECT_EQ(0u, text.rfind(head, 0)) << text;
    return text.substr(head.size());
}

// Under the view as instrumented, the words come from the modes seen: nothing for none, the mode's
// name for one, "mixed" and both names for two. A reduced view names its own mode, yet keeps a
// seen function mode beside MC/DC, as the last case shows.
TEST(ListSummary, ViewWords) {
    modes_seen none;
    modes_seen decision;
    decision.decision = 1;
    modes_seen mixed;
    mixed.multicondition = 1;
    mixed.decision = 1;
    modes_seen function_and_multi;
    function_and_multi.function = 1;
    function_and_multi.multicondition = 1;
    EXPECT_EQ("\n", summary_tail(none, COVERAGE_VIEW_AS_INSTRUMENTED));
    EXPECT_EQ(" function\n", summary_tail(none, COVERAGE_VIEW_FUNCTION));
    EXPECT_EQ(" decision\n", summary_tail(decision, COVERAGE_VIEW_AS_INSTRUMENTED));
    EXPECT_EQ(" function\n", summary_tail(decision, COVERAGE_VIEW_FUNCTION));
    EXPECT_EQ(" mixed multicondition/decision\n", summary_tail(mixed, COVERAGE_VIEW_AS_INSTRUMENTED));
    EXPECT_EQ(" decision\n", summary_tail(mixed, COVERAGE_VIEW_DECISION));
    EXPECT_EQ(" mixed MC/DC/function\n", summary_tail(function_and_multi, COVERAGE_VIEW_MCDC));
}

// The same statement wording as the TER lines, with the N.A. suffix only when the last argument is
// not zero.
TEST(ListSummary, StatementLines) {
    std::string text = listing({}, [](list_output& out) {
        list_write_statement_summary(out, 100, 0, 0, 0);
        list_write_statement_summary(out, 67, 2, 3, 4);
    });
    EXPECT_EQ("TER                : 100 % (0/0) statement\n"
              "TER                : 67 % (2/3) statement (N.A. for 4 functions)\n",
              text);
}

// Each group prints its label on its first line and a blank label after that. A data file line
// without a name reads "N.A." and leaves the next name labelled again. Chosen and unchosen names
// each print their label once, in whatever order they come. An unknown view number reads "As
// instrumented", and the instrumentation time is formatted in the zone set in run_child.
TEST(ListHeading, FirstLinesCarryTheLabel) {
    std::string text = listing({}, [](list_output& out) {
        list_write_datafile(out, nullptr, nullptr);
        list_write_datafile(out, "a.dat", "Mon Dec 14 12:00:00 2026");
        list_write_datafile(out, "b.dat", "x");
        list_write_symfile(out, "a.sym", "stamp");
        list_write_chosen_file(out, "*.c");
        list_write_unchosen_file(out, "x.c");
        list_write_chosen_file(out, "*.h");
        list_write_unchosen_file(out, "y.c");
        list_write_coverage_view(out, COVERAGE_VIEW_CONDITION);
        list_write_coverage_view(out, 7);
        list_write_notice_count(out, 3);
        list_write_counters(out, 1, 2, 3, 4, 5, 6, 7);
        list_write_instr_time(out, "a.c", 1765000000);
        list_write_source_file_count(out, 0);
    });
    EXPECT_EQ("Data file(s) used     : N.A.\n"
              "Data file(s) used     : a.dat (Mon Dec 14 12:00:00 2026)\n"
              "                      : b.dat (x)\n"
              "Symbol file(s) used   : a.sym (stamp)\n"
              "Chosen file(s)        : *.c\n"
              "Unchosen file(s)      : x.c\n"
              "                      : *.h\n"
              "                      : y.c\n"
              "Coverage view         : Reduced to condition coverage\n"
              "Coverage view         : As instrumented\n"
              "*** 3 verbose notice(s) written to stderr\n"
              "      counters: F: 1, J: 2, D: 3, C: 4, T: 5, rwr: 6, upd: 7\n"
              "   Sat Dec  6 05:46:40 2025   a.c\n"
              "Source files: 0\n",
              text);
}

// A box 77 columns wide with two title lines and a blank line under each, followed by two empty
// lines.
TEST(ListHeading, BannerBox) {
    std::string text = listing({}, [](list_output& out) { list_write_untested_banner(out); });
    std::string star(77, '*');
    EXPECT_EQ(star + "\n*           RUX++, Test Coverage Analyzer for C/C++, Version 8.2.2          *\n*" + blanks(75) +
                  "*\n*                          UNTESTED CODE LISTING                            *\n*" + blanks(75) +
                  "*\n" + star + "\n\n\n",
              text);
}

// Both names write to standard output, which can be opened again after it was closed: the empty
// line and "again" both arrive.
TEST(ListOutput, DashAndStdoutAreStandardOutput) {
    for (const char* name : {"-", "stdout"}) {
        child_result result = run_child({}, [&] {
            list_output out;
            list_open_output(out, name);
            list_write_newline(out);
            list_close_output(out);
            list_open_output(out, name);
            list_write_text_line(out, "again");
            list_close_output(out);
        });
        EXPECT_EQ(0, result.status);
        EXPECT_EQ("[stdout]\nagain\n", result.output) << name;
    }
}

// "STDOUT" does not match "stdout" and is opened as an ordinary file. The child reads the file
// back and exits with 3 or 4, so a failed check shows in its status.
TEST(ListOutput, OtherNamesAreFiles) {
    child_result result = run_child({}, [] {
        list_output out;
        list_open_output(out, "STDOUT");
        list_write_text_line(out, "file");
        list_close_output(out);
        std::FILE* file = std::fopen("STDOUT", "r");
        char line[16] = {0};
        if (!file || !std::fgets(line, sizeof line, file)) _exit(3);
        std::fclose(file);
        if (std::string(line) != "file\n") _exit(4);
    });
    EXPECT_EQ(0, result.status);
    EXPECT_EQ("", result.output);
}

// A file that cannot be created ends the child with status 1 and error 8, naming the file and the
// system's reason.
TEST(ListOutput, CreateFailureEndsTheRun) {
    child_result result = run_child({}, [] {
        list_output out;
        list_open_output(out, "missing/dir/out.lst");
    });
    EXPECT_EQ(1, result.status);
    EXPECT_EQ("RUXPost error 8: Cannot create file missing/dir/out.lst: No such file or directory\n", result.errors);
}

// /dev/full refuses data with ENOSPC, and the run ends with status 1 and error 17; the test does
// not fix whether this shows on a write or at the close.
TEST(ListOutput, WriteFailureEndsTheRun) {
    child_result result = run_child({}, [] {
        list_output out;
        list_open_output(out, "/dev/full");
        for (int i = 0; i < 10; ++i) list_write_text_line(out, "line");
        list_close_output(out);
    });
    EXPECT_EQ(1, result.status);
    EXPECT_EQ("RUXPost error 17: Cannot write file /dev/full: No space left on device\n", result.errors);
}

}  // namespace
