// Serial ports held by links: one link of this program per port, the port free again for any user once
// the link closes on any path, and pseudo-terminals (which ignore parity) opened again with any parity.
// Each check runs as the user running the tests and, in a child process, as an unprivileged user: the
// kernel's exclusive mode and device permissions do not hold for root.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "engine_fixture.hpp"

#include "engine_state.hpp"
#include "link.hpp"
#include "pty_pair.hpp"

namespace korvel::engine {
namespace {

using namespace std::chrono_literals;
using Problems = std::vector<std::string>;

using korvel::engine::testing::Pty;

core::LineSettings line(core::Parity parity, std::uint8_t data_bits = 8) {
    return core::LineSettings{19200, data_bits, parity, 1};
}

const char* parity_name(core::Parity p) {
    return p == core::Parity::Even ? "even" : p == core::Parity::Odd ? "odd" : "none";
}

std::string opened(const core::Result<std::shared_ptr<ByteStream>, LinkOpenError>& r) {
    return r.ok() ? "opened" : r.error().message + " / " + r.error().hint.value_or("-");
}

// Open, close, open again, with every parity and both ways of letting go of a stream (closing it, or
// dropping it as a link does when it goes).
Problems reopen_with_every_parity() {
    Problems out;
    Pty pty;
    if (pty.path.empty()) return {"no pseudo-terminal"};
    asio::io_context io;
    for (auto parity : {core::Parity::None, core::Parity::Even, core::Parity::Odd}) {
        for (int round = 0; round < 3; ++round) {
            auto r = open_serial_stream(io.get_executor(), pty.path, line(parity));
            if (!r.ok()) {
                out.push_back(
                    fmt::format("parity {}, open {}: {}", parity_name(parity), round + 1, opened(r)));
                continue;
            }
            if (round % 2 == 0) r.value()->close();
        }
    }
    return out;
}

// A second open of a held port, by its path or through a link to it, is refused as busy; once the
// holder closes, the next open succeeds at once.
Problems second_open_is_refused() {
    Problems out;
    Pty pty;
    if (pty.path.empty()) return {"no pseudo-terminal"};
    asio::io_context io;
    const auto dir = testing::make_temp_dir("serial-lock");
    const auto alias = dir / "ttyAlias";
    std::error_code ec;
    std::filesystem::create_symlink(pty.path, alias, ec);
    if (ec) out.push_back("symlink: " + ec.message());

    auto first = open_serial_stream(io.get_executor(), pty.path, line(core::Parity::None));
    if (!first.ok()) out.push_back("first open: " + opened(first));
    for (const std::string& path : {pty.path, alias.string()}) {
        auto second = open_serial_stream(io.get_executor(), path, line(core::Parity::Even));
        const std::string want = path + ": Device or resource busy / another program has the port open";
        if (opened(second) != want)
            out.push_back(fmt::format("second open: {} (wanted {})", opened(second), want));
    }
    if (first.ok()) first.value()->close();
    auto again = open_serial_stream(io.get_executor(), alias.string(), line(core::Parity::None));
    if (!again.ok()) out.push_back("open after the holder closed: " + opened(again));
    auto third = open_serial_stream(io.get_executor(), pty.path, line(core::Parity::None));
    if (third.ok()) out.push_back("an open beside the reopened link was not refused");
    std::filesystem::remove_all(dir, ec);
    return out;
}

// An open refused after the port was taken gives it back. On a pty a repeated 7-bit open is such a
// refusal (the driver keeps 8 bits and the C library reports that nothing changed).
Problems failed_open_gives_the_port_back() {
    Problems out;
    Pty pty;
    if (pty.path.empty()) return {"no pseudo-terminal"};
    asio::io_context io;
    for (int round = 0; round < 2; ++round) {
        (void)open_serial_stream(io.get_executor(), pty.path, line(core::Parity::None, 7));
        auto eight = open_serial_stream(io.get_executor(), pty.path, line(core::Parity::None));
        if (!eight.ok())
            out.push_back(fmt::format("open after a 7-bit open {}: {}", round + 1, opened(eight)));
    }
    return out;
}

// A port another program holds in exclusive mode is busy for an unprivileged user; root may open it,
// and closing that link leaves the other program's exclusive mode in place.
Problems another_programs_exclusive_mode_stays() {
    Problems out;
    Pty pty;
    if (pty.path.empty()) return {"no pseudo-terminal"};
    if (::ioctl(pty.slave, TIOCEXCL) != 0) return {"TIOCEXCL on the test's own end failed"};
    asio::io_context io;
    auto r = open_serial_stream(io.get_executor(), pty.path, line(core::Parity::None));
    if (::geteuid() == 0) {
        if (!r.ok()) out.push_back("root open: " + opened(r));
        if (r.ok()) r.value()->close();
    } else {
        const std::string want = pty.path + ": Device or resource busy / another program has the port open";
        if (opened(r) != want) out.push_back(fmt::format("open: {} (wanted {})", opened(r), want));
    }
    int exclusive = 0;
    if (::ioctl(pty.slave, TIOCGEXCL, &exclusive) != 0 || exclusive == 0)
        out.push_back("the other program's exclusive mode was cleared");
    return out;
}

// The engine's connection task: a replacement connection reopens the port at once (the old task is
// stopped and its port closed synchronously), and a closed connection leaves the port free.
Problems engine_connections_hand_the_port_on() {
    Problems out;
    Pty pty;
    if (pty.path.empty()) return {"no pseudo-terminal"};
    asio::io_context io;
    EngineState st;
    st.executor = io.get_executor();
    st.shared = std::make_shared<EngineShared>();
    st.context = std::make_shared<LinkContext>();
    st.pool = std::make_shared<BlockingPool>(io.get_executor());
    ConnectionProfile p;
    p.id = "S";
    p.name = "S";
    p.transport = RtuTransport{pty.path, line(core::Parity::Even), false};

    auto link_of = [&] {
        return st.shared->with_read([](const SharedState& s) {
            const ConnStatus* c = find_conn_status(s.connections, "S");
            return c ? c->link : LinkState{};
        });
    };
    auto settled = [&] {
        const auto l = link_of();
        return std::holds_alternative<link_state::Connected>(l) ||
               std::holds_alternative<link_state::Failed>(l);
    };
    auto expect_connected = [&](const char* what) {
        if (!testing::run_until(io, settled, 10s)) {
            out.push_back(fmt::format("{}: the link never settled", what));
            return;
        }
        const LinkState now = link_of();
        if (const auto* f = std::get_if<link_state::Failed>(&now))
            out.push_back(fmt::format("{}: {} / {}", what, f->text, f->hint.value_or("-")));
    };

    handle_engine_command(st, cmd::OpenConnection{p});
    expect_connected("first connection");
    for (int round = 0; round < 2; ++round) {
        handle_engine_command(st, cmd::OpenConnection{p});
        expect_connected("replacement connection");
    }
    handle_engine_command(st, cmd::CloseConnection{"S"});
    if (auto r = open_serial_stream(io.get_executor(), pty.path, line(core::Parity::None)); !r.ok())
        out.push_back("open after the connection closed: " + opened(r));
    engine_shutdown(st);
    for (int i = 0; i < 10; ++i) {
        io.restart();
        io.poll();
    }
    return out;
}

void report(const Problems& problems) {
    for (const auto& p : problems) ADD_FAILURE() << p;
}

// Runs `check` in a child process as an unprivileged user: the user running the tests when that is not
// root, else nobody. The child's problems come back through its exit code and its error output.
void report_unprivileged(const std::function<Problems()>& check) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            if (::geteuid() == 0) {
                constexpr uid_t nobody = 65534;
                if (::setgroups(0, nullptr) != 0 || ::setgid(nobody) != 0 || ::setuid(nobody) != 0) {
                    std::fputs("could not drop to an unprivileged user\n", stderr);
                    std::_Exit(2);
                }
            }
            const Problems problems = check();
            for (const auto& p : problems) std::fprintf(stderr, "%s\n", p.c_str());
            std::_Exit(problems.empty() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

struct Check {
    const char* name;
    Problems (*run)();
};

const Check checks[] = {
    {"ReopenWithEveryParity", reopen_with_every_parity},
    {"SecondOpenIsRefused", second_open_is_refused},
    {"FailedOpenGivesThePortBack", failed_open_gives_the_port_back},
    {"AnotherProgramsExclusiveModeStays", another_programs_exclusive_mode_stays},
    {"EngineConnectionsHandThePortOn", engine_connections_hand_the_port_on},
};

void PrintTo(const Check& c, std::ostream* os) {
    *os << c.name;
}

class SerialPort : public ::testing::TestWithParam<Check> {};

TEST_P(SerialPort, AsThisUser) {
    report(GetParam().run());
}

TEST_P(SerialPort, AsAnUnprivilegedUser) {
    report_unprivileged(GetParam().run);
}

INSTANTIATE_TEST_SUITE_P(Checks, SerialPort, ::testing::ValuesIn(checks),
                         [](const ::testing::TestParamInfo<Check>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace korvel::engine
