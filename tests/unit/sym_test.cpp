/*
 * Unit tests for the symbol-file module. Each test writes symbol files as text into a scratch
 * directory, loads them through the file collector and the sym_ functions, and compares three
 * things with expected text: the global source_files list, each record's stored lines and the
 * notices. Every body runs in a child process through run_in_child or run_captured_in_child,
 * because the model and the option state live in process globals and a fresh process gives each
 * case a clean start. Failures become comparable strings through failure_of, message_of and
 * internal_place_of. The groups cover resolving repeated descriptions, cursors and counts over the
 * model, the loader's line and number rules and refusals, and writing a merged target file.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "postcmdl.h"
#include "postdata.h"
#include "child_process.h"
#include "failure.h"
#include "posterr.h"
#include "postfiles.h"
#include "postsym.h"
#include "scratch_dir.h"
#include "postutil.h"

namespace fs = std::filesystem;

namespace {

// --- Building symbol files ---

std::string description(const std::string& name, const std::string& instrumentation,
                        const std::string& probes = "0 1 0 0 0 f\n2 3 1 0 0\n",
                        const std::string& counts = "%5,1,0,0,0,0") {
    // Builds one description: the '@' name line, the instrumentation line, the probe lines, then
    // the counts line. The default probes already end in a newline, so an empty probes string
    // gives a description with no probe lines. For example, description("a.c", "1 10 0 0") yields
    // "@a.c\n1 10 0 0\n0 1 0 0 0 f\n2 3 1 0 0\n%5,1,0,0,0,0\n". model_summary shows the counts
    // fields as lines,F,J,D,C,T in that order.
    return "@" + name + "\n" + instrumentation + "\n" + probes + counts + "\n";
}

// Wraps a body in the identification line, a stamp line and the end line. The body must end in a
// newline, or the end line is glued onto its last line.
std::string symbol_file(const std::string& body, const std::string& stamp = "Mon Dec 14 12:00:00 2026") {
    return "RUX++ sym 8\n" + stamp + "\n" + body + "END OF SYMBOLFILE\n";
}

void write_file(const std::string& name, const std::string& text) {
    // Binary mode makes "\r\n" endings and embedded NUL bytes reach the file exactly as written,
    // which the line-end tests depend on.
    std::ofstream out(name, std::ios::binary);
    out << text;
}

std::string read_file(const std::string& name) {
    // Reads the whole file as raw bytes, so a written target can be compared character for
    // character.
    std::ifstream in(name, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// --- Running in a child process (the model and the option state are built once per process) ---

std::vector<std::string> argument_words;
// argument_vector holds pointers into the strings of argument_words. Both stay at namespace scope
// so the pointers handed to cmdl_parse outlive the call.
std::vector<char*> argument_vector;

// Turns option words into a conventional argc/argv pair, with a program name as argv[0] and a null
// terminator, and passes it to cmdl_parse. The words are taken by value and moved in so the
// caller's list is untouched.
void parse_options(std::vector<std::string> words) {
    argument_words = std::move(words);
    argument_words.insert(argument_words.begin(), "ruxpost");
    argument_vector.clear();
    // data() gives a writable char* into each stored string. This holds only while argument_words
    // is not changed again, which is why the vector is rebuilt after the move and insert.
    for (std::string& word : argument_words) argument_vector.push_back(word.data());
    // argv is terminated by a null pointer, but the count passed excludes it.
    argument_vector.push_back(nullptr);
    cmdl_parse(static_cast<int>(argument_words.size()), argument_vector.data());
}

// Builds a strlist from names for files_collect_symfiles, giving the list its own duplicated copy
// of each name.
strlist* name_list(const std::vector<std::string>& names) {
    static auto* lists = new std::vector<strlist*>;  // kept reachable to the end of the process
    strlist* list = strlist_new(nullptr);
    for (const std::string& name : names) strlist_append(list, util_dup_string(name.c_str()));
    lists->push_back(list);
    return list;
}

// Collecting must come before sym_load_all: loading with no symbol file collected is an internal
// error (see NoSymbolFileInUseIsAnInternalError).
void load(const std::vector<std::string>& names) {
    files_collect_symfiles(name_list(names));
    sym_load_all();
}

// Joins a record's instrumentation times in list order with commas, e.g. a list 20 -> 10 gives
// "20,10"; an empty list gives "".
std::string times_of(const source_file* record) {
    std::string text;
    for (const instr_time_node* node = record->instr_times; node; node = node->next)
        text += (text.empty() ? "" : ",") + std::to_string(node->time);
    return text;
}

// One line per record: name, times, counts, sizes.
std::string model_summary() {
    // Builds one line per record in list order, as "name [times] rewrite/update %lines,F,J,D,C,T",
    // e.g. "a.c [20,10] 3/4 %5,1,0,0,0,0". Header records are included because it walks
    // source_files directly.
    std::string text;
    for (const source_file* record = source_files; record; record = record->next) {
        text += record->name + " [" + times_of(record) + "] " + std::to_string(record->sym_rewrite_count) + "/" +
                std::to_string(record->sym_update_count) + " %" + std::to_string(record->lines) + "," +
                std::to_string(record->F) + "," + std::to_string(record->J) + "," + std::to_string(record->D) + "," +
                std::to_string(record->C) + "," + std::to_string(record->T) + "\n";
    }
    return text;
}

// Copies a record's stored line texts in order; the first one is the '@' name line.
std::vector<std::string> lines_of(const source_file* record) {
    std::vector<std::string> lines;
    for (const line_node* node = record->line_list; node; node = node->next) lines.push_back(node->text);
    return lines;
}

// Collects every notice text by index, in the order the notices were raised.
std::vector<std::string> notices() {
    std::vector<std::string> texts;
    for (uint32_t index = 0; index < err_get_notice_count(); ++index) texts.push_back(err_get_notice_text(index));
    return texts;
}

// Fixture that gives each test its own scratch directory with the "ruxpost_sym_" prefix. Its
// helpers work with paths relative to that directory, which is also the child's working directory.
class SymTest : public scratch_dir_test {
protected:
    SymTest() : scratch_dir_test("ruxpost_sym_") {}

    // Writes a file inside the scratch directory, so tests can then load it by its bare name from
    // the child.
    void put(const std::string& name, const std::string& text) const { write_file(path(name), text); }

    // Runs `body` in a child process inside the test directory; its failures fail the test.
    void in_child(const std::function<void()>& body) { run_in_child(body, dir); }
};

using SymResolve = SymTest;
using SymModel = SymTest;
using SymLoad = SymTest;
using SymWrite = SymTest;

// --- Repeated descriptions ---

TEST_F(SymResolve, NamesDifferingInCaseAndSlashAreOneFile) {
    // Names match ignoring case and treating '\' and '/' alike, so the second description has the
    // same file, the same time and the same contents and collapses into the first record, which
    // keeps its original spelling. sym_find_source returns 1 on a hit and 0 otherwise; "main.cc"
    // is a different name.
    put("a.sym", symbol_file(description("Src\\Main.c", "1 10 0 0") + description("src/main.c", "1 10 0 0")));
    in_child([] {
        load({"a.sym"});
        EXPECT_EQ("Src\\Main.c [10] 0/0 %5,1,0,0,0,0\n", model_summary());
        EXPECT_EQ(1, sym_find_source("SRC/MAIN.C"));
        EXPECT_EQ(1, sym_find_source("src\\main.c"));
        EXPECT_EQ(0, sym_find_source("src/main.cc"));
    });
}

// The third description repeats a.c with the already known time 10 but different probes and
// counts. It is dropped without a notice, so a.c keeps its first counts and its place before b.c.
TEST_F(SymResolve, KnownTimeDropsTheNewDescriptionSilently) {
    put("a.sym", symbol_file(description("a.c", "1 10 0 0") + description("b.c", "1 7 0 0") +
                             description("a.c", "1 10 5 5", "0 9 9 0 0 other\n", "%9,9,0,0,0,0")));
    in_child([] {
        load({"a.sym"});
        EXPECT_EQ("a.c [10] 0/0 %5,1,0,0,0,0\nb.c [7] 0/0 %5,1,0,0,0,0\n", model_summary());
        EXPECT_EQ(0u, err_get_notice_count());
    });
}

// The merged descriptions differ only in their instrumentation lines, which shows those lines are
// not part of the compared contents. The newer time 20 goes first, and the rewrite/update counts
// 3/4 come from the newer description, while the name keeps the earlier spelling "a.c".
TEST_F(SymResolve, IdenticalContentsWithNewerTimeMergeIntoTheEarlierRecord) {
    put("a.sym", symbol_file(description("a.c", "1  10 1 2") + description("b.c", "3 7 0 0")));
    put("b.sym", symbol_file(description("A.C", "5 20 3 4")));
    in_child([] {
        load({"a.sym", "b.sym"});
        EXPECT_EQ("a.c [20,10] 3/4 %5,1,0,0,0,0\nb.c [7] 0/0 %5,1,0,0,0,0\n", model_summary());
        // The record keeps all its own lines, its instrumentation line included.
        std::vector<std::string> expected{"@a.c", "1  10 1 2", "0 1 0 0 0 f", "2 3 1 0 0", "%5,1,0,0,0,0"};
        // The stored lines are still the earlier ones, including its own "1  10 1 2" with the
        // double blank, not the merged description's.
        EXPECT_EQ(expected, lines_of(source_files));
        EXPECT_EQ(0u, err_get_notice_count());
    });
}

// Here the earlier description is the newer one, so its counts 1/2 stay and the older time 10 is
// added after the head.
TEST_F(SymResolve, IdenticalContentsWithOlderTimeAddTheTimeSecond) {
    put("a.sym", symbol_file(description("a.c", "1 20 1 2") + description("a.c", "1 10 3 4")));
    in_child([] {
        load({"a.sym"});
        EXPECT_EQ("a.c [20,10] 1/2 %5,1,0,0,0,0\n", model_summary());
        EXPECT_EQ(0u, err_get_notice_count());
    });
}

// Traced: 10 starts the list; 5 is older and goes second; 7 is older and also goes second, ahead
// of 5; 12 is newer and becomes the head. That gives 12,10,7,5, and the rewrite count 12 follows
// the newest description.
TEST_F(SymResolve, TimesAreKeptNewestFirstThenInOrderOfMerging) {
    std::string body;
    for (int time : {10, 5, 7, 12})
        body += description("a.c", "1 " + std::to_string(time) + " " + std::to_string(time) + " 0");
    put("a.sym", symbol_file(body));
    in_child([] {
        load({"a.sym"});
        EXPECT_EQ("a.c [12,10,7,5] 12/0 %5,1,0,0,0,0\n", model_summary());
        // The time cursor walks the list and then stays at -1.
        ASSERT_EQ(1, sym_find_source("a.c"));
        // sym_get_first_instr_time reads from the record found by the last sym_find_source; each
        // sym_get_next_instr_time steps along the time list.
        EXPECT_EQ(12, sym_get_first_instr_time());
        EXPECT_EQ(10, sym_get_next_instr_time());
        EXPECT_EQ(7, sym_get_next_instr_time());
        EXPECT_EQ(5, sym_get_next_instr_time());
        EXPECT_EQ(-1, sym_get_next_instr_time());
        EXPECT_EQ(-1, sym_get_next_instr_time());
        // Finding again starts the cursor over.
        ASSERT_EQ(1, sym_find_source("A.c"));
        EXPECT_EQ(12, sym_get_first_instr_time());
        EXPECT_EQ(10, sym_get_next_instr_time());
    });
}

// b.sym's "A.c" has the newer time 20 and different probes and counts. The old a.c record leaves
// its place, and the new record, spelled "A.c", joins at the end of the list after b.c. One notice
// names the new spelling and the file that brought it.
TEST_F(SymResolve, DifferentContentsNewerReplacesTheEarlierWithANotice) {
    put("a.sym", symbol_file(description("a.c", "1 10 0 0") + description("b.c", "1 5 0 0")));
    put("b.sym", symbol_file(description("A.c", "1 20 0 0", "0 1 0 0 0 g\n", "%3,1,0,0,0,0")));
    in_child([] {
        load({"a.sym", "b.sym"});
        EXPECT_EQ("b.c [5] 0/0 %5,1,0,0,0,0\nA.c [20] 0/0 %3,1,0,0,0,0\n", model_summary());
        std::vector<std::string> expected{
            "Newer instrumentation for a file \"A.c\" in symbol file \"b.sym\" encountered (overrides the previous)."};
        EXPECT_EQ(expected, notices());
        // The index follows: the name finds the new record; a later description meets it.
        ASSERT_EQ(1, sym_find_source("a.c"));
        EXPECT_EQ(20, sym_get_first_instr_time());
    });
}

// The later description is older (10 < 20) and its probes differ, so it is thrown away with a
// notice, and the record keeps the first description's lines and time.
TEST_F(SymResolve, DifferentContentsOlderIsDiscardedWithANotice) {
    put("a.sym", symbol_file(description("a.c", "1 20 0 0") + description("a.c", "1 10 0 0", "0 1 0 0 0 g\n")));
    in_child([] {
        load({"a.sym"});
        EXPECT_EQ("a.c [20] 0/0 %5,1,0,0,0,0\n", model_summary());
        std::vector<std::string> expected{
            "Old instrumentation for a file \"a.c\" in symbol file \"a.sym\" encountered (discarded)."};
        EXPECT_EQ(expected, notices());
        std::vector<std::string> lines{"@a.c", "1 20 0 0", "0 1 0 0 0 f", "2 3 1 0 0", "%5,1,0,0,0,0"};
        EXPECT_EQ(lines, lines_of(source_files));
    });
}

// Each x.c description is newer than the last and has a different probe, so each one replaces the
// record and moves x.c to the end of the list at that moment. x.c therefore ends between y4.c and
// y5.c, and the loop gives four replacements, one notice each.
TEST_F(SymResolve, RepeatedNewerDescriptionsReplaceInTurn) {
    // Each newer, different description replaces the one before; the list stays consistent.
    std::string body = description("x.c", "1 1 0 0");
    for (int time = 2; time <= 5; ++time)
        body += description("x.c", "1 " + std::to_string(time) + " 0 0", "0 " + std::to_string(time) + " 0 0 0 f\n") +
                description("y" + std::to_string(time) + ".c", "1 1 0 0");
    put("a.sym", symbol_file(body));
    in_child([] {
        load({"a.sym"});
        EXPECT_EQ(
            "y2.c [1] 0/0 %5,1,0,0,0,0\ny3.c [1] 0/0 %5,1,0,0,0,0\ny4.c [1] 0/0 %5,1,0,0,0,0\n"
            "x.c [5] 0/0 %5,1,0,0,0,0\ny5.c [1] 0/0 %5,1,0,0,0,0\n",
            model_summary());
        EXPECT_EQ(4u, err_get_notice_count());
    });
}

// The first a.c has no counts line, so its sizes stay zero. The complete second description has
// the same time 10 and is dropped as in KnownTimeDropsTheNewDescriptionSilently, leaving only the
// incomplete record.
TEST_F(SymResolve, DescriptionWithoutCountsLineIsNotResolved) {
    put("a.sym", symbol_file("@a.c\n1 10 0 0\n0 1 0 0 0 f\n" + description("a.c", "1 10 0 0")));
    in_child([] {
        load({"a.sym"});
        EXPECT_EQ("a.c [10] 0/0 %0,0,0,0,0,0\n", model_summary());
        // A third description meets the first record in list order.
        EXPECT_EQ(1, sym_find_source("a.c"));
        EXPECT_EQ(0u, source_files->lines);
    });
}

// With the -l option every description becomes its own record in file order. A differing newer one
// neither replaces the older nor raises a notice.
TEST_F(SymResolve, ContentsListingsKeepEveryDescription) {
    put("a.sym", symbol_file(description("a.c", "1 10 0 0") + description("a.c", "1 20 0 0", "0 1 0 0 0 g\n")));
    in_child([] {
        parse_options({"-l", "a.sym"});
        load({"a.sym"});
        EXPECT_EQ("a.c [10] 0/0 %5,1,0,0,0,0\na.c [20] 0/0 %5,1,0,0,0,0\n", model_summary());
        EXPECT_EQ(0u, err_get_notice_count());
    });
}

// --- Cursors, counts and drops ---

TEST_F(SymModel, EmptyModel) {
    // With nothing loaded, every query reports empty. The out-parameters start at 99 only so that
    // a written value could be seen.
    in_child([] {
        int32_t time = 99;
        uint32_t F = 99, J = 99, D = 99, C = 99, T = 99, rw = 99, up = 99;
        EXPECT_EQ(0, sym_has_sources());
        // The entry cursor returns a null name when there is no first non-header record.
        EXPECT_EQ(nullptr, sym_get_first_entry(&time, &F, &J, &D, &C, &T, &rw, &up));
        EXPECT_EQ(0u, sym_count_source_files());
        EXPECT_EQ(0u, sym_count_lines());
        EXPECT_EQ(0u, sym_count_header_files());
        EXPECT_EQ(0, sym_find_source("a.c"));
    });
}

// The counts lines give a.c 4000000000 lines and b.c 500000000, and the entry cursor reports
// F,J,D,C,T from the counts line and rw/up from the instrumentation line.
TEST_F(SymModel, EntriesAndCountsLeaveHeaderRecordsOut) {
    put("a.sym", symbol_file(description("a.c", "1 10 1 2", "", "%4000000000,1,2,3,4,5") +
                             description("b.c", "1 20 3 4", "", "%500000000,6,7,8,9,10")));
    in_child([] {
        load({"a.sym"});
        EXPECT_EQ(1, sym_has_sources());
        int32_t time = 0;
        uint32_t F, J, D, C, T, rw, up;
        const char* name = sym_get_first_entry(&time, &F, &J, &D, &C, &T, &rw, &up);
        ASSERT_NE(nullptr, name);
        EXPECT_STREQ("a.c", name);
        EXPECT_EQ(10, time);
        EXPECT_EQ((std::vector<uint32_t>{1, 2, 3, 4, 5, 1, 2}), (std::vector<uint32_t>{F, J, D, C, T, rw, up}));
        name = sym_get_next_entry(&time, &F, &J, &D, &C, &T, &rw, &up);
        ASSERT_NE(nullptr, name);
        EXPECT_STREQ("b.c", name);
        EXPECT_EQ((std::vector<uint32_t>{6, 7, 8, 9, 10, 3, 4}), (std::vector<uint32_t>{F, J, D, C, T, rw, up}));
        EXPECT_EQ(nullptr, sym_get_next_entry(&time, &F, &J, &D, &C, &T, &rw, &up));

        // A header record (as extraction makes one) is not counted; the line sum wraps in 32 bits.
        source_file* header = new source_file{};
        header->name = "a.h";
        header->is_header = 1;
        header->lines = 77;
        header->instr_times = source_files->instr_times;
        header->next = source_files;
        source_files = header;
        EXPECT_EQ(2u, sym_count_source_files());
        // 4000000000 + 500000000 = 4500000000, which exceeds 32 bits; the expected value is that
        // sum cut to 32 bits, i.e. 4500000000 - 4294967296 = 205032704.
        EXPECT_EQ(static_cast<uint32_t>(4500000000u), sym_count_lines());
        EXPECT_EQ(1u, sym_count_header_files());
    });
}

// A header record is linked in between a.c and b.c, and only b.c and d.c are given data. The drop
// must keep exactly those two, in their original order, and the name lookup must stop finding the
// others.
TEST_F(SymModel, DropKeepsOnlyRecordsWithDataInOrder) {
    put("a.sym", symbol_file(description("a.c", "1 1 0 0") + description("b.c", "1 1 0 0") +
                             description("c.c", "1 1 0 0") + description("d.c", "1 1 0 0")));
    in_child([] {
        load({"a.sym"});
        source_file* header = new source_file{};
        header->name = "h.h";
        header->is_header = 1;
        header->instr_times = source_files->instr_times;
        header->next = source_files->next;
        source_files->next = header;
        // data_record data is a local whose address is only used as a non-null marker here.
        data_record data;
        for (source_file* record = source_files; record; record = record->next)
            if (record->name == "b.c" || record->name == "d.c") record->data = &data;
        sym_drop_sources_without_data();
        EXPECT_EQ("b.c [1] 0/0 %5,1,0,0,0,0\nd.c [1] 0/0 %5,1,0,0,0,0\n", model_summary());
        EXPECT_EQ(0, sym_find_source("a.c"));
        EXPECT_EQ(0, sym_find_source("h.h"));
        EXPECT_EQ(1, sym_find_source("d.c"));
        // The records point at the local data, so the pointers are cleared before it goes out of
        // scope.
        for (source_file* record = source_files; record; record = record->next) record->data = nullptr;
    });
}

// sym_find_source reads the current source_files list on each call. A record linked in by hand is
// found, replacing the head hides every old record, and a null list finds nothing.
TEST_F(SymModel, LookupsFollowAListChangedElsewhere) {
    put("a.sym", symbol_file(description("a.c", "1 1 0 0")));
    in_child([] {
        load({"a.sym"});
        source_file* added = new source_file{};
        added->name = "z.c";
        source_files->next = added;
        EXPECT_EQ(1, sym_find_source("Z.C"));
        source_file* other = new source_file{};
        other->name = "y.c";
        source_files = other;  // a model started anew
        EXPECT_EQ(0, sym_find_source("a.c"));
        EXPECT_EQ(1, sym_find_source("y.c"));
        source_files = nullptr;
        EXPECT_EQ(0, sym_find_source("y.c"));
    });
}

// Asking for a first time when the last lookup found nothing raises an internal error at a fixed
// place in postsym, which internal_place_of extracts.
TEST_F(SymModel, FirstTimeWithoutAFoundRecordIsAnInternalError) {
    in_child([] {
        err_failure failure = failure_of([] {
            sym_find_source("nothing.c");
            sym_get_first_instr_time();
        });
        EXPECT_EQ("line 1282, module postsym", internal_place_of(failure));
    });
}

// Attaching data after a failed lookup raises an internal error at a fixed place in postsym.
TEST_F(SymModel, AttachingWithoutAFoundRecordIsAnInternalError) {
    in_child([] {
        err_failure failure = failure_of([] {
            data_record record;
            sym_find_source("nothing.c");
            sym_attach_data(&record);
        });
        EXPECT_EQ("line 1334, module postsym", internal_place_of(failure));
    });
}

// The counts line gives F = 2, which matches record.F, so the sizes agree and attaching is
// allowed.
TEST_F(SymModel, AttachingCopiesThenAddsAndRefusesOtherSizes) {
    put("a.sym", symbol_file(description("a.c", "1 10 0 0", "", "%5,2,0,0,0,0")));
    in_child([] {
        load({"a.sym"});
        data_record record;
        record.name = "A.C";
        record.instr_time = 10;
        record.rewrite_count = 7;
        record.F = 2;
        data_alloc_counters(&record);
        record.f_counters[0] = 4294967290u;
        record.f_counters[1] = 3;
        ASSERT_EQ(1, sym_find_source("A.C"));
        // The first attach stores a copy (its address differs from &record) with rewrite count 7.
        sym_attach_data(&record);
        ASSERT_NE(nullptr, source_files->data);
        EXPECT_NE(&record, source_files->data);
        EXPECT_EQ(7u, source_files->data->rewrite_count);
        // The second attach adds counters: 3 + 3 = 6. For 4294967290 + 4294967290 the result is
        // 4294967295, the largest 32-bit value, where a wrapping sum would give 4294967284. The
        // rewrite count stays 7, not the new 9.
        record.rewrite_count = 9;
        sym_attach_data(&record);
        EXPECT_EQ(4294967295u, source_files->data->f_counters[0]);
        EXPECT_EQ(6u, source_files->data->f_counters[1]);
        EXPECT_EQ(7u, source_files->data->rewrite_count);
        EXPECT_EQ(0u, err_get_notice_count());

        // Setting J to 1 changes the counter sizes, so this attach is refused: the counters stay
        // as they were and a notice is raised.
        record.J = 1;
        data_alloc_counters(&record);
        sym_attach_data(&record);
        EXPECT_EQ(6u, source_files->data->f_counters[1]);
        const char* data_name = data_get_file_name();
        // data_get_file_name may give no name here, so the expected notice is built from whatever
        // it returns, with "(null)" for a null.
        std::string data_file_name = data_name ? data_name : "(null)";
        std::vector<std::string> expected{"Counter data for file \"A.C\" encountered coming from datafile \"" +
                                          data_file_name +
                                          "\", instrumentation times the same but counter data sizes not (discarded)."};
        EXPECT_EQ(expected, notices());
    });
}

// --- Loading ---

TEST_F(SymLoad, StampIsTheSecondNonBlankLineCutTo39Characters) {
    // Blank lines before the identification line are skipped and trailing blanks on it are
    // allowed. The stamp is the next non-blank line with trailing blanks removed and cut to 39
    // characters, so 50 'x' give 39. sym_check_file reads only the head, so b.sym needs no end
    // line, and its "\r\n" endings are stripped.
    put("a.sym", "\n  \t\nRUX++ sym 8   \n\n" + std::string(50, 'x') + "   \n\n \nEND OF SYMBOLFILE");
    put("b.sym", "RUX++ sym 8\r\nstamp with blanks   \r\n");
    in_child([] {
        sym_check_file("a.sym");
        EXPECT_EQ(std::string(39, 'x'), sym_get_stamp());
        sym_check_file("b.sym");
        EXPECT_STREQ("stamp with blanks", sym_get_stamp());
        sym_close_file();
    });
}

TEST_F(SymLoad, LayoutRulesThatAreAccepted) {
    // The exact probe line is 10 + 4085 = 4095 characters and is stored whole; the 5010-character
    // line is stored as its first 4095.
    std::string long_probe = "0 1 0 0 0 " + std::string(5000, 'p');
    std::string exact_probe = "0 1 0 0 0 " + std::string(4085, 'q');  // 4095 characters
    // This file shows the accepted layout: blank lines are dropped, trailing blanks are removed
    // but leading blanks kept, unknown line kinds and extra text are kept, and everything after
    // the end line, even a name line or a "#l" line, is ignored.
    put("a.sym", "\nRUX++ sym 8  \r\n\nstamp\n\n@a.c\r\n   \n1 10 0 0 trailing text\n" + exact_probe + "\n" +
                     long_probe +
                     "\n0 2 0 0 0 next   \n  0 3 0 0 0 lead\n999 4 0 0 0 no such kind\n#include \"x.h\"\n"
                     "0 1 2 3 4 five numbers\n%5,1,0,0,0,0 and text\n\n@b.c\n1 1 0 0\n%0,0,0,0,0,0\n"
                     "END OF SYMBOLFILE  \n@ignored\n#l refused would be here\n");
    in_child([&] {
        load({"a.sym"});
        EXPECT_EQ("a.c [10] 0/0 %5,1,0,0,0,0\nb.c [1] 0/0 %0,0,0,0,0,0\n", model_summary());
        std::vector<std::string> expected{"@a.c",
                                          "1 10 0 0 trailing text",
                                          exact_probe,
                                          long_probe.substr(0, 4095),
                                          "0 2 0 0 0 next",
                                          "  0 3 0 0 0 lead",
                                          "999 4 0 0 0 no such kind",
                                          "#include \"x.h\"",
                                          "0 1 2 3 4 five numbers",
                                          "%5,1,0,0,0,0 and text"};
        EXPECT_EQ(expected, lines_of(source_files));
    });
}

TEST_F(SymLoad, NumbersAtTheEdgesOfTheirFieldsAreAccepted) {
    // Edge values that load: a leading '+', "-0", a time of 2147483647, a rewrite count of
    // 4294967295, and a blank or tab after a comma in the counts line. Each signed zero reads as
    // 0.
    put("a.sym", "RUX++ sym 8\nstamp\n@a.c\n+4294967295 2147483647 4294967295 -0\n"
                 "%4294967295,+0,-0, 1,\t2,4294967295\n@b.c\n1 +0 0 0\n"
                 "%0,0,0,0,0,0\nEND OF SYMBOLFILE\n");
    in_child([&] {
        load({"a.sym"});
        EXPECT_EQ("a.c [2147483647] 4294967295/0 %4294967295,0,0,1,2,4294967295\nb.c [0] 0/0 %0,0,0,0,0,0\n",
                  model_summary());
    });
}

// After a line is cut at 4095 characters, the rest is skipped up to a '\r', and the character
// after it is skipped too. So "bbb\rX" loses 'X' and "next 1 0 0 0" starts a new line, while for
// "\r\n" the skipped character is the '\n'. The 4094-digit line fits and is kept whole.
TEST_F(SymLoad, RestOfALongLineEndsAtACarriageReturnAndTheCharacterAfterIt) {
    std::string kept = "0 1 0 0 0 " + std::string(4085, 'a');
    put("a.sym", symbol_file("@a.c\n1 1 0 0\n" + kept + "bbb\rXnext 1 0 0 0\n" + kept + "\r\n" +
                             std::string(4094, '1') + "\r\n%0,0,0,0,0,0\n"));
    in_child([&] {
        load({"a.sym"});
        std::vector<std::string> lines = lines_of(source_files);
        // Seven lines: name, instrumentation, kept, "next...", kept, the digit line and the counts
        // line.
        ASSERT_EQ(7u, lines.size());
        EXPECT_EQ(kept, lines[2]);
        EXPECT_EQ("next 1 0 0 0", lines[3]);
        EXPECT_EQ(kept, lines[4]);
        EXPECT_EQ(std::string(4094, '1'), lines[5]);
    });
}

TEST_F(SymLoad, ChosenFilesSkipOtherDescriptionsWhole) {
    put("a.sym", symbol_file(description("src/a.c", "1 1 0 0") + "@lib/b.c\n2 -5 0 0\nnonsense\n%1\n%2\n@lib/c.c\n" +
                             description("SRC\\d.c", "1 2 0 0")));
    in_child([] {
        parse_options({"-f", "src/*", "a.sym", "-a", "t"});
        load({"a.sym"});
        EXPECT_EQ("src/a.c [1] 0/0 %5,1,0,0,0,0\nSRC\\d.c [2] 0/0 %5,1,0,0,0,0\n", model_summary());
    });
}

// 20000 files load, then 10000 even-numbered ones repeat with another spelling, a newer time 6 and
// identical contents. These merge instead of adding records, so f19998 has times 6,5 while odd
// f19999 has only 5.
TEST_F(SymLoad, ManyDescriptionsLoadWithOneRecordEach) {
    std::string body;
    for (int i = 0; i < 20000; ++i) body += description("dir/f" + std::to_string(i) + ".c", "1 5 0 0");
    for (int i = 0; i < 20000; i += 2) body += description("DIR\\F" + std::to_string(i) + ".C", "1 6 0 0");
    put("a.sym", symbol_file(body));
    in_child([] {
        load({"a.sym"});
        EXPECT_EQ(20000u, sym_count_source_files());
        ASSERT_EQ(1, sym_find_source("dir/f19998.c"));
        EXPECT_EQ(6, sym_get_first_instr_time());
        EXPECT_EQ(5, sym_get_next_instr_time());
        ASSERT_EQ(1, sym_find_source("dir/f19999.c"));
        EXPECT_EQ(5, sym_get_first_instr_time());
        EXPECT_EQ(-1, sym_get_next_instr_time());
    });
}

// Everything a load leaves: the model with every stored line, and the notices.
std::string model_dump() {
    std::string text = model_summary();
    for (const source_file* record = source_files; record; record = record->next)
        for (const std::string& line : lines_of(record)) text += "  " + line + "\n";
    for (const std::string& notice : notices()) text += "notice: " + notice + "\n";
    return text;
}

// Loading cuts a file into pieces at name lines and joins them in file order:
// pieces of any size load exactly as the whole file does, refusals included.
TEST_F(SymLoad, PiecesOfAnySizeLoadAsTheWholeFile) {
    // The long probe of 4110 characters is over the 4095 limit, so its cut-off tail crosses piece
    // boundaries.
    const std::string a = description("a.c", "1 10 0 0");
    const std::string b = description("b.c", "1 20 0 0");
    const std::string long_probe = "0 1 0 0 0 " + std::string(4100, 'x');
    struct shape {
        const char* what;
        std::string text;
        std::vector<std::string> options;
    };
    std::vector<shape> shapes{
        {"repeated descriptions with notices and merges",
         symbol_file(a + b + description("A.C", "1 11 1 1", "0 2 0 0 0 g\n") + description("b.c", "1 19 0 0", "") +
                     description("a.c", "1 10 0 0") + description("b.c", "1 20 5 5") +
                     description("c.c", "1 3 0 0") + description("c.c", "1 4 0 0")), {}},
        {"line ends, blanks, NUL bytes and long lines",
         symbol_file("\n  \n@a.c\r\n1 1 0 0   \r\n\t\n0 1 0 0 0 f" + std::string(1, '\0') + "tail\n" + long_probe + "\rX0 2 0 0 0 g\n" +
                     long_probe + "\r\n" + long_probe + "\n%0,0,0,0,0,0\n\n@b.c\n1 2 0 0\n%0,0,0,0,0,0\r\n"), {}},
        {"end line followed by more", symbol_file(a, "stamp") + b + "garbage\n@x\n", {}},
        {"end line without a line end", "RUX++ sym 8\nstamp\n" + a + "END OF SYMBOLFILE", {}},
        {"chosen files", symbol_file(a + b + description("src/d.c", "1 1 0 0") + "@lib/e.c\n2 -5 0 0\n%1\n" + a),
         {"-f", "a.c,src/*", "x.sym", "-a", "t"}},
        {"description without a counts line", symbol_file(a + "@d.c\n1 4 0 0\n0 1 0 0 0 f\n" + b), {}},
        {"refused: probe line after the counts line", symbol_file(a + b + "0 1 0 0 0 f\n" + a), {}},
        {"refused: name line after a name line", symbol_file(a + b + "@d.c\n" + a), {}},
        {"refused: name line before the end line", symbol_file(a + b + "@d.c\n"), {}},
        {"refused: no end line", "RUX++ sym 8\nstamp\n" + a + b, {}},
        {"refused: end of file within a long line", "RUX++ sym 8\nstamp\n" + a + b + long_probe, {}},
        {"refused: bad number after notices", symbol_file(a + description("A.C", "1 11 0 0", "0 2 0 0 0 g\n") + b +
                                                          "@e.c\n1 x 0 0\n" + a), {}},
    };
    for (const shape& s : shapes) {
        put("x.sym", s.text);
        std::string whole;
        // Each shape loads in a fresh child for every piece size. The size 0 run is the reference,
        // and sizes 1, 2, 7, 60 and 300 must give the same status, output and error text.
        for (size_t size : {size_t{0}, size_t{1}, size_t{2}, size_t{7}, size_t{60}, size_t{300}}) {
            captured_child run = run_captured_in_child(dir, [&] {
                if (!s.options.empty()) parse_options(s.options);
                sym_set_piece_size(size);
                load({"x.sym"});
                std::fputs(model_dump().c_str(), stdout);
            });
            // Status, stdout and stderr are joined so that a refusal's message and exit status are
            // compared as well as the dump.
            std::string result = "status " + std::to_string(run.status) + "\n" + run.out + run.err;
            if (size == 0)
                whole = result;
            else
                EXPECT_EQ(whole, result) << s.what << ", pieces cut after " << size << " bytes";
        }
        // rfind(prefix, 0) == 0 tests whether the name starts with "refused". Exactly those shapes
        // must produce the symbol-file error in the reference run.
        EXPECT_EQ(std::string(s.what).rfind("refused", 0) == 0,
                  whole.find("RUXPost error 5: Error in symbol file x.sym\n") != std::string::npos)
            << s.what << ":\n"
            << whole;
    }
}

// One refusal case: a label used in failure output, the file text, and the expected error line.
struct refusal {
    const char* what;
    std::string text;
    std::string message;  // expected error line for the file "x.sym"
};

TEST_F(SymLoad, RefusedSymbolFiles) {
    const std::string symbol_error = "RUXPost error 5: Error in symbol file x.sym\n";
    const std::string stamp_error = "RUXPost error 3: Bad identification stamp in file x.sym\n";
    const std::string head = "RUX++ sym 8\nstamp\n";
    const std::string end = "END OF SYMBOLFILE\n";
    // Two error kinds appear: a wrong identification line followed by a stamp gives the stamp
    // error, while files too short to have a stamp, and any fault in the body, give error 5.
    // Spaces after the identification line are accepted elsewhere, but a trailing tab is refused.
    std::vector<refusal> cases{
        {"only the identification line", "RUX++ sym 8\n\n  \n", symbol_error},
        {"only a wrong first line", "RUX++ sym 9\n", symbol_error},
        {"empty file", "", symbol_error},
        {"wrong identification line", "RUX++ sym 9\nstamp\n" + end, stamp_error},
        {"identification line with a trailing tab", "RUX++ sym 8\t\nstamp\n" + end, stamp_error},
        {"identification line with leading blank", " RUX++ sym 8\nstamp\n" + end, stamp_error},
        {"no end line", head + description("a.c", "1 1 0 0"), symbol_error},
        {"end line with leading blank", head + description("a.c", "1 1 0 0") + " " + end, symbol_error},
        {"probe line before any description", head + "0 1 0 0 0 f\n" + end, symbol_error},
        {"counts line before any description", head + "%0,0,0,0,0,0\n" + end, symbol_error},
        {"instrumentation line before any description", head + "1 1 0 0\n" + end, symbol_error},
        {"probe line before the instrumentation line", head + "@a.c\n0 1 0 0 0 f\n1 1 0 0\n%0,0,0,0,0,0\n" + end,
         symbol_error},
        {"counts line before the instrumentation line", head + "@a.c\n%0,0,0,0,0,0\n" + end, symbol_error},
        {"second instrumentation line", head + "@a.c\n1 1 0 0\n1 2 0 0\n%0,0,0,0,0,0\n" + end, symbol_error},
        {"counts line with five numbers", head + "@a.c\n1 1 0 0\n%0,0,0,0,0\n" + end, symbol_error},
        {"counts line with a blank before a comma", head + "@a.c\n1 1 0 0\n%0 ,0,0,0,0,0\n" + end, symbol_error},
        {"second counts line", head + "@a.c\n1 1 0 0\n%0,0,0,0,0,0\n%0,0,0,0,0,0\n" + end, symbol_error},
        {"probe line after the counts line", head + "@a.c\n1 1 0 0\n%0,0,0,0,0,0\n0 1 0 0 0 f\n" + end, symbol_error},
        {"instrumentation line after the counts line", head + "@a.c\n1 1 0 0\n%0,0,0,0,0,0\n1 2 0 0\n" + end,
         symbol_error},
        {"even instrumentation flags", head + "@a.c\n2 1 0 0\n%0,0,0,0,0,0\n" + end, symbol_error},
        {"negative instrumentation time", head + "@a.c\n1 -1 0 0\n%0,0,0,0,0,0\n" + end, symbol_error},
        {"time beyond 32 bits", head + "@a.c\n1 2147483648 0 0\n%0,0,0,0,0,0\n" + end, symbol_error},
        {"time beyond 32 bits, odd", head + "@a.c\n1 4294967297 0 0\n%0,0,0,0,0,0\n" + end, symbol_error},
        {"time below -2^32", head + "@a.c\n1 -4294967295 0 0\n%0,0,0,0,0,0\n" + end, symbol_error},
        {"flags beyond 32 bits", head + "@a.c\n4294967297 1 0 0\n%0,0,0,0,0,0\n" + end, symbol_error},
        {"rewrite count beyond 32 bits", head + "@a.c\n1 1 4294967296 0\n%0,0,0,0,0,0\n" + end, symbol_error},
        {"negative update count", head + "@a.c\n1 1 0 -1\n%0,0,0,0,0,0\n" + end, symbol_error},
        {"counts line number beyond 32 bits", head + "@a.c\n1 1 0 0\n%0,0,0,4294967296,0,0\n" + end, symbol_error},
        {"negative number in the counts line", head + "@a.c\n1 1 0 0\n%-1,0,0,0,0,0\n" + end, symbol_error},
        {"#l line before any description", head + "#line 5\n" + end, symbol_error},
        {"#l line in a description", head + "@a.c\n1 1 0 0\n#l\n%0,0,0,0,0,0\n" + end, symbol_error},
        {"name line followed by a name line", head + "@a.c\n" + description("b.c", "1 1 0 0") + end, symbol_error},
        {"name line followed by the end line", head + description("b.c", "1 1 0 0") + "@a.c\n" + end, symbol_error},
        {"end of file in the middle of a description", head + "@a.c\n1 1 0 0\n0 1 0 0 0 f", symbol_error},
        {"missing file", "", "RUXPost error 14: Cannot open file x.sym: No such file or directory\n"},
    };
    // Every case runs in its own child, so the globals left by one refusal cannot affect the next.
    for (const refusal& r : cases) {
        // The missing-file case removes the x.sym that the previous case left behind.
        if (std::string(r.what) != "missing file")
            put("x.sym", r.text);
        else
            fs::remove(path("x.sym"));
        // The outer lambda captures r by reference for the label; the inner one needs nothing
        // because the file name is fixed.
        in_child([&] { EXPECT_EQ(r.message, message_of(failure_of([] { load({"x.sym"}); }))) << r.what; });
    }
}

TEST_F(SymLoad, DirectoryCannotBeRead) {
    // A directory with a symbol file's name gets the read error, 16, and not the open error, 14.
    fs::create_directories(path("d.sym"));
    in_child([] {
        EXPECT_EQ("RUXPost error 16: Cannot read file d.sym: Is a directory\n",
                  message_of(failure_of([] { sym_check_file("d.sym"); })));
    });
}

TEST_F(SymLoad, SkippedDescriptionStillRefusesAHashLLine) {
    // b.c is left out by -f, yet its "#lfoo" line still makes the whole file refused, so that
    // check runs even while skipping.
    put("x.sym", symbol_file(description("a.c", "1 1 0 0") + "@b.c\n1 1 0 0\n#lfoo\n%0,0,0,0,0,0\n"));
    in_child([] {
        parse_options({"-f", "a.c", "x.sym", "-a", "t"});
        EXPECT_EQ("RUXPost error 5: Error in symbol file x.sym\n", message_of(failure_of([] { load({"x.sym"}); })));
    });
}

TEST_F(SymLoad, LinesBeforeTheFirstDescriptionOfAFileBelongToNone) {
    // The first file's last description has no counts line; the second file's
    // probe line must not be added to it.
    put("a.sym", symbol_file("@a.c\n1 1 0 0\n0 1 0 0 0 f\n"));
    put("x.sym", symbol_file("0 2 0 0 0 g\n" + description("b.c", "1 1 0 0")));
    in_child([] {
        // The error names x.sym, so the stray probe line is refused as part of the second file
        // rather than joined to a.c.
        EXPECT_EQ("RUXPost error 5: Error in symbol file x.sym\n",
                  message_of(failure_of([] { load({"a.sym", "x.sym"}); })));
    });
}

TEST_F(SymLoad, NoSymbolFileInUseIsAnInternalError) {
    // sym_load_all with no symbol file collected raises an internal error in postsym.
    in_child([] { EXPECT_EQ("line 1693, module postsym", internal_place_of(failure_of([] { sym_load_all(); }))); });
}

// --- Writing a target symbol file ---

TEST_F(SymWrite, TargetHoldsOneDescriptionPerFileWithTheNewestTime) {
    // a.c appears in both inputs with different times. The written description keeps flags 3 from
    // the earlier one and takes time 20 and counts 3 4 from the newer one, and the probe line's
    // inner blanks are copied unchanged.
    put("a.sym", symbol_file(description("a.c", "3  10   1 2", "0 1 0 0 0  f  x\n") + description("b.c", "1 5 0 0")));
    put("b.sym", symbol_file(description("c.c", "1 1 0 0") + description("A.c", "7 20 3 4", "0 1 0 0 0  f  x\n") +
                             "@open.c\n1 2 0 0\n0 9 0 0 0 g\n"));
    in_child([this] {
        // The target name "t" is written as "t.sym".
        parse_options({"a.sym", "b.sym", "-a", "t"});
        files_collect_symfiles(cmdl_get_symfiles());
        sym_write_target();
        std::string written = read_file("t.sym");
        std::string expected_head = "RUX++ sym 8\n";
        ASSERT_EQ(expected_head, written.substr(0, expected_head.size()));
        std::string rest = written.substr(expected_head.size());
        size_t stamp_end = rest.find('\n');
        // The stamp line is 24 characters, so the body starts at offset 24 + 1 = 25.
        ASSERT_EQ(24u, stamp_end);
        EXPECT_EQ(util_now_text().substr(20), rest.substr(20, 4));  // the year of today
        // Descriptions follow list order. open.c, which has no counts line, is written as read,
        // also without one.
        EXPECT_EQ(
            "@a.c\n3 20 3 4\n0 1 0 0 0  f  x\n%5,1,0,0,0,0\n"
            "@b.c\n1 5 0 0\n0 1 0 0 0 f\n2 3 1 0 0\n%5,1,0,0,0,0\n"
            "@c.c\n1 1 0 0\n0 1 0 0 0 f\n2 3 1 0 0\n%5,1,0,0,0,0\n"
            "@open.c\n1 2 0 0\n0 9 0 0 0 g\n"
            "END OF SYMBOLFILE\n",
            rest.substr(25));
        int entries = 0;
        for (const auto& entry : fs::directory_iterator(dir)) {
            (void)entry;
            ++entries;
        }
        EXPECT_EQ(3, entries);  // a.sym, b.sym, t.sym: no temporary file is left
    });
    // Read back, the target gives the same model with one time per description.
    in_child([] {
        load({"t.sym"});
        EXPECT_EQ(
            "a.c [20] 3/4 %5,1,0,0,0,0\nb.c [5] 0/0 %5,1,0,0,0,0\nc.c [1] 0/0 %5,1,0,0,0,0\n"
            "open.c [2] 0/0 %0,0,0,0,0,0\n",
            model_summary());
    });
}

// t.sym is both an input and the target. With -f "b*" only b.c is chosen, and the new t.sym holds
// just b.c, so the inputs are read before the target is replaced.
TEST_F(SymWrite, TargetThatIsAlsoAnInputIsReadFirst) {
    put("t.sym", symbol_file(description("a.c", "1 1 0 0")));
    put("b.sym", symbol_file(description("b.c", "1 1 0 0")));
    in_child([] {
        parse_options({"t.sym", "b.sym", "-f", "b*", "-a", "t"});
        files_collect_symfiles(cmdl_get_symfiles());
        sym_write_target();
        std::string written = read_file("t.sym");
        // Offset 37 skips the 12-character identification line and the 24-character stamp with its
        // newline (12 + 25).
        EXPECT_EQ("@b.c\n1 1 0 0\n0 1 0 0 0 f\n2 3 1 0 0\n%5,1,0,0,0,0\nEND OF SYMBOLFILE\n", written.substr(37));
    });
}

TEST_F(SymWrite, TargetKeepsTheOldTargetsPermissions) {
    put("a.sym", symbol_file(description("a.c", "1 1 0 0")));
    put("t.sym", "old target\n");
    // The old target is owner read/write only; the rewritten file must carry the same mode.
    fs::permissions(path("t.sym"), fs::perms::owner_read | fs::perms::owner_write);
    in_child([] {
        parse_options({"a.sym", "-a", "t.sym"});
        files_collect_symfiles(cmdl_get_symfiles());
        sym_write_target();
    });
    EXPECT_EQ("@a.c\n1 1 0 0\n0 1 0 0 0 f\n2 3 1 0 0\n%5,1,0,0,0,0\nEND OF SYMBOLFILE\n",
              read_file(path("t.sym")).substr(37));
    EXPECT_EQ(fs::perms::owner_read | fs::perms::owner_write, fs::status(path("t.sym")).permissions() & fs::perms::mask);
}

// t.sym is a relative symlink to real/t.sym. After writing, the link still exists, the file it
// points to holds the new text with its old mode, and real/ holds only that one entry.
TEST_F(SymWrite, TargetThatIsALinkIsReplacedWhereItPoints) {
    put("a.sym", symbol_file(description("a.c", "1 1 0 0")));
    fs::create_directories(path("real"));
    put("real/t.sym", "old target\n");
    fs::permissions(path("real/t.sym"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink("real/t.sym", path("t.sym"));
    in_child([] {
        parse_options({"a.sym", "-a", "t.sym"});
        files_collect_symfiles(cmdl_get_symfiles());
        sym_write_target();
    });
    EXPECT_TRUE(fs::is_symlink(path("t.sym")));
    EXPECT_EQ("@a.c\n1 1 0 0\n0 1 0 0 0 f\n2 3 1 0 0\n%5,1,0,0,0,0\nEND OF SYMBOLFILE\n",
              read_file(path("real/t.sym")).substr(37));
    EXPECT_EQ(fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
              fs::status(path("real/t.sym")).permissions() & fs::perms::mask);
    EXPECT_EQ(1, std::distance(fs::directory_iterator(path("real")), fs::directory_iterator()));
}

// 2000 descriptions make a target far larger than 4096 bytes.
TEST_F(SymWrite, FailedWriteLeavesTheOldTarget) {
    std::string body;
    for (int i = 0; i < 2000; ++i) body += description("f" + std::to_string(i) + ".c", "1 1 0 0");
    put("a.sym", symbol_file(body));
    put("t.sym", "old target\n");
    in_child([] {
        parse_options({"a.sym", "-a", "t.sym"});
        files_collect_symfiles(cmdl_get_symfiles());
        // SIGXFSZ is ignored so that going over the file-size limit makes the write fail with
        // "File too large" instead of killing the child. The limit applies only inside the child.
        std::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit;
        limit.rlim_cur = 4096;
        limit.rlim_max = 4096;
        setrlimit(RLIMIT_FSIZE, &limit);
        EXPECT_EQ("RUXPost error 17: Cannot write file t.sym: File too large\n",
                  message_of(failure_of([] { sym_write_target(); })));
    });
    // After the failed write, the old target is unchanged and only a.sym and t.sym remain in the
    // directory.
    EXPECT_EQ("old target\n", read_file(path("t.sym")));
    int entries = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(2, entries);
}

TEST_F(SymWrite, TargetInAMissingDirectoryCannotBeCreated) {
    put("a.sym", symbol_file(description("a.c", "1 1 0 0")));
    in_child([] {
        // The missing directory "no" makes creating "no/t.sym" fail, and the message shows the
        // appended ".sym".
        parse_options({"a.sym", "-a", "no/t"});
        files_collect_symfiles(cmdl_get_symfiles());
        EXPECT_EQ("RUXPost error 8: Cannot create file no/t.sym: No such file or directory\n",
                  message_of(failure_of([] { sym_write_target(); })));
    });
}

}  // namespace
