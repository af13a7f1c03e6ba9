#include "postout.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "posterr.h"

namespace {

// The reports open now, whose gathered text a message writes out first. A
// report destroyed while open (by the unwinding of a failure) leaves its
// gathered text here with its file. Never destroyed, so that a report
// destroyed at the end of the program still finds it.
struct open_report {
    out_report* report;          // null once the report is destroyed
    std::FILE* file = nullptr;   // then: its file
    std::string left;            // and the text it had gathered
};
std::vector<open_report>& open_reports = *new std::vector<open_report>;

open_report* entry_of(const out_report* report) {
    for (open_report& entry : open_reports)
        if (entry.report == report) return &entry;
    return nullptr;
}

void forget_report(const out_report* report) {
    for (size_t i = 0; i < open_reports.size(); ++i) {
        if (open_reports[i].report != report) continue;
        open_reports.erase(open_reports.begin() + static_cast<std::ptrdiff_t>(i));
        return;
    }
}

void remember_report(out_report* report) {
    if (!entry_of(report)) open_reports.push_back({report, nullptr, std::string()});
}

}  // namespace

// --- Reports ---

out_report::out_report() = default;

out_report::~out_report() {
    open_report* entry = entry_of(this);
    if (!entry) return;
    if (!file_ || pending_.empty()) {
        forget_report(this);
        return;
    }
    // Takes no memory: the text moves, the entry was made when the report opened.
    entry->report = nullptr;
    entry->file = file_;
    entry->left = std::move(pending_);
}

void out_report::open(const char* name) {
    pending_.clear();
    if (std::strcmp(name, "-") == 0 || std::strcmp(name, "stdout") == 0) {
        to_stdout_ = true;
        name_ = "stdout";
        file_ = stdout;
    } else {
        to_stdout_ = false;
        name_ = name;
        errno = 0;
        file_ = std::fopen(name, "w");
        if (!file_) err_fail(ERR_CREATE_FILE, name, std::strerror(errno));
        // The text is gathered here and written in chunks.
        std::setvbuf(file_, nullptr, _IONBF, 0);
    }
    pending_.reserve(CHUNK + 8192);
    remember_report(this);
}

void out_report::write_owned(std::string& text) {
    write(text.data(), text.size());
    text.clear();
}

void out_report::flush() {
    if (pending_.empty()) return;
    errno = 0;
    size_t written = std::fwrite(pending_.data(), 1, pending_.size(), file_);
    bool complete = written == pending_.size();
    pending_.clear();
    if (!complete) err_fail(ERR_WRITE_FILE, name_.c_str(), std::strerror(errno ? errno : EIO));
}

void out_report::write_through(const char* data, size_t length) {
    flush();
    errno = 0;
    if (std::fwrite(data, 1, length, file_) != length)
        err_fail(ERR_WRITE_FILE, name_.c_str(), std::strerror(errno ? errno : EIO));
}

void out_report::close() {
    if (!file_) return;
    flush();
    std::FILE* file = file_;
    file_ = nullptr;
    forget_report(this);
    if (to_stdout_) return;
    errno = 0;
    if (std::fclose(file) != 0) err_fail(ERR_CLOSE_FILE, name_.c_str(), std::strerror(errno ? errno : EIO));
}

void out_report::write_pending_of_all() {
    for (size_t i = 0; i < open_reports.size();) {
        open_report& entry = open_reports[i];
        if (entry.report) {
            out_report& report = *entry.report;
            if (report.file_ && !report.pending_.empty()) {
                std::fwrite(report.pending_.data(), 1, report.pending_.size(), report.file_);
                report.pending_.clear();
            }
            ++i;
            continue;
        }
        // A report that is gone: its text is written once and the entry goes.
        std::fwrite(entry.left.data(), 1, entry.left.size(), entry.file);
        open_reports.erase(open_reports.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

// --- Targets ---

void out_target::discard() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
}

void out_target::fail(int code, int error_number) {
    discard();
    err_fail(code, name_.c_str(), std::strerror(error_number));
}

void out_target::open() {
    pending_.clear();
    pending_.reserve(CHUNK + 8192);
    path_ = name_;
    // The target path itself is opened for writing first, through a link when
    // it is one: a target that may not be written is refused here as it would
    // be when written in place, links included.
    int existing = ::open(name_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode_t permissions = 0666 & ~mask;
    if (existing < 0) {
        if (errno != ENOENT) fail(ERR_CREATE_FILE, errno);
    } else {
        struct stat status;
        if (::fstat(existing, &status) != 0) {
            int failure = errno;
            ::close(existing);
            fail(ERR_CREATE_FILE, failure);
        }
        if (!S_ISREG(status.st_mode)) {
            // A device or a pipe holds no old content: written in place.
            int flags = ::fcntl(existing, F_GETFL);
            if (flags >= 0) ::fcntl(existing, F_SETFL, flags & ~O_NONBLOCK);
            attach(existing);
            return;
        }
        ::close(existing);
        permissions = status.st_mode & 07777;
        struct stat link;
        if (::lstat(name_.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
            // Replaced where the link points; the link stays.
            char* real = ::realpath(name_.c_str(), nullptr);
            if (!real) fail(ERR_CREATE_FILE, errno);
            path_ = real;
            std::free(real);
        }
    }
    std::string name = path_ + ".tmpXXXXXX";
    int descriptor = ::mkstemp(name.data());
    if (descriptor < 0) fail(ERR_CREATE_FILE, errno);
    temporary_ = name;
    ::fchmod(descriptor, permissions);
    attach(descriptor);
}

void out_target::attach(int descriptor) {
    file_ = ::fdopen(descriptor, "w");
    if (!file_) {
        int failure = errno;
        ::close(descriptor);
        fail(ERR_CREATE_FILE, failure);
    }
    // The text is gathered here and written in chunks.
    std::setvbuf(file_, nullptr, _IONBF, 0);
}

void out_target::flush() {
    if (pending_.empty()) return;
    errno = 0;
    size_t written = std::fwrite(pending_.data(), 1, pending_.size(), file_);
    bool complete = written == pending_.size();
    pending_.clear();
    if (!complete) fail(ERR_WRITE_FILE, errno ? errno : EIO);
}

// A large block goes to the file as it is, after the text gathered before it.
void out_target::write_direct(const void* data, size_t length) {
    flush();
    errno = 0;
    if (std::fwrite(data, 1, length, file_) != length) fail(ERR_WRITE_FILE, errno ? errno : EIO);
}

void out_target::finish() {
    flush();
    std::FILE* file = file_;
    file_ = nullptr;
    errno = 0;
    if (std::fclose(file) != 0) fail(ERR_CLOSE_FILE, errno ? errno : EIO);
    if (!temporary_.empty() && ::rename(temporary_.c_str(), path_.c_str()) != 0) fail(ERR_CREATE_FILE, errno);
    temporary_.clear();
}
