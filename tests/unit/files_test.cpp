/*
 * Tests how the lists of symbol and data input files are built from named files, from partner
 * files found beside them, and from default names. Each test gets a fresh temporary directory of
 * small symbol and data files with known stamps. Because the lists are filled once per process,
 * each body runs in a child process given that directory. A body calls a files_collect function,
 * then walks each list with its rewind, get and next calls, turning every record into
 * "name|modified". Expected failures are caught with failure_of and compared by their formatted
 * error line.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "child_process.h"
#include "failure.h"
#include "postdata.h"
#include "postfiles.h"
#include "postsym.h"
#include "postutil.h"

namespace fs = std::filesystem;

namespace {

void write_file(const fs::path& name, const std::string& text) {
    std::ofstream out(name, std::ios::binary);
    out << text;
}

// The stamp line is what the list records as the file's modified value, as in "b.sym|b stamp".
std::string symbol_file(const std::string& stamp) { return "RUX++ sym 8\n" + stamp + "\nEND OF SYMBOLFILE\n"; }

// A data file without records.
std::string data_file(const std::string& stamp) {
    // Each of the three words is appended low byte first, so 0x12345678 adds the bytes 0x78, 0x56,
    // 0x34, 0x12.
    std::string bytes = "RUX++ dat 8|" + stamp;
    for (uint32_t word : {0x12345678u, 0x9abcdef0u, 0u})
        for (int i = 0; i < 4; ++i) bytes += static_cast<char>((word >> (8 * i)) & 0xff);
    return bytes + "[EOF DATAFILE]";
}

// The two stamps differ so a test can tell which file a recorded stamp came from: a.sym carries A
// and a.dat carries B.
const char STAMP_A[] = "Mon Dec 14 12:00:00 2026";
const char STAMP_B[] = "Tue Dec 15 08:30:00 2026";

// An empty vector gives nullptr, which the collectors take as no files named of that kind.
strlist* name_list(const std::vector<std::string>& names) {
    if (names.empty()) return nullptr;
    static auto* lists = new std::vector<strlist*>;  // kept reachable to the end of the process
    strlist* list = strlist_new(nullptr);
    for (const std::string& name : names) strlist_append(list, util_dup_string(name.c_str()));
    lists->push_back(list);
    return list;
}

// "name|modified" for every record of a list, walked from its head.
std::vector<std::string> symfiles() {
    std::vector<std::string> records;
    files_rewind_symfiles();
    // The walk ends when the name getter returns null, which happens past the last record. The
    // modified text is appended as it is, so it must not be null while a name is; for an unread
    // stream it is empty.
    for (const char* name = files_get_symfile_name(); name; name = files_get_symfile_name()) {
        records.push_back(std::string(name) + "|" + files_get_symfile_modified());
        files_next_symfile();
    }
    return records;
}

// Same walk as symfiles, over the data file list.
std::vector<std::string> datafiles() {
    std::vector<std::string> records;
    files_rewind_datafiles();
    for (const char* name = files_get_datafile_name(); name; name = files_get_datafile_name()) {
        records.push_back(std::string(name) + "|" + files_get_datafile_modified());
        files_next_datafile();
    }
    return records;
}

using strings = std::vector<std::string>;

class InputFiles : public ::testing::Test {
protected:
    fs::path dir;

    void SetUp() override {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The process id, suite and test name keep concurrent runs and cases apart. The directory
        // is cleared first because a failed earlier run leaves its own behind.
        dir = fs::temp_directory_path() /
              ("ruxpost_files_" + std::to_string(getpid()) + "_" + info->test_suite_name() + "_" + info->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        // a has both partners with different stamps, b has only a symbol file, and P pairs an
        // upper-case .SYM with a lower-case .dat.
        write_file(dir / "a.sym", symbol_file(STAMP_A));
        write_file(dir / "a.dat", data_file(STAMP_B));
        write_file(dir / "b.sym", symbol_file("b stamp"));
        write_file(dir / "P.SYM", symbol_file("p stamp"));
        write_file(dir / "P.dat", data_file(STAMP_A));
    }
    void TearDown() override {
        // On failure the directory is kept so its files can be inspected.
        if (!HasFailure()) fs::remove_all(dir);
    }

    // The lists are filled once per process: every case runs in a child of its own.
    void in_child(const std::function<void()>& body) { run_in_child(body, dir); }
};

TEST_F(InputFiles, SymbolFilesForAddingAreRecordedInOrderEvenTwice) {
    in_child([] {
        // The duplicate b.sym is recorded twice, not merged.
        files_collect_symfiles(name_list({"b.sym", "a.sym", "b.sym"}));
        EXPECT_EQ((strings{"b.sym|b stamp", "a.sym|" + std::string(STAMP_A), "b.sym|b stamp"}), symfiles());
        EXPECT_EQ(strings{}, datafiles());
        // Past the end every getter gives none until the list is rewound.
        files_next_symfile();
        EXPECT_EQ(nullptr, files_get_symfile_name());
        EXPECT_EQ(nullptr, files_get_symfile_modified());
        files_rewind_symfiles();
        EXPECT_STREQ("b.sym", files_get_symfile_name());
    });
}

TEST_F(InputFiles, DataFilesForAdding) {
    in_child([] {
        files_collect_datafiles(name_list({"a.dat", "P.dat"}));
        EXPECT_EQ((strings{"a.dat|" + std::string(STAMP_B), "P.dat|" + std::string(STAMP_A)}), datafiles());
        EXPECT_EQ(strings{}, symfiles());
    });
}

TEST_F(InputFiles, SymbolFilesAloneTakeTheirDataPartnersThatOpen) {
    in_child([] {
        // With contents flag 0 each symbol file takes its data partner if one opens. b.sym has no
        // b.dat, so only two data records appear, and P.SYM finds P.dat.
        files_collect_inputs(name_list({"a.sym", "b.sym", "P.SYM"}), nullptr, 0);
        EXPECT_EQ((strings{"a.sym|" + std::string(STAMP_A), "b.sym|b stamp", "P.SYM|p stamp"}), symfiles());
        EXPECT_EQ((strings{"a.dat|" + std::string(STAMP_B), "P.dat|" + std::string(STAMP_A)}), datafiles());
    });
}

TEST_F(InputFiles, BothKindsNamedUseTheNamedFilesOnly) {
    in_child([] {
        // When both kinds are named, a.dat is not added, though a.sym's partner would be.
        files_collect_inputs(name_list({"b.sym"}), name_list({"P.dat"}), 0);
        EXPECT_EQ((strings{"b.sym|b stamp"}), symfiles());
        EXPECT_EQ((strings{"P.dat|" + std::string(STAMP_A)}), datafiles());
    });
}

TEST_F(InputFiles, DataFilesAloneRequireTheirSymbolPartners) {
    write_file(dir / "Q.DAT", data_file(STAMP_A));
    write_file(dir / "Q.sym", symbol_file("q stamp"));
    in_child([] {
        // Each named data file needs its symbol partner; Q.DAT finds Q.sym despite the different
        // case.
        files_collect_inputs(nullptr, name_list({"Q.DAT", "a.dat"}), 0);
        EXPECT_EQ((strings{"Q.sym|q stamp", "a.sym|" + std::string(STAMP_A)}), symfiles());
        EXPECT_EQ((strings{"Q.DAT|" + std::string(STAMP_A), "a.dat|" + std::string(STAMP_B)}), datafiles());
    });
}

TEST_F(InputFiles, ContentsListingsUseOnlyTheNamedFiles) {
    in_child([] {
        // With flag 1 no partner is added in either direction.
        files_collect_inputs(name_list({"a.sym"}), nullptr, 1);
        EXPECT_EQ((strings{"a.sym|" + std::string(STAMP_A)}), symfiles());
        EXPECT_EQ(strings{}, datafiles());
    });
    in_child([] {
        files_collect_inputs(nullptr, name_list({"a.dat"}), 1);
        EXPECT_EQ(strings{}, symfiles());
        EXPECT_EQ((strings{"a.dat|" + std::string(STAMP_B)}), datafiles());
    });
}

TEST_F(InputFiles, NothingNamedUsesTheDefaultNames) {
    write_file(dir / "MON.sym", symbol_file("mon"));
    in_child([] {
        // With nothing named, MON.sym is required, while MON.dat is taken only once it exists.
        files_collect_inputs(nullptr, nullptr, 0);
        EXPECT_EQ((strings{"MON.sym|mon"}), symfiles());
        EXPECT_EQ(strings{}, datafiles());
    });
    write_file(dir / "MON.dat", data_file(STAMP_B));
    in_child([] {
        files_collect_inputs(nullptr, nullptr, 0);
        EXPECT_EQ((strings{"MON.sym|mon"}), symfiles());
        EXPECT_EQ((strings{"MON.dat|" + std::string(STAMP_B)}), datafiles());
    });
}

TEST_F(InputFiles, MissingRequiredSymbolFilesEndTheRun) {
    in_child([] {
        err_failure failure = failure_of([] { files_collect_inputs(nullptr, nullptr, 0); });
        // With no MON.sym in the directory, the default symbol file cannot open.
        EXPECT_EQ("RUXPost error 14: Cannot open file MON.sym: No such file or directory\n", message_of(failure));
    });
    // c.dat has no c.sym, so the second collection fails on it after a.dat has found a.sym.
    fs::copy_file(dir / "a.dat", dir / "c.dat");
    in_child([] {
        err_failure failure = failure_of([] { files_collect_inputs(nullptr, name_list({"a.dat", "c.dat"}), 0); });
        EXPECT_EQ("RUXPost error 14: Cannot open file c.sym: No such file or directory\n", message_of(failure));
    });
}

TEST_F(InputFiles, PartnerThatOpensMustHaveAGoodHeader) {
    // Now b.sym has a partner that opens, and its header is checked during collection.
    write_file(dir / "b.dat", "not a data file at all, but long enough to be read as one...............");
    in_child([] {
        err_failure failure = failure_of([] { files_collect_inputs(name_list({"b.sym"}), nullptr, 0); });
        EXPECT_EQ("RUXPost error 3: Bad identification stamp in file b.dat\n", message_of(failure));
    });
}

// A stream is not opened when the lists are built (its writer starts only
// after them here; an opening would wait for it until the alarm ends the
// child): its header is checked, and its stamp recorded, at its reading.
TEST_F(InputFiles, StreamsAreCheckedAndTakeTheirStampsAtTheirReading) {
    ASSERT_EQ(0, mkfifo((dir / "s.sym").c_str(), 0600));
    ASSERT_EQ(0, mkfifo((dir / "s.dat").c_str(), 0600));
    in_child([] {
        // If opening a stream blocked for good, the alarm would end the child.
        alarm(600);
        files_collect_inputs(name_list({"s.sym", "a.sym"}), name_list({"s.dat", "a.dat"}), 0);
        // Stream records carry empty stamps until they are read.
        EXPECT_EQ((strings{"s.sym|", "a.sym|" + std::string(STAMP_A)}), symfiles());
        EXPECT_EQ((strings{"s.dat|", "a.dat|" + std::string(STAMP_B)}), datafiles());
        // One writer feeds the streams in turn, as they are read.
        std::thread writer([] {
            // Opening each stream for writing waits for its reader, so this order must match the
            // reading order below: symbols first, then data.
            for (const auto& [name, text] : {std::pair{"s.sym", symbol_file("s stamp")},
                                             std::pair{"s.dat", data_file(STAMP_A)}})
                write_file(name, text);
        });
        // Reading the symbol files fills in the s.sym stamp before any data is read.
        sym_load_all();
        data_read_all();
        // The writer is joined only after both reads, since each of its writes waits for a reader.
        writer.join();
        EXPECT_EQ((strings{"s.sym|s stamp", "a.sym|" + std::string(STAMP_A)}), symfiles());
        EXPECT_EQ((strings{"s.dat|" + std::string(STAMP_A), "a.dat|" + std::string(STAMP_B)}), datafiles());
    });
}

}  // namespace
