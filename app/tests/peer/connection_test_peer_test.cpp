// The connection window's test workers against real peers: a socat pseudo-terminal pair (held by the
// program's own engine for the busy case), a pymodbus server, a listener that records what it is sent,
// and a port that refuses.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "child_process.hpp"
#include "korvel/engine/engine.hpp"
#include "korvel/engine/probe.hpp"
#include "model/desktop/port_description.hpp"
#include "model/views/connection/conn_window_step.hpp"
#include "model/views/connection/connection_test.hpp"
#include "support/loopback.hpp"
#include "support/temp_dir.hpp"

namespace korvel::app {
namespace {

using namespace std::chrono_literals;

const ConnProbes kEngineProbes{engine::probe_serial_port, engine::probe_tcp_endpoint, engine::probe_ssh_tunnel};
const core::LineSettings kPeerLine{19200, 8, core::Parity::Even, 1};

// Runs a worker body the way the window does and waits (bounded) for its one report.
template <typename Body>
ConnTestResult run_conn_test_worker(Body body) {
    auto [sender, receiver] = make_conn_test_channel();
    std::thread worker([&body, s = std::move(sender)]() mutable { body(std::move(s)); });
    worker.join();
    std::optional<ConnTestResult> out;
    EXPECT_EQ(receiver.poll(out), ConnTestReceiver::Poll::Ready);
    return out.value_or(ConnTestResult{});
}

ConnTestResult serial_worker(const std::string& path) {
    return run_conn_test_worker(
        [&](ConnTestSender s) { test_serial_open(std::move(s), path, kPeerLine, kEngineProbes); });
}

ConnTestResult tcp_worker(const std::string& host, std::uint16_t port) {
    return run_conn_test_worker(
        [&](ConnTestSender s) { test_tcp_connect(std::move(s), host, port, kEngineProbes); });
}

// Whether the engine reports the connection `id` connected within a bounded wait.
bool engine_connects(engine::EngineShared& shared, const std::string& id) {
    for (auto end = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < end;) {
        const bool up = shared.with_read([&](const engine::SharedState& s) {
            const engine::ConnStatus* c = engine::find_conn_status(s.connections, id);
            return c && std::holds_alternative<engine::link_state::Connected>(c->link);
        });
        if (up) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

// A socat pseudo-terminal pair in a folder of its own: the test opens `a`; `b` is the far end, opened
// here raw so that anything written on `a` would arrive on it.
class ConnTestPtyPair : public ::testing::Test {
  protected:
    void SetUp() override {
        socat_.start({"/usr/bin/socat", "pty,raw,echo=0,link=" + a().string(), "pty,raw,echo=0,link=" + b().string()});
        ASSERT_TRUE(korvel::testing::wait_path(a()) && korvel::testing::wait_path(b()))
            << "socat is installed by the setup";
        far_ = ::open(b().c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(far_, 0);
        termios t{};
        ASSERT_EQ(::tcgetattr(far_, &t), 0);
        ::cfmakeraw(&t);
        ASSERT_EQ(::tcsetattr(far_, TCSANOW, &t), 0);
    }
    void TearDown() override {
        if (far_ >= 0) ::close(far_);
    }
    std::filesystem::path a() const { return dir_ / "ttyA"; }
    std::filesystem::path b() const { return dir_ / "ttyB"; }
    // Bytes that reach the far end within a moment.
    std::size_t bytes_at_far_end() const {
        pollfd p{far_, POLLIN, 0};
        if (::poll(&p, 1, 300) <= 0) return 0;
        char buf[64];
        const ssize_t n = ::read(far_, buf, sizeof buf);
        return n > 0 ? static_cast<std::size_t>(n) : 0;
    }

    testing::TempDir dir_;
    korvel::testing::PeerProcess socat_;
    int far_ = -1;
};

TEST_F(ConnTestPtyPair, OpensThePortAndWritesNothing) {
    const ConnTestResult r = serial_worker(a().string());
    EXPECT_EQ(r, (ConnTestResult{"Port opened · ttyA at 19200 8E1", "devices are probed once connected", true, false}));
    EXPECT_EQ(bytes_at_far_end(), 0u);
    // The port is free again at once.
    EXPECT_TRUE(serial_worker(a().string()).ok);
}

TEST_F(ConnTestPtyPair, APortTheEngineHoldsIsBusy) {
    auto shared = std::make_shared<engine::EngineShared>();
    auto started = engine::start_engine(shared, [] {}, dir_.path(), std::make_shared<engine::LinkContext>());
    ASSERT_TRUE(started.ok()) << started.error();
    engine::EngineHandle engine = std::move(started).value();
    engine::ConnectionProfile p;
    p.id = "held";
    p.name = "Held";
    p.transport = engine::RtuTransport{a().string(), kPeerLine, false};
    engine.sender.send(engine::cmd::SetPolling{false});
    engine.sender.send(engine::cmd::OpenConnectionNoPoll{p});
    engine.sender.send(engine::cmd::Connect{"held"});
    ASSERT_TRUE(engine_connects(*shared, "held")) << "the engine never opened the port";
    EXPECT_EQ(serial_worker(a().string()),
              (ConnTestResult{"ttyA is busy", "another program has the port open", false, false}));
    engine.shutdown_and_join();
    EXPECT_TRUE(serial_worker(a().string()).ok);
}

// A port the listing does not show, typed into the picker by its link: taken as a character device,
// tested, saved into a profile that the engine opens; the Bus tab names it by its whole device path.
TEST_F(ConnTestPtyPair, ATypedPseudoTerminalIsTakenTestedAndOpenedByTheEngine) {
    ConnDialog d = open_conn_dialog(modal::ConnectionWindow{});
    d.draft.name = "Bridge";
    d.section = ConnSection::Transport;
    d.ports.scan_started = true;  // a listing found nothing
    d.ports.typed = "  " + a().string() + " ";
    const ConnWindowPorts ports{nullptr, [] {}};
    ConnWindowFrame f = conn_window_frame(d, ConnWindowFacts{Store{}, {}, false});
    conn_window_step(d, f, {.ports = {.use_typed = true}}, ports);
    ASSERT_EQ(d.draft.serial_path, a().string());
    f = conn_window_frame(d, ConnWindowFacts{Store{}, {}, false});
    ASSERT_TRUE(f.ports && !f.ports->rows.empty());
    const std::string device = std::filesystem::canonical(a()).string();  // /dev/pts/N
    EXPECT_EQ(f.ports->rows.front().detail, "\u2192 " + device + " \u00b7 present");

    // The far end is a character device too; a folder beside it is refused with its reason.
    d.ports.typed = dir_.path().string();
    conn_window_step(d, f, {.ports = {.use_typed = true}}, ports);
    EXPECT_EQ(d.ports.typed_error, dir_.path().string() + " is a folder, not a serial port");
    EXPECT_EQ(d.draft.serial_path, a().string());

    const ConnTestResult tested = serial_worker(d.draft.serial_path);
    EXPECT_TRUE(tested.ok) << tested.title << " · " << tested.detail;

    auto shared = std::make_shared<engine::EngineShared>();
    auto started = engine::start_engine(shared, [] {}, dir_.path(), std::make_shared<engine::LinkContext>());
    ASSERT_TRUE(started.ok()) << started.error();
    engine::EngineHandle engine = std::move(started).value();
    const engine::ConnectionProfile p = profile_from_draft(d.draft, "bridge", "");
    ASSERT_EQ(std::get<engine::RtuTransport>(p.transport).path, a().string());
    engine.sender.send(engine::cmd::SetPolling{false});
    engine.sender.send(engine::cmd::OpenConnectionNoPoll{p});
    engine.sender.send(engine::cmd::Connect{"bridge"});
    EXPECT_TRUE(engine_connects(*shared, "bridge")) << "the engine never opened the typed port";
    engine.shutdown_and_join();

    const PortDescription described = describe_serial_port(a().string());
    EXPECT_EQ(port_shown_name(described), device);
}

TEST(ConnTestSerialPaths, ARegularFileIsRefusedUntouched) {
    testing::TempDir dir;
    const auto file = dir / "settings.txt";
    testing::spit(file, "keep me");
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    EXPECT_EQ(serial_worker(file.string()),
              (ConnTestResult{file.string() + " is a regular file, not a serial port",
                              "choose a character device, such as /dev/ttyUSB0 or a pseudo-terminal", false, false}));
    EXPECT_EQ(serial_worker(dir.path().string()).title, dir.path().string() + " is a folder, not a serial port");
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(after.st_mtim.tv_sec, before.st_mtim.tv_sec);
    EXPECT_EQ(after.st_mtim.tv_nsec, before.st_mtim.tv_nsec);
    EXPECT_EQ(testing::slurp(file), "keep me");
}

TEST(ConnTestSerialPaths, AMissingDeviceIsNotFoundAndNotCreated) {
    testing::TempDir dir;
    const auto gone = dir / "ttyUSB9";
    EXPECT_EQ(serial_worker(gone.string()),
              (ConnTestResult{gone.string() + " not found", "unplugged? press Rescan", false, false}));
    EXPECT_FALSE(std::filesystem::exists(gone));
}

const char* const kConnTestServer = R"PY(
import logging, sys
from pymodbus.datastore import ModbusSequentialDataBlock, ModbusServerContext, ModbusSlaveContext
from pymodbus.server import StartTcpServer
logging.basicConfig(level=logging.CRITICAL)
slave = ModbusSlaveContext(hr=ModbusSequentialDataBlock(0, [0] * 10), zero_mode=True)
StartTcpServer(context=ModbusServerContext(slaves={1: slave}, single=False),
               address=("127.0.0.1", int(sys.argv[1])))
)PY";

TEST(ConnTestTcp, ConnectsToAModbusServer) {
    const std::uint16_t port = testing::free_port();
    ASSERT_NE(port, 0);
    korvel::testing::PeerProcess server({"/usr/bin/python3", "-c", kConnTestServer, std::to_string(port)});
    ASSERT_TRUE(korvel::testing::wait_listening(server, port)) << "python3-pymodbus is installed by the setup";
    const ConnTestResult r = tcp_worker("127.0.0.1", port);
    EXPECT_TRUE(r.ok) << r.title << " · " << r.detail;
    EXPECT_EQ(r.title, "Connected");
    EXPECT_TRUE(r.detail.ends_with(" ms")) << r.detail;
}

TEST(ConnTestTcp, ARefusedPortAndABracketedLiteral) {
    const std::uint16_t port = testing::free_port();
    ASSERT_NE(port, 0);
    EXPECT_EQ(tcp_worker("127.0.0.1", port),
              (ConnTestResult{"Could not connect to 127.0.0.1:" + std::to_string(port), "Connection refused", false,
                              false}));
    // "[::1]" is the literal ::1, not a name to resolve.
    const ConnTestResult v6 = tcp_worker("[::1]", port);
    EXPECT_FALSE(v6.ok);
    EXPECT_EQ(v6.title, "Could not connect to [::1]:" + std::to_string(port));
}

TEST(ConnTestTcp, NothingIsSent) {
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len), 0);
    EXPECT_TRUE(tcp_worker("127.0.0.1", ntohs(addr.sin_port)).ok);
    const int peer = ::accept(listener, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    // The test closed its end: the first read is the end of the stream, with no byte before it.
    pollfd p{peer, POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, 10000), 1);
    char buf[16];
    EXPECT_EQ(::read(peer, buf, sizeof buf), 0);
    ::close(peer);
    ::close(listener);
}

}  // namespace
}  // namespace korvel::app
