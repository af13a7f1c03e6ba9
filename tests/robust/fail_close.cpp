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

// --- The replacement of an -a target, recorded and failed ---
// ROBUST_CALL_LOG names a file to which each call of fsync, fdatasync,
// fchown, fchmod, linkat and rename appends a line: the call and its files,
// a descriptor shown as the path the system gives for it. ROBUST_FAIL_CALL
// names one of them that then fails without being made: "fsync" of a
// regular file (fsync or fdatasync, EIO), "fsync-directory" (EIO),
// "fchmod" (EPERM) or "fchown" (EPERM).
namespace {

template <typename Function>
Function real_call(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

std::string descriptor_path(int descriptor) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
    char path[4096];
    ssize_t length = readlink(link, path, sizeof path);
    return length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string("?");
}

void log_call(const std::string& line) {
    const char* log = std::getenv("ROBUST_CALL_LOG");
    if (!log || !*log) return;
    int descriptor = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (descriptor < 0) return;
    std::string text = line + "\n";
    ssize_t written = write(descriptor, text.data(), text.size());
    (void)written;
    close(descriptor);
}

// Whether ROBUST_FAIL_CALL names `call`; if so, errno is set to `error`.
bool fails(const char* call, int error) {
    const char* chosen = std::getenv("ROBUST_FAIL_CALL");
    if (!chosen || std::strcmp(chosen, call) != 0) return false;
    errno = error;
    return true;
}

bool sync_fails(const char* name, int descriptor) {
    struct stat status;
    bool directory = fstat(descriptor, &status) == 0 && S_ISDIR(status.st_mode);
    log_call(std::string(name) + " " + descriptor_path(descriptor));
    return fails(directory ? "fsync-directory" : "fsync", EIO);
}

}  // namespace

extern "C" int fsync(int descriptor) {
    static auto real = real_call<int (*)(int)>("fsync");
    return sync_fails("fsync", descriptor) ? -1 : real(descriptor);
}

extern "C" int fdatasync(int descriptor) {
    static auto real = real_call<int (*)(int)>("fdatasync");
    return sync_fails("fdatasync", descriptor) ? -1 : real(descriptor);
}

extern "C" int fchmod(int descriptor, mode_t mode) {
    static auto real = real_call<int (*)(int, mode_t)>("fchmod");
    log_call("fchmod " + descriptor_path(descriptor));
    return fails("fchmod", EPERM) ? -1 : real(descriptor, mode);
}

extern "C" int fchown(int descriptor, uid_t owner, gid_t group) {
    static auto real = real_call<int (*)(int, uid_t, gid_t)>("fchown");
    log_call("fchown " + descriptor_path(descriptor));
    return fails("fchown", EPERM) ? -1 : real(descriptor, owner, group);
}

extern "C" int linkat(int from_directory, const char* from, int to_directory, const char* to, int flags) {
    static auto real = real_call<int (*)(int, const char*, int, const char*, int)>("linkat");
    // The descriptor a /proc/self/fd link stands for is shown as its path.
    std::string source = from;
    int descriptor = 0;
    if (std::sscanf(from, "/proc/self/fd/%d", &descriptor) == 1) source = descriptor_path(descriptor);
    log_call("linkat " + source + " " + to);
    return real(from_directory, from, to_directory, to, flags);
}

extern "C" int rename(const char* from, const char* to) {
    static auto real = real_call<int (*)(const char*, const char*)>("rename");
    log_call(std::string("rename ") + from + " " + to);
    return real(from, to);
}
