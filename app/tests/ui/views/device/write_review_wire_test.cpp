// What the write review shows as the request's frame is what goes on the wire. The review's step queues
// the write, a real engine sends it through a relay (a TCP relay, or socat between two pseudo-terminals)
// that keeps every byte it passes on, and a pymodbus server accepts it; the bytes the server received are
// compared with the review's Frame row, byte for byte in the connection's own framing: unit, PDU and CRC
// on a serial line and over RTU over TCP, the MBAP header and PDU over Modbus TCP, where only the
// transaction id is left to the engine.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "child_process.hpp"
#include "korvel/engine/engine.hpp"
#include "model/views/device/write_review_step.hpp"
#include "support/loopback.hpp"
#include "support/temp_dir.hpp"

namespace korvel::app {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
using testing::connect_loopback;
using testing::free_port;

// Modbus TCP ("tcp") or RTU framing over TCP ("rtu") on the port that follows, or RTU on the serial
// line ("serial") at the path that follows.
const char* const kServer = R"PY(
import logging, sys
from pymodbus.datastore import ModbusSequentialDataBlock, ModbusServerContext, ModbusSlaveContext
from pymodbus.server import StartSerialServer, StartTcpServer
from pymodbus.transaction import ModbusRtuFramer, ModbusSocketFramer
logging.basicConfig(level=logging.CRITICAL)
slave = ModbusSlaveContext(co=ModbusSequentialDataBlock(0, [False] * 100),
                           di=ModbusSequentialDataBlock(0, [False] * 100),
                           hr=ModbusSequentialDataBlock(0, [0] * 100),
                           ir=ModbusSequentialDataBlock(0, [0] * 100), zero_mode=True)
context = ModbusServerContext(slaves={1: slave}, single=False)
if sys.argv[1] == "serial":
    StartSerialServer(context=context, framer=ModbusRtuFramer, port=sys.argv[2], baudrate=19200,
                      bytesize=8, parity="N", stopbits=1, ignore_missing_slaves=True)
else:
    StartTcpServer(context=context, framer=ModbusRtuFramer if sys.argv[1] == "rtu" else ModbusSocketFramer,
                   address=("127.0.0.1", int(sys.argv[2])), ignore_missing_slaves=True)
)PY";

// One write of each request the review builds: FC06, FC05, and FC16 for 32- and 64-bit registers in
// every word order.
const char* const kMap = R"({"title": "Wire", "registers": [
  {"address": 0, "name": "level", "type": "uint16", "scale": {"mul": 0.5}, "writable": true},
  {"address": 1, "name": "pump", "kind": "coil", "type": "bool", "writable": true},
  {"address": 2, "name": "i32_abcd", "type": "int32", "order": "ABCD", "writable": true},
  {"address": 4, "name": "i32_cdab", "type": "int32", "order": "CDAB", "writable": true},
  {"address": 6, "name": "f32_badc", "type": "float32", "order": "BADC", "writable": true},
  {"address": 8, "name": "u32_dcba", "type": "uint32", "order": "DCBA", "writable": true},
  {"address": 10, "name": "i64_abcd", "type": "int64", "order": "ABCD", "writable": true},
  {"address": 14, "name": "f64_cdab", "type": "float64", "order": "CDAB", "writable": true},
  {"address": 18, "name": "u64_badc", "type": "uint64", "order": "BADC", "writable": true},
  {"address": 22, "name": "i64_dcba", "type": "int64", "order": "DCBA", "writable": true}]})";

struct Write {
    std::uint64_t reg;
    const char* typed;
    std::uint8_t function_code;
};
const Write kWrites[] = {
    {0, "40.5", 6},
    {1, "1", 5},
    {2, "-123456789", 16},
    {3, "-123456", 16},
    {4, "3.14159", 16},
    {5, "4000000000", 16},
    {6, "-1234567890123", 16},
    {7, "2.718281828459045", 16},
    {8, "1234567890123456", 16},
    {9, "-42", 16},
};

// Passes bytes between a client and the server, keeping what the client sent.
class CapturingRelay {
  public:
    explicit CapturingRelay(std::uint16_t server_port) : server_port_(server_port) {
        listen_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(listen_, 4) == 0 &&
            ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { run(); });
    }
    ~CapturingRelay() {
        stop_ = true;
        thread_.join();
        ::close(listen_);
    }
    std::uint16_t port() const { return port_; }
    Bytes sent() const {
        std::lock_guard lock(mu_);
        return sent_;
    }

  private:
    void run() {
        while (!stop_) {
            pollfd p{listen_, POLLIN, 0};
            if (::poll(&p, 1, 20) <= 0) continue;
            const int client = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            const int server = connect_loopback(server_port_);
            if (server >= 0) pass(client, server);
            ::close(client);
            if (server >= 0) ::close(server);
        }
    }
    void pass(int client, int server) {
        std::uint8_t buf[512];
        while (!stop_) {
            pollfd p[2] = {{client, POLLIN, 0}, {server, POLLIN, 0}};
            if (::poll(p, 2, 20) <= 0) continue;
            for (int i = 0; i < 2; ++i) {
                if ((p[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
                const ssize_t n = ::read(p[i].fd, buf, sizeof buf);
                if (n <= 0) return;
                if (i == 0) {
                    std::lock_guard lock(mu_);
                    sent_.insert(sent_.end(), buf, buf + n);
                }
                if (::send(i == 0 ? server : client, buf, std::size_t(n), MSG_NOSIGNAL) != n) return;
            }
        }
    }

    std::uint16_t server_port_;
    std::uint16_t port_ = 0;
    int listen_ = -1;
    std::atomic<bool> stop_{false};
    mutable std::mutex mu_;
    Bytes sent_;
    std::thread thread_;
};

template <typename Pred>
bool wait_status(engine::EngineShared& shared, Pred pred, std::chrono::milliseconds limit = 10s) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (shared.with_read([&](const engine::SharedState& s) { return pred(s); })) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

const engine::WriteOutcomeEntry* outcome_of(const engine::SharedState& s, std::uint64_t request) {
    const engine::ConnStatus* c = engine::find_conn_status(s.connections, "wire");
    if (c == nullptr) return nullptr;
    for (const auto& e : c->write_outcomes)
        if (e.request_id == request && !std::holds_alternative<engine::write_outcome::Pending>(e.outcome))
            return &e;
    return nullptr;
}

// The engine on a connection to the relay, with polling off so that only the review's writes (and
// their read-backs) go over the line.
class WireFixture {
  public:
    explicit WireFixture(engine::TransportProfile transport) {
        testing::spit(dir_ / "wire.korvelmap.json", kMap);
        shared_ = std::make_shared<engine::EngineShared>();
        auto started = engine::start_engine(
            shared_, [] {}, dir_.path(), std::make_shared<engine::LinkContext>());
        if (!started.ok()) {
            ADD_FAILURE() << started.error();
            return;
        }
        handle_.emplace(std::move(started).value());
        engine::ConnectionProfile p;
        p.id = "wire";
        p.name = "Wire";
        p.transport = std::move(transport);
        p.timeout_ms = 2000;
        p.devices = {engine::DeviceProfile{1, "meter", "wire.korvelmap.json", 60000, true}};
        handle_->sender.send(engine::cmd::SetPolling{false});
        handle_->sender.send(engine::cmd::OpenConnectionNoPoll{p});
    }
    ~WireFixture() {
        if (handle_) handle_->shutdown_and_join();
    }

    // Connects until the link is up and the unit's map is loaded.
    bool connect() {
        for (int i = 0; i < 20 && handle_; ++i) {
            handle_->sender.send(engine::cmd::Connect{"wire"});
            const bool up = wait_status(
                *shared_,
                [](const engine::SharedState& s) {
                    const engine::ConnStatus* c = engine::find_conn_status(s.connections, "wire");
                    return c && std::holds_alternative<engine::link_state::Connected>(c->link) &&
                           !c->units.empty() && c->units.front().map;
                },
                500ms);
            if (up) return true;
        }
        return false;
    }

    // Opens the review of `w`, presses Write as the user would, and hands the queued write to the
    // engine. The review's Frame row; none when the step queued no single write.
    std::optional<RequestFrame> write(const Write& w, WriteReview& review) {
        review.connection = "wire";
        review.unit = 1;
        review.register_index = w.reg;
        review.value_text = w.typed;
        std::optional<RequestFrame> frame;
        std::vector<engine::EngineCommand> queued;
        shared_->with_read([&](const engine::SharedState& s) {
            for (const ReviewInput input : {ReviewInput{}, ReviewInput{.write = true}}) {
                const auto facts = write_review_facts(s, review);
                if (!facts) return;
                for (const ReviewRow& row : review_rows(*facts, review, core::AddressNotation::Protocol))
                    if (row.label == "Frame") frame = row.frame;
                ReviewStep step = write_review_step(*facts, review, input, last_request_id_);
                for (auto& c : step.outcome.commands) queued.push_back(std::move(c));
            }
        });
        if (queued.size() != 1 || !std::holds_alternative<engine::cmd::WriteRegister>(queued.front()))
            return std::nullopt;
        handle_->sender.send(std::move(queued.front()));
        return frame;
    }

    engine::EngineShared& shared() { return *shared_; }

  private:
    testing::TempDir dir_;
    std::shared_ptr<engine::EngineShared> shared_;
    std::optional<engine::EngineHandle> handle_;
    std::uint64_t last_request_id_ = 0;
};

// The review's frame against the bytes the server received from the write on: the same framing, every
// byte the review shows the same on the wire, and the same PDU as the protocol core finds in both.
void expect_on_wire(const Bytes& on_wire, const RequestFrame& frame, core::Framing framing, const char* typed) {
    EXPECT_EQ(frame.framing, framing) << typed;
    ASSERT_GE(on_wire.size(), frame.bytes.size()) << typed;
    const Bytes sent(on_wire.begin(), on_wire.begin() + std::ptrdiff_t(frame.bytes.size()));
    for (std::size_t i = 0; i < frame.bytes.size(); ++i) {
        if (!assigned_at_send(frame, i)) {
            EXPECT_EQ(sent[i], frame.bytes[i]) << typed << ", byte " << i;
        }
    }
    const core::ByteView pdu = core::frame_pdu(frame.bytes, framing);
    const core::ByteView sent_pdu = core::frame_pdu(sent, framing);
    EXPECT_FALSE(pdu.empty()) << typed;
    EXPECT_EQ(Bytes(sent_pdu.begin(), sent_pdu.end()), Bytes(pdu.begin(), pdu.end())) << typed;
    // The frame the peer took is whole in its framing: the CRC checks, or the MBAP length fits.
    if (framing == core::Framing::Rtu) {
        EXPECT_TRUE(core::split_rtu_frame(sent).ok()) << typed;
    } else {
        EXPECT_TRUE(core::split_tcp_frame(sent).ok()) << typed;
    }
}

// Each write of the table on a connection by `transport` whose bytes `sent` reads as the server got
// them: the server accepts it, and the bytes it received for it (and for its read-back) match the
// review's frame.
template <typename Sent>
void write_each(const engine::TransportProfile& transport, core::Framing framing, Sent sent) {
    WireFixture wire(transport);
    ASSERT_TRUE(wire.connect()) << "the engine never connected";
    for (const Write& w : kWrites) {
        const std::size_t before = sent().size();
        WriteReview review;
        const std::optional<RequestFrame> frame = wire.write(w, review);
        ASSERT_TRUE(frame) << w.typed;
        ASSERT_TRUE(review.request) << w.typed;
        const std::uint64_t id = *review.request;
        ASSERT_TRUE(wait_status(wire.shared(), [&](const engine::SharedState& s) {
            return outcome_of(s, id);
        })) << w.typed;
        wire.shared().with_read([&](const engine::SharedState& s) {
            const engine::WriteOutcomeEntry& entry = *outcome_of(s, id);
            const auto* written = std::get_if<engine::write_outcome::Written>(&entry.outcome);
            ASSERT_NE(written, nullptr) << w.typed << ": the server did not accept the write";
            // The server keeps what it was sent: the read-back carries the words the review encoded.
            ASSERT_TRUE(written->read_back) << w.typed;
            EXPECT_EQ(*written->read_back, entry.words) << w.typed;
        });
        const Bytes all = sent();
        const core::ByteView pdu = core::frame_pdu(frame->bytes, framing);
        ASSERT_FALSE(pdu.empty()) << w.typed;
        EXPECT_EQ(pdu[0], w.function_code) << w.typed;
        expect_on_wire(Bytes(all.begin() + std::ptrdiff_t(before), all.end()), *frame, framing, w.typed);
    }
}

// Through a TCP relay to a pymodbus server with this framing ("rtu" or "tcp").
template <typename TransportTo>
void write_through_relay(const char* server_framing, TransportTo transport_to, core::Framing framing) {
    const std::uint16_t port = free_port();
    ASSERT_NE(port, 0);
    korvel::testing::PeerProcess server(
        {"/usr/bin/python3", "-c", kServer, server_framing, std::to_string(port)});
    ASSERT_TRUE(korvel::testing::wait_listening(server, port)) << "python3-pymodbus is installed by the setup";
    CapturingRelay relay(port);
    ASSERT_NE(relay.port(), 0);
    write_each(transport_to(relay.port()), framing, [&] { return relay.sent(); });
    EXPECT_FALSE(server.ended());
}

TEST(WriteReviewWire, RtuOverTcpCarriesTheReviewsFrameByteForByte) {
    write_through_relay(
        "rtu",
        [](std::uint16_t port) {
            return engine::RtuOverTcpTransport{
                "127.0.0.1", port, core::LineSettings{19200, 8, core::Parity::None, 1}, std::nullopt};
        },
        core::Framing::Rtu);
}

TEST(WriteReviewWire, ModbusTcpCarriesTheReviewsMbapFrameAllButTheTransactionId) {
    write_through_relay(
        "tcp", [](std::uint16_t port) { return engine::TcpTransport{"127.0.0.1", port, std::nullopt}; },
        core::Framing::Mbap);
}

// Whether process `pid` has the terminal behind the link `path` open, waiting up to 20 s: a serial
// server answers only once it holds its end of the line.
bool wait_holding(pid_t pid, const std::filesystem::path& path) {
    std::error_code ec;
    const std::filesystem::path terminal = std::filesystem::canonical(path, ec);
    if (ec) return false;
    const std::filesystem::path fds = "/proc/" + std::to_string(pid) + "/fd";
    for (int i = 0; i < 400; ++i) {
        for (const auto& fd : std::filesystem::directory_iterator(fds, ec))
            if (std::filesystem::read_symlink(fd.path(), ec) == terminal) return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

// A serial line: socat joins two pseudo-terminals and keeps what the engine's end writes.
TEST(WriteReviewWire, ASerialLineCarriesTheReviewsFrameByteForByte) {
    testing::TempDir dir;
    const std::filesystem::path server_end = dir / "ttyServer", engine_end = dir / "ttyEngine";
    const std::filesystem::path dump = dir / "engine-to-server.bin";
    korvel::testing::PeerProcess socat({"/usr/bin/socat", "-r", dump.string(),
                                        "pty,raw,echo=0,link=" + engine_end.string(),
                                        "pty,raw,echo=0,link=" + server_end.string()});
    ASSERT_TRUE(korvel::testing::wait_path(engine_end) && korvel::testing::wait_path(server_end))
        << "socat is installed by the setup";
    korvel::testing::PeerProcess server({"/usr/bin/python3", "-c", kServer, "serial", server_end.string()});
    ASSERT_TRUE(wait_holding(server.pid(), server_end)) << "python3-pymodbus is installed by the setup";
    engine::RtuTransport line;
    line.path = engine_end.string();
    line.line = core::LineSettings{19200, 8, core::Parity::None, 1};
    write_each(line, core::Framing::Rtu, [&] {
        std::ifstream in(dump, std::ios::binary);
        return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    });
    EXPECT_FALSE(server.ended());
    EXPECT_FALSE(socat.ended());
}

}  // namespace
}  // namespace korvel::app
