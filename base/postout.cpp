#include "postout.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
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

namespace {

// The directory that holds `path`.
std::string directory_of(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

// An unnamed file in `directory`, open for writing, that can be given a
// name through /proc/self/fd; -1 where the file system or the system
// refuses one.
int open_unnamed(const std::string& directory) {
#ifdef O_TMPFILE
    int descriptor = ::open(directory.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    if (descriptor < 0) return -1;
    // The name is given through the descriptor's entry in /proc, which must
    // lead to this very file.
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
    struct stat through_link;
    struct stat status;
    if (::stat(link, &through_link) == 0 && ::fstat(descriptor, &status) == 0 &&
        through_link.st_dev == status.st_dev && through_link.st_ino == status.st_ino)
        return descriptor;
    ::close(descriptor);
#else
    (void)directory;
#endif
    return -1;
}

// Six letters or digits for a temporary name, different at every call.
std::string random_letters() {
    static const char letters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static std::atomic<uint64_t> calls{0};
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    uint64_t value = static_cast<uint64_t>(now.tv_nsec) ^ (static_cast<uint64_t>(now.tv_sec) << 30) ^
                     (static_cast<uint64_t>(::getpid()) << 16) ^ (++calls * 0x9E3779B97F4A7C15ull);
    std::string text;
    for (int i = 0; i < 6; ++i) {
        value ^= value >> 29;
        value *= 0xBF58476D1CE4E5B9ull;
        value ^= value >> 32;
        text += letters[value % (sizeof letters - 1)];
    }
    return text;
}

// Makes the directory's entries durable: the new target's name after the
// rename. A failure is not reported: the rename is done, the target is the
// complete new file, and a run that ended with an error would say that the
// old target stays (a merge run again over it would add its inputs twice).
// Some file systems refuse to sync a directory at all.
void sync_directory(const std::string& directory) {
    int descriptor = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor < 0) return;
    ::fsync(descriptor);
    ::close(descriptor);
}

}  // namespace

void out_target::discard() {
    // An unnamed file not yet named vanishes as it is closed.
    if (file_) std::fclose(file_);
    file_ = nullptr;
    if (kept_ >= 0) ::close(kept_);
    kept_ = -1;
    unnamed_ = false;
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
    in_place_ = false;
    // The target path itself is opened for writing first, through a link when
    // it is one: a target that may not be written is refused here as it would
    // be when written in place, links included.
    int existing = ::open(name_.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode_t permissions = 0666 & ~mask;
    struct stat status {};
    if (existing < 0) {
        if (errno != ENOENT) fail(ERR_CREATE_FILE, errno);
        // No file, or a link that leads to none: made where the link leads.
        follow_dangling_link();
    } else {
        if (::fstat(existing, &status) != 0) {
            int failure = errno;
            ::close(existing);
            fail(ERR_CREATE_FILE, failure);
        }
        if (!S_ISREG(status.st_mode)) {
            // A device or a pipe holds no old content: written in place.
            int flags = ::fcntl(existing, F_GETFL);
            if (flags >= 0) ::fcntl(existing, F_SETFL, flags & ~O_NONBLOCK);
            in_place_ = true;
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
    int descriptor = open_unnamed(directory_of(path_));
    if (descriptor >= 0) {
        unnamed_ = true;
    } else {
        // No unnamed file here (the file system refuses it, or it could not
        // be named): a named temporary file, which a killed run leaves behind.
        std::string name = path_ + ".tmpXXXXXX";
        descriptor = ::mkstemp(name.data());
        if (descriptor < 0) fail(ERR_CREATE_FILE, errno);
        temporary_ = name;
    }
    attach(descriptor);
    if (existing >= 0) keep_owner(status);
    // Set explicitly: the mode of a new file is filtered by the umask. After
    // the owner, whose change may clear the set-user-ID and set-group-ID bits.
    if (::fchmod(::fileno(file_), permissions) != 0) fail(ERR_CREATE_FILE, errno);
}

void out_target::follow_dangling_link() {
    // As a shell's ">" creates the file a dangling link names. The kernel
    // followed these links for the open above, which only found no file at
    // their end: a link that the system refuses to follow (one planted by
    // another user in a shared directory) has failed there already.
    for (int links = 0; links <= 40; ++links) {
        struct stat status;
        if (::lstat(path_.c_str(), &status) != 0 || !S_ISLNK(status.st_mode)) return;
        char leads_to[4096];
        ssize_t length = ::readlink(path_.c_str(), leads_to, sizeof leads_to);
        if (length < 0) fail(ERR_CREATE_FILE, errno);
        if (static_cast<size_t>(length) == sizeof leads_to) fail(ERR_CREATE_FILE, ENAMETOOLONG);
        std::string next(leads_to, static_cast<size_t>(length));
        path_ = next.starts_with('/') ? next : directory_of(path_) + "/" + next;
    }
    fail(ERR_CREATE_FILE, ELOOP);
}

void out_target::keep_owner(const struct stat& old) {
    // The owner and the group where the caller may set them: a caller who
    // may not give the file away may still set the group it belongs to. An
    // owner the caller may not set (EPERM), or that the system cannot give
    // here (EINVAL: an id unknown in the caller's user namespace), leaves
    // the new file to the caller.
    int descriptor = ::fileno(file_);
    if (::fchown(descriptor, old.st_uid, old.st_gid) == 0) return;
    if (errno == EPERM || errno == EINVAL) {
        if (::fchown(descriptor, static_cast<uid_t>(-1), old.st_gid) == 0) return;
        if (errno == EPERM || errno == EINVAL) return;
    }
    fail(ERR_CREATE_FILE, errno);
}

void out_target::name_unnamed() {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", kept_);
    for (int attempt = 0;; ++attempt) {
        std::string name = path_ + ".tmp" + random_letters();
        if (::linkat(AT_FDCWD, link, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
            temporary_ = name;
            unnamed_ = false;
            return;
        }
        if (errno != EEXIST || attempt == 100) fail(ERR_CREATE_FILE, errno);
    }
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
    if (!in_place_) {
        // The content reaches the disk before the file takes the target's
        // name: after a power failure the target is the old file or the
        // complete new one, never a name without its data.
        if (::fsync(::fileno(file)) != 0) fail(ERR_WRITE_FILE, errno);
        // An unnamed file would vanish with its last descriptor: a second
        // one keeps it from its close until it is named.
        if (unnamed_) {
            kept_ = ::fcntl(::fileno(file), F_DUPFD_CLOEXEC, 0);
            if (kept_ < 0) fail(ERR_CREATE_FILE, errno);
        }
    }
    // Closed before the file is named, so that a failed close leaves the old
    // target; the file is synced, so the close writes nothing.
    file_ = nullptr;
    errno = 0;
    if (std::fclose(file) != 0) fail(ERR_CLOSE_FILE, errno ? errno : EIO);
    if (in_place_) return;
    // The naming and the rename run back to back: a run killed between them
    // leaves the complete new target under its temporary name.
    if (unnamed_) name_unnamed();
    if (::rename(temporary_.c_str(), path_.c_str()) != 0) fail(ERR_CREATE_FILE, errno);
    temporary_.clear();
    ::close(kept_);
    kept_ = -1;
    sync_directory(directory_of(path_));
}
