// Header-file extraction on models built by hand, and the header-name rule.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "model_builder.h"
#include "posterr.h"
#include "posthdr.h"
#include "postsym.h"

namespace {

// Each case is checked below in both argument orders, so the rule must not depend on which name
// comes first. A name matches when it equals the tail of the other that starts at a separator:
// "inc/a.h" matches "src/inc/a.h", but "xa.h" does not match "a.h". Case is ignored, backslash and
// slash count alike, and doubled separators count as one. A leading "./" or "../" does not stop a
// tail match, yet "./a.h" and "../a.h" do not match each other. Two empty names match; an empty
// name against a real one does not.
TEST(HeaderNames, PathTailsMatch) {
    // match holds the expected result of hdr_match_names, 1 or 0.
    const struct {
        const char* a;
        const char* b;
        int match;
    } cases[] = {
        {"inc/a.h", "src/inc/a.h", 1},
        {"./inc/a.h", "src/inc/a.h", 1},
        {"../inc/a.h", "src/inc/a.h", 1},
        {"SRC\\INC\\A.H", "src/inc/a.h", 1},
        {"src//inc/a.h", "src/inc/a.h", 1},
        {"a.h", "a.h", 1},
        {"A.H", "a.h", 1},
        {"xa.h", "a.h", 0},
        {"inc/a.h", "lib/a.h", 0},
        {"a.h", "b.h", 0},
        {"./a.h", "x/a.h", 1},
        {"./a.h", "../a.h", 0},
        {"x./a.h", "y./a.h", 0},
        {"", "", 1},
        {"", "a.h", 0},
        {"inc\\\\a.h", "/inc/a.h", 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.match, hdr_match_names(c.a, c.b)) << c.a << " / " << c.b;
        // The swapped call catches a rule that treats its first and second names differently.
        EXPECT_EQ(c.match, hdr_match_names(c.b, c.a)) << c.b << " / " << c.a;
    }
}

// a is exactly 261 characters, and b differs from it in both directory and suffix, so the cut must
// not make them match. c and d are 262 characters long and differ only in their last character,
// which lies past the first 261, so they match.
TEST(HeaderNames, LongNamesAreComparedOnTheirFirst261Characters) {
    std::string a = "dir/" + std::string(257, 'x');  // 261 characters
    std::string b = "other/" + std::string(257, 'x') + "tail";
    EXPECT_EQ(0, hdr_match_names(a.c_str(), b.c_str()));
    std::string c = std::string(257, 'x') + "1234" + "a";
    std::string d = std::string(257, 'x') + "1234" + "b";
    EXPECT_EQ(1, hdr_match_names(c.c_str(), d.c_str()));
}

// --- Models ---

std::vector<std::string> texts(const source_file* file) {
    // Collects the texts from line_list along next, in list order, so a test can compare a whole
    // file in one assertion.
    std::vector<std::string> result;
    for (const line_node* line = file->line_list; line; line = line->next) result.push_back(line->text);
    return result;
}

// Gives one entry per file of the global source_files list, in list order, marked "h:" for header
// records and "s:" for sources. The order matters because extraction inserts header records ahead
// of the source that creates them.
std::vector<std::string> names() {
    std::vector<std::string> result;
    for (const source_file* file = source_files; file; file = file->next)
        result.push_back((file->is_header ? "h:" : "s:") + file->name);
    return result;
}

// Returns the first line whose text equals text exactly, or nullptr. A later line with the same
// text is never found, so tests pass texts that are unique within their file.
line_node* line_of(const source_file* file, const char* text) {
    for (line_node* line = file->line_list; line; line = line->next)
        if (std::string(line->text) == text) return line;
    return nullptr;
}

// Puts counts on the line with the given text, as a source's line carries them before extraction;
// the timers default to zero.
void set_counts(source_file* file, const char* text, uint32_t count1, uint32_t count2, uint32_t timer_sum = 0,
                int32_t timer_max = 0) {
    line_node* line = line_of(file, text);
    // An ASSERT inside a void helper returns only from the helper: a missing line fails the test,
    // but the caller keeps running.
    ASSERT_NE(nullptr, line) << text;
    line->count1 = count1;
    line->count2 = count2;
    line->timer_sum = timer_sum;
    line->timer_max = timer_max;
}

// The captured standard error is empty when the extraction issued no notice, which is how the
// notice-free tests check for that.
std::string extract_and_capture_stderr() {
    ::testing::internal::CaptureStderr();
    hdr_extract_headers();
    return ::testing::internal::GetCapturedStderr();
}

// An extraction that issues notices runs in a child process, so that its
// notices are not counted in this process for the tests that follow. The
// child ends with status 0 when `check` holds after the extraction; its
// standard error must match `notices`.
void expect_extraction_with_notices(const std::function<bool()>& check, const std::string& notices) {
    // EXPECT_EXIT runs the block in a child process. check therefore sees the child's model after
    // extraction, while the parent's model and notice count stay unchanged. notices is a regular
    // expression searched in the child's standard error.
    EXPECT_EXIT(
        {
            hdr_extract_headers();
            std::exit(check() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), notices);
}

using lines = std::vector<std::string>;

class HeaderExtraction : public ::testing::Test {
protected:
    // The next test finds the model empty.
    void TearDown() override { source_files = nullptr; }
};

// A source including inc/a.h: its section, then a directive back to the source.
source_file* main_source(const char* name = "src/main.c", const char* header = "inc/a.h",
                         const char* instr = "3 100 0 0", const char* header_function = "0 3 0 0 0 helper") {
    std::string directive = std::string("50 1 0 0 0 # 1 \"") + header + "\"";
    std::string back = std::string("50 10 1 0 0 # 10 \"") + name + "\"";
    // The lines are the name line, the instrumentation line, the section with its two directives,
    // then the source's own main function and its counts line.
    return make_file(name, {(std::string("@") + name).c_str(), instr, directive.c_str(), header_function,
                            "20 4 0 0 1 x > 0", "2 5 1 0 0", back.c_str(), "0 12 1 1 0 main", "2 14 2 0 0",
                            "%20,2,1,1,0,0"});
}

// With a single source and no notices, the header record goes before its source. It takes the
// source's instrumentation line and instr_times, receives the section lines with their counters
// (count1 7 and timer_sum 30 on helper), and ends in a fresh all-zero counts line.
TEST_F(HeaderExtraction, OneSourceWithOneHeader) {
    source_file* source = main_source();
    set_model({source});
    set_counts(source, "0 3 0 0 0 helper", 7, 0, 30, 9);
    set_counts(source, "20 4 0 0 1 x > 0", 5, 2);
    EXPECT_EQ("", extract_and_capture_stderr());

    ASSERT_EQ((lines{"h:inc/a.h", "s:src/main.c"}), names());
    const source_file* header = source_files;
    EXPECT_EQ(1, header->is_header);
    EXPECT_EQ(source->instr_times, header->instr_times);
    EXPECT_EQ(4u, header->sym_rewrite_count);
    EXPECT_EQ(5u, header->sym_update_count);
    // The header has no data record and a line count of zero, so its counters exist only in the
    // lines moved into it.
    EXPECT_EQ(0u, header->lines);
    EXPECT_EQ(nullptr, header->data);
    EXPECT_EQ((lines{"@inc/a.h", "3 100 0 0", "0 3 0 0 0 helper", "20 4 0 0 1 x > 0", "2 5 1 0 0", "%0,0,0,0,0,0"}),
              texts(header));
    // line_last must point at the new counts line, because lines appended to the file go after
    // line_last.
    EXPECT_EQ(header->line_last, line_of(header, "%0,0,0,0,0,0"));
    EXPECT_EQ(7u, line_of(header, "0 3 0 0 0 helper")->count1);
    EXPECT_EQ(30u, line_of(header, "0 3 0 0 0 helper")->timer_sum);
    EXPECT_EQ(2u, line_of(header, "20 4 0 0 1 x > 0")->count2);
    // Both directives around the section are tidied away.
    EXPECT_EQ((lines{"@src/main.c", "3 100 0 0", "#include \"inc/a.h\"", "0 12 1 1 0 main", "2 14 2 0 0",
                     "%20,2,1,1,0,0"}),
              texts(source));
}

// The directive into a.h has no directive back before the counts line. Its one line still moves to
// the header, but the directive itself stays in the source. The #include line goes right after the
// instrumentation line, which is also where it lands in the other tests.
TEST_F(HeaderExtraction, SectionRunningToTheCountsLineKeepsItsDirective) {
    source_file* source = make_file("m.c", {"@m.c", "1 1 0 0", "0 1 0 0 0 main", "2 2 0 0 0",
                                            "50 3 0 0 0 # 3 \"a.h\"", "0 4 0 1 0 f", "%5,2,0,0,0,0"});
    set_model({source});
    hdr_extract_headers();
    ASSERT_EQ((lines{"h:a.h", "s:m.c"}), names());
    EXPECT_EQ((lines{"@m.c", "1 1 0 0", "#include \"a.h\"", "0 1 0 0 0 main", "2 2 0 0 0", "50 3 0 0 0 # 3 \"a.h\"",
                     "%5,2,0,0,0,0"}),
              texts(source));
}

// The second source spells the header "./inc/A.H". The two names match, so both sections merge
// into one record named "inc/a.h", as the first source wrote it, while each source's #include
// keeps its own spelling. The two instrumentation lines differ only in their second field (100
// against 200), and that gives no notice.
TEST_F(HeaderExtraction, TwoSourcesSharingAHeaderAddTheirCounters) {
    source_file* first = main_source();
    source_file* second = main_source("src/other.c", "./inc/A.H", "3 200 0 0");
    set_model({first, second});
    // Counts near the top of uint32_t show how the sums end. 4294967290 + 10 for count1, and
    // 4294967295 + 1 for the decision's count2, both stop at 4294967295. timer_sum 4294967295 + 2
    // wraps to 1. timer_max keeps the larger of 9 and -3.
    set_counts(first, "0 3 0 0 0 helper", 4294967290u, 0, 4294967295u, 9);
    set_counts(first, "20 4 0 0 1 x > 0", 1, 4294967295u);
    set_counts(second, "0 3 0 0 0 helper", 10, 0, 2, -3);
    set_counts(second, "20 4 0 0 1 x > 0", 3, 1);
    set_counts(second, "2 5 1 0 0", 0, 0);
    EXPECT_EQ("", extract_and_capture_stderr());

    ASSERT_EQ((lines{"h:inc/a.h", "s:src/main.c", "s:src/other.c"}), names());
    const source_file* header = source_files;
    line_node* function = line_of(header, "0 3 0 0 0 helper");
    EXPECT_EQ(4294967295u, function->count1);  // saturated
    EXPECT_EQ(1u, function->timer_sum);        // wrapped
    EXPECT_EQ(9, function->timer_max);
    line_node* decision = line_of(header, "20 4 0 0 1 x > 0");
    EXPECT_EQ(4u, decision->count1);
    EXPECT_EQ(4294967295u, decision->count2);
    EXPECT_EQ((lines{"@src/other.c", "3 200 0 0", "#include \"./inc/A.H\"", "0 12 1 1 0 main", "2 14 2 0 0",
                     "%20,2,1,1,0,0"}),
              texts(second));
}

// src/b.c carries a section whose decision line differs in its third field (1 against 0). That
// section is not merged: b.c keeps all its lines, both directives included, gets no #include, and
// exactly one notice is issued.
TEST_F(HeaderExtraction, DifferingSectionStaysWithANotice) {
    source_file* first = main_source();
    source_file* second = make_file("src/b.c", {"@src/b.c", "3 100 0 0", "50 1 0 0 0 # 1 \"inc/a.h\"",
                                                "0 3 0 0 0 helper", "20 4 1 0 1 x > 0", "2 5 1 0 0",
                                                "50 10 1 0 0 # 10 \"src/b.c\"", "0 12 1 1 0 g", "%9,1,0,0,0,0"});
    set_model({first, second});
    // The count is taken in the parent before the child runs; the child compares against it, since
    // the parent never sees the child's notices.
    uint32_t notices = err_get_notice_count();
    expect_extraction_with_notices(
        [&] {
            return err_get_notice_count() == notices + 1 &&
                   names() == lines{"h:inc/a.h", "s:src/main.c", "s:src/b.c"} &&
                   texts(second) == lines{"@src/b.c", "3 100 0 0", "50 1 0 0 0 # 1 \"inc/a.h\"", "0 3 0 0 0 helper",
                                          "20 4 1 0 1 x > 0", "2 5 1 0 0", "50 10 1 0 0 # 10 \"src/b.c\"",
                                          "0 12 1 1 0 g", "%9,1,0,0,0,0"};
        },
        "^RUXPost notice: Header file \"inc/a\\.h\" included at or via source file \"src/b\\.c\" is different "
        "from what it was when it was extracted previously \\(this header file was not extracted\\)\\.\n$");
}

// Only the first field of the instrumentation line differs (7 against 3), and unlike a difference
// in the second field, this is enough to make the section of src/c.c differ.
TEST_F(HeaderExtraction, DifferentInstrumentationOfTheSourceMakesTheSectionDiffer) {
    set_model({main_source(), main_source("src/c.c", "inc/a.h", "7 100 0 0")});
    expect_extraction_with_notices([] { return true; }, "\"src/c\\.c\" is different");
}

// Function lines are compared with their fourth field ignored: 6 and 9 against 0 count as equal,
// and iter_test reads that field as the counter index. "Name" equals "Name::Name" in either order,
// but not "Name::Other". A difference in the third or fifth field makes the sections differ.
TEST_F(HeaderExtraction, FunctionNameAgainstQualifiedNameIsEqual) {
    const struct {
        const char* header_form;
        const char* section_form;
        bool equal;
    } cases[] = {
        {"0 3 0 0 0 Name", "0 3 0 6 0 Name::Name", true},
        {"0 3 0 0 0 Name::Name", "0 3 0 0 0 Name", true},
        {"0 3 0 0 0 Name", "0 3 0 0 0 Name::Other", false},
        {"0 3 0 0 0 Name", "0 3 1 0 0 Name::Name", false},
        {"0 3 0 0 0 Name", "0 3 0 0 1 Name", false},
        {"0 3 0 0 0 Name", "0 3 0 9 0 Name", true},
    };
    for (const auto& c : cases) {
        // Each case rebuilds the model. Cases that differ run in a child process, so their notices
        // do not carry into later cases.
        set_model({main_source("src/a.c", "a.h", "3 100 0 0", c.header_form),
                   main_source("src/b.c", "a.h", "3 100 0 0", c.section_form)});
        if (c.equal)
            EXPECT_EQ("", extract_and_capture_stderr()) << c.header_form << " / " << c.section_form;
        else
            expect_extraction_with_notices([] { return true; }, "is different");
    }
}

TEST_F(HeaderExtraction, ParameterRecordsAndThrowsWithQuotesAreEqual) {
    // Each source enters t.h with a function line, one line of kind 90 or 91, and one line of kind
    // 62.
    auto source = [](const char* name, const char* parameters, const char* throw_line) {
        std::string name_line = std::string("@") + name;
        std::string back = std::string("50 9 0 0 0 # 9 \"") + name + "\"";
        return make_file(name, {name_line.c_str(), "1 1 0 0", "50 1 0 0 0 # 1 \"t.h\"", "0 2 0 0 0 f", parameters,
                                throw_line, back.c_str(), "%9,1,0,0,0,0"});
    };
    // Kind-90 and kind-91 lines compare equal whatever their fields. Kind-62 lines with quoted
    // descriptions also compare equal, even though the quoted text and the fourth field differ.
    set_model({source("a.c", "90 2 0 0 0 (int a)", "62 3 0 0 1 \"x\""),
               source("b.c", "91 7 7 7 7 whatever", "62 3 0 4 1 \"other\"")});
    EXPECT_EQ("", extract_and_capture_stderr());
    // With the unquoted descriptions x and y, the kind-62 lines differ, and the second source gets
    // a notice.
    set_model({source("c.c", "90 2 0 0 0 (int a)", "62 3 0 0 1 x"), source("d.c", "90 2 0 0 0 (int a)", "62 3 0 4 1 y")});
    expect_extraction_with_notices([] { return true; }, "is different");
}

// A source entering h.h twice, with other lines between the two sections.
source_file* twice_source(const char* name) {
    // Each section is one function line and one kind-2 line; the source's own function "own" sits
    // between the two sections.
    std::string name_line = std::string("@") + name;
    std::string back1 = std::string("50 5 0 0 0 # 5 \"") + name + "\"";
    std::string back2 = std::string("50 9 0 0 0 # 9 \"") + name + "\"";
    return make_file(name, {name_line.c_str(), "1 1 0 0", "50 1 0 0 0 # 1 \"h.h\"", "0 2 0 0 0 first", "2 3 0 0 0",
                            back1.c_str(), "0 6 0 1 0 own", "2 7 0 0 0", "50 8 0 0 0 # 8 \"h.h\"", "0 9 0 2 0 second",
                            "2 10 0 0 0", back2.c_str(), "%20,3,0,0,0,0"});
}

// Both sections of the creating source go to the header in order. The second source's matching
// sections add their counts into them: count1 1 + 10 = 11 and 2 + 20 = 22. Each source keeps one
// #include, its own lines and its counts line, and all four of its directives go.
TEST_F(HeaderExtraction, HeaderEnteredTwiceFromOneSource) {
    source_file* first = twice_source("a.c");
    source_file* second = twice_source("b.c");
    set_model({first, second});
    set_counts(first, "0 2 0 0 0 first", 1, 0);
    set_counts(first, "0 9 0 2 0 second", 2, 0);
    set_counts(second, "0 2 0 0 0 first", 10, 0);
    set_counts(second, "0 9 0 2 0 second", 20, 0);
    EXPECT_EQ("", extract_and_capture_stderr());
    ASSERT_EQ((lines{"h:h.h", "s:a.c", "s:b.c"}), names());
    const source_file* header = source_files;
    EXPECT_EQ((lines{"@h.h", "1 1 0 0", "0 2 0 0 0 first", "2 3 0 0 0", "0 9 0 2 0 second", "2 10 0 0 0",
                     "%0,0,0,0,0,0"}),
              texts(header));
    EXPECT_EQ(11u, line_of(header, "0 2 0 0 0 first")->count1);
    EXPECT_EQ(22u, line_of(header, "0 9 0 2 0 second")->count1);
    EXPECT_EQ((lines{"@a.c", "1 1 0 0", "#include \"h.h\"", "0 6 0 1 0 own", "2 7 0 0 0", "%20,3,0,0,0,0"}),
              texts(first));
    EXPECT_EQ((lines{"@b.c", "1 1 0 0", "#include \"h.h\"", "0 6 0 1 0 own", "2 7 0 0 0", "%20,3,0,0,0,0"}),
              texts(second));
}

TEST_F(HeaderExtraction, SecondSectionRightAtTheEndLineMovesOnlyInTheCreatingSource) {
    // The second directive into h.h comes right after the first section's function line, so it
    // ends that section and starts the next one.
    auto source = [](const char* name) {
        std::string name_line = std::string("@") + name;
        std::string back = std::string("50 9 0 0 0 # 9 \"") + name + "\"";
        return make_file(name, {name_line.c_str(), "1 1 0 0", "50 1 0 0 0 # 1 \"h.h\"", "0 2 0 0 0 first",
                                "50 8 0 0 0 # 8 \"h.h\"", "0 9 0 2 0 second", back.c_str(), "%20,3,0,0,0,0"});
    };
    source_file* first = source("a.c");
    source_file* second = source("b.c");
    set_model({first, second});
    EXPECT_EQ("", extract_and_capture_stderr());
    EXPECT_EQ((lines{"@h.h", "1 1 0 0", "0 2 0 0 0 first", "0 9 0 2 0 second", "%0,0,0,0,0,0"}),
              texts(source_files));
    // In the creating source, both sections and all three directives are gone.
    EXPECT_EQ((lines{"@a.c", "1 1 0 0", "#include \"h.h\"", "%20,3,0,0,0,0"}), texts(first));
    // In the merging source the first section (one line) is equal; the second
    // starts at its end line, which the search of further sections passes.
    EXPECT_EQ((lines{"@b.c", "1 1 0 0", "#include \"h.h\"", "50 8 0 0 0 # 8 \"h.h\"", "0 9 0 2 0 second",
                     "50 9 0 0 0 # 9 \"b.c\"", "%20,3,0,0,0,0"}),
              texts(second));
}

// Header records go into the list just before the source that creates them, here after r.c. They
// keep the order in which the source enters them (z.h before b.h), not name order, and the
// #include lines follow the same order.
TEST_F(HeaderExtraction, TwoHeadersFromOneSourceKeepTheirOrder) {
    source_file* source = make_file("s.c", {"@s.c", "1 1 0 0", "50 1 0 0 0 # 1 \"z.h\"", "0 2 0 0 0 zf",
                                            "50 3 0 0 0 # 3 \"b.h\"", "0 4 0 1 0 bf", "50 5 0 0 0 # 5 \"s.c\"",
                                            "0 6 0 2 0 main", "%7,3,0,0,0,0"});
    source_file* before = make_file("r.c", {"@r.c", "1 1 0 0", "%1,0,0,0,0,0"});
    set_model({before, source});
    hdr_extract_headers();
    EXPECT_EQ((lines{"s:r.c", "h:z.h", "h:b.h", "s:s.c"}), names());
    EXPECT_EQ((lines{"@s.c", "1 1 0 0", "#include \"z.h\"", "#include \"b.h\"", "0 6 0 2 0 main", "%7,3,0,0,0,0"}),
              texts(source));
}

TEST_F(HeaderExtraction, EmptySectionMakesAHeaderWithoutProbes) {
    // The directive back comes right after the one into e.h, so the section holds no line.
    auto source = [](const char* name) {
        std::string name_line = std::string("@") + name;
        std::string back = std::string("50 2 0 0 0 # 2 \"") + name + "\"";
        return make_file(name, {name_line.c_str(), "1 1 0 0", "50 1 0 0 0 # 1 \"e.h\"", back.c_str(),
                                "0 3 0 0 0 f", "%3,1,0,0,0,0"});
    };
    source_file* first = source("a.c");
    source_file* second = source("b.c");
    set_model({first, second});
    EXPECT_EQ("", extract_and_capture_stderr());
    // A header record is still made, with only its name line, the instrumentation line and a zero
    // counts line, and both sources get an #include.
    ASSERT_EQ((lines{"h:e.h", "s:a.c", "s:b.c"}), names());
    EXPECT_EQ((lines{"@e.h", "1 1 0 0", "%0,0,0,0,0,0"}), texts(source_files));
    EXPECT_EQ((lines{"@b.c", "1 1 0 0", "#include \"e.h\"", "0 3 0 0 0 f", "%3,1,0,0,0,0"}), texts(second));
}

TEST_F(HeaderExtraction, TidyingDropsDirectivesBackToTheSourceOnly) {
    // Directives naming only the source itself: no header record, and no
    // directive to another file kept before them, so both are dropped.
    source_file* own = make_file("own.c", {"@own.c", "1 1 0 0", "50 1 0 0 0 # 1 \"own.c\"", "0 2 0 0 0 f",
                                           "51 3 0 0 1 # 3 \"own.c\"", "2 4 0 0 0", "%4,1,0,0,0,0"});
    set_model({own});
    hdr_extract_headers();
    ASSERT_EQ((lines{"s:own.c"}), names());
    EXPECT_EQ((lines{"@own.c", "1 1 0 0", "0 2 0 0 0 f", "2 4 0 0 0", "%4,1,0,0,0,0"}), texts(own));

    // A directive to another file that stays (no quotes: names no file) keeps
    // the directive back; a run of directives keeps only its last.
    source_file* mixed = make_file("m.c", {"@m.c", "1 1 0 0", "50 1 0 0 0 no name", "0 2 0 0 0 f",
                                           "50 3 0 0 0 # 3 \"m.c\"", "51 4 0 0 0 # 4 \"x.h\"",
                                           "51 5 0 0 0 # 5 \"m.c\"", "2 6 0 0 0", "%6,1,0,0,0,0"});
    set_model({mixed});
    hdr_extract_headers();
    // Of the run of directives into m.c, x.h and m.c, only the last one stays, and no #include is
    // written for x.h.
    EXPECT_EQ((lines{"@m.c", "1 1 0 0", "50 1 0 0 0 no name", "0 2 0 0 0 f", "51 5 0 0 0 # 5 \"m.c\"", "2 6 0 0 0",
                     "%6,1,0,0,0,0"}),
              texts(mixed));
}

TEST_F(HeaderExtraction, InstrumentationLineIsNoDirective) {
    // Flags 51 make the instrumentation line begin like a kind-51 directive.
    source_file* source = make_file("f.c", {"@f.c", "51 100 0 0", "50 1 0 0 0 # 1 \"f.h\"", "0 2 0 0 0 g",
                                            "50 3 0 0 0 # 3 \"f.c\"", "0 4 0 1 0 main", "%4,2,0,0,0,0"});
    set_model({source});
    hdr_extract_headers();
    // f.h takes "51 100 0 0" as its instrumentation line, and the source keeps that line too.
    EXPECT_EQ((lines{"@f.h", "51 100 0 0", "0 2 0 0 0 g", "%0,0,0,0,0,0"}), texts(source_files));
    EXPECT_EQ((lines{"@f.c", "51 100 0 0", "#include \"f.h\"", "0 4 0 1 0 main", "%4,2,0,0,0,0"}), texts(source));

    // The directive back to p.c itself is dropped, while the instrumentation line before it, which
    // starts like a kind-51 directive, stays.
    source_file* plain = make_file("p.c", {"@p.c", "51 100 0 0", "50 1 0 0 0 # 1 \"p.c\"", "0 2 0 0 0 main",
                                           "%2,1,0,0,0,0"});
    set_model({plain});
    hdr_extract_headers();
    EXPECT_EQ((lines{"@p.c", "51 100 0 0", "0 2 0 0 0 main", "%2,1,0,0,0,0"}), texts(plain));
}

TEST_F(HeaderExtraction, InFunctionDirectiveBackToTheSourceAbandonsAStart) {
    // A directive into m.h follows the line of function f, and a kind-51 directive back to s.c
    // ends it. No header record is made for m.h.
    source_file* source = make_file("s.c", {"@s.c", "1 1 0 0", "0 1 0 0 0 f", "50 2 0 0 1 # 2 \"m.h\"", "13 3 0 0 1 x",
                                            "51 4 0 0 1 # 4 \"s.c\"", "2 5 0 0 0", "%5,1,1,0,0,0"});
    set_model({source});
    hdr_extract_headers();
    EXPECT_EQ((lines{"s:s.c"}), names());
}

TEST_F(HeaderExtraction, AfterAnAbandonedStartTheNextDirectiveStartsASection) {
    // After the abandoned start, the directive into n.h still starts a section. n.h gets function
    // g, both of its directives go, and its #include lands after the instrumentation line, ahead
    // of f.
    source_file* source = make_file("s.c", {"@s.c", "1 1 0 0", "0 1 0 0 0 f", "50 2 0 0 1 # 2 \"m.h\"",
                                            "13 3 0 0 1 x", "51 4 0 0 1 # 4 \"s.c\"", "2 5 0 0 0",
                                            "50 6 0 0 0 # 6 \"n.h\"", "0 7 0 0 0 g", "50 8 0 0 0 # 8 \"s.c\"",
                                            "2 9 0 0 0", "%9,2,1,0,0,0"});
    set_model({source});
    hdr_extract_headers();
    EXPECT_EQ((lines{"h:n.h", "s:s.c"}), names());
    EXPECT_EQ((lines{"@n.h", "1 1 0 0", "0 7 0 0 0 g", "%0,0,0,0,0,0"}), texts(source_files));
    // The abandoned start and the directive back stay; the section is gone.
    EXPECT_EQ((lines{"@s.c", "1 1 0 0", "#include \"n.h\"", "0 1 0 0 0 f", "50 2 0 0 1 # 2 \"m.h\"",
                     "13 3 0 0 1 x", "51 4 0 0 1 # 4 \"s.c\"", "2 5 0 0 0", "2 9 0 0 0", "%9,2,1,0,0,0"}),
              texts(source));
}

TEST_F(HeaderExtraction, ManyHeadersInManySources) {
    // Guards against look-ups that scan every record, include line or line.
    const int count = 3000;
    // Lines are built with sym_new_line and appended directly. For each i there is a directive
    // into inc/h<i>.h, a function line with line number i, and a directive back. All of them sit
    // between the instrumentation line and one counts line.
    auto big_source = [count](const std::string& name) {
        source_file* source = make_file(name, {});
        std::vector<std::string> texts_of_source = {"@" + name, "1 1 0 0"};
        for (int i = 0; i < count; ++i) {
            texts_of_source.push_back("50 1 0 0 0 # 1 \"inc/h" + std::to_string(i) + ".h\"");
            texts_of_source.push_back("0 " + std::to_string(i) + " 0 0 0 f" + std::to_string(i));
            texts_of_source.push_back("50 2 0 0 0 # 2 \"" + name + "\"");
        }
        texts_of_source.push_back("%1,1,0,0,0,0");
        for (const std::string& text : texts_of_source) {
            line_node* node = sym_new_line(text.c_str());
            node->next = nullptr;
            if (source->line_last)
                source->line_last->next = node;
            else
                source->line_list = node;
            source->line_last = node;
            // Only function lines start with kind 0; each gets count1 1, so a merged header line
            // shows 1 + 1.
            if (text[0] == '0') node->count1 = 1;
        }
        return source;
    };
    source_file* first = big_source("big1.c");
    source_file* second = big_source("big2.c");
    set_model({first, second});
    EXPECT_EQ("", extract_and_capture_stderr());
    // 3000 distinct header records plus the two sources.
    EXPECT_EQ(static_cast<size_t>(count + 2), names().size());
    // Each source keeps its name, instrumentation and counts lines plus one #include per header:
    // 3000 + 3.
    EXPECT_EQ(static_cast<size_t>(count + 3), texts(first).size());
    EXPECT_EQ(static_cast<size_t>(count + 3), texts(second).size());
    // The first header's function line holds the sum of the two sources' count1 of 1.
    EXPECT_EQ(2u, line_of(source_files, "0 0 0 0 0 f0")->count1);
}

}  // namespace
