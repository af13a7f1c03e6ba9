// End-to-end cases: each directory under cases/ runs the built ruxpost once
// in a scratch directory and compares what it did with expected files that
// were worked out by hand.
//
// A case directory holds:
//   args              one argument per line (an empty line is an empty argument)
//   env               optional NAME=VALUE lines added to a clean environment
//                     (only PATH, the sanitizer settings of the test run,
//                     and TZ=UTC unless env sets TZ)
//   input/            optional files copied into the scratch directory first
//   expected/status   the exit status (0 when missing)
//   expected/stdout   standard output (empty when missing)
//   expected/stderr   standard error (empty when missing)
//   expected/files/   files the run must leave in the scratch directory
//   absent            optional: names (one per line) that must not exist afterwards
// In expected texts, <DATE> stands for any 24-character date text such as
// "Mon Dec 14 15:14:30 2026"; in an expected .dat file the 24 stamp bytes at
// offset 12 are not compared.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::string read_file(const fs::path& path, bool* exists = nullptr) {
    std::ifstream in(path, std::ios::binary);
    if (exists) *exists = static_cast<bool>(in);
    if (!in) return std::string();
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            lines.push_back(text.substr(start));
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// Replaces in `actual` every line whose expected twin holds <DATE> and matches
// it (with any date text in the placeholder's place) by the expected line.
std::string mask_dates(const std::string& expected, const std::string& actual) {
    if (expected.find("<DATE>") == std::string::npos) return actual;
    static const std::string date = "[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-6][0-9] [0-9]{4}";
    std::vector<std::string> want = split_lines(expected);
    std::vector<std::string> got = split_lines(actual);
    for (size_t i = 0; i < want.size() && i < got.size(); ++i) {
        if (want[i].find("<DATE>") == std::string::npos) continue;
        std::string pattern;
        size_t pos = 0;
        for (;;) {
            size_t hit = want[i].find("<DATE>", pos);
            std::string piece = want[i].substr(pos, hit == std::string::npos ? std::string::npos : hit - pos);
            for (char c : piece) {
                if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos) pattern += '\\';
                pattern += c;
            }
            if (hit == std::string::npos) break;
            pattern += date;
            pos = hit + 6;
        }
        if (std::regex_match(got[i], std::regex(pattern))) got[i] = want[i];
    }
    std::string joined;
    for (size_t i = 0; i < got.size(); ++i) {
        if (i) joined += '\n';
        joined += got[i];
    }
    return joined;
}

struct run_result {
    int status = -1;
    std::string out;
    std::string err;
};

run_result run_case(const fs::path& case_dir, const fs::path& scratch) {
    std::vector<std::string> args{RUXPOST_BINARY};
    {
        bool exists = false;
        std::string text = read_file(case_dir / "args", &exists);
        if (exists && !text.empty()) {
            if (text.back() == '\n') text.pop_back();
            for (const std::string& line : split_lines(text)) args.push_back(line);
        }
    }
    std::vector<std::string> env{"PATH=/usr/bin:/bin"};
    // Sanitizer settings of the test run reach the program under test.
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
        if (const char* value = std::getenv(name)) env.push_back(std::string(name) + "=" + value);
    bool tz_given = false;
    {
        std::string text = read_file(case_dir / "env");
        for (const std::string& line : split_lines(text)) {
            if (line.empty()) continue;
            if (line.rfind("TZ=", 0) == 0) tz_given = true;
            env.push_back(line);
        }
    }
    if (!tz_given) env.push_back("TZ=UTC");

    fs::path out_path = scratch.parent_path() / (scratch.filename().string() + ".stdout");
    fs::path err_path = scratch.parent_path() / (scratch.filename().string() + ".stderr");
    pid_t pid = fork();
    if (pid == 0) {
        if (chdir(scratch.c_str()) != 0) _exit(127);
        if (!freopen(out_path.c_str(), "w", stdout)) _exit(127);
        if (!freopen(err_path.c_str(), "w", stderr)) _exit(127);
        if (!freopen("/dev/null", "r", stdin)) _exit(127);
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    run_result result;
    int wstatus = 0;
    waitpid(pid, &wstatus, 0);
    if (WIFEXITED(wstatus))
        result.status = WEXITSTATUS(wstatus);
    else
        result.status = 1000 + (WIFSIGNALED(wstatus) ? WTERMSIG(wstatus) : 0);
    result.out = read_file(out_path);
    result.err = read_file(err_path);
    fs::remove(out_path);
    fs::remove(err_path);
    return result;
}

std::vector<std::string> case_names() {
    std::vector<std::string> names;
    fs::path root(RUXPOST_CASES_DIR);
    if (!fs::exists(root)) return names;
    for (const auto& entry : fs::directory_iterator(root))
        if (entry.is_directory()) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class EndToEnd : public ::testing::TestWithParam<std::string> {};

TEST_P(EndToEnd, Case) {
    fs::path case_dir = fs::path(RUXPOST_CASES_DIR) / GetParam();
    fs::path scratch = fs::temp_directory_path() / ("ruxpost_e2e_" + std::to_string(getpid()) + "_" + GetParam());
    fs::remove_all(scratch);
    fs::create_directories(scratch);
    if (fs::exists(case_dir / "input"))
        fs::copy(case_dir / "input", scratch, fs::copy_options::recursive | fs::copy_options::overwrite_existing);

    run_result result = run_case(case_dir, scratch);

    bool exists = false;
    std::string status_text = read_file(case_dir / "expected" / "status", &exists);
    int want_status = exists ? std::atoi(status_text.c_str()) : 0;
    EXPECT_EQ(want_status, result.status) << "exit status";

    std::string want_out = read_file(case_dir / "expected" / "stdout");
    EXPECT_EQ(want_out, mask_dates(want_out, result.out)) << "standard output";
    std::string want_err = read_file(case_dir / "expected" / "stderr");
    EXPECT_EQ(want_err, mask_dates(want_err, result.err)) << "standard error";

    fs::path files = case_dir / "expected" / "files";
    if (fs::exists(files)) {
        for (const auto& entry : fs::recursive_directory_iterator(files)) {
            if (!entry.is_regular_file()) continue;
            fs::path relative = fs::relative(entry.path(), files);
            bool found = false;
            std::string got = read_file(scratch / relative, &found);
            EXPECT_TRUE(found) << "missing output file " << relative;
            if (!found) continue;
            std::string want = read_file(entry.path());
            if (relative.extension() == ".dat" && want.size() >= 36 && got.size() >= 36) {
                std::copy(want.begin() + 12, want.begin() + 36, got.begin() + 12);
                EXPECT_TRUE(want == got) << "data file " << relative << " differs";
            } else {
                EXPECT_EQ(want, mask_dates(want, got)) << "file " << relative;
            }
        }
    }
    for (const std::string& name : split_lines(read_file(case_dir / "absent"))) {
        if (!name.empty()) {
            EXPECT_FALSE(fs::exists(scratch / name)) << "unexpected file " << name;
        }
    }

    if (!HasFailure()) fs::remove_all(scratch);
}

INSTANTIATE_TEST_SUITE_P(Cases, EndToEnd, ::testing::ValuesIn(case_names()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param;
                             for (char& c : name)
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(EndToEnd);

}  // namespace
