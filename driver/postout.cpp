#include "postout.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "posterr.h"

// The thread that writes a report's chunks behind the thread that forms its
// text: chunks are handed over whole (no copy) and their strings come back
// for reuse. Only a few chunks wait at a time, so that the text formed ahead
// of the file stays bounded. Nothing is allocated while the lock is held:
// a failed allocation ends the program, whose last words write the reports
// out through this lock.
struct out_writer_behind {
    static constexpr size_t MOST_WAITING = 4;
    // Written strings kept for reuse: a string handed over takes one back,
    // so that the strings go round instead of being made afresh.
    static constexpr size_t MOST_SPARE = 8;
    // Strings that grew beyond this are not kept for reuse.
    static constexpr size_t KEPT_CAPACITY = size_t(4) << 20;
    // The longest a side waits before it looks again (a lost wake-up then
    // costs this long instead of a hang).
    static constexpr std::chrono::milliseconds LONGEST_SLEEP{10};

    std::mutex lock;
    std::condition_variable handed;   // the writer may go on
    std::condition_variable written;  // the owner may go on
    // Chunks handed and not yet written: `waiting` of them from `first` on,
    // in a ring.
    std::array<std::string, MOST_WAITING> chunks;
    size_t first = 0;
    size_t waiting = 0;
    // Written strings kept for reuse.
    std::array<std::string, MOST_SPARE> spare;
    size_t spares = 0;
    bool ending = false;
    int error = 0;  // errno of the first write that failed; later chunks are dropped
    std::FILE* file = nullptr;
    std::thread thread;

    void write_chunks() {
        std::unique_lock<std::mutex> guard(lock);
        for (;;) {
            while (!ending && waiting == 0) handed.wait_for(guard, LONGEST_SLEEP);
            if (waiting == 0) return;
            std::string chunk = std::move(chunks[first]);
            const bool failed = error != 0;
            guard.unlock();
            int failure = 0;
            if (!failed) {
                errno = 0;
                if (std::fwrite(chunk.data(), 1, chunk.size(), file) != chunk.size()) failure = errno ? errno : EIO;
            }
            chunk.clear();
            guard.lock();
            // Counted as waiting until written.
            first = (first + 1) % MOST_WAITING;
            --waiting;
            if (failure && !error) error = failure;
            if (chunk.capacity() <= KEPT_CAPACITY && spares < MOST_SPARE) spare[spares++] = std::move(chunk);
            guard.unlock();
            // Freed outside the lock.
            chunk = std::string();
            written.notify_one();
            guard.lock();
        }
    }

    // Takes `text` over and leaves a spare string in it; the error of an
    // earlier write, if any (the text is then dropped).
    int hand(std::string& text) {
        std::string dropped;
        std::unique_lock<std::mutex> guard(lock);
        while (!error && waiting == MOST_WAITING) written.wait_for(guard, LONGEST_SLEEP);
        if (!error) {
            chunks[(first + waiting) % MOST_WAITING] = std::move(text);
            ++waiting;
            handed.notify_one();
        } else {
            dropped = std::move(text);
        }
        text = spares > 0 ? std::move(spare[--spares]) : std::string();
        return error;
    }

    // Waits until every chunk handed is written and ends the thread; the
    // error of a write, if any.
    int end() {
        {
            std::lock_guard<std::mutex> guard(lock);
            ending = true;
        }
        handed.notify_one();
        if (thread.joinable()) thread.join();
        return error;
    }
};

namespace {

// The reports open now, whose gathered text a message or the exit writes
// out. Never destroyed: the exit hook reads it after static destructors may
// have run.
std::vector<out_report*>& open_reports = *new std::vector<out_report*>;

void forget_report(out_report* report) {
    for (size_t i = 0; i < open_reports.size(); ++i) {
        if (open_reports[i] != report) continue;
        open_reports.erase(open_reports.begin() + static_cast<std::ptrdiff_t>(i));
        return;
    }
}

void remember_report(out_report* report) {
    static bool hooked = false;
    if (!hooked) {
        err_set_before_message(out_report::write_pending_of_all);
        std::atexit(out_report::write_pending_of_all);
        hooked = true;
    }
    open_reports.push_back(report);
}

}  // namespace

// --- Reports ---

out_report::out_report() = default;

out_report::~out_report() {
    if (behind_) behind_->end();
    forget_report(this);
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

void out_report::write_behind() {
    if (behind_ || !file_) return;
    auto writer = std::make_unique<out_writer_behind>();
    writer->file = file_;
    try {
        writer->thread = std::thread([w = writer.get()] { w->write_chunks(); });
    } catch (const std::system_error&) {
        return;  // written by the thread that forms the text, as without
    }
    behind_ = std::move(writer);
}

void out_report::hand_behind() {
    if (pending_.empty()) return;
    int error = behind_->hand(pending_);
    if (error) err_fail(ERR_WRITE_FILE, name_.c_str(), std::strerror(error));
}

void out_report::end_behind() {
    std::unique_ptr<out_writer_behind> writer = std::move(behind_);
    int error = writer->end();
    if (error) err_fail(ERR_WRITE_FILE, name_.c_str(), std::strerror(error));
}

void out_report::write_owned(std::string& text) {
    if (!behind_ || text.size() < THROUGH) {
        write(text.data(), text.size());
        text.clear();
        return;
    }
    hand_behind();
    pending_.swap(text);
    hand_behind();
    // `text` holds the spare handed back first, `pending_` the second.
}

void out_report::flush() {
    if (pending_.empty()) return;
    if (behind_) {
        hand_behind();
        return;
    }
    errno = 0;
    size_t written = std::fwrite(pending_.data(), 1, pending_.size(), file_);
    bool complete = written == pending_.size();
    pending_.clear();
    if (!complete) err_fail(ERR_WRITE_FILE, name_.c_str(), std::strerror(errno ? errno : EIO));
}

void out_report::write_through(const char* data, size_t length) {
    if (behind_) {
        pending_.append(data, length);
        hand_behind();
        return;
    }
    flush();
    errno = 0;
    if (std::fwrite(data, 1, length, file_) != length)
        err_fail(ERR_WRITE_FILE, name_.c_str(), std::strerror(errno ? errno : EIO));
}

void out_report::close() {
    if (!file_) return;
    flush();
    if (behind_) end_behind();
    std::FILE* file = file_;
    file_ = nullptr;
    forget_report(this);
    if (to_stdout_) return;
    errno = 0;
    if (std::fclose(file) != 0) err_fail(ERR_CLOSE_FILE, name_.c_str(), std::strerror(errno ? errno : EIO));
}

void out_report::write_pending_of_all() {
    for (out_report* report : open_reports) {
        if (!report->file_) continue;
        if (report->behind_) {
            // Written in order: what the writer holds first.
            if (!report->pending_.empty()) report->behind_->hand(report->pending_);
            report->behind_->end();
            report->behind_.reset();
        }
        if (report->pending_.empty()) continue;
        std::fwrite(report->pending_.data(), 1, report->pending_.size(), report->file_);
        report->pending_.clear();
    }
}

// --- Targets ---

void out_target::fail(int code, int error_number) {
    if (file_) std::fclose(file_);
    file_ = nullptr;
    if (!temporary_.empty()) ::unlink(temporary_.c_str());
    temporary_.clear();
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
