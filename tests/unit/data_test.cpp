/*
 * Tests of the data-file module: checking and reading headers, reading records with their size
 * checks, merging counters, gathering records in add mode, and writing a target file. dat_bytes
 * builds file images by hand in little-endian order, and the DataFiles fixture gives each test its
 * own directory. Gathered records live in module state, so TearDown discards the add list after
 * each test. Tests that parse a command line, capture notices or lower process limits run in a
 * child through in_child or EXPECT_EXIT. After each write the tests check that no ".tmp" file is
 * left, and after a failed write that the old target is unchanged.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "failure.h"
#include "posterr.h"
#include "postcmdl.h"
#include "postdata.h"
#include "unprivileged.h"

namespace fs = std::filesystem;

namespace {

// The stamp placed in hand-built headers; it is 24 bytes, the length a written stamp has.
const char STAMP[] = "Mon Dec 14 12:00:00 2026";

// Little-endian bytes of data files, put together by hand.
struct dat_bytes {
    std::string bytes;

    // Appends the value low byte first, four bytes.
    dat_bytes& word(uint32_t value) {
        for (int i = 0; i < 4; ++i) bytes += static_cast<char>((value >> (8 * i)) & 0xff);
        return *this;
    }
    dat_bytes& words(const std::vector<uint32_t>& values) {
        for (uint32_t v : values) word(v);
        return *this;
    }
    dat_bytes& text(const std::string& value) {
        bytes += value;
        return *this;
    }
    // Identification text, stamp, the two marker words the reader expects, then the record count.
    dat_bytes& header(uint32_t record_count) {
        return text("RUX++ dat 8|").text(STAMP).word(0x12345678).word(0x9abcdef0).word(record_count);
    }
    // The ten head words; name_length is given separately so that it can lie.
    dat_bytes& head(uint32_t name_length, int32_t time, uint32_t F, uint32_t J = 0, uint32_t D = 0, uint32_t C = 0,
                    uint32_t T = 0, uint32_t rewrites = 0, uint32_t updates = 0) {
        // The ten words in order: marker, name length, instrumentation time, rewrites, updates,
        // then F, J, D, C and T. The time is cast so that negative values keep their bits.
        return words({0x12345678, name_length, static_cast<uint32_t>(time), rewrites, updates, F, J, D, C, T});
    }
    // A whole valid record whose counters are 1, 2, 3 ... in file order.
    dat_bytes& record(const std::string& name, int32_t time, uint32_t F, uint32_t J = 0, uint32_t D = 0,
                      uint32_t C = 0, uint32_t T = 0) {
        // Takes the name length from the real name, unlike head, whose caller may give a wrong
        // one.
        head(static_cast<uint32_t>(name.size()), time, F, J, D, C, T).text(name);
        // D and T each stand for two arrays (d_true and d_false, t_sum and t_max), so F=3 and D=1
        // need 5 words.
        uint32_t total = F + J + 2 * D + C + 2 * T;
        // Numbering the counters 1, 2, 3 in file order shows which array each word lands in.
        for (uint32_t i = 1; i <= total; ++i) word(i);
        return *this;
    }
};

// F is 2 and every other size 1; data_alloc_counters sizes the arrays from these fields.
data_record make_record(const std::string& name, int32_t time, uint32_t updates = 0) {
    data_record r;
    r.name = name;
    r.instr_time = time;
    r.update_count = updates;
    r.F = 2;
    r.J = 1;
    r.D = 1;
    r.C = 1;
    r.T = 1;
    data_alloc_counters(&r);
    return r;
}

// Runs the body through run_in_child; used where a test parses a command line, captures notices or
// lowers limits, so that those changes do not reach the tests after it.
void in_child(const std::function<void()>& body) { run_in_child(body); }

class DataFiles : public ::testing::Test {
protected:
    fs::path dir;

    void SetUp() override {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        dir = fs::temp_directory_path() /
              ("ruxpost_data_" + std::to_string(getpid()) + "_" + info->test_suite_name() + "_" + info->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        // Records gathered by one test would otherwise remain in the add list and appear in the
        // next.
        data_discard_add_list();
        fs::remove_all(dir);
    }

    // Writes the bytes unchanged and returns the full path.
    std::string put(const std::string& name, const std::string& bytes) {
        fs::path path = dir / name;
        std::ofstream out(path, std::ios::binary);
        out << bytes;
        return path.string();
    }
    static std::string slurp(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    // Names containing ".tmp", checked after writes to show that no temporary file remains.
    std::vector<std::string> leftovers() const {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(dir))
            if (entry.path().filename().string().find(".tmp") != std::string::npos)
                names.push_back(entry.path().filename().string());
        return names;
    }
};

// --- Header ---

TEST_F(DataFiles, HeaderFailuresEndTheRunWithTheirError) {
    struct bad_header {
        const char* file;
        std::string bytes;
        int code;
    };
    // Empty files, a wrong identification or a short stamp give ERR_BAD_STAMP; nothing after the
    // stamp or a missing count gives ERR_BAD_DATA_FILE; a first marker with its bytes in the other
    // order or a wrong second marker gives ERR_NUMBER_FORMAT.
    const std::vector<bad_header> cases = {
        {"empty.dat", "", ERR_BAD_STAMP},
        {"wrongid.dat", dat_bytes().text("RUX++ dat 9|").text(STAMP).bytes, ERR_BAD_STAMP},
        {"shortstamp.dat", dat_bytes().text("RUX++ dat 8|Mon Dec").bytes, ERR_BAD_STAMP},
        {"textonly.dat", dat_bytes().text("RUX++ dat 8|").text(STAMP).bytes, ERR_BAD_DATA_FILE},
        {"swapped.dat", dat_bytes().text("RUX++ dat 8|").text(STAMP).text("\x12\x34\x56\x78").bytes,
         ERR_NUMBER_FORMAT},
        {"second.dat", dat_bytes().text("RUX++ dat 8|").text(STAMP).word(0x12345678).word(0xf0debc9a).bytes,
         ERR_NUMBER_FORMAT},
        {"nocount.dat", dat_bytes().text("RUX++ dat 8|").text(STAMP).word(0x12345678).word(0x9abcdef0).bytes,
         ERR_BAD_DATA_FILE},
    };
    for (const bad_header& c : cases) {
        SCOPED_TRACE(c.file);
        std::string path = put(c.file, c.bytes);
        err_failure failure = failure_of([&] { data_check_header(path.c_str()); });
        EXPECT_EQ(c.code, failure.code);
        EXPECT_EQ(path, failure.first_text);
        // Header failures carry no system error text.
        EXPECT_EQ("", failure.second_text);
    }
    // The printed form of error 2 names the file.
    std::string path = put("textonly.dat", dat_bytes().text("RUX++ dat 8|").text(STAMP).bytes);
    EXPECT_EQ("RUXPost error 2: Bad data file " + path + "\n",
              message_of(failure_of([&] { data_check_header(path.c_str()); })));
}

TEST_F(DataFiles, MissingFileCannotBeOpened) {
    std::string path = (dir / "missing.dat").string();
    // A missing file is error 14 with the system's text.
    EXPECT_EQ("RUXPost error 14: Cannot open file " + path + ": No such file or directory\n",
              message_of(failure_of([&] { data_check_header(path.c_str()); })));
    // data_is_readable returns 0 for a missing file; an empty file still counts as readable.
    EXPECT_EQ(0, data_is_readable(path.c_str()));
    EXPECT_EQ(1, data_is_readable(put("there.dat", "").c_str()));
}

TEST_F(DataFiles, BlanksOfTheIdentificationMatchRunsOfWhiteSpace) {
    // Each blank in "RUX++ dat 8|" matches any run of white space, including none.
    const std::vector<std::string> texts = {"RUX++dat8|", "RUX++ \t\n dat\r\n8|", "RUX++ dat 8|"};
    for (const std::string& text : texts) {
        std::string path = put("id.dat", dat_bytes().text(text).text(STAMP).word(0x12345678).word(0x9abcdef0).word(7).bytes);
        // Opening and reading the header is the start of every reading sequence; afterwards the
        // stamp and the file name can be fetched.
        data_open_file(path.c_str());
        uint32_t count = 0;
        data_read_header(&count);
        EXPECT_EQ(7u, count) << text;
        EXPECT_STREQ(STAMP, data_get_stamp());
        EXPECT_EQ(path, data_get_file_name());
    }
}

TEST_F(DataFiles, StampIsAnyBytesAndEndsAtItsFirstZeroByte) {
    // The stamp field takes the first 24 bytes; the stamp read back is the text up to its first
    // zero byte, newline included.
    std::string stamp("line\nfeed\0after zero byte", 24);
    std::string path = put("stamp.dat", dat_bytes().text("RUX++ dat 8|").text(stamp).word(0x12345678).word(0x9abcdef0).word(0).bytes);
    data_check_header(path.c_str());
    EXPECT_STREQ("line\nfeed", data_get_stamp());
}

// --- Records ---

TEST_F(DataFiles, InvalidRecordsAreBadDataFiles) {
    struct bad_record {
        const char* file;
        std::string record;
    };
    // Refused record heads: a wrong marker, a name length of 0 or 262 (261 is accepted below), a
    // time of 0, an F of 0, a name shorter than its length, arrays shorter than their sizes, and
    // sizes far beyond the file.
    const std::vector<bad_record> cases = {
        {"marker.dat", dat_bytes().words({0x12345679, 1, 5, 0, 0, 1, 0, 0, 0, 0}).text("a").word(0).bytes},
        {"name0.dat", dat_bytes().head(0, 5, 1).word(0).bytes},
        {"name262.dat", dat_bytes().head(262, 5, 1).text(std::string(262, 'n')).word(0).bytes},
        {"time0.dat", dat_bytes().head(1, 0, 1).text("a").word(0).bytes},
        {"f0.dat", dat_bytes().head(1, 5, 0).text("a").bytes},
        {"shortname.dat", dat_bytes().head(200, 5, 1).text("abc").bytes},
        {"shortarray.dat", dat_bytes().head(1, 5, 3).text("a").word(1).word(2).bytes},
        // Sizes far beyond the file: refused before anything is allocated.
        {"hugeF.dat", dat_bytes().head(1, 5, 0xffffffffu, 0xffffffffu, 0xffffffffu, 0xffffffffu, 0xffffffffu)
                          .text("a").word(1).bytes},
    };
    for (const bad_record& c : cases) {
        SCOPED_TRACE(c.file);
        std::string path = put(c.file, dat_bytes().header(1).text(c.record).bytes);
        // Open, read the header with a null count pointer, then read one record.
        auto read = [&] {
            data_open_file(path.c_str());
            data_read_header(nullptr);
            data_record r;
            data_read_record(&r);
        };
        EXPECT_EQ("RUXPost error 2: Bad data file " + path + "\n", message_of(failure_of(read)));
    }
}

TEST_F(DataFiles, RecordLimitsThatAreAccepted) {
    std::string long_name(261, 'x');
    // A 261-character name and a negative time are accepted, and zero sizes occupy no bytes.
    std::string path = put("ok.dat", dat_bytes()
                                         .header(2)
                                         .record(long_name, -3, 1)  // J, D, C, T 0 occupy no bytes
                                         .record("b.c", 9, 1, 1, 1, 1, 1)
                                         .bytes);  // no trailer: never read
    data_open_file(path.c_str());
    uint32_t count = 0;
    data_read_header(&count);
    ASSERT_EQ(2u, count);
    data_record first;
    data_read_record(&first);
    EXPECT_EQ(long_name, first.name);
    EXPECT_EQ(-3, first.instr_time);
    EXPECT_EQ(std::vector<uint32_t>{1}, first.f_counters);
    EXPECT_TRUE(first.j_counters.empty() && first.t_max.empty());
    data_record second;
    // Arrays are filled in file order f, j, d_true, d_false, c, t_sum, t_max, so counters 1 to 7
    // land one per array.
    data_read_record(&second);
    EXPECT_EQ("b.c", second.name);
    EXPECT_EQ(std::vector<uint32_t>{1}, second.f_counters);
    EXPECT_EQ(std::vector<uint32_t>{2}, second.j_counters);
    EXPECT_EQ(std::vector<uint32_t>{3}, second.d_true);
    EXPECT_EQ(std::vector<uint32_t>{4}, second.d_false);
    EXPECT_EQ(std::vector<uint32_t>{5}, second.c_counters);
    EXPECT_EQ(std::vector<uint32_t>{6}, second.t_sum);
    EXPECT_EQ(std::vector<int32_t>{7}, second.t_max);
}

// A pipe has no size to check against: arrays grow only as words arrive.
TEST_F(DataFiles, RecordsFromAPipe) {
    // The third record promises 0x40000000 F words but only two follow.
    std::string bytes = dat_bytes()
                            .header(3)
                            .record("p.c", 2, 3, 0, 1)
                            .record("q.c", 3, 2)
                            .head(1, 5, 0x40000000u)  // a billion words promised, two present
                            .text("h")
                            .words({1, 2})
                            .bytes;
    // The whole image, about 200 bytes, is written into the pipe before reading starts, which
    // needs the pipe's buffer to hold it.
    auto read_pipe = [&](bool whole) {
        int fds[2];
        ASSERT_EQ(0, pipe(fds));
        ASSERT_EQ(static_cast<ssize_t>(bytes.size()), write(fds[1], bytes.data(), bytes.size()));
        close(fds[1]);
        // The read end is opened through its /dev/fd name, then the original descriptor is closed;
        // the module reads through the descriptor it opened.
        std::string name = "/dev/fd/" + std::to_string(fds[0]);
        data_open_file(name.c_str());
        close(fds[0]);
        uint32_t count = 0;
        data_read_header(&count);
        ASSERT_EQ(3u, count);
        data_record p, q, h;
        // Full reads raise the failure of the third record out of read_pipe; header-only reads
        // pass over the arrays, and the third one reports the error on standard error and returns
        // it instead.
        if (whole) {
            data_read_record(&p);
            EXPECT_EQ((std::vector<uint32_t>{1, 2, 3}), p.f_counters);
            EXPECT_EQ(std::vector<uint32_t>{5}, p.d_false);
            data_read_record(&q);
            EXPECT_EQ((std::vector<uint32_t>{1, 2}), q.f_counters);
            data_read_record(&h);
        } else {
            EXPECT_EQ(ERR_NONE, data_read_record_header(&p));
            EXPECT_EQ(ERR_NONE, data_read_record_header(&q));
            EXPECT_EQ("q.c", q.name);
            ::testing::internal::CaptureStderr();
            EXPECT_EQ(ERR_BAD_DATA_FILE, data_read_record_header(&h));
            EXPECT_EQ("RUXPost error 2: Bad data file " + name + "\n", ::testing::internal::GetCapturedStderr());
        }
    };
    read_pipe(false);
    err_failure failure = failure_of([&] { read_pipe(true); });
    EXPECT_EQ(ERR_BAD_DATA_FILE, failure.code);
    // rfind at position 0 returning 0 means the failing file's name starts with "/dev/fd/".
    EXPECT_EQ(0u, failure.first_text.rfind("/dev/fd/", 0)) << failure.first_text;
}

// Counts the entries of /proc/self/fd; the iterator's own descriptor is among them, but equally in
// every count.
size_t open_descriptors() {
    size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd")) ++count;
    return count;
}

// A data file is closed after its header check, so that a run may name more
// of them than it may hold open, and opened anew for its reading. (A stream
// is not checked when the lists of input files are built: files_test.)
TEST_F(DataFiles, ACheckHoldsNoFileOpen) {
    std::string regular = put("regular.dat", dat_bytes().header(1).record("r.c", 3, 1).bytes);
    in_child([&] {
        std::vector<std::string> words = {"ruxpost", "-L", regular};
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        // Parsing sets the option state that data_read_file and the entry walk use.
        cmdl_parse(static_cast<int>(words.size()), argv.data());

        // The first check also closes a data file that an earlier test left open.
        data_check_header(regular.c_str());
        size_t before = open_descriptors();
        // Three more checks leave the count unchanged, so a check keeps nothing open.
        for (int i = 0; i < 3; ++i) data_check_header(regular.c_str());
        EXPECT_EQ(before, open_descriptors());

        // Reading the same file twice gives two entries "r.c 3", and the descriptor count is still
        // unchanged.
        data_read_file(regular.c_str());
        data_read_file(regular.c_str());
        EXPECT_EQ(before, open_descriptors());
        EXPECT_STREQ(STAMP, data_get_stamp());
        std::vector<std::string> names;
        int32_t time = 0;
        uint32_t F = 0, J = 0, D = 0, C = 0, T = 0, rewrites = 0, updates = 0;
        // Walks the entries with first and next; each call fills the out-parameters from the entry
        // returned.
        for (const char* entry = data_get_first_entry(&time, &F, &J, &D, &C, &T, &rewrites, &updates); entry;
             entry = data_get_next_entry(&time, &F, &J, &D, &C, &T, &rewrites, &updates))
            names.push_back(entry + std::string(" ") + std::to_string(time));
        EXPECT_EQ((std::vector<std::string>{"r.c 3", "r.c 3"}), names);
    });
}

TEST_F(DataFiles, RecordCountBeyondTheRecordsPresent) {
    // The count promises three records, but the trailer text follows the first, and reading the
    // second fails as a bad data file.
    std::string path = put("count.dat", dat_bytes().header(3).record("a.c", 1, 1).text("[EOF DATAFILE]").bytes);
    auto read_all = [&] {
        data_open_file(path.c_str());
        uint32_t count = 0;
        data_read_header(&count);
        for (uint32_t i = 0; i < count; ++i) {
            data_record r;
            data_read_record(&r);
        }
    };
    EXPECT_EQ("RUXPost error 2: Bad data file " + path + "\n", message_of(failure_of(read_all)));
}

TEST_F(DataFiles, RecordHeadersReportFailuresAndGoOn) {
    // The second record's T of 1000 needs 2000 words, and only three are present.
    std::string path = put("contents.dat", dat_bytes()
                                               .header(3)
                                               .record("a.c", 4, 2, 0, 1)
                                               .head(3, 4, 2, 0, 0, 0, 1000)  // arrays cut short
                                               .text("b.c")
                                               .words({1, 2, 3})
                                               .bytes);
    data_open_file(path.c_str());
    data_read_header(nullptr);
    data_record first;
    // A header-only read fills the name and sizes and leaves the arrays empty.
    EXPECT_EQ(ERR_NONE, data_read_record_header(&first));
    EXPECT_EQ("a.c", first.name);
    EXPECT_EQ(2u, first.F);
    EXPECT_EQ(1u, first.D);
    EXPECT_TRUE(first.f_counters.empty());  // passed over, not read
    data_record second;
    ::testing::internal::CaptureStderr();
    // The failure is printed and returned as a code instead of raised; the next call fails as
    // well.
    EXPECT_EQ(ERR_BAD_DATA_FILE, data_read_record_header(&second));
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ("RUXPost error 2: Bad data file " + path + "\n", err);
    data_record third;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(ERR_BAD_DATA_FILE, data_read_record_header(&third));
    ::testing::internal::GetCapturedStderr();
}

TEST_F(DataFiles, ContentsModeReportsADamagedRecordAndGoesOnWithTheNextFile) {
    // The record before the damage is kept, and the run reports the file once and goes on with the
    // next file.
    std::string damaged = put("damaged.dat", dat_bytes()
                                                 .header(3)
                                                 .record("a.c", 4, 1)
                                                 .head(3, 9, 1, 0, 0, 0, 50)  // arrays cut short
                                                 .text("x.c")
                                                 .words({1, 2})
                                                 .bytes);
    std::string good = put("good.dat", dat_bytes().header(3).record("b.c", 5, 1).record("c.c", 6, 1).record("d.c", 7, 2, 1).bytes);
    auto run = [&] {
        // "-nf C.C" leaves out c.c of the good file, compared without regard to case.
        std::vector<std::string> words = {"ruxpost", "-L", "-nf", "C.C", damaged, good};
        std::vector<char*> argv;
        for (std::string& w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        cmdl_parse(static_cast<int>(words.size()), argv.data());
        data_read_file(damaged.c_str());
        data_read_file(good.c_str());
        int32_t time = 0;
        uint32_t F = 0, J = 0, D = 0, C = 0, T = 0, rewrites = 0, updates = 0;
        for (const char* name = data_get_first_entry(&time, &F, &J, &D, &C, &T, &rewrites, &updates); name;
             name = data_get_next_entry(&time, &F, &J, &D, &C, &T, &rewrites, &updates))
            std::fprintf(stderr, "entry %s %d %u %u\n", name, time, F, J);
        // Exit code 0 is what EXPECT_EXIT expects; the anchored expression pins the whole of
        // standard error.
        std::exit(0);
    };
    EXPECT_EXIT(run(), ::testing::ExitedWithCode(0),
                "^RUXPost error 2: Bad data file [^\n]*damaged\\.dat\n"
                "entry a\\.c 4 1 0\nentry b\\.c 5 1 0\nentry d\\.c 7 2 1\n$");
}

TEST_F(DataFiles, OperationsWithoutRecordAreInternalErrors) {
    struct no_record {
        const char* what;
        void (*call)();
        const char* line;
    };
    // Each operation given a null record raises an internal error; internal_place_of gives its
    // "line, module" text, compared exactly.
    const std::vector<no_record> cases = {
        {"init", [] { data_init_record(nullptr); }, "line 1523, module postdata"},
        {"alloc", [] { data_alloc_counters(nullptr); }, "line 1753, module postdata"},
        {"read", [] { data_read_record(nullptr); }, "line 1569, module postdata"},
        {"read header", [] { data_read_record_header(nullptr); }, "line 1639, module postdata"},
        {"add", [] { data_add_counters(nullptr, nullptr); }, "line 890, module postdata"},
        {"copy", [] { data_copy_record(nullptr); }, "line 983, module postdata"},
        {"free", [] { data_free_counters(nullptr); }, "line 1804, module postdata"},
        {"compare", [] { data_compare_names(nullptr, nullptr); }, "line 1141, module postdata"},
    };
    for (const no_record& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.line, internal_place_of(failure_of(c.call)));
    }
}

// --- Counters ---

TEST(DataCounters, MergingSaturatesWrapsAndKeepsMaxima) {
    // Names differing only in case merge as one file.
    data_record to = make_record("m.c", 7);
    data_record from = make_record("M.C", 7);
    to.f_counters = {4294967295u, 2};
    from.f_counters = {1, 3};
    to.j_counters = {4294967290u};
    from.j_counters = {10};
    to.d_true = {1};
    from.d_true = {1};
    to.d_false = {0};
    from.d_false = {4294967295u};
    to.c_counters = {2147483648u};
    from.c_counters = {2147483648u};
    to.t_sum = {4294967295u};
    from.t_sum = {2};
    to.t_max = {-5};
    from.t_max = {3};
    data_add_counters(&to, &from);
    // f, j, d_true, d_false and c saturate at 4294967295, even when 2147483648 + 2147483648
    // reaches exactly 2^32, while t_sum wraps, 4294967295 + 2 giving 1, and t_max keeps the larger
    // signed value.
    EXPECT_EQ((std::vector<uint32_t>{4294967295u, 5}), to.f_counters);
    EXPECT_EQ(std::vector<uint32_t>{4294967295u}, to.j_counters);
    EXPECT_EQ(std::vector<uint32_t>{2}, to.d_true);
    EXPECT_EQ(std::vector<uint32_t>{4294967295u}, to.d_false);
    EXPECT_EQ(std::vector<uint32_t>{4294967295u}, to.c_counters);
    EXPECT_EQ(std::vector<uint32_t>{1}, to.t_sum);
    EXPECT_EQ(std::vector<int32_t>{3}, to.t_max);
    from.t_max = {-7};
    data_add_counters(&to, &from);
    EXPECT_EQ(std::vector<int32_t>{3}, to.t_max);  // signed: -7 is not greater
    // Merging counters leaves the update count alone.
    EXPECT_EQ(0u, to.update_count);
}

TEST(DataCounters, MergingDifferentFilesIsAnInternalError) {
    data_record a = make_record("a.c", 7);
    data_record b = make_record("b.c", 7);
    data_record later = make_record("a.c", 8);
    // A different name or a different instrumentation time is refused at the same place.
    EXPECT_EQ("line 902, module postdata", internal_place_of(failure_of([&] { data_add_counters(&a, &b); })));
    EXPECT_EQ("line 902, module postdata", internal_place_of(failure_of([&] { data_add_counters(&a, &later); })));
}

TEST(DataCounters, AccessorsCheckTheirIndex) {
    data_record r = make_record("a.c", 1);
    r.f_counters = {11, 12};
    r.j_counters = {13};
    r.d_true = {14};
    r.d_false = {15};
    r.c_counters = {16};
    r.t_sum = {17};
    r.t_max = {-18};
    EXPECT_EQ(12u, data_get_f_counter(1, &r));
    EXPECT_EQ(13u, data_get_j_counter(0, &r));
    EXPECT_EQ(14u, data_get_d_true(0, &r));
    EXPECT_EQ(15u, data_get_d_false(0, &r));
    EXPECT_EQ(16u, data_get_c_counter(0, &r));
    EXPECT_EQ(17u, data_get_t_sum(0, &r));
    EXPECT_EQ(-18, data_get_t_max(0, &r));

    struct beyond {
        // An int64_t return lets the unsigned and the signed accessors share one table.
        int64_t (*get)(uint32_t, const data_record*);
        uint32_t index;
        const char* line;
    };
    const std::vector<beyond> cases = {
        {[](uint32_t i, const data_record* d) -> int64_t { return data_get_f_counter(i, d); }, 2, "line 710, module postdata"},
        {[](uint32_t i, const data_record* d) -> int64_t { return data_get_j_counter(i, d); }, 1, "line 767, module postdata"},
        {[](uint32_t i, const data_record* d) -> int64_t { return data_get_d_true(i, d); }, 1, "line 729, module postdata"},
        {[](uint32_t i, const data_record* d) -> int64_t { return data_get_d_false(i, d); }, 1, "line 748, module postdata"},
        {[](uint32_t i, const data_record* d) -> int64_t { return data_get_c_counter(i, d); }, 1, "line 786, module postdata"},
        {[](uint32_t i, const data_record* d) -> int64_t { return data_get_t_sum(i, d); }, 1, "line 806, module postdata"},
        {[](uint32_t i, const data_record* d) -> int64_t { return data_get_t_max(i, d); }, 4000000000u, "line 825, module postdata"},
    };
    for (const beyond& c : cases) {
        SCOPED_TRACE(c.line);
        // A null record gives 0 and raises nothing.
        EXPECT_EQ(0, c.get(c.index, nullptr));  // no record: 0 for every index
        EXPECT_EQ(c.line, internal_place_of(failure_of([&] { c.get(c.index, &r); })));
    }
    // Released arrays are never read, whatever the sizes say.
    data_free_counters(&r);
    // Releasing keeps the sizes, yet index 0 now raises the same internal error as an index beyond
    // them.
    EXPECT_EQ(2u, r.F);
    EXPECT_EQ("line 710, module postdata", internal_place_of(failure_of([&] { data_get_f_counter(0, &r); })));
}

TEST(DataCounters, CopiesAndNames) {
    data_record r = make_record("src/a.c", 3);
    r.f_counters = {1, 2};
    // The copy is a separate heap object, untouched by later changes to the original, and the
    // caller deletes it.
    data_record* copy = data_copy_record(&r);
    r.f_counters[0] = 9;
    EXPECT_EQ((std::vector<uint32_t>{1, 2}), copy->f_counters);
    EXPECT_EQ("src/a.c", copy->name);
    data_record other = make_record("SRC\\A.C", 1);
    data_record third = make_record("src/a.cc", 1);
    // Names compare as file names: case and slash kind are ignored, but "a.c" and "a.cc" differ.
    EXPECT_EQ(1, data_compare_names(copy, &other));
    EXPECT_EQ(0, data_compare_names(copy, &third));
    delete copy;
}

TEST(DataCounters, EntryWalkOfAnEmptyListLeavesTheOutArgumentsAlone) {
    int32_t time = 42;
    uint32_t F = 1, J = 2, D = 3, C = 4, T = 5, rewrites = 6, updates = 7;
    // An empty add list gives null from both calls, and the out-parameters keep their values.
    EXPECT_EQ(nullptr, data_get_first_entry(&time, &F, &J, &D, &C, &T, &rewrites, &updates));
    EXPECT_EQ(nullptr, data_get_next_entry(&time, &F, &J, &D, &C, &T, &rewrites, &updates));
    EXPECT_EQ(42, time);
    EXPECT_EQ(7u, updates);
}

// --- Gathering (add mode) ---

struct gathered {
    std::string name;
    int32_t time;
    uint32_t updates;
    // The defaulted comparison lets vectors of these be compared whole.
    bool operator==(const gathered&) const = default;
};

std::vector<gathered> gathered_records() {
    std::vector<gathered> out;
    // Walks the add list in its order with first and next.
    for (const data_record* r = data_get_first_added(); r; r = data_get_next_added())
        out.push_back({r->name, r->instr_time, r->update_count});
    return out;
}

// The record is taken by value, so data_gather_record gets a pointer to this function's copy.
void gather(data_record r) { data_gather_record(&r); }

TEST_F(DataFiles, NewestInstrumentationWinsAndMergedRecordsMoveToTheEnd) {
    in_child([&] {
        ::testing::internal::CaptureStderr();
        gather(make_record("A", 10));
        gather(make_record("B", 5));
        gather(make_record("A", 20));
        gather(make_record("B", 5));
        std::string err = ::testing::internal::GetCapturedStderr();
        // Newer time replaces older with a notice, and an equal name and time merges, counting one
        // update; either way the record moves to the end. Trace: [A, B], then A20 replaces A
        // giving [B, A], then B merges giving [A, B].
        EXPECT_EQ((std::vector<gathered>{{"A", 20, 0}, {"B", 5, 1}}), gathered_records());
        EXPECT_EQ(2u, data_get_add_count());
        std::string file = data_get_file_name();
        EXPECT_EQ("RUXPost notice: Newer counter data for file \"A\" coming from datafile \"" + file +
                      "\" (old counter data discarded).\n",
                  err);
    });
}

TEST_F(DataFiles, OlderAndMismatchedRecordsAreDroppedWithNotices) {
    in_child([&] {
        ::testing::internal::CaptureStderr();
        gather(make_record("src/x.c", 10, 3));
        gather(make_record("SRC\\X.C", 10, 2));  // the same file: merged
        gather(make_record("src/x.c", 9));
        data_record other_sizes = make_record("src/x.c", 10);
        other_sizes.C = 2;
        data_alloc_counters(&other_sizes);
        gather(other_sizes);
        std::string err = ::testing::internal::GetCapturedStderr();
        // The updates add up plus one per merge: 3 + 2 + 1 gives 6. The older time 9 and the
        // record with other sizes are dropped, each with a notice.
        EXPECT_EQ((std::vector<gathered>{{"src/x.c", 10, 6}}), gathered_records());
        EXPECT_EQ(1u, data_get_add_count());
        EXPECT_NE(std::string::npos, err.find("notice: Old counter data for file \"src/x.c\""));
        EXPECT_NE(std::string::npos, err.find("notice: Counter data for file \"src/x.c\" encountered"));
    });
}

TEST_F(DataFiles, UpdateCountsWrap) {
    // 4294967295 + 0 + 1 wraps to 0. This test gathers in the parent, and TearDown clears the list
    // again.
    gather(make_record("a.c", 1, 4294967295u));
    gather(make_record("a.c", 1, 0));
    EXPECT_EQ(0u, data_get_first_added()->update_count);
}

// --- Writing ---

TEST_F(DataFiles, WrittenRecordsReadBackTheSame) {
    data_record a = make_record("src/alpha.c", -2);
    a.rewrite_count = 3;
    a.update_count = 4;
    a.f_counters = {1, 4294967295u};
    a.j_counters = {7};
    a.d_true = {8};
    a.d_false = {9};
    a.c_counters = {10};
    a.t_sum = {11};
    a.t_max = {-12};
    data_record b;
    b.name = "b.c";
    b.instr_time = 5;
    b.F = 1;
    data_alloc_counters(&b);
    b.f_counters = {6};
    // The expected copies are taken before gathering, so the comparison does not depend on what
    // gathering does with the records.
    data_record a_copy = a;
    data_record b_copy = b;
    gather(a);
    gather(b);
    std::string target = (dir / "out.dat").string();
    data_write_file(target.c_str());

    std::string bytes = slurp(target);
    // A 48-byte header; record a has a 40-byte head, an 11-byte name and 8 counter words; record b
    // has 40 + 3 + one word; then a 14-byte trailer.
    EXPECT_EQ(48u + (40 + 11 + 4 * 8) + (40 + 3 + 4) + 14, bytes.size());
    EXPECT_EQ("RUX++ dat 8|" + std::string(data_get_stamp()), bytes.substr(0, 36));
    EXPECT_EQ(24u, std::strlen(data_get_stamp()));
    EXPECT_EQ("[EOF DATAFILE]", bytes.substr(bytes.size() - 14));

    data_open_file(target.c_str());
    uint32_t count = 0;
    data_read_header(&count);
    ASSERT_EQ(2u, count);
    // Records come back in gather order.
    for (const data_record* want : {&a_copy, &b_copy}) {
        data_record got;
        data_read_record(&got);
        EXPECT_EQ(want->name, got.name);
        EXPECT_EQ(want->instr_time, got.instr_time);
        EXPECT_EQ(want->rewrite_count, got.rewrite_count);
        EXPECT_EQ(want->update_count, got.update_count);
        EXPECT_EQ(want->F, got.F);
        EXPECT_EQ(want->J, got.J);
        EXPECT_EQ(want->D, got.D);
        EXPECT_EQ(want->C, got.C);
        EXPECT_EQ(want->T, got.T);
        EXPECT_EQ(want->f_counters, got.f_counters);
        EXPECT_EQ(want->j_counters, got.j_counters);
        EXPECT_EQ(want->d_true, got.d_true);
        EXPECT_EQ(want->d_false, got.d_false);
        EXPECT_EQ(want->c_counters, got.c_counters);
        EXPECT_EQ(want->t_sum, got.t_sum);
        EXPECT_EQ(want->t_max, got.t_max);
    }
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(DataFiles, TargetWithoutRecordsIs62Bytes) {
    std::string target = put("empty.dat", "old content");
    data_write_file(target.c_str());
    std::string bytes = slurp(target);
    // No gathered records gives the 48-byte header with count 0 plus the 14-byte trailer, and the
    // old content is replaced entirely.
    EXPECT_EQ(62u, bytes.size());
    EXPECT_EQ(dat_bytes().text("RUX++ dat 8|").text(data_get_stamp()).word(0x12345678).word(0x9abcdef0).word(0)
                  .text("[EOF DATAFILE]").bytes,
              bytes);
}

TEST_F(DataFiles, TargetKeepsItsLinkAndPermissions) {
    std::string real = put("real.dat", "old content");
    fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink("real.dat", dir / "link.dat");
    std::string link = (dir / "link.dat").string();
    // Writing through a link keeps the link, replaces the linked file's content, keeps its
    // permissions and reports the name as given.
    data_write_file(link.c_str());
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(62u, slurp(real).size());
    EXPECT_EQ(fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
              fs::status(real).permissions() & fs::perms::mask);
    EXPECT_STREQ(link.c_str(), data_get_file_name());
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(DataFiles, TargetThatIsADirectoryIsNotCreated) {
    fs::create_directories(dir / "target.dat");
    std::string target = (dir / "target.dat").string();
    // A directory at the target name is error 8, and the directory stays.
    EXPECT_EQ("RUXPost error 8: Cannot create file " + target + ": Is a directory\n",
              message_of(failure_of([&] { data_write_file(target.c_str()); })));
    EXPECT_TRUE(fs::is_directory(target));
    EXPECT_TRUE(leftovers().empty());
}

TEST_F(DataFiles, FailedWriteLeavesTheOldTargetAsItWas) {
    std::string old_bytes = dat_bytes().header(1).record("keep.c", 1, 1).text("[EOF DATAFILE]").bytes;
    std::string target = put("target.dat", old_bytes);
    data_record big = make_record("big.c", 1);
    big.F = 100000;
    data_alloc_counters(&big);
    gather(big);
    in_child([&] {
        // Files of this process may not grow past 4 KiB: the target cannot be completed.
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        EXPECT_EQ("RUXPost error 17: Cannot write file " + target + ": File too large\n",
                  message_of(failure_of([&] { data_write_file(target.c_str()); })));
    });
    // The old bytes survive the failed write, and no temporary file is left.
    EXPECT_EQ(old_bytes, slurp(target));
    EXPECT_TRUE(leftovers().empty());
}

// Permissions do not bind root: as root the write is tried as an
// unprivileged user that owns the directory and the target.
TEST_F(DataFiles, UnwritableTargetDirectory) {
    std::string target = put("target.dat", "old");
    std::optional<unprivileged_user> user;
    if (geteuid() == 0) {
        user = find_unprivileged_user();
        ASSERT_TRUE(user) << "no unprivileged user to run the check as";
        ASSERT_EQ(0, ::chown(dir.c_str(), user->uid, user->gid));
        ASSERT_EQ(0, ::chown(target.c_str(), user->uid, user->gid));
    }
    // Read and search but no write on the directory, so no file can be created in it.
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
    // Returns an empty text for the expected failure and a description otherwise, so the result
    // compares as a string, also when it comes from check_as_user.
    auto check = [&]() -> std::string {
        try {
            data_write_file(target.c_str());
        } catch (const err_failure& failure) {
            const std::string message = message_of(failure);
            if (message == "RUXPost error 8: Cannot create file " + target + ": Permission denied\n") return "";
            return "the failure was " + message;
        }
        return "the target was written";
    };
    EXPECT_EQ("", user ? check_as_user(*user, check) : check());
    // Write permission is restored so that TearDown can remove the directory; the target still
    // holds its old content.
    fs::permissions(dir, fs::perms::owner_all);
    EXPECT_EQ("old", slurp(target));
    EXPECT_TRUE(leftovers().empty());
}

}  // namespace
