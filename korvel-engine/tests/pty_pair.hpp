#pragma once
// A pseudo-terminal of its own for a test or benchmark; both ends stay open for its whole life, so the far
// side never hangs up.
#include <fcntl.h>
#include <pty.h>
#include <unistd.h>

#include <string>

namespace korvel::engine::testing {

struct Pty {
    int master = -1;
    int slave = -1;
    std::string path;  // the terminal side; empty when no pseudo-terminal could be opened
    Pty() {
        char name[256] = {};
        if (::openpty(&master, &slave, name, nullptr, nullptr) != 0) return;
        ::fcntl(master, F_SETFD, FD_CLOEXEC);
        ::fcntl(slave, F_SETFD, FD_CLOEXEC);
        path = name;
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;
    ~Pty() {
        if (master >= 0) ::close(master);
        if (slave >= 0) ::close(slave);
    }
};

}  // namespace korvel::engine::testing
