/*
 * Unit tests of the command-line module: how options files are split into words and nested through
 * '@' words, how wildcard patterns compare with file names, how arguments holding '*' or '?' are
 * replaced by directory entries, and how cmdl_parse fills the option state. Helpers in the
 * anonymous namespace build throwaway directories and turn the linked word list and strlist
 * results into vectors that gtest can compare. Parse tests run each parse inside an EXPECT_EXIT
 * child through run_as_program, because the option state is filled once per run and a refused
 * command line ends the process. Only the exit code and standard error of those children are
 * checked.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "child_process.h"
#include "failure.h"
#include "postcmdl.h"
#include "posterr.h"
#include "postutil.h"

namespace fs = std::filesystem;

namespace {

// A scratch directory that is removed again at the end of the test.
struct scratch_dir {
    fs::path path;
    scratch_dir() {
        // The name joins the process id and the test name, so tests of one run and concurrent runs
        // get separate directories; remove_all first clears anything an earlier run with the same
        // pid left behind.
        path = fs::temp_directory_path() / ("ruxpost_cmdl_" + std::to_string(getpid()) + "_" +
                                            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(path);
        fs::create_directories(path);
    }
    // Removes the whole tree, including subdirectories that write created.
    ~scratch_dir() { fs::remove_all(path); }
    // Creates missing parent directories so names such as "sub/escaped.opt" work, and writes in
    // binary mode so bytes such as "\r\n" or "\x0b" reach the file unchanged; returns the full
    // path.
    std::string write(const std::string& name, const std::string& content) const {
        fs::path file = path / name;
        fs::create_directories(file.parent_path());
        // The temporary stream is flushed and closed at the end of this statement, so the file is
        // complete before its path is returned.
        std::ofstream(file, std::ios::binary) << content;
        return file.string();
    }
};

// Reads the file into a linked list of cmdl_word through cmdl_read_options_file, copies each text
// into a vector, then frees every node and text with util_free. Failures raised by the read leave
// this helper without returning, which is how the failure tests catch them.
std::vector<std::string> options_file_words(const std::string& file_name) {
    cmdl_word* head = nullptr;
    cmdl_read_options_file(&head, file_name.c_str());
    std::vector<std::string> words;
    for (cmdl_word* word = head; word; word = word->next) {
        // Every word read from a file is expected to own its text, which is why the loop below
        // frees the text as well as the node.
        EXPECT_EQ(1, word->owned);
        words.emplace_back(word->text);
    }
    while (head) {
        // The next pointer is saved before the node is freed, since it cannot be read afterwards.
        cmdl_word* next = head->next;
        util_free(head->text);
        util_free(head);
        head = next;
    }
    return words;
}

// Walks the strlist with its own cursor through strlist_first and strlist_next and copies each
// item as a C string; calling it again restarts from the first item.
std::vector<std::string> list_items(strlist* list) {
    std::vector<std::string> items;
    for (void* item = strlist_first(list); item; item = strlist_next(list))
        items.emplace_back(static_cast<const char*>(item));
    return items;
}

}  // namespace

// The table pins the splitting rules: any run of blanks, including "\v", "\f" and "\r", separates
// words; '#' starts a comment only in the first column, so "  # note" gives two words; a quote
// opens a word that runs across newlines and '#' up to the next quote, and the character right
// after the closing quote is dropped ("\"ab\"cd" gives "ab" and "d").
TEST(OptionsFile, WordSplittingCommentsAndQuotes) {
    struct split_case {
        std::string content;
        std::vector<std::string> words;
    };
    // More rules from the rows: a quote inside a word is an ordinary character; "\"\"" gives one
    // empty word; an unclosed quote yields its text so far, and a lone quote yields nothing; the
    // 600-character row shows that long words are kept whole.
    const split_case cases[] = {
        {"", {}},
        {"# only a comment\n\n  \t\n\r\n", {}},
        {"a b\tc\n", {"a", "b", "c"}},
        {"#first\n#second\nx", {"x"}},
        {"x\n#comment y\ny", {"x", "y"}},
        {"  # note\n", {"#", "note"}},
        {"x #y", {"x", "#y"}},
        {"\"a b\n#c\"", {"a b\n#c"}},
        {"\"\"", {""}},
        {"\"ab\"cd", {"ab", "d"}},
        {"\"ab\"\n#comment\nz", {"ab", "z"}},
        {"\"ab\"#c", {"ab", "c"}},
        {"a\"b c\"", {"a\"b", "c\""}},
        {"\"", {}},
        {"x \"", {"x"}},
        {"\"abc", {"abc"}},
        {"last   \n\n", {"last"}},
        {"\x0b" "v\x0c" "f\r\n", {"v", "f"}},
        {std::string(600, 'w'), {std::string(600, 'w')}},
    };
    scratch_dir dir;
    int index = 0;
    for (const split_case& c : cases) {
        // Each case gets its own file, case0, case1 and so on, and a mismatch prints the content
        // that produced it.
        std::string file = dir.write("case" + std::to_string(index++), c.content);
        EXPECT_EQ(c.words, options_file_words(file)) << "content: " << c.content;
    }
}

// An '@' word is replaced in place by the words of the file it names: the same file may be
// included twice, a quoted word lets the name hold a space, and a file whose own name begins with
// '@' is reached by prefixing its path.
TEST(OptionsFile, NestedFilesStandInPlaceOfTheirWord) {
    scratch_dir dir;
    std::string inner = dir.write("inner.opt", "p q\n");
    std::string spaced = dir.write("x y", "s");
    std::string at_named = dir.write("@at", "t");
    // The outer file reads: x, @inner, y, a quoted "@.../x y", @.../@at, z, @inner again, then
    // trailing blanks and a newline that add no word.
    std::string outer = dir.write("outer.opt", "x @" + inner + " y \"@" + spaced + "\" @" + dir.path.string() +
                                                   "/@at z @" + inner + "   \n");
    EXPECT_EQ((std::vector<std::string>{"x", "p", "q", "y", "s", "t", "z", "p", "q"}), options_file_words(outer));
    // "@@" is no escape inside a file: it names a file whose name begins with
    // '@', relative to the current directory.
    fs::path previous = fs::current_path();
    // Relative names resolve against the current directory, so the test moves into the scratch
    // directory and moves back afterwards.
    fs::current_path(dir.path);
    dir.write("sub/escaped.opt", "@@at");
    // The nested "@@at" lives in "sub" yet finds "@at" at the scratch root, so a relative name is
    // taken from the current directory, not from the including file's directory.
    EXPECT_EQ(std::vector<std::string>{"t"}, options_file_words("sub/escaped.opt"));
    fs::current_path(previous);
}

TEST(OptionsFile, LongWordWithAtInsideIsOrdinary) {
    scratch_dir dir;
    // A 601-character word with '@' in the middle is not an inclusion; '@' counts only as the
    // first character of a word.
    std::string word = std::string(300, 'a') + "@" + std::string(300, 'b');
    EXPECT_EQ(std::vector<std::string>{word}, options_file_words(dir.write("long.opt", word)));
}

TEST(OptionsFile, MissingNestedFileNamesThatFile) {
    scratch_dir dir;
    std::string outer = dir.write("outer.opt", "-p r @" + dir.path.string() + "/gone.opt");
    // failure_of catches the error raised while reading; first_text carries the nested name as
    // written and second_text the system error text.
    err_failure failure = failure_of([&] { options_file_words(outer); });
    EXPECT_EQ(ERR_OPEN_FILE, failure.code);
    EXPECT_EQ(dir.path.string() + "/gone.opt", failure.first_text);
    EXPECT_EQ("No such file or directory", failure.second_text);
}

TEST(OptionsFile, LoneAtNamesTheEmptyFile) {
    scratch_dir dir;
    // A lone "@" names a file with an empty name, so the message shows nothing between "file " and
    // the colon.
    std::string file = dir.write("lone.opt", "a @ b");
    err_failure failure = failure_of([&] { options_file_words(file); });
    EXPECT_EQ(ERR_OPEN_FILE, failure.code);
    EXPECT_EQ("", failure.first_text);
    EXPECT_EQ("RUXPost error 14: Cannot open file : No such file or directory\n", message_of(failure));
}

// A file that includes itself recurses until the nesting limit of 64 levels, and the error names
// the file at which the limit was reached.
TEST(OptionsFile, SelfInclusionEndsWithAnError) {
    scratch_dir dir;
    std::string self = dir.path.string() + "/self.opt";
    dir.write("self.opt", "a @" + self + " b");
    err_failure failure = failure_of([&] { options_file_words(self); });
    EXPECT_EQ(ERR_OPEN_FILE, failure.code);
    EXPECT_EQ(self, failure.first_text);
    EXPECT_EQ("Options files nested more than 64 levels deep", failure.second_text);
}

TEST(OptionsFile, DirectoryCannotBeRead) {
    scratch_dir dir;
    // A directory is reported as a read failure (ERR_READ_FILE) with "Is a directory", not as a
    // failure to open.
    err_failure failure = failure_of([&] { options_file_words(dir.path.string()); });
    EXPECT_EQ(ERR_READ_FILE, failure.code);
    EXPECT_EQ(dir.path.string(), failure.first_text);
    EXPECT_EQ("Is a directory", failure.second_text);
}

// Only ASCII letters fold case, and '/' and '\\' count as the same character: '[' and '{' differ
// by the same bit as 'a' and 'A' yet stay unequal, and bytes above 0x7f such as 0xe4 and 0xc4 are
// not folded.
TEST(Patterns, CharactersCompareAsFileNames) {
    EXPECT_EQ(1, cmdl_chars_equal('a', 'A'));
    EXPECT_EQ(1, cmdl_chars_equal('Z', 'z'));
    EXPECT_EQ(1, cmdl_chars_equal('/', '\\'));
    EXPECT_EQ(1, cmdl_chars_equal('\\', '/'));
    EXPECT_EQ(1, cmdl_chars_equal('.', '.'));
    EXPECT_EQ(0, cmdl_chars_equal('[', '{'));  // differ by the same bit as letter cases
    EXPECT_EQ(0, cmdl_chars_equal('@', '`'));
    EXPECT_EQ(0, cmdl_chars_equal('\xe4', '\xc4'));
}

// '*' matches any run, including an empty one, and '?' is an ordinary character. A segment after a
// '*' is taken at its leftmost place: for "a*b*c" against "abcbc" the 'b' at index 1 is used, "c"
// is then found at index 2, and the leftover "bc" makes the result 0. "*aa" against "aaa" fails
// the same way, the match at index 0 leaving one 'a' over.
TEST(Patterns, MatchRules) {
    struct match_case {
        const char* pattern;
        const char* name;
        int match;
    };
    const match_case cases[] = {
        {"*.cpp", "a/b.cpp", 1},
        {"*.cpp", "A.CPP", 1},
        {"*.cpp", ".cpp", 1},  // not shorter: matched left to right, the segment is found at once
        {"src*.c", "src/a.c", 1},
        {"src*.c", "src/a.c.c", 0},
        {"*aa", "aaaa", 1},
        {"*aa", "aaa", 0},
        {"*", "anything", 1},
        {"*", "", 1},
        {"", "", 1},
        {"", "a", 0},
        {"a", "", 0},
        {"SRC\\MAIN.C", "src/main.c", 1},
        {"main.c", "main.cc", 0},
        {"a?c", "abc", 0},
        {"a?c", "a?c", 1},
        {"a*b*c", "axxbyyc", 1},
        {"a*b*c", "abc", 1},
        {"a*b*c", "abcbc", 0},  // the leftmost b is taken and never retried
        {"a**c", "abc", 1},
        {"**", "", 0},
        {"*x*", "abxcd", 1},
        {"*x*", "abcd", 0},
        {"a*", "abc", 1},
        {"a*", "a", 1},
        {"*b", "b", 1},
        {"*b", "ab", 1},  // suffix rule
        {"*b", "ba", 0},
    };
    // Each pattern and name is printed with a failing result.
    for (const match_case& c : cases)
        EXPECT_EQ(c.match, cmdl_match_wildcard(c.pattern, c.name)) << c.pattern << " vs " << c.name;
}

// The matching rule written out place by place: each segment after a '*' is
// taken at its leftmost place and never retried.
int reference_match(const char* pattern, const char* name) {
    // True when the segment's length characters match at n; it stops at the end of the name, so a
    // nonempty segment never matches past it. It compares with cmdl_chars_equal, so case and slash
    // folding agree with the tested function.
    auto at = [](const char* n, const char* segment, size_t length) {
        for (size_t i = 0; i < length; ++i)
            if (n[i] == '\0' || !cmdl_chars_equal(segment[i], n[i])) return false;
        return true;
    };
    // Suffix shortcut for a pattern with one leading '*' and no other that is strictly shorter
    // than the name: only the last characters are compared. For "*aa" and "aaaa" the tail length
    // is 2 and name + 2 is compared with "aa", giving 1.
    if (pattern[0] == '*' && !std::strchr(pattern + 1, '*') && std::strlen(pattern) < std::strlen(name)) {
        size_t tail = std::strlen(pattern) - 1;
        return at(name + std::strlen(name) - tail, pattern + 1, tail) ? 1 : 0;
    }
    // Literal characters are compared one by one; at a '*' the name slides until the next segment
    // fits, and pattern then points at that segment's first character, so the literal branch
    // consumes the segment on the following passes.
    for (;;) {
        if (*pattern == '\0') return *name == '\0';
        // A trailing lone '*' accepts whatever is left of the name, including nothing.
        if (pattern[0] == '*' && pattern[1] == '\0') return 1;
        // The name has run out while the pattern still holds characters, even "**", so the match
        // fails; this is why "**" does not match "".
        if (*name == '\0') return 0;
        if (*pattern != '*') {
            if (!cmdl_chars_equal(*pattern, *name)) return 0;
            ++pattern;
            ++name;
            continue;
        }
        const char* segment = pattern + 1;
        const char* end = std::strchr(segment, '*');
        // The segment runs up to the next '*' or the end. An empty segment, as between the two
        // stars of "a**c", has length 0 and fits at once.
        size_t length = end ? static_cast<size_t>(end - segment) : std::strlen(segment);
        // Advances the name one character at a time; once the name is exhausted a nonempty segment
        // cannot fit and the result is 0.
        while (!at(name, segment, length)) {
            if (*name == '\0') return 0;
            ++name;
        }
        pattern = segment;
    }
}

// Long segments (past the length tried place by place) with repeated parts,
// letter cases and both slashes: the same results as the rule written out.
TEST(Patterns, LongSegmentsMatchAsPlaceByPlace) {
    // Concatenates the parts in order.
    auto join = [](std::initializer_list<std::string> parts) {
        std::string text;
        for (const std::string& part : parts) text.append(part);
        return text;
    };
    // Runs of 40 letters make segments longer than those the comment above calls tried place by
    // place.
    const std::string a(40, 'a');
    const std::string ab = a + "b";
    // mixed holds both slash kinds and both letter cases, and some names hold the same text in
    // other cases and slashes, so matches depend on the folding in cmdl_chars_equal.
    const std::string mixed = join({"Ab/aB\\ab/AB", std::string(30, 'b'), "ab/ab"});
    const std::vector<std::string> names = {
        join({a, a, "b"}),
        join({a, "b", a}),
        join({std::string(39, 'a'), "b"}),
        join({"x", ab, ab, "y"}),
        join({"X", ab, "Y", ab}),
        join({"AB\\AB/ab/ab", std::string(30, 'B'), "AB\\AB"}),
        join({"q", mixed, "q", mixed, "r"}),
        std::string(100, 'a'),
    };
    const std::vector<std::string> patterns = {
        join({"*", ab, "*"}),
        join({"*", ab}),
        join({"x*", ab, "*y"}),
        join({"*", ab, "*", ab}),
        join({"*", a, "*"}),
        join({"*", mixed, "*"}),
        join({"q*", mixed, "*r"}),
        join({"*", mixed, "*", mixed, "*"}),
        join({"**", ab, "**"}),
        join({"*", std::string(33, 'a'), "*b*"}),
    };
    // Ten patterns against eight names give 80 pairs; counting the expected matches lets the check
    // below show that the table is not all mismatches.
    int matches = 0;
    for (const std::string& pattern : patterns)
        for (const std::string& name : names) {
            int expected = reference_match(pattern.c_str(), name.c_str());
            matches += expected;
            // The library result is compared with the reference for each pair, and the pair is
            // printed when they differ.
            EXPECT_EQ(expected, cmdl_match_wildcard(pattern.c_str(), name.c_str())) << pattern << " vs " << name;
        }
    EXPECT_GT(matches, 5);  // the table holds matches as well as mismatches
}

TEST(Patterns, FindReturnsFirstMatchingPattern) {
    // The list compares with cmdl_match_wildcard, so strlist_find tries its stored patterns in
    // append order against the given name.
    strlist* list = strlist_new(cmdl_match_wildcard);
    char first[] = "*.h";
    char second[] = "src*";
    strlist_append(list, first);
    strlist_append(list, second);
    // The stored pointer itself is returned, hence the comparison with the arrays' addresses;
    // "src/a.h" yields "*.h" because that pattern was appended first, although "src*" matches too.
    EXPECT_EQ(second, strlist_find(list, "src/a.c"));
    EXPECT_EQ(first, strlist_find(list, "src/a.h"));
    EXPECT_EQ(nullptr, strlist_find(list, "lib/a.c"));
    strlist_free(list);
}

TEST(Wildcards, ArgumentsAreReplacedByMatchingEntries) {
    scratch_dir dir;
    dir.write("a1.sym", "");
    dir.write("a2.sym", "");
    dir.write("b.dat", "");
    dir.write("x/c1.sym", "");
    dir.write("x/c2.dat", "");
    fs::path previous = fs::current_path();
    fs::current_path(dir.path);

    // Copies the arguments into strings whose data() gives writable char pointers and passes argc
    // and argv to cmdl_expand_wildcards, whose result compares as a vector of strings.
    auto expand = [](std::vector<std::string> args) {
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        return cmdl_expand_wildcards(static_cast<int>(argv.size()), argv.data());
    };
    // Directory order is not fixed, so several matches for one argument are sorted before
    // comparing.
    auto sorted = [](std::vector<std::string> v) {
        std::sort(v.begin(), v.end());
        return v;
    };
    // Only the wildcard argument is replaced, by its two matches in its own place; the program's
    // name and the option words stay as typed.
    std::vector<std::string> out = expand({"prog*", "-p", "a*.sym", "r"});
    ASSERT_EQ(5u, out.size());
    EXPECT_EQ("prog*", out[0]);  // the program's name is left alone
    EXPECT_EQ("-p", out[1]);
    EXPECT_EQ((std::vector<std::string>{"a1.sym", "a2.sym"}), sorted({out[2], out[3]}));
    EXPECT_EQ("r", out[4]);

    // In this expansion '?' matches any one character, unlike cmdl_match_wildcard, and a match in
    // a subdirectory keeps its "x/" prefix.
    EXPECT_EQ((std::vector<std::string>{"p", "x/c1.sym"}), expand({"p", "x/*.sym"}));
    EXPECT_EQ((std::vector<std::string>{"p", "x/c2.dat"}), expand({"p", "x/c?.dat"}));
    // An argument without matches is kept as typed, also when its directory does not exist.
    EXPECT_EQ((std::vector<std::string>{"p", "z*.sym"}), expand({"p", "z*.sym"}));
    EXPECT_EQ((std::vector<std::string>{"p", "nodir/*.sym"}), expand({"p", "nodir/*.sym"}));
    EXPECT_EQ((std::vector<std::string>{"p", "b.dat"}), expand({"p", "?.dat"}));
    EXPECT_EQ((std::vector<std::string>{"p", "x"}), expand({"p", "x*"}));  // directories match too
    // Only "." and ".." match: the argument disappears.
    EXPECT_EQ((std::vector<std::string>{"p", "q"}), expand({"p", ".*", "q"}));
    // A ':' as the separator other than the second character leaves the argument alone.
    EXPECT_EQ((std::vector<std::string>{"p", "ab:*.sym"}), expand({"p", "ab:*.sym"}));
    // Every matching entry, dot files included.
    dir.write(".hidden", "");
    // With ".hidden" present, ".*" yields only that entry: dot files match, "." and ".." do not.
    EXPECT_EQ((std::vector<std::string>{"p", ".hidden"}), expand({"p", ".*"}));

    // Restores the working directory for later tests.
    fs::current_path(previous);
}

// Each parse runs in a child process: the option state is filled once per run.
class ParseDeathTest : public ::testing::Test {
protected:
    // Puts "ruxpost" in front as the program's name, ends argv with a null pointer and passes
    // args.size() as argc, which leaves the null out. Exit codes are 0 when the check passes, 3
    // when it fails, 4 when stdout cannot be redirected, and otherwise whatever status the parse
    // ended the child with.
    static void parse_and_check(std::vector<std::string> args, const std::function<bool()>& check) {
        args.insert(args.begin(), "ruxpost");
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // The usage text and the hint line go to standard output; only
        // standard error is compared.
        if (!std::freopen("/dev/null", "w", stdout)) std::exit(4);
        // A refused command line (or the usage text) ends the child as it
        // ends the program.
        bool parsed = false;
        // parsed stays false when cmdl_parse ends the run, as it does after a refusal or the usage
        // text; run_as_program then hands back that status.
        const int status = run_as_program([&] {
            cmdl_parse(static_cast<int>(args.size()), argv.data());
            parsed = true;
        });
        if (!parsed) std::exit(status);
        std::exit(check() ? 0 : 3);
    }
};

// A name without an extension gets ".sym" ("abc" and ".dat" become "abc.sym" and ".dat.sym"), an
// upper-case ".SYM" keeps its case, data names go to their own list whatever their case, "-" is
// accepted as the argument of -p, and a width of 0 is accepted. With no view option the view is as
// instrumented.
TEST_F(ParseDeathTest, FileNamesAndReportFiles) {
    EXPECT_EXIT(parse_and_check({"abc", "abc.SYM", "a.dat", ".dat", "-p", "-", "-w", "0", "B.DAT"},
                                [] {
                                    return list_items(cmdl_get_symfiles()) ==
                                               std::vector<std::string>{"abc.sym", "abc.SYM", ".dat.sym"} &&
                                           list_items(cmdl_get_datafiles()) ==
                                               std::vector<std::string>{"a.dat", "B.DAT"} &&
                                           std::strcmp(cmdl_get_profile_file(), "-") == 0 &&
                                           cmdl_get_untested_file() == nullptr && cmdl_get_listing_width() == 0 &&
                                           cmdl_get_coverage_view() == COVERAGE_VIEW_AS_INSTRUMENTED;
                                }),
                ::testing::ExitedWithCode(0), "");
}

TEST_F(ParseDeathTest, TargetsConfigurationAndText) {
    // Rules shown: the -a argument ".dat" is taken as a symbol file and extended, several -c files
    // are joined with ';', -C words are kept in order, and the options text is the arguments after
    // the program's name joined by single spaces.
    EXPECT_EXIT(parse_and_check({"x.sym", "-a", ".dat", "-c", "a.ini", "-c", "b.ini", "-C", "TICK=1", "-C", "A+b"},
                                [] {
                                    return std::strcmp(cmdl_get_target_symfile(), ".dat.sym") == 0 &&
                                           cmdl_get_target_datafile() == nullptr &&
                                           std::strcmp(cmdl_get_config_files(), "a.ini;b.ini") == 0 &&
                                           list_items(cmdl_get_config_params()) ==
                                               std::vector<std::string>{"TICK=1", "A+b"} &&
                                           std::strcmp(cmdl_get_options_text(),
                                                       "x.sym -a .dat -c a.ini -c b.ini -C TICK=1 -C A+b") == 0;
                                }),
                ::testing::ExitedWithCode(0), "");
    // A data-file target such as "t.DAT" fills only the target data file and leaves the target
    // symbol file null.
    EXPECT_EXIT(parse_and_check({"x.dat", "-a", "t.DAT"},
                                [] {
                                    return std::strcmp(cmdl_get_target_datafile(), "t.DAT") == 0 &&
                                           cmdl_get_target_symfile() == nullptr;
                                }),
                ::testing::ExitedWithCode(0), "");
}

TEST_F(ParseDeathTest, PatternsWidthViewsAndFlags) {
    // -f lists split at ';' and drop empty pieces, so "-nf ;" leaves an unchosen list that exists
    // but is empty; a width above the int range is held at 2147483647; with -fc and -fd both given
    // the view is decision; -v leaves the verbose flag at 0, which -V sets.
    EXPECT_EXIT(parse_and_check({"-f", "a;;b;", "-nf", ";", "-f", "c", "-w", "99999999999", "-fc", "-fd", "-t",
                                 "t.txt", "-nhe", "-onlycf", "-v", "x"},
                                [] {
                                    return list_items(cmdl_get_chosen_files()) ==
                                               std::vector<std::string>{"a", "b", "c"} &&
                                           cmdl_get_unchosen_files() != nullptr &&
                                           list_items(cmdl_get_unchosen_files()).empty() &&
                                           cmdl_get_listing_width() == 2147483647 &&
                                           cmdl_get_coverage_view() == COVERAGE_VIEW_DECISION &&
                                           cmdl_get_nhe_flag() == 1 && cmdl_get_onlycf_flag() == 1 &&
                                           cmdl_get_list_flag() == 0 && cmdl_get_verbose_flag() == 0;
                                }),
                ::testing::ExitedWithCode(0), "");
}

TEST_F(ParseDeathTest, OptionsFilesAndEscapes) {
    scratch_dir dir;
    // The file gives three words, "-L", "w" and an empty word from the quotes.
    std::string file = dir.write("words.opt", "# options\n-L w\n\"\"");
    // On the command line "@@x" yields the word "@x", and a lone "@" takes the next argument as an
    // options file, so the file's words appear twice; the empty word becomes ".sym".
    EXPECT_EXIT(parse_and_check({"@" + file, "@@x", "@", file},
                                [] {
                                    return list_items(cmdl_get_symfiles()) ==
                                               std::vector<std::string>{"w.sym", ".sym", "@x.sym", "w.sym", ".sym"} &&
                                           cmdl_get_list_counters_flag() == 1;
                                }),
                ::testing::ExitedWithCode(0), "");
    // The options text keeps the words as typed, not their expansion, and the file name taken by
    // the lone "@" does not appear in it.
    std::string typed = "@" + file + " @@x @";
    EXPECT_EXIT(parse_and_check({"@" + file, "@@x", "@", file},
                                [typed] { return typed == cmdl_get_options_text(); }),
                ::testing::ExitedWithCode(0), "");
}

TEST_F(ParseDeathTest, NothingToDoPasses) {
    scratch_dir dir;
    std::string empty = dir.write("empty.opt", "# nothing\n");
    // An options file holding only a comment gives no words, and the parse still ends normally.
    EXPECT_EXIT(parse_and_check({"@" + empty}, [] { return true; }), ::testing::ExitedWithCode(0), "");
    // "-c a.ini" alone is refused, as a row below shows, but together with -V it passes, so -V
    // counts as something to do.
    EXPECT_EXIT(parse_and_check({"-V", "-c", "a.ini"}, [] { return cmdl_get_verbose_flag() == 1; }),
                ::testing::ExitedWithCode(0), "");
}

TEST_F(ParseDeathTest, RefusalsAreReportedWithTheirWord) {
    struct refusal {
        std::vector<std::string> args;
        const char* message;
    };
    // The rows show, among others, that an option word or a ".sym" or ".dat" name is not taken as
    // an option's argument, that -c refuses "-" although -p accepts it, and that an unknown -P is
    // reported before a later -h is seen.
    const refusal refusals[] = {
        {{"-p", "x.sym"}, "argument missing for option -p"},
        {{"-p", "-x"}, "argument missing for option -p"},
        {{"-j", "out.DAT"}, "argument missing for option -j"},
        {{"-c", "-"}, "argument missing for option -c"},
        {{"x", "-a"}, "argument missing for option -a"},
        {{"-w", "12a"}, "bad listing width 12a"},
        {{"--p"}, "unknown option --p"},
        {{"-P", "-h"}, "unknown option -P"},
        {{"x.sym", "-"}, "unknown option -"},
        {{"x", "@"}, "argument missing for option @"},
        {{"-v"}, "listing or adding option missing"},
        {{"-C", "TICK=1", "-V"}, "listing or adding option missing"},
        {{"-c", "a.ini"}, "listing or adding option missing"},
        {{"-l", "-a", "t.dat"}, "options -l and -a cannot be used simultaneously"},
        {{"-nhe", "-l", "a"}, "-nhe option requires also -p.-u.-t.-x.-j"},
    };
    for (const refusal& r : refusals) {
        // Each refusal must exit with code 1; the expected text is a regular expression searched
        // in standard error, with the first argument printed on failure.
        EXPECT_EXIT(parse_and_check(r.args, [] { return true; }), ::testing::ExitedWithCode(1),
                    std::string("RUXPost error 9: Erroneous command line, ") + r.message)
            << r.args[0];
    }
}

TEST_F(ParseDeathTest, HelpBeforeAnErrorShowsUsage) {
    // The check returns false, so exit code 0 can only come from the usage text ending the parse:
    // -h and -? show it when no error comes before them.
    EXPECT_EXIT(parse_and_check({"-h", "-P"}, [] { return false; }), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(parse_and_check({"x", "-?"}, [] { return false; }), ::testing::ExitedWithCode(0), "");
}
