// Loaded with LD_PRELOAD by the error test: makes fclose report an I/O error
// for every stream whose file path contains the text of the environment
// variable ROBUST_FAIL_CLOSE, after really closing it. Nothing else changes,
// so the program meets a failing close the way a full network disk would
// show it. A file opened without a name and named later (an -a target)
// matches by the names it has in its directory when it is closed.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// Whether a name of the file `status` in `directory` contains `pattern`.
bool named_in(const std::string& directory, const struct stat& status, const char* pattern) {
    DIR* entries = opendir(directory.c_str());
    if (!entries) return false;
    bool found = false;
    while (dirent* entry = readdir(entries)) {
        if (!std::strstr(entry->d_name, pattern)) continue;
        struct stat other;
        if (fstatat(dirfd(entries), entry->d_name, &other, AT_SYMLINK_NOFOLLOW) == 0 &&
            other.st_dev == status.st_dev && other.st_ino == status.st_ino) {
            found = true;
            break;
        }
    }
    closedir(entries);
    return found;
}

bool path_matches(FILE* stream, const char* pattern) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fileno(stream));
    char path[4096];
    ssize_t length = readlink(link, path, sizeof path - 1);
    if (length <= 0) return false;
    path[length] = '\0';
    if (std::strstr(path, pattern) != nullptr) return true;
    struct stat status;
    const char* slash = std::strrchr(path, '/');
    if (!slash || fstat(fileno(stream), &status) != 0 || status.st_nlink == 0) return false;
    return named_in(std::string(path, slash == path ? 1 : static_cast<size_t>(slash - path)), status, pattern);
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
