// The file writer: what stays of a report when a failure ends the run, and
// the policy of the -a targets for failures, for links planted by other users,
// for devices, for the new file's name while it is written and for its
// permission bits.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "child_process.h"
#include "failure.h"
#include "posterr.h"
#include "postout.h"
#include "scratch_dir.h"
#include "unprivileged.h"

namespace fs = std::filesystem;

namespace {

class FileWriter : public scratch_dir_test {
protected:
    FileWriter() : scratch_dir_test("ruxpost_out_") {}
};

// The run's failure is reported as the program reports it (run_as_program).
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

// A report that the failure's unwinding destroys before it is closed still
// has its gathered text written, once, before the message.
TEST_F(FileWriter, ReportDestroyedByTheFailureKeepsItsTextBeforeTheMessage) {
    captured_child run = run_captured_in_child(dir, [] {
        if (dup2(fileno(stdout), fileno(stderr)) < 0) _exit(96);
        out_report named;
        named.open("r.txt");
        named.write("named\n", 6);
        out_report console;
        console.open("stdout");
        console.write("console\n", 8);
        err_fail(ERR_SYMBOL_FILE, "s.sym", "");
    });
    EXPECT_EQ(1, run.status);
    EXPECT_EQ("console\nRUXPost error 5: Error in symbol file s.sym\n", run.out);
    EXPECT_EQ("named\n", read_whole_file(path("r.txt")));
}

// The lines of an internal error come where it was found, before the report
// text that the message writes out first.
TEST_F(FileWriter, InternalErrorLinesComeBeforeTheReportTextAndTheMessage) {
    captured_child run = run_captured_in_child(dir, [] {
        if (dup2(fileno(stdout), fileno(stderr)) < 0) _exit(96);
        out_report report;
        report.open("-");
        report.write("report text\n", 12);
        err_internal("postlist", 42);
    });
    EXPECT_EQ(1, run.status);
    EXPECT_EQ("** Please notify vendor about error on\n** line 42, module postlist\n\nreport text\n"
              "RUXPost error 11: Internal error\n",
              run.out);
}

// Closed reports leave nothing behind for a message: a later message
// writes nothing of theirs again.
TEST_F(FileWriter, ClosedReportIsNotWrittenAgainByAMessage) {
    captured_child run = run_captured_in_child(dir, [] {
        if (dup2(fileno(stdout), fileno(stderr)) < 0) _exit(96);
        {
            out_report report;
            report.open("-");
            report.write("text\n", 5);
            report.close();
        }
        err_print_notice(NOTICE_OLD_COUNTER_DATA);
        err_fail(ERR_SYMBOL_FILE, "s.sym", "");
    });
    EXPECT_EQ(1, run.status);
    EXPECT_EQ("text\nRUXPost notice: Old counter data for file \"\" coming from datafile \"\" (discarded).\n"
              "RUXPost error 5: Error in symbol file s.sym\n",
              run.out);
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

// The refusal comes from the system's protection of links in shared
// directories, which binds root too; as root the write is tried as an
// unprivileged user, whose file the link names, as an ordinary user meets it.
TEST_F(FileWriter, TargetLinkPlantedByAnotherUserIsRefused) {
    std::ifstream setting("/proc/sys/fs/protected_symlinks");
    int protection = 0;
    if (!(setting >> protection) || protection == 0 || geteuid() != 0)
        GTEST_SKIP() << "needs root and the system's protection of links in shared directories";
    std::optional<unprivileged_user> user = find_unprivileged_user();
    ASSERT_TRUE(user) << "no unprivileged user to run the check as";
    ASSERT_EQ(0, ::chown(dir.c_str(), user->uid, user->gid));
    // A shared directory (sticky, writable by all) where another user planted
    // a link to a file of ours.
    fs::create_directories(path("shared"));
    fs::permissions(path("shared"), fs::perms::all | fs::perms::sticky_bit);
    { std::ofstream(path("mine.dat")) << "mine"; }
    ASSERT_EQ(0, ::chown(path("mine.dat").c_str(), user->uid, user->gid));
    fs::create_symlink(path("mine.dat"), path("shared/t.dat"));
    ASSERT_EQ(0, ::lchown(path("shared/t.dat").c_str(), 12345, 12345));
    std::string target = path("shared/t.dat");
    EXPECT_EQ("", check_as_user(*user, [&]() -> std::string {
        try {
            out_target out(target);
            out.open();
            out.write("new", 3);
            out.finish();
        } catch (const err_failure& failure) {
            const std::string message = message_of(failure);
            if (message == "RUXPost error 8: Cannot create file " + target + ": Permission denied\n") return "";
            return "the failure was " + message;
        }
        return "the target was written through the link";
    }));
    EXPECT_EQ("mine", read_whole_file(path("mine.dat")));
    EXPECT_TRUE(fs::is_symlink(path("shared/t.dat")));
}

}  // namespace

namespace {

// Numbered lines, so that text out of order or lost shows.
std::string numbered_lines(int first, int count) {
    std::string text;
    for (int i = first; i < first + count; ++i) text += "line " + std::to_string(i) + "\n";
    return text;
}

}  // namespace

TEST_F(FileWriter, ReportKeepsItsOrderUpToAnErrorExit) {
    captured_child run = run_captured_in_child(dir, [] {
        static out_report report;
        report.open("r.txt");
        // Chunks gathered from short writes, long texts written as they
        // stand and texts taken over, several megabytes in all.
        for (int block = 0; block < 8; ++block) {
            std::string lines = numbered_lines(block * 40000, 20000);
            for (size_t at = 0; at < lines.size(); at += 100)
                report.write(lines.data() + at, std::min<size_t>(100, lines.size() - at));
            std::string owned = numbered_lines(block * 40000 + 20000, 20000);
            if (block % 2) {
                report.write(owned.data(), owned.size());
            } else {
                report.write_owned(owned);
            }
        }
        err_fail(ERR_SYMBOL_FILE, "s.sym", "");
    });
    EXPECT_EQ(1, run.status);
    EXPECT_EQ("RUXPost error 5: Error in symbol file s.sym\n", run.err);
    EXPECT_TRUE(read_whole_file(path("r.txt")) == numbered_lines(0, 8 * 40000));
}

TEST_F(FileWriter, ReportOnAFullDeviceFailsWithItsWriteError) {
    out_report report;
    report.open("/dev/full");
    // Short pieces are gathered, so that the write that fails is that of a
    // whole gathered chunk.
    const std::string piece(32u << 10, 'x');
    err_failure failure = failure_of([&] {
        for (int i = 0; i < 96; ++i) report.write(piece.data(), piece.size());
        report.close();
    });
    EXPECT_EQ(ERR_WRITE_FILE, failure.code);
    EXPECT_EQ("/dev/full", failure.first_text);
    EXPECT_EQ("No space left on device", failure.second_text);
    // What the failed write held is gone: nothing is tried again.
    EXPECT_TRUE(report.text().empty());
}

// A target that a failure leaves unfinished leaves no temporary file, and
// the old target stays as it was.
TEST_F(FileWriter, UnfinishedTargetLeavesTheOldOneAsItWas) {
    { std::ofstream(path("t.dat")) << "old"; }
    err_failure failure = failure_of([&] {
        out_target target(path("t.dat"));
        target.open();
        target.write("new", 3);
        err_fail(ERR_OUT_OF_MEMORY);
    });
    EXPECT_EQ(ERR_OUT_OF_MEMORY, failure.code);
    EXPECT_EQ("old", read_whole_file(path("t.dat")));
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(1u, files);
}

namespace {

std::vector<std::string> names_in(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Whether the file system of `dir` makes unnamed files (else targets are
// written under a temporary name).
bool makes_unnamed_files(const std::string& dir) {
    int probe = ::open(dir.c_str(), O_TMPFILE | O_WRONLY, 0600);
    if (probe < 0) return false;
    ::close(probe);
    return true;
}

}  // namespace

// While the new target is written it has no name: a run killed then leaves
// the directory as it was.
TEST_F(FileWriter, TargetHasNoNameUntilItIsComplete) {
    if (!makes_unnamed_files(dir)) GTEST_SKIP() << "the file system refuses unnamed files";
    { std::ofstream(path("t.dat")) << "old"; }
    const std::string text = numbered_lines(0, 200000);
    out_target target(path("t.dat"));
    target.open();
    target.write(text.data(), text.size());
    EXPECT_EQ(std::vector<std::string>{"t.dat"}, names_in(dir));
    EXPECT_EQ("old", read_whole_file(path("t.dat")));
    target.finish();
    EXPECT_EQ(std::vector<std::string>{"t.dat"}, names_in(dir));
    EXPECT_TRUE(read_whole_file(path("t.dat")) == text);
}

// The permission bits are set as they are, whatever the umask would take away.
TEST_F(FileWriter, TargetKeepsPermissionsTheUmaskWouldRemove) {
    { std::ofstream(path("t.dat")) << "old"; }
    fs::permissions(path("t.dat"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read |
                                       fs::perms::group_write | fs::perms::others_read | fs::perms::others_write);
    mode_t mask = ::umask(022);
    for (const char* name : {"t.dat", "new.dat"}) {
        out_target target(path(name));
        target.open();
        target.write("new", 3);
        target.finish();
    }
    ::umask(mask);
    EXPECT_EQ("new", read_whole_file(path("t.dat")));
    EXPECT_EQ(fs::perms(0666), fs::status(path("t.dat")).permissions() & fs::perms::mask);
    // A new target gets what the umask leaves.
    EXPECT_EQ(fs::perms(0644), fs::status(path("new.dat")).permissions() & fs::perms::mask);
    EXPECT_EQ((std::vector<std::string>{"new.dat", "t.dat"}), names_in(dir));
}

// The new file cannot be named where the target was (its directory was
// moved away meanwhile): the failure names the target as given, and the
// moved directory holds the old target alone.
TEST_F(FileWriter, TargetThatCannotBeNamedFailsAndLeavesNothing) {
    if (!makes_unnamed_files(dir)) GTEST_SKIP() << "the file system refuses unnamed files";
    fs::create_directories(path("d"));
    { std::ofstream(path("d/t.dat")) << "old"; }
    std::string name = path("d/t.dat");
    err_failure failure = failure_of([&] {
        out_target target(name);
        target.open();
        target.write("new", 3);
        fs::rename(path("d"), path("e"));
        target.finish();
    });
    EXPECT_EQ(ERR_CREATE_FILE, failure.code);
    EXPECT_EQ(name, failure.first_text);
    EXPECT_EQ("No such file or directory", failure.second_text);
    EXPECT_EQ(std::vector<std::string>{"t.dat"}, names_in(path("e")));
    EXPECT_EQ("old", read_whole_file(path("e/t.dat")));
}

// A symbolic link that leads to no file: the new target is made where the
// link leads, as a shell's ">" makes it, through every link on the way, and
// the links stay.
TEST_F(FileWriter, TargetLinkThatLeadsToNoFileGetsTheFileWhereItLeads) {
    struct link_case {
        std::string target;                                      // the name given
        std::vector<std::pair<std::string, std::string>> links;  // name, where it leads
        std::string made;                                        // the file made
    };
    const std::vector<link_case> cases = {
        {"t.dat", {{"t.dat", "kept/t.dat"}}, "kept/t.dat"},
        {"a.dat", {{"a.dat", "b.dat"}, {"b.dat", path("kept/c.dat")}}, "kept/c.dat"},
    };
    for (const link_case& each : cases) {
        SCOPED_TRACE(each.target);
        fs::remove_all(dir);
        fs::create_directories(path("kept"));
        for (const auto& [name, leads_to] : each.links) fs::create_symlink(leads_to, path(name));
        out_target target(path(each.target));
        target.open();
        target.write("new", 3);
        target.finish();
        EXPECT_EQ("new", read_whole_file(path(each.made)));
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(path(each.made))));
        for (const auto& [name, leads_to] : each.links) EXPECT_EQ(leads_to, fs::read_symlink(path(name)).string());
        EXPECT_EQ(each.links.size() + 1, names_in(dir).size());
        EXPECT_EQ(std::vector<std::string>{fs::path(each.made).filename().string()}, names_in(path("kept")));
    }
}

// A merge run by root into another user's file leaves it to that user, with
// its mode, the set-user-ID and set-group-ID bits included (which a change of
// owner clears).
TEST_F(FileWriter, TargetKeepsItsOwnerAndGroup) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to give the old target to another user";
    { std::ofstream(path("t.dat")) << "old"; }
    ASSERT_EQ(0, ::chown(path("t.dat").c_str(), 12345, 23456));
    ASSERT_EQ(0, ::chmod(path("t.dat").c_str(), 06750));
    out_target target(path("t.dat"));
    target.open();
    target.write("new", 3);
    target.finish();
    EXPECT_EQ("new", read_whole_file(path("t.dat")));
    struct stat status;
    ASSERT_EQ(0, ::stat(path("t.dat").c_str(), &status));
    EXPECT_EQ(12345u, status.st_uid);
    EXPECT_EQ(23456u, status.st_gid);
    EXPECT_EQ(06750u, status.st_mode & 07777);
}
