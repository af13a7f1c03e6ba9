#include "postout.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <thread>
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
    const void* behind = nullptr;  // or, written behind: the report it was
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
    if (!entry_of(report)) open_reports.push_back({report, nullptr, std::string(), nullptr});
}

bool is_stdout_name(const char* name) { return std::strcmp(name, "-") == 0 || std::strcmp(name, "stdout") == 0; }

// The failure of `code` for the report `name`, with the system's reason.
err_failure report_failure(int code, const std::string& name, int error_number) {
    err_failure failure;
    failure.code = code;
    failure.first_text = name;
    failure.second_text = std::strerror(error_number);
    return failure;
}

// The writer thread of the reports written behind, and the queue of what the
// main thread handed it: opening a report, a text, closing it. Reports are
// written one after the other, so the writer has at most one file open. Text
// is handed over copied into chunks of a fixed few, mapped apart from the
// heap when first needed and used again for the whole run: the queue is
// bounded by them, and the heap is left as writing on the main thread
// leaves it. Started when first needed, parked when idle, never destroyed (a
// child process forked from this one makes a writer of its own, as the pool
// does).
class report_writer {
public:
    static constexpr size_t CHUNK = size_t(1) << 20;

    static report_writer& get() {
        if (report_writer* writer = existing()) return *writer;
        the_writer = new report_writer;
        owner = ::getpid();
        return *the_writer;
    }

    // The writer, if this process made one; takes no memory (a message on
    // running out of memory comes this way).
    static report_writer* existing() { return the_writer && owner == ::getpid() ? the_writer : nullptr; }

    void open(const void* report, const std::string& name) {
        job opening;
        opening.op = job::OPEN;
        opening.report = report;
        opening.name = name;
        push(std::move(opening));
    }

    // Hands over `length` bytes at `data`, a chunk at a time. When the writer
    // is idle with the report's file open, the calling thread writes them
    // itself, without a copy: the writer would only have waited for them.
    void write(const void* report, const char* data, size_t length) {
        if (write_while_idle(report, data, length)) return;
        while (length > 0) {
            job writing;
            writing.op = job::TEXT;
            writing.report = report;
            writing.length = length < CHUNK ? length : CHUNK;
            writing.chunk = data;  // copied into a chunk of the writer's by push
            const size_t part = writing.length;
            push(std::move(writing));
            data += part;
            length -= part;
        }
    }

    void close(const void* report) {
        job closing;
        closing.op = job::CLOSE;
        closing.report = report;
        push(std::move(closing));
    }

    // Waits until everything handed is done (or left undone by a failure).
    void drain() {
        std::unique_lock<std::mutex> guard(lock_);
        while (!jobs_.empty() || busy_) wait_for_writer(guard);
    }

    // The failure met, if it was not raised yet; it is raised once.
    std::optional<err_failure> unraised_failure() {
        std::lock_guard<std::mutex> guard(lock_);
        if (!failure_ || raised_) return std::nullopt;
        raised_ = true;
        return failure_;
    }

    bool failed() {
        std::lock_guard<std::mutex> guard(lock_);
        return failure_.has_value();
    }

    // The file of `report` once the writer is drained, or none.
    std::FILE* file_of(const void* report) {
        std::lock_guard<std::mutex> guard(lock_);
        return !failure_ && report == file_report_ ? file_ : nullptr;
    }

    // Raises the writer's failure, once, on the calling (main) thread.
    void raise_failure() {
        if (std::optional<err_failure> failure = unraised_failure()) throw std::move(*failure);
    }

private:
    struct job {
        enum kind { OPEN, TEXT, CLOSE } op = TEXT;
        const void* report = nullptr;
        std::string name;             // OPEN: the name as given
        const char* chunk = nullptr;  // TEXT: the text, in a chunk of the writer's
        size_t length = 0;
    };

    // Chunks in use at most: those queued, the one being written.
    static constexpr size_t MOST_CHUNKS = 3;

    // Writes the text on the calling thread where the writer has nothing to
    // do and the report's file is the one open; false where it must be
    // handed over. A failure is the writer's, met where the writer would
    // have met it.
    bool write_while_idle(const void* report, const char* data, size_t length) {
        std::unique_lock<std::mutex> guard(lock_);
        if (on_this_thread_ || !started_ || busy_ || !jobs_.empty() || failure_ || file_report_ != report || !file_)
            return false;
        busy_ = true;  // the writer takes nothing meanwhile: nothing is queued
        guard.unlock();
        std::optional<err_failure> failure;
        errno = 0;
        if (std::fwrite(data, 1, length, file_) != length)
            failure = report_failure(ERR_WRITE_FILE, name_, errno ? errno : EIO);
        guard.lock();
        busy_ = false;
        if (failure) failure_ = std::move(failure);
        guard.unlock();
        raise_failure();
        return true;
    }

    void wait_for_writer(std::unique_lock<std::mutex>& guard) {
        main_waits_ = true;
        progress_.wait(guard);
        main_waits_ = false;
    }

    // A chunk to copy text into, under the lock: one used before, or a new
    // one while fewer than MOST_CHUNKS were made, or the next the writer is
    // done with.
    char* take_chunk(std::unique_lock<std::mutex>& guard) {
        for (;;) {
            if (failure_) return nullptr;
            if (!free_chunks_.empty()) {
                char* chunk = free_chunks_.back();
                free_chunks_.pop_back();
                return chunk;
            }
            if (chunks_made_ < MOST_CHUNKS) {
                void* memory = ::mmap(nullptr, CHUNK, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
                if (memory != MAP_FAILED) {
                    ++chunks_made_;
                    return static_cast<char*>(memory);
                }
                if (chunks_made_ == 0) {
                    guard.unlock();
                    err_fail(ERR_OUT_OF_MEMORY);
                }
            }
            wait_for_writer(guard);
        }
    }

    void push(job&& work) {
        std::unique_lock<std::mutex> guard(lock_);
        if (!started_) {
            // The thread is started with the first job. Where it cannot be
            // started, every job is done at its hand-over, on the main thread.
            started_ = true;
            free_chunks_.reserve(MOST_CHUNKS);
            try {
                std::thread(&report_writer::run, this).detach();
            } catch (...) {
                on_this_thread_ = true;
            }
        }
        if (on_this_thread_) {
            guard.unlock();
            if (!failed()) {
                std::optional<err_failure> failure = carry_out(work);
                if (failure) {
                    guard.lock();
                    failure_ = std::move(failure);
                    guard.unlock();
                }
            }
            raise_failure();
            return;
        }
        char* chunk = nullptr;
        if (work.op == job::TEXT && (chunk = take_chunk(guard)) != nullptr) {
            // Copied with the lock let go: the writer goes on meanwhile.
            guard.unlock();
            std::memcpy(chunk, work.chunk, work.length);
            guard.lock();
            work.chunk = chunk;
        }
        if (failure_) {
            // Nothing more is written once the writer failed.
            if (chunk) free_chunks_.push_back(chunk);
            guard.unlock();
            raise_failure();
            return;
        }
        jobs_.push_back(std::move(work));
        if (writer_waits_) work_.notify_one();
    }

    void run() {
        std::unique_lock<std::mutex> guard(lock_);
        for (;;) {
            while (jobs_.empty()) {
                writer_waits_ = true;
                work_.wait(guard);
                writer_waits_ = false;
            }
            job work = std::move(jobs_.front());
            jobs_.pop_front();
            busy_ = true;
            const bool skip = failure_.has_value();
            guard.unlock();
            std::optional<err_failure> failure;
            if (!skip) failure = carry_out(work);
            guard.lock();
            if (failure) failure_ = std::move(failure);
            if (work.op == job::TEXT) free_chunks_.push_back(const_cast<char*>(work.chunk));
            busy_ = false;
            if (main_waits_) progress_.notify_one();
        }
    }

    // Does one job on the writer thread; gives its failure, if any.
    std::optional<err_failure> carry_out(job& work) {
        try {
            switch (work.op) {
            case job::OPEN:
                name_ = work.name;
                if (is_stdout_name(work.name.c_str())) {
                    file_stdout_ = true;
                    name_ = "stdout";
                    set_file(stdout, work.report);
                    return std::nullopt;
                }
                file_stdout_ = false;
                errno = 0;
                if (std::FILE* file = std::fopen(work.name.c_str(), "w")) {
                    std::setvbuf(file, nullptr, _IONBF, 0);
                    set_file(file, work.report);
                    return std::nullopt;
                }
                return report_failure(ERR_CREATE_FILE, name_, errno);
            case job::TEXT: {
                errno = 0;
                if (std::fwrite(work.chunk, 1, work.length, file_) != work.length)
                    return report_failure(ERR_WRITE_FILE, name_, errno ? errno : EIO);
                return std::nullopt;
            }
            case job::CLOSE: {
                std::FILE* file = file_;
                set_file(nullptr, nullptr);
                if (file_stdout_) return std::nullopt;
                errno = 0;
                if (std::fclose(file) != 0) return report_failure(ERR_CLOSE_FILE, name_, errno ? errno : EIO);
                return std::nullopt;
            }
            }
        } catch (std::bad_alloc&) {
            err_failure failure;
            failure.code = ERR_OUT_OF_MEMORY;
            return failure;
        } catch (err_failure& failure) {
            return std::move(failure);
        }
        return std::nullopt;
    }

    void set_file(std::FILE* file, const void* report) {
        std::lock_guard<std::mutex> guard(lock_);
        file_ = file;
        file_report_ = report;
    }

    std::mutex lock_;
    std::condition_variable work_;      // the writer may go on (one waits: the writer)
    std::condition_variable progress_;  // a job was done (one waits: the main thread)
    std::deque<job> jobs_;
    bool busy_ = false;                 // the writer is doing a job it took
    bool started_ = false;
    bool on_this_thread_ = false;       // no thread: jobs are done as handed
    bool writer_waits_ = false;
    bool main_waits_ = false;
    std::optional<err_failure> failure_;
    bool raised_ = false;
    std::vector<char*> free_chunks_;
    size_t chunks_made_ = 0;
    // The writer's file: set by the writer under the lock, written by the
    // writer, or by the main thread while the writer is idle.
    std::FILE* file_ = nullptr;
    const void* file_report_ = nullptr;
    // The name of the file open: set by the writer before its file.
    std::string name_;
    bool file_stdout_ = false;

    static inline report_writer* the_writer = nullptr;
    static inline pid_t owner = 0;
};

bool writing_behind = false;  // reports opened now are written behind

}  // namespace

// --- Reports ---

out_report::out_report() = default;

out_report::~out_report() {
    open_report* entry = entry_of(this);
    if (!entry) return;
    if (behind_) {
        // Its text is written once the writer has done what it was handed,
        // into the file the writer opened for it.
        entry->report = nullptr;
        entry->behind = this;
        entry->left = std::move(pending_);
        return;
    }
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
    behind_ = writing_behind;
    if (behind_) {
        to_stdout_ = is_stdout_name(name);
        name_ = to_stdout_ ? "stdout" : name;
        report_writer::get().open(this, name);
        pending_.reserve(CHUNK + 8192);
        open_ = true;
        remember_report(this);
        return;
    }
    // Written here: what the writer was handed comes first.
    if (report_writer* writer = report_writer::existing()) {
        writer->drain();
        writer->raise_failure();
    }
    if (is_stdout_name(name)) {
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
    open_ = true;
    remember_report(this);
}

// Hands a copy of the text to the writer thread, which writes it after
// what it has.
void out_report::hand_over(const char* data, size_t length) { report_writer::get().write(this, data, length); }

void out_report::write_owned(std::string& text) {
    write(text.data(), text.size());
    text.clear();
}

void out_report::flush() {
    if (pending_.empty()) return;
    if (behind_) {
        // Handed over now, as it would be written now; gone from here
        // however that ends.
        struct clear_on_exit {
            std::string& text;
            ~clear_on_exit() { text.clear(); }
        } cleared{pending_};
        hand_over(pending_.data(), pending_.size());
        return;
    }
    errno = 0;
    size_t written = std::fwrite(pending_.data(), 1, pending_.size(), file_);
    bool complete = written == pending_.size();
    pending_.clear();
    if (!complete) err_fail(ERR_WRITE_FILE, name_.c_str(), std::strerror(errno ? errno : EIO));
}

void out_report::write_through(const char* data, size_t length) {
    flush();
    if (behind_) {
        hand_over(data, length);  // now, as it would be written now
        return;
    }
    errno = 0;
    if (std::fwrite(data, 1, length, file_) != length)
        err_fail(ERR_WRITE_FILE, name_.c_str(), std::strerror(errno ? errno : EIO));
}

void out_report::close() {
    if (!open_) return;
    if (behind_) {
        flush();
        open_ = false;
        forget_report(this);
        report_writer::get().close(this);
        return;
    }
    flush();
    open_ = false;
    std::FILE* file = file_;
    file_ = nullptr;
    forget_report(this);
    if (to_stdout_) return;
    errno = 0;
    if (std::fclose(file) != 0) err_fail(ERR_CLOSE_FILE, name_.c_str(), std::strerror(errno ? errno : EIO));
}

void out_report::write_pending_of_all() {
    // What the writer was handed comes first; once it failed, nothing more
    // of the reports written behind is written.
    report_writer* writer = report_writer::existing();
    if (writer) writer->drain();
    for (size_t i = 0; i < open_reports.size();) {
        open_report& entry = open_reports[i];
        if (entry.report) {
            out_report& report = *entry.report;
            std::FILE* file = report.file_;
            if (report.behind_) {
                file = writer ? writer->file_of(&report) : nullptr;
                if (!file) report.pending_.clear();
            }
            if (file && !report.pending_.empty()) {
                std::fwrite(report.pending_.data(), 1, report.pending_.size(), file);
                report.pending_.clear();
            }
            ++i;
            continue;
        }
        if (entry.behind) {
            if (std::FILE* file = writer ? writer->file_of(entry.behind) : nullptr)
                std::fwrite(entry.left.data(), 1, entry.left.size(), file);
            open_reports.erase(open_reports.begin() + static_cast<std::ptrdiff_t>(i));
            continue;
        }
        // A report that is gone: its text is written once and the entry goes.
        std::fwrite(entry.left.data(), 1, entry.left.size(), entry.file);
        open_reports.erase(open_reports.begin() + static_cast<std::ptrdiff_t>(i));
    }
}

void out_report::write_behind(bool on) { writing_behind = on; }

void out_report::finish_writing_behind() {
    if (report_writer* writer = report_writer::existing()) {
        writer->drain();
        writer->raise_failure();
    }
}

const err_failure& out_report::failure_first(const err_failure& failure) {
    static std::optional<err_failure> first;
    report_writer* writer = report_writer::existing();
    if (!writer) return failure;
    writer->drain();
    first = writer->unraised_failure();
    return first ? *first : failure;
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

}  // namespace

void out_target::discard() {
    // An unnamed file not yet named vanishes as it is closed.
    if (file_) std::fclose(file_);
    file_ = nullptr;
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
    // Set explicitly: the mode of a new file is filtered by the umask.
    ::fchmod(descriptor, permissions);
    attach(descriptor);
}

void out_target::name_unnamed() {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", ::fileno(file_));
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
    // An unnamed file is named while it is still open (closing it would
    // remove it); the name goes again if closing fails.
    if (unnamed_) name_unnamed();
    std::FILE* file = file_;
    file_ = nullptr;
    errno = 0;
    if (std::fclose(file) != 0) fail(ERR_CLOSE_FILE, errno ? errno : EIO);
    if (!temporary_.empty() && ::rename(temporary_.c_str(), path_.c_str()) != 0) fail(ERR_CREATE_FILE, errno);
    temporary_.clear();
}
