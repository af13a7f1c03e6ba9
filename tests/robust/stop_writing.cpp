// Preloaded with fail_close.cpp (one library): stops the program with
// SIGSTOP, which it cannot catch, once a file without a name (the new
// target of a merge, written into an unnamed file) holds at least the number
// of bytes in the environment variable ROBUST_STOP_WRITTEN. The size is
// checked around every fwrite and write to such a file, before it (so that 0
// stops the program before its first byte) and after it, and the program is
// stopped once. The error test then kills it exactly there, whatever else
// the machine is doing: it waits until the program is stopped, a state it
// can see. Without the variable nothing changes.
#include <dlfcn.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace {

// The size to stop at, or -1 when the variable is not set.
long long stop_size() {
    static const long long size = [] {
        const char* text = std::getenv("ROBUST_STOP_WRITTEN");
        if (!text || !*text) return -1LL;
        char* end = nullptr;
        long long value = std::strtoll(text, &end, 10);
        return *end == '\0' && value >= 0 ? value : -1LL;
    }();
    return size;
}

std::atomic<bool> stopped{false};

// Stops the program when `descriptor` is a regular file without a name that
// holds at least the size to stop at (once; errno is kept for the caller).
void stop_if_reached(int descriptor) {
    long long size = stop_size();
    if (size < 0 || descriptor < 0 || stopped.load()) return;
    int saved = errno;
    struct stat status;
    if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && status.st_nlink == 0 &&
        status.st_size >= size && !stopped.exchange(true))
        ::raise(SIGSTOP);
    errno = saved;
}

template <typename Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" size_t fwrite(const void* data, size_t size, size_t count, FILE* stream) {
    using fwrite_function = size_t (*)(const void*, size_t, size_t, FILE*);
    static fwrite_function real_fwrite = next<fwrite_function>("fwrite");
    int descriptor = ::fileno(stream);
    stop_if_reached(descriptor);
    size_t result = real_fwrite(data, size, count, stream);
    stop_if_reached(descriptor);
    return result;
}

extern "C" ssize_t write(int descriptor, const void* data, size_t length) {
    using write_function = ssize_t (*)(int, const void*, size_t);
    static write_function real_write = next<write_function>("write");
    stop_if_reached(descriptor);
    ssize_t result = real_write(descriptor, data, length);
    stop_if_reached(descriptor);
    return result;
}
