// Loaded with LD_PRELOAD by the error test: makes fclose report an I/O error
// for every stream whose file path contains the text of the environment
// variable ROBUST_FAIL_CLOSE, after really closing it. Nothing else changes,
// so the program meets a failing close the way a full network disk would
// show it.
#include <dlfcn.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool path_matches(FILE* stream, const char* pattern) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fileno(stream));
    char path[4096];
    ssize_t length = readlink(link, path, sizeof path - 1);
    if (length <= 0) return false;
    path[length] = '\0';
    return std::strstr(path, pattern) != nullptr;
}

}  // namespace

extern "C" int fclose(FILE* stream) {
    using close_function = int (*)(FILE*);
    static close_function real_fclose = reinterpret_cast<close_function>(dlsym(RTLD_NEXT, "fclose"));
    const char* pattern = std::getenv("ROBUST_FAIL_CLOSE");
    bool fail = stream && pattern && *pattern && path_matches(stream, pattern);
    int result = real_fclose(stream);
    if (!fail) return result;
    errno = EIO;
    return EOF;
}
