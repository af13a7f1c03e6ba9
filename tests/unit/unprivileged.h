// Test support: checks of protections that bind an ordinary user. Root is
// exempt from permission bits, so when the tests run as root such a check
// runs in a forked child that has dropped to an unprivileged user (nobody).
// A check is a plain function that gives "" when what it checks holds and
// else a description of what did not: no test assertion is made in the
// child, whose description comes back to the test through a pipe and whose
// exit status says whether the check held.
#pragma once

#include <grp.h>
#include <pwd.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <string>

struct unprivileged_user {
    uid_t uid;
    gid_t gid;
};

// The user that root's tests take the rights of: nobody, where the system
// has that user.
inline std::optional<unprivileged_user> find_unprivileged_user() {
    const passwd* entry = ::getpwnam("nobody");
    if (!entry || entry->pw_uid == 0 || entry->pw_gid == 0) return std::nullopt;
    return unprivileged_user{entry->pw_uid, entry->pw_gid};
}

// Runs `check` in a child process that has dropped to `user` (no
// supplementary groups, then its group, then the user itself) and gives
// what the check gave, or what ended the child otherwise.
inline std::string check_as_user(const unprivileged_user& user, const std::function<std::string()>& check) {
    int channel[2];
    if (::pipe(channel) != 0) return std::string("no pipe to the child: ") + std::strerror(errno);
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        const int failure = errno;
        ::close(channel[0]);
        ::close(channel[1]);
        return std::string("no child process: ") + std::strerror(failure);
    }
    if (pid == 0) {
        ::close(channel[0]);
        std::string result;
        if (::setgroups(0, nullptr) != 0 || ::setgid(user.gid) != 0 || ::setuid(user.uid) != 0) {
            result = std::string("the child could not drop to an unprivileged user: ") + std::strerror(errno);
        } else {
            try {
                result = check();
            } catch (...) {
                result = "the check raised an exception";
            }
        }
        for (size_t sent = 0; sent < result.size();) {
            const ssize_t count = ::write(channel[1], result.data() + sent, result.size() - sent);
            if (count <= 0) break;
            sent += static_cast<size_t>(count);
        }
        ::_exit(result.empty() ? 0 : 1);
    }
    ::close(channel[1]);
    std::string description;
    char buffer[4096];
    for (;;) {
        const ssize_t count = ::read(channel[0], buffer, sizeof buffer);
        if (count > 0) {
            description.append(buffer, static_cast<size_t>(count));
        } else if (count == 0 || errno != EINTR) {
            break;
        }
    }
    ::close(channel[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status))
        return description + (description.empty() ? "" : "; ") + "the child was ended by signal " +
               std::to_string(WTERMSIG(status));
    if (!WIFEXITED(status) || (WEXITSTATUS(status) != 0 && description.empty()))
        return "the child process failed without a description";
    return description;
}
