// Test support: runs a piece of a test in a forked child process. The option
// state, the model, the file lists and the notices are built once per
// process, so tests that fill them run in a child of their own and leave the
// test process as it was. A child ends as the program does: a failure that
// its piece raises is reported and gives the exit status.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <functional>
#include <string>

#include "posterr.h"
#include "postout.h"

// What main does with the run (keep it in step with driver/main.cpp): runs
// `body`, reports the failure it raises and writes what reports still hold;
// the program's exit status.
inline int run_as_program(const std::function<void()>& body) {
    int status = 0;
    try {
        body();
    } catch (const err_failure& failure) {
        status = err_report_failure(failure);
    }
    out_report::write_pending_of_all();
    return status;
}

// Runs `body` as the program runs and ends the process as the program ends
// (for death tests: the status and standard error as the program leaves them).
[[noreturn]] inline void exit_as_program(const std::function<void()>& body) { std::exit(run_as_program(body)); }

// Runs `body` in a child (in directory `dir` when given); the calling test
// fails when the child fails an assertion or ends in any other way.
inline void run_in_child(const std::function<void()>& body, const std::string& dir = std::string()) {
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(3);
        const int status = run_as_program(body);
        std::fflush(stdout);
        std::fflush(stderr);
        _exit(::testing::Test::HasFailure() ? 2 : status);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status)) << "the child process failed";
}

// What a child run with captured output gave.
struct captured_child {
    int status = -1;   // exit status; 1000 when the child did not exit
    std::string out;   // standard output
    std::string err;   // standard error
};

inline std::string read_whole_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Runs `body` in a child working in `dir`, with standard output (unbuffered,
// as the program has it) and standard error going to files there, and hands
// back its status and both outputs.
inline captured_child run_captured_in_child(const std::string& dir, const std::function<void()>& body) {
    std::fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir.c_str()) != 0) _exit(97);
        if (!std::freopen("stdout.txt", "w", stdout) || !std::freopen("stderr.txt", "w", stderr)) _exit(98);
        std::setvbuf(stdout, nullptr, _IONBF, 0);
        const int status = run_as_program(body);
        std::fflush(nullptr);
        _exit(status);
    }
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    captured_child result;
    result.status = WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 1000;
    result.out = read_whole_file(dir + "/stdout.txt");
    result.err = read_whole_file(dir + "/stderr.txt");
    return result;
}
