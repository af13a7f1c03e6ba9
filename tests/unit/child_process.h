// Test support: runs a piece of a test in a forked child process. The option
// state, the model, the file lists and the notices are built once per
// process, so tests that fill them run in a child of their own and leave the
// test process as it was.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <string>

// Runs `body` in a child (in directory `dir` when given); the calling test
// fails when the child fails an assertion or ends in any other way.
inline void run_in_child(const std::function<void()>& body, const std::string& dir = std::string()) {
    std::fflush(stdout);
    std::fflush(stderr);
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(3);
        body();
        std::fflush(stdout);
        std::fflush(stderr);
        _exit(::testing::Test::HasFailure() ? 2 : 0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status)) << "the child process failed";
}
