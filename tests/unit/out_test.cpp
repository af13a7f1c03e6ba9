// The file writer: what stays of a report at an error exit, and the policy of
// the -a targets for links planted by other users and for devices.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "child_process.h"
#include "posterr.h"
#include "postout.h"

namespace fs = std::filesystem;

namespace {

class FileWriter : public ::testing::Test {
protected:
    std::string dir;

    void SetUp() override {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        fs::path path = fs::temp_directory_path() / ("ruxpost_out_" + std::to_string(getpid()) + "_" + info->name());
        fs::remove_all(path);
        fs::create_directories(path);
        dir = path.string();
    }
    void TearDown() override {
        if (!HasFailure()) fs::remove_all(dir);
    }
    std::string path(const std::string& name) const { return dir + "/" + name; }
};

TEST_F(FileWriter, ReportKeepsWhatWasWrittenAtAnErrorExit) {
    captured_child run = run_captured_in_child(dir, [] {
        static out_report report;
        report.open("r.txt");
        report.write("first part\n", 11);
        err_fail(ERR_SYMBOL_FILE, "s.sym", "");
    });
    EXPECT_EQ(1, run.status);
    EXPECT_EQ("RUXPost error 5: Error in symbol file s.sym\n", run.err);
    EXPECT_EQ("first part\n", read_whole_file(path("r.txt")));
}

TEST_F(FileWriter, ReportOnStandardOutputComesBeforeTheMessage) {
    // Both streams into one file: the order in which they were written shows.
    captured_child run = run_captured_in_child(dir, [] {
        if (dup2(fileno(stdout), fileno(stderr)) < 0) _exit(96);
        static out_report report;
        report.open("-");
        report.write("report text\n", 12);
        err_fail(ERR_SYMBOL_FILE, "s.sym", "");
    });
    EXPECT_EQ(1, run.status);
    EXPECT_EQ("report text\nRUXPost error 5: Error in symbol file s.sym\n", run.out);
}

TEST_F(FileWriter, TargetThatIsADeviceIsWrittenInPlace) {
    run_in_child([] {
        out_target target("/dev/null");
        target.open();
        target.write("text", 4);
        target.finish();
    }, dir);
    struct stat status;
    ASSERT_EQ(0, ::stat("/dev/null", &status));
    EXPECT_TRUE(S_ISCHR(status.st_mode));
    EXPECT_TRUE(fs::is_empty(dir));
}

TEST_F(FileWriter, TargetLinkPlantedByAnotherUserIsRefused) {
    std::ifstream setting("/proc/sys/fs/protected_symlinks");
    int protection = 0;
    if (!(setting >> protection) || protection == 0 || geteuid() != 0)
        GTEST_SKIP() << "needs root and the system's protection of links in shared directories";
    // A shared directory (sticky, writable by all) where another user planted
    // a link to a file of ours.
    fs::create_directories(path("shared"));
    fs::permissions(path("shared"), fs::perms::all | fs::perms::sticky_bit);
    { std::ofstream(path("mine.dat")) << "mine"; }
    fs::create_symlink(path("mine.dat"), path("shared/t.dat"));
    ASSERT_EQ(0, ::lchown(path("shared/t.dat").c_str(), 12345, 12345));
    std::string target = path("shared/t.dat");
    EXPECT_EXIT(
        {
            out_target out(target);
            out.open();
            out.write("new", 3);
            out.finish();
        },
        ::testing::ExitedWithCode(1), "RUXPost error 8: Cannot create file .*shared/t\\.dat: Permission denied");
    EXPECT_EQ("mine", read_whole_file(path("mine.dat")));
    EXPECT_TRUE(fs::is_symlink(path("shared/t.dat")));
}

}  // namespace
