/*
 * Unit tests of the configuration reader. Each test builds its own parameter set with three names,
 * feeds it text through cfg_parse_assignment or through a temporary file given to cfg_read_file,
 * then checks values by walking the set's section list directly. The helpers copy the lookup rule:
 * the current section first, then the default section at the head of the list. The TICK tests run
 * in a forked child, since the program's parameter set is built once per run. They write rux.ini
 * into a per-test directory named by RUXHOME, then check the divisor, or the exit status and
 * standard error via exit_as_program.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "child_process.h"
#include "postcfg.h"
#include "posterr.h"

namespace fs = std::filesystem;

namespace {

// Each section holds one value slot per name here, and the tests index those slots with the PARAM_
// constants.
const param_def test_names[] = {{"TIMER"}, {"TICK"}, {"EXECUTION_COST_TYPE"}};

// Frees a set with its sections and values (not the sets linked behind it).
struct set_deleter {
    // Everything reached from the sections is released with free, so it must come from malloc; the
    // loop runs to set->count because each values array has that many slots.
    void operator()(param_set* set) const {
        param_section* section = set->sections;
        while (section) {
            // The successor is read before the section is freed.
            param_section* next = section->next;
            for (int32_t i = 0; i < set->count; ++i) {
                if (!section->values[i]) continue;
                std::free(section->values[i]->text);
                std::free(section->values[i]);
            }
            std::free(section->values);
            std::free(section->name);
            std::free(section);
            section = next;
        }
        // delete matches the new in make_set; a set linked through next keeps its own owner and is
        // not freed here.
        delete set;
    }
};
using set_ptr = std::unique_ptr<param_set, set_deleter>;

// A set of its own for each test, with its default section.
set_ptr make_set(const param_def* names = test_names, int32_t count = 3) {
    // The set starts with no sections; adding one with a null name gives the default section that
    // lookup and section_value treat as the list head.
    set_ptr set(new param_set{names, count, nullptr, nullptr, nullptr});
    cfg_add_section(set.get(), nullptr);
    return set;
}

// The value a lookup gives: the current section's, else the default section's.
const char* lookup(const param_set* set, int index) {
    // For example, after "TICK=1\n[sec]\nTICK=2" the current section is sec, so TICK reads "2";
    // once current is the default section again it reads "1".
    const param_value* value = set->current->values[index];
    if (!value) value = set->sections->values[index];
    return value ? value->text : nullptr;
}

// The value of one section (none for the default section).
const char* section_value(const param_set* set, const char* section_name, int index) {
    for (const param_section* s = set->sections; s; s = s->next) {
        // A null name matches only the unnamed default section, so a section written as "[]" (name
        // "") stays distinct from it.
        bool same = section_name ? (s->name && std::strcmp(s->name, section_name) == 0) : !s->name;
        // The first matching section decides: a found section with an empty slot gives null, just
        // as an unknown section does at the end.
        if (same) return s->values[index] ? s->values[index]->text : nullptr;
    }
    return nullptr;
}

int read_text(const std::string& content, param_set* set) {
    // The stream is written and then rewound so cfg_read_file starts at the first byte; the status
    // returned is the reader's.
    std::FILE* file = std::tmpfile();
    std::fwrite(content.data(), 1, content.size(), file);
    std::rewind(file);
    int status = cfg_read_file(file, set);
    std::fclose(file);
    return status;
}

// Overloads taking set_ptr let the tests pass their owners directly.
const char* lookup(const set_ptr& set, int index) { return lookup(set.get(), index); }
const char* section_value(const set_ptr& set, const char* section_name, int index) {
    return section_value(set.get(), section_name, index);
}
int read_text(const std::string& content, const set_ptr& set) { return read_text(content, set.get()); }

// The subject of the last refused text, as the error texts hold it.
std::string subject() { return cfg_get_error_texts()->subject; }

}  // namespace

// Quotes keep only the text between them ("a\"bc\"d" gives "bc"), '#' after '=' is part of the
// value, names must match exactly and in upper case, and unknown names are ignored even with a bad
// operator.
TEST(ConfigAssignment, ValuesQuotesAndOperators) {
    struct assignment_case {
        const char* text;
        int status;
        const char* value;  // TICK afterwards (none: undefined)
        const char* subject;
    };
    const assignment_case cases[] = {
        {"TICK=10", ERR_NONE, "10", nullptr},
        {"TICK \t = 10  ", ERR_NONE, "10", nullptr},
        {"TICK=\" 1 0 \"", ERR_NONE, " 1 0 ", nullptr},
        {"TICK=a\"bc\"d", ERR_NONE, "bc", nullptr},
        {"TICK=x\"yz", ERR_NONE, "yz", nullptr},
        {"TICK=\"\"", ERR_NONE, "", nullptr},
        {"TICK=", ERR_NONE, "", nullptr},
        {"TICK=1 # not a comment", ERR_NONE, "1 # not a comment", nullptr},
        {"TICK=\"abc", ERR_ILLEGAL_VALUE, nullptr, "TICK"},
        {"TICK-", ERR_ILLEGAL_VALUE, nullptr, "TICK"},
        {"TICK - 5", ERR_ILLEGAL_VALUE, nullptr, "TICK"},
        {"tick=1", ERR_ILLEGAL_VALUE, nullptr, "tick=1"},
        {"TICK 1", ERR_ILLEGAL_VALUE, nullptr, "TICK 1"},
        {"TICK", ERR_ILLEGAL_VALUE, nullptr, "TICK"},
        {" TICK=1", ERR_ILLEGAL_VALUE, nullptr, " TICK=1"},
        {"=1", ERR_ILLEGAL_VALUE, nullptr, "=1"},
        {"UNKNOWN-1", ERR_NONE, nullptr, nullptr},
        {"TICKS=1", ERR_NONE, nullptr, nullptr},
    };
    // A fresh set per case keeps one case's value from reaching the next.
    for (const assignment_case& c : cases) {
        set_ptr set = make_set();
        EXPECT_EQ(c.status, cfg_parse_assignment(c.text, set.get())) << c.text;
        const char* value = lookup(set, PARAM_TICK);
        if (c.value) {
            EXPECT_STREQ(c.value, value) << c.text;
        } else {
            EXPECT_EQ(nullptr, value) << c.text;
        }
        // Only refused cases name a subject: the parameter for a bad operator or quote, else the
        // whole text, leading blank included.
        if (c.subject) {
            EXPECT_EQ(c.subject, subject()) << c.text;
        }
    }
}

// The refused text is 301 characters; the subject keeps its first 128.
TEST(ConfigAssignment, RefusedTextIsCutTo128Characters) {
    set_ptr set = make_set();
    std::string text = "x" + std::string(300, 'y');
    EXPECT_EQ(ERR_ILLEGAL_VALUE, cfg_parse_assignment(text.c_str(), set.get()));
    EXPECT_EQ(text.substr(0, 128), subject());
}

// The appended text loses the blanks around it but keeps its inner quote: "a" plus "b\"c" gives
// "ab\"c".
TEST(ConfigAssignment, AppendJoinsWithinTheCurrentSection) {
    set_ptr set = make_set();
    EXPECT_EQ(ERR_NONE, read_text("TIMER=a\nTIMER+ b\"c \n", set));
    EXPECT_STREQ("ab\"c", lookup(set, PARAM_TIMER));

    set = make_set();
    EXPECT_EQ(ERR_NONE, read_text("TIMER=a\n[s]\nTIMER+\"b\"\n", set));
    EXPECT_STREQ("b", section_value(set, "s", PARAM_TIMER));  // '+' without a value acts as '='
    EXPECT_STREQ("a", section_value(set, nullptr, PARAM_TIMER));
    EXPECT_STREQ("b", lookup(set, PARAM_TIMER));
}

// 3000 appends build "x0", "x01", … up to "x0…2999"; revisiting [s7] appends to its "7", and
// [s299] is current when TIMER=last is read.
TEST(ConfigAssignment, ManyAppendsAndSectionsRevisited) {
    set_ptr set = make_set();
    std::string text = "TIMER=x\n";
    std::string expected = "x";
    for (int i = 0; i < 3000; ++i) {
        text += "TIMER+" + std::to_string(i) + "\n";
        expected += std::to_string(i);
    }
    for (int i = 0; i < 300; ++i) text += "[s" + std::to_string(i) + "]\nTICK=" + std::to_string(i) + "\n";
    text += "[s7]\nTICK+x\n[s299]\nTIMER=last\n";
    EXPECT_EQ(ERR_NONE, read_text(text, set));
    EXPECT_EQ(expected, section_value(set, nullptr, PARAM_TIMER));
    EXPECT_STREQ("7x", section_value(set, "s7", PARAM_TICK));
    EXPECT_STREQ("299", section_value(set, "s299", PARAM_TICK));
    EXPECT_STREQ("last", lookup(set, PARAM_TIMER));
    std::vector<std::string> names;
    for (const param_section* s = set->sections; s; s = s->next) names.emplace_back(s->name ? s->name : "-");
    // Sections stay in order of first appearance: the default section, then s0 to s299, with
    // revisits adding none.
    ASSERT_EQ(301u, names.size());
    EXPECT_EQ("-", names[0]);
    EXPECT_EQ("s0", names[1]);
    EXPECT_EQ("s299", names[300]);
    // A later file finds the sections of the earlier one and appends after them.
    EXPECT_EQ(ERR_NONE, read_text("[s5]\nTICK+y\n[new]\nTICK=n\n", set));
    EXPECT_STREQ("5y", section_value(set, "s5", PARAM_TICK));
    int sections = 0;
    const param_section* last = nullptr;
    for (const param_section* s = set->sections; s; s = s->next, ++sections) last = s;
    EXPECT_EQ(302, sections);
    EXPECT_STREQ("new", last->name);
}

// A backslash at the end joins the next line, keeping its leading blanks; a comment ending in a
// backslash swallows the next line, so TIMER stays undefined; CRLF endings and a final backslash
// are accepted.
TEST(ConfigFile, LinesContinuationsAndComments) {
    struct file_case {
        const char* content;
        const char* timer;
        const char* tick;
    };
    const file_case cases[] = {
        {"TIMER=abc\\\n  def\nTICK=1", "abc  def", "1"},
        {"# comment \\\nTIMER=x\nTICK=2\n", nullptr, "2"},
        {"   # comment\n\t\n   TICK=3\n", nullptr, "3"},
        {"TICK=4\r\nTIMER=a\\\r\nb\r\n", "ab", "4"},
        {"TICK=5\\", nullptr, "5"},
        {"TIMER=#x\nTICK=6", "#x", "6"},
        {"", nullptr, nullptr},
        {"# only comments\n\n", nullptr, nullptr},
        {"TIMER=long\\\n\\\n\\\nend", "longend", nullptr},
    };
    for (const file_case& c : cases) {
        set_ptr set = make_set();
        EXPECT_EQ(ERR_NONE, read_text(c.content, set)) << c.content;
        const char* timer = lookup(set, PARAM_TIMER);
        const char* tick = lookup(set, PARAM_TICK);
        if (c.timer) {
            EXPECT_STREQ(c.timer, timer) << c.content;
        } else {
            EXPECT_EQ(nullptr, timer) << c.content;
        }
        if (c.tick) {
            EXPECT_STREQ(c.tick, tick) << c.content;
        } else {
            EXPECT_EQ(nullptr, tick) << c.content;
        }
    }
}

// A 10000-character value comes back whole, so long lines are not cut.
TEST(ConfigFile, LongLinesAreReadWhole) {
    set_ptr set = make_set();
    std::string value(10000, 'v');
    EXPECT_EQ(ERR_NONE, read_text("TIMER=" + value + "\n", set));
    EXPECT_EQ(value, lookup(set, PARAM_TIMER));
}

// A later file starts in the default section, so TICK reads the default "1" again instead of sec's
// "2".
TEST(ConfigFile, SectionsAndTheDefaultSection) {
    set_ptr set = make_set();
    EXPECT_EQ(ERR_NONE, read_text("TICK=1\n[sec]\nTICK=2\n", set));
    EXPECT_STREQ("2", lookup(set, PARAM_TICK));
    // A later file starts in the default section again.
    EXPECT_EQ(ERR_NONE, read_text("TIMER=t\n", set));
    EXPECT_STREQ("1", lookup(set, PARAM_TICK));

    set = make_set();
    // Brackets keep the blanks inside them, and revisiting " a b " adds no section, leaving three.
    EXPECT_EQ(ERR_NONE, read_text("[ a b ]\nTICK=1\n[]\nTICK=2\n[ a b ]\nTIMER=x\n", set));
    EXPECT_STREQ(" a b ", set->current->name);
    EXPECT_STREQ("1", section_value(set, " a b ", PARAM_TICK));
    EXPECT_STREQ("2", section_value(set, "", PARAM_TICK));
    EXPECT_EQ(nullptr, section_value(set, nullptr, PARAM_TICK));
    int sections = 0;
    for (param_section* s = set->sections; s; s = s->next) ++sections;
    EXPECT_EQ(3, sections);
    // Section names are case-sensitive.
    EXPECT_EQ(ERR_NONE, cfg_select_section(" A B ", set.get()));
    EXPECT_EQ(nullptr, set->current->values[PARAM_TICK]);
    EXPECT_EQ(ERR_NONE, cfg_select_section(nullptr, set.get()));
    EXPECT_EQ(set->sections, set->current);
}

// A reference $(NAME) is replaced by the variable's text before the line is read: it can supply a
// whole line, an unset one gives nothing, an unclosed "$(b" stays literal, and the inserted text
// is not expanded again.
TEST(ConfigFile, EnvironmentReferences) {
    setenv("RUXCFG_TEST_LINE", "TICK=7", 1);
    setenv("RUXCFG_TEST_REF", "$(RUXCFG_TEST_LINE)", 1);
    setenv("RUXCFG_TEST_LINES", "TICK=8\n  TIMER=a\\\nb\n[s]\nEXECUTION_COST_TYPE=c", 1);
    unsetenv("RUXCFG_TEST_UNSET");
    struct reference_case {
        const char* content;
        int index;
        const char* value;
    };
    const reference_case cases[] = {
        {"$(RUXCFG_TEST_LINE)", PARAM_TICK, "7"},
        {"$(RUXCFG_TEST_UNSET)TICK=3", PARAM_TICK, "3"},
        {"TIMER=a$(b", PARAM_TIMER, "a$(b"},
        {"TIMER=$(RUXCFG_TEST_REF)x", PARAM_TIMER, "$(RUXCFG_TEST_LINE)x"},
        {"TIMER=$(RUXCFG_TEST_UNSET)$(RUXCFG_TEST_UNSET)z)", PARAM_TIMER, "z)"},
        {"$(RUXCFG_TEST_LINES)", PARAM_TICK, "8"},
        {"$(RUXCFG_TEST_LINES)", PARAM_TIMER, "ab"},
        {"$(RUXCFG_TEST_LINES)", PARAM_EXECUTION_COST_TYPE, "c"},
    };
    // RUXCFG_TEST_LINES expands to several lines with a continuation and a section header, so
    // TICK=8 lands in the default section and EXECUTION_COST_TYPE in s.
    for (const reference_case& c : cases) {
        set_ptr set = make_set();
        EXPECT_EQ(ERR_NONE, read_text(c.content, set)) << c.content;
        EXPECT_STREQ(c.value, lookup(set, c.index)) << c.content;
    }
    set_ptr set = make_set();
    read_text("$(RUXCFG_TEST_LINES)", set);
    EXPECT_STREQ("s", set->current->name);
    EXPECT_EQ(nullptr, section_value(set, "s", PARAM_TICK));
}

// Reading stops at the first refused line: TICK=1 before it is kept, the line after it is never
// applied.
TEST(ConfigFile, FirstRefusedLineStopsTheFile) {
    set_ptr set = make_set();
    EXPECT_EQ(ERR_ILLEGAL_VALUE, read_text("TICK=1\nTIMER-x\nEXECUTION_COST_TYPE=c\n", set));
    EXPECT_EQ("TIMER", subject());
    EXPECT_STREQ("1", lookup(set, PARAM_TICK));
    EXPECT_EQ(nullptr, lookup(set, PARAM_EXECUTION_COST_TYPE));

    set = make_set();
    // Read from a file, the subject loses the leading blanks that cfg_parse_assignment keeps ("
    // TICK=1" there).
    EXPECT_EQ(ERR_ILLEGAL_VALUE, read_text("  lower = case\n", set));
    EXPECT_EQ("lower = case", subject());
}

// Every set linked through next gets the names it knows: TICK goes to both, OTHER only to the
// second at index 1, TIMER only to the first, and [x] becomes current in both.
TEST(ConfigFile, EveryRegisteredSetKnowingTheNameGetsTheValue) {
    static const param_def other_names[] = {{"TICK"}, {"OTHER"}};
    set_ptr first = make_set();
    set_ptr second = make_set(other_names, 2);
    first->next = second.get();
    EXPECT_EQ(ERR_NONE, read_text("TICK=9\nOTHER=o\nTIMER=t\n[x]\n", first));
    EXPECT_STREQ("9", section_value(first, nullptr, PARAM_TICK));
    EXPECT_STREQ("9", section_value(second, nullptr, 0));
    EXPECT_STREQ("o", section_value(second, nullptr, 1));
    EXPECT_STREQ("x", first->current->name);
    EXPECT_STREQ("x", second->current->name);
}

TEST(ConfigLog, LinesAndSubjectsAreBounded) {
    // Static so the lambda can reach it without a capture.
    static std::vector<std::string> lines;
    lines.clear();
    std::string path = "/nonexistent-dir/" + std::string(2000, 'n');
    // The open fails on the missing directory; the last logged line is three blanks and the path,
    // cut to 1024 characters, and the subject is cut to 128.
    EXPECT_EQ(ERR_OPEN_FILE, cfg_load_file(path.c_str(), [](const char* line) { lines.emplace_back(line); }));
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(1024u, lines.back().size());
    EXPECT_EQ(("   " + path).substr(0, 1024), lines.back());
    EXPECT_EQ(path.substr(0, 128), subject());
}

// Start-up in a child process: the program's parameter set is built once per run.
class TickDeathTest : public ::testing::Test {
protected:
    fs::path home;
    void SetUp() override {
        // The directory name holds the process id and test name, so concurrent runs and tests use
        // different directories.
        home = fs::temp_directory_path() / ("ruxpost_cfg_" + std::to_string(getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(home);
    }
    void TearDown() override { fs::remove_all(home); }
    // Loads a rux.ini holding `content` through RUXHOME and tests TICK.
    void load_and_check(const std::string& content) {
        // The temporary stream is flushed and closed at the end of this statement, before cfg_load
        // reads the file.
        std::ofstream(home / "rux.ini") << content;
        setenv("RUXHOME", home.c_str(), 1);
        // Only RUXHOME is left set, so the load finds the rux.ini written here.
        unsetenv("RUXINIT");
        cfg_load(nullptr, 0);
        cfg_check_tick();
    }
};

// Hex, octal ("020" is 16), a plus sign and a quoted leading blank are accepted; 99999999999 and
// 4294967295 give 2147483647. Exit code 3 marks a wrong divisor.
TEST_F(TickDeathTest, ValidValuesAndTheirDivisor) {
    struct tick_case {
        const char* line;
        int32_t divisor;
    };
    const tick_case cases[] = {
        {"TICK=16", 16},     {"TICK=0x10", 16},           {"TICK=0X10", 16},
        {"TICK=020", 16},    {"TICK=+16", 16},            {"TICK=\" 16\"", 16},
        {"TICK=1", 1},       {"TICK=99999999999", 2147483647}, {"TICK=4294967295", 2147483647},
        {"TICK=2147483647", 2147483647},
    };
    for (const tick_case& c : cases) {
        EXPECT_EXIT(
            {
                load_and_check(c.line);
                std::exit(cfg_get_tick_divisor() == c.divisor ? 0 : 3);
            },
            ::testing::ExitedWithCode(0), "")
            << c.line;
    }
}

// "00" is refused although "020" is accepted; the message shows a quoted value without its quotes,
// hence "16 ".
TEST_F(TickDeathTest, InvalidValuesAreRefusedWithTheValue) {
    const char* values[] = {"0", "-1", "12a", "", "0x", "\"16 \"", "1.5", "-99999999999", "00"};
    for (const char* value : values) {
        std::string line = std::string("TICK=") + value;
        std::string shown = value;
        if (shown == "\"16 \"") shown = "16 ";
        EXPECT_EXIT(exit_as_program([&] { load_and_check(line); }), ::testing::ExitedWithCode(1),
                    "RUXPost error 0: Configuration parameter TICK has illegal value \"" + shown + "\"")
            << line;
    }
}

// Error 12 reports a missing TICK; cfg_get_param gives "" for an undefined parameter and for
// indices 7 and -1.
TEST_F(TickDeathTest, MissingTickAndParameterValues) {
    EXPECT_EXIT(exit_as_program([&] { load_and_check("TIMER=t\n"); }), ::testing::ExitedWithCode(1),
                "RUXPost error 12: Missing definition \"TICK\" in configuration file");
    EXPECT_EXIT(
        {
            load_and_check("TICK=1\nTIMER=clock\n");
            bool ok = std::strcmp(cfg_get_param(PARAM_TIMER), "clock") == 0 &&
                      std::strcmp(cfg_get_param(PARAM_EXECUTION_COST_TYPE), "") == 0 &&
                      std::strcmp(cfg_get_param(7), "") == 0 && std::strcmp(cfg_get_param(-1), "") == 0;
            std::exit(ok ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
}

// Parameters apply in order after the file: "TIMER+b" appends to "a", UNKNOWN is ignored, and
// TICK=0x20 replaces the file's 1 once checked again, giving 32.
TEST_F(TickDeathTest, CommandLineParametersApplyInOrder) {
    EXPECT_EXIT(
        {
            load_and_check("TICK=1\n");
            cfg_apply_param("TIMER=a");
            cfg_apply_param("TIMER+b");
            cfg_apply_param("UNKNOWN=1");
            cfg_apply_param("TICK=0x20");
            cfg_check_tick();
            bool ok = std::strcmp(cfg_get_param(PARAM_TIMER), "ab") == 0 && cfg_get_tick_divisor() == 32;
            std::exit(ok ? 0 : 3);
        },
        ::testing::ExitedWithCode(0), "");
    // A refused command-line parameter ends the program with status 1; with a leading blank the
    // whole text is the subject and the value shown is empty.
    EXPECT_EXIT(exit_as_program([&] {
                    load_and_check("TICK=1\n");
                    cfg_apply_param(" TICK=1");
                }),
                ::testing::ExitedWithCode(1),
                "RUXPost error 0: Configuration parameter  TICK=1 has illegal value \"\"");
    EXPECT_EXIT(exit_as_program([&] {
                    load_and_check("TICK=1\n");
                    // An unclosed quote names TICK as the subject, again with an empty value.
                    cfg_apply_param("TICK=\"5");
                }),
                ::testing::ExitedWithCode(1), "RUXPost error 0: Configuration parameter TICK has illegal value \"\"");
}
