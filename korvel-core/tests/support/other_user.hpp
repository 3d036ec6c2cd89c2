#pragma once
// Runs a check in a forked child, as root or as another user, so that permission rules are seen as that
// user sees them and the test process keeps its own identity and umask.
#include <grp.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

namespace korvel::testing {

// The user and group "nobody" has on Debian.
inline constexpr uid_t kNobodyUid = 65534;
inline constexpr gid_t kNobodyGid = 65534;

// Runs `body` in a forked child under `umask_bits`, first switching to uid/gid when `uid` is given (and
// no supplementary groups). The child's text comes back: empty when the check passed, otherwise what
// failed; a child that could not switch or died says so.
inline std::string in_child(mode_t umask_bits, const std::function<std::string()>& body, int uid = -1,
                            int gid = -1) {
    int fds[2];
    if (::pipe(fds) != 0) return "pipe failed";
    const pid_t pid = ::fork();
    if (pid < 0) return "fork failed";
    if (pid == 0) {
        ::close(fds[0]);
        std::string out;
        if (uid >= 0 && (::setgroups(0, nullptr) != 0 || ::setresgid(gid, gid, gid) != 0 ||
                         ::setresuid(uid, uid, uid) != 0)) {
            out = "could not switch user";
        } else {
            ::umask(umask_bits);
            out = body();
        }
        const char* p = out.data();
        std::size_t left = out.size();
        while (left > 0) {
            const ssize_t n = ::write(fds[1], p, left);
            if (n <= 0) break;
            p += n;
            left -= static_cast<std::size_t>(n);
        }
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string text;
    char buf[512];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) text += " (the child died)";
    return text;
}

// Hands a folder and everything in it to uid/gid.
inline void give_to(const std::filesystem::path& folder, uid_t uid, gid_t gid) {
    ::chown(folder.c_str(), uid, gid);
    for (const auto& e : std::filesystem::recursive_directory_iterator(folder))
        ::lchown(e.path().c_str(), uid, gid);
}

// The mode bits of a path (a link is followed), -1 when it cannot be examined.
inline int mode_of(const std::filesystem::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 07777) : -1;
}

}  // namespace korvel::testing
