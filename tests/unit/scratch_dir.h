// A scratch directory for each test of a fixture: made empty before the
// test under the system's temporary directory, named by the fixture's
// prefix, the process and the test, and removed after a test that passed
// (kept after a failure, to be looked at).
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <utility>

class scratch_dir_test : public ::testing::Test {
protected:
    explicit scratch_dir_test(std::string prefix) : prefix_(std::move(prefix)) {}

    std::string dir;

    void SetUp() override {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::filesystem::path where = std::filesystem::temp_directory_path() /
                                      (prefix_ + std::to_string(getpid()) + "_" + info->test_suite_name() + "_" +
                                       info->name());
        std::filesystem::remove_all(where);
        std::filesystem::create_directories(where);
        dir = where.string();
    }
    void TearDown() override {
        if (!HasFailure()) std::filesystem::remove_all(dir);
    }
    std::string path(const std::string& name) const { return dir + "/" + name; }

private:
    std::string prefix_;
};
