// The simulator's endpoints on a real runtime: the Modbus TCP server with raw socket clients, the RTU
// slave with a raw client on the pseudo-terminal path, start failures and stop.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <filesystem>

#include <fmt/format.h>

#include "sim_fixture.hpp"

using namespace korvel;
using namespace korvel::sim;
using namespace korvel::sim::testing;

namespace {

// The answer PDU for seven registers from address 3: function, byte count 14 (7 x 2), then the
// words high byte first, 0xFF4C being -180 when signed. These 16 bytes make 23 on TCP (7 header
// bytes more) and 19 on RTU (address and two CRC bytes more).
const Bytes cold_room_hr_3_9 = {0x03, 14, 0xFF, 0x4C, 0, 20, 0, 3, 0, 0, 0, 6, 0, 80, 0, 30};

// The directory iterator holds a descriptor of its own while it counts, so the result is one too
// high. Use it only to compare one count with another.
std::size_t open_fd_count() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

// Cuts off the seven header bytes. A reply that timed out or broke off gives an empty PDU, so the
// comparison in the test fails instead of reading past the end.
Bytes mbap_payload(const Bytes& reply) {
    return reply.size() > 7 ? Bytes(reply.begin() + 7, reply.end()) : Bytes{};
}

// Reads the transaction id high byte first: 0x01, 0x02 gives 0x0102. It does not check the length,
// so the reply must hold at least two bytes.
std::uint16_t tid_of(const Bytes& reply) {
    return static_cast<std::uint16_t>(reply[0] << 8 | reply[1]);
}

}  // namespace

TEST(SimTcp, ServesThePresetsAndTheUnitRules) {
    SimRunner sim;
    // start() returns an error text when it fails and nothing when it works, so ASSERT_FALSE here
    // means that the simulator is running.
    ASSERT_FALSE(sim.start(shared_map(core::sample_map_cold_room())));
    const auto ep = sim.snapshot().tcp_endpoint;
    ASSERT_TRUE(ep);
    EXPECT_TRUE(ep->starts_with("127.0.0.1:"));
    EXPECT_NE(sim.tcp_port(), 0);
    EXPECT_FALSE(sim.snapshot().serial_endpoint);

    TcpClient c(sim.tcp_port());
    ASSERT_TRUE(c.connected());
    // The two bytes of this transaction id differ, so an echo with swapped bytes would be noticed.
    Bytes r = c.request(0x0102, 1, fc03(3, 7));
    EXPECT_EQ(r.size(), 7u + cold_room_hr_3_9.size());
    EXPECT_EQ(tid_of(r), 0x0102);
    EXPECT_EQ(mbap_payload(r), cold_room_hr_3_9);
    // An exception reply is the function code with its high bit set and one reason byte. Function
    // 7 is not served and gives 0x87 with reason 1.
    EXPECT_EQ(mbap_payload(c.request(2, 1, {0x07})), (Bytes{0x87, 0x01}));
    // One FC03 may ask for 125 registers at most, so 126 is a bad value, reason 3.
    EXPECT_EQ(mbap_payload(c.request(3, 1, fc03(3, 126))), (Bytes{0x83, 0x03}));
    // Two registers from 65535 would run past the last address, which is reason 2 and not a wrap
    // to address 0.
    EXPECT_EQ(mbap_payload(c.request(4, 1, fc03(65535, 2))), (Bytes{0x83, 0x02}));
    // Another unit gets no answer; 255 stands for the simulator's own unit and is echoed.
    c.send(core::build_tcp_frame(5, 2, fc03(3, 1)));
    EXPECT_TRUE(c.recv(1, 300ms).empty());
    Bytes r255 = c.request(6, 255, fc03(3, 1));
    // 11 bytes are the 7-byte header, the function, the byte count and one register.
    ASSERT_EQ(r255.size(), 11u);
    EXPECT_EQ(r255[6], 255);

    // Six requests were sent and five answered. The unanswered one for unit 2 is logged as well,
    // fifth in order and so at index 4, with a timeout as its outcome.
    auto log = sim.wait_log(6);
    ASSERT_EQ(log.size(), 6u);
    EXPECT_EQ(log[0].request, core::build_tcp_frame(0x0102, 1, fc03(3, 7)));
    EXPECT_EQ(log[0].origin, engine::ExchangeOrigin::Simulator);
    EXPECT_TRUE(std::holds_alternative<engine::frame_outcome::Timeout>(log[4].outcome));
    EXPECT_GE(log[0].end_us, log[0].start_us);
    EXPECT_EQ(sim.snapshot().requests, 6u);
}

// The good client connects before the bad ones and is served after them, which shows that closing
// a connection over a broken header leaves the others alone.
TEST(SimTcp, ABadHeaderClosesThatClientOnly) {
    SimRunner sim;
    ASSERT_FALSE(sim.start(shared_map(core::sample_map_cold_room())));
    TcpClient good(sim.tcp_port());
    // Each header breaks one rule. Length 1 covers the unit byte and leaves no PDU; 255 is one
    // more than the largest length, 254, which is the unit byte and a PDU of 253.
    const Bytes headers[] = {
        {0, 1, 0, 1, 0, 6, 1},  // protocol id 1
        {0, 1, 0, 0, 0, 1, 1},  // length 1
        {0, 1, 0, 0, 0, 255, 1},
    };
    for (const auto& h : headers) {
        TcpClient bad(sim.tcp_port());
        ASSERT_TRUE(bad.send(h));
        // The low length byte names the failing header in the output: 6, 1 or 255.
        EXPECT_TRUE(bad.closed_by_peer()) << int(h[5]);
    }
    {
        // A bare header and a close: nothing is logged.
        TcpClient gone(sim.tcp_port());
        // Length 6 promises five PDU bytes after the unit, and the socket closes before they are
        // sent.
        gone.send(Bytes{0, 9, 0, 0, 0, 6, 1});
    }
    // Gives the server time to notice the close, so that an entry logged for it by mistake would
    // be in the log before the good request.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(mbap_payload(good.request(1, 1, fc03(3, 7))), cold_room_hr_3_9);
    auto log = sim.wait_log(1);
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(tid_of(log[0].request), 1);
}

// Five requests go out in one write. TCP keeps no message borders, so the server has to cut the
// stream by the length in each header, and the ids show that the answers keep the order of the
// requests.
TEST(SimTcp, BackToBackRequestsAreAnsweredInOrder) {
    SimRunner sim;
    ASSERT_FALSE(sim.start(shared_map(core::sample_map_cold_room())));
    TcpClient c(sim.tcp_port());
    Bytes burst;
    for (std::uint16_t t = 1; t <= 5; ++t) {
        Bytes f = core::build_tcp_frame(t, 1, fc03(t, 1));
        burst.insert(burst.end(), f.begin(), f.end());
    }
    ASSERT_TRUE(c.send(burst));
    for (std::uint16_t t = 1; t <= 5; ++t) {
        Bytes r = c.recv_reply();
        ASSERT_EQ(r.size(), 11u);
        EXPECT_EQ(tid_of(r), t);
    }
}

TEST(SimTcp, RequestsInPiecesAreAnsweredWhenWhole) {
    SimRunner sim;
    ASSERT_FALSE(sim.start(shared_map(core::sample_map_cold_room())));
    TcpClient c(sim.tcp_port());
    const Bytes first = core::build_tcp_frame(1, 1, fc03(3, 7));
    const Bytes second = core::build_tcp_frame(2, 1, fc03(3, 1));
    // The first request cut inside its header and inside its PDU, the last piece carrying the start of
    // the second: nothing is answered before a request is whole.
    Bytes pieces[] = {
        Bytes(first.begin(), first.begin() + 3),
        Bytes(first.begin() + 3, first.begin() + 9),
        Bytes(first.begin() + 9, first.end()),
        Bytes(second.begin() + 5, second.end()),
    };
    // Each request is 12 bytes long. The pieces are 3, 6, 3 + 5 and 7 bytes: the first two end
    // inside the header and two bytes into the PDU, and the third completes one request and begins
    // the next.
    pieces[2].insert(pieces[2].end(), second.begin(), second.begin() + 5);
    ASSERT_TRUE(c.send(pieces[0]));
    EXPECT_TRUE(c.recv(1, 100ms).empty());
    ASSERT_TRUE(c.send(pieces[1]));
    EXPECT_TRUE(c.recv(1, 100ms).empty());
    ASSERT_TRUE(c.send(pieces[2]));
    Bytes r1 = c.recv_reply();
    EXPECT_EQ(tid_of(r1), 1);
    EXPECT_EQ(mbap_payload(r1), cold_room_hr_3_9);
    // The five bytes of the second request must be kept but not answered yet. If they were
    // dropped, the last piece would be read as the start of a header.
    EXPECT_TRUE(c.recv(1, 100ms).empty());
    ASSERT_TRUE(c.send(pieces[3]));
    Bytes r2 = c.recv_reply();
    ASSERT_EQ(r2.size(), 11u);
    EXPECT_EQ(tid_of(r2), 2);
    auto log = sim.wait_log(2);
    ASSERT_EQ(log.size(), 2u);
    // The log holds whole requests, not the pieces in which they arrived.
    EXPECT_EQ(log[0].request, first);
    EXPECT_EQ(log[1].request, second);
}

TEST(SimTcp, RepliesTheClientIsSlowToReadAreAllDelivered) {
    // 16,000 replies of 259 bytes, more than the client's small receive buffer and the server's send
    // buffer (about 4 MB at most) hold while the client reads nothing: the server's writes stop part
    // way and go on later.
    core::Map m;
    // Registers 0 to 124 are all in the map, so a read of 125 from address 0 is answered in full:
    // 7 + 2 + 250 = 259 bytes.
    for (std::uint16_t a = 0; a < 125; ++a) {
        core::Register r;
        r.address = a;
        r.name = fmt::format("r{}", a);
        m.registers.push_back(r);
    }
    SimRunner sim;
    ASSERT_FALSE(sim.start(shared_map(m)));
    // The second argument keeps the client's receive buffer small, so the replies back up into the
    // server early.
    TcpClient c(sim.tcp_port(), 4096);
    ASSERT_TRUE(c.connected());
    constexpr std::uint16_t count = 16000;
    Bytes all;
    for (std::uint16_t t = 1; t <= count; ++t) {
        const Bytes f = core::build_tcp_frame(t, 1, fc03(0, 125));
        all.insert(all.end(), f.begin(), f.end());
    }
    // Should the system hold fewer bytes than that on both sides, the write fails instead of waiting.
    const timeval send_limit{10, 0};
    ::setsockopt(c.fd(), SOL_SOCKET, SO_SNDTIMEO, &send_limit, sizeof send_limit);
    // The requests are 16,000 x 12 = 192,000 bytes, the replies 4,144,000. The client sends
    // everything before it reads its first reply.
    ASSERT_TRUE(c.send(all));
    // Read nothing until the server stops answering (its count stands still), for 10 s at most.
    std::uint64_t served = 0;
    for (int i = 0; i < 200; ++i) {
        std::this_thread::sleep_for(50ms);
        const std::uint64_t now = sim.snapshot().requests;
        // Two equal counts 50 ms apart mean that the server is stuck on its writes. A count of
        // zero does not end the wait, because the server may not have begun yet.
        if (now == served && now != 0) break;
        served = now;
    }
    for (std::uint16_t t = 1; t <= count; ++t) {
        const Bytes r = c.recv_reply();
        // A lost or doubled byte would shift all later replies, so the first mismatch ends the
        // test instead of reporting thousands more.
        ASSERT_EQ(r.size(), 259u) << t;
        ASSERT_EQ(tid_of(r), t);
        ASSERT_EQ(r[7], 0x03);
    }
}

TEST(SimTcp, ADelayedReplyHoldsBackOnlyItsClient) {
    SimRunner sim;
    ASSERT_FALSE(sim.start(shared_map(core::sample_map_cold_room())));
    SimFaults f;
    f.delay_on = true;
    f.delay_ms = 300;
    // At 100 percent the delay applies to each reply, which makes the times checked below certain.
    f.delay_percent = 100;
    sim.set_faults(f);
    TcpClient a(sim.tcp_port());
    TcpClient b(sim.tcp_port());
    const auto t0 = std::chrono::steady_clock::now();
    // Both requests of client a leave in one write. The second waits for the first reply and then
    // for its own delay, so it is due after 2 x 300 ms at the earliest.
    Bytes two = core::build_tcp_frame(1, 1, fc03(3, 1));
    Bytes second = core::build_tcp_frame(2, 1, fc03(4, 1));
    two.insert(two.end(), second.begin(), second.end());
    ASSERT_TRUE(a.send(two));
    ASSERT_TRUE(b.send(core::build_tcp_frame(9, 1, fc03(3, 1))));
    // b's reply comes before a's first: a's delay does not hold b back.
    pollfd p[2] = {{a.fd(), POLLIN, 0}, {b.fd(), POLLIN, 0}};
    ASSERT_GT(::poll(p, 2, 3000), 0);
    Bytes rb = b.recv_reply();
    ASSERT_EQ(rb.size(), 11u);
    Bytes r1 = a.recv_reply(3s);
    const auto t1 = std::chrono::steady_clock::now();
    Bytes r2 = a.recv_reply(3s);
    const auto t2 = std::chrono::steady_clock::now();
    ASSERT_EQ(r1.size(), 11u);
    ASSERT_EQ(r2.size(), 11u);
    EXPECT_EQ(tid_of(r1), 1);
    EXPECT_EQ(tid_of(r2), 2);
    // The clock started before the sends, so these lower bounds hold on a slow machine too. There
    // is no upper bound to fail under load.
    EXPECT_GE(t1 - t0, 300ms);
    EXPECT_GE(t2 - t0, 600ms);
}

TEST(SimStart, PortInUseFailsAndLeavesNothingOpen) {
    SimRunner sim;
    asio::io_context io;
    // Port 0 lets the system choose. The acceptor lives to the end of the test, so the port stays
    // taken for both starts.
    asio::ip::tcp::acceptor taken(io, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    const auto port = taken.local_endpoint().port();
    const std::string bind = fmt::format("127.0.0.1:{}", port);
    // The first start also sets up the runtime's own descriptors; count after it.
    ASSERT_TRUE(sim.start(shared_map(core::sample_map_cold_room()), bind, false));
    const std::size_t before = open_fd_count();
    // This time a pseudo-terminal is asked for as well, so a failed listener must not leave the
    // terminal open.
    auto err = sim.start(shared_map(core::sample_map_cold_room()), bind, true);
    ASSERT_TRUE(err);
    EXPECT_EQ(*err, std::make_error_code(std::errc::address_in_use).message());
    // Nothing stays open: no pseudo-terminal, no listener.
    for (int i = 0; i < 50 && open_fd_count() != before; ++i) std::this_thread::sleep_for(10ms);
    // The loop above allows up to half a second for the descriptors to be closed before this final
    // comparison.
    EXPECT_EQ(open_fd_count(), before);

    // An address without a port is refused with a text of its own.
    auto bad = sim.start(shared_map(core::sample_map_cold_room()), "127.0.0.1");
    ASSERT_TRUE(bad);
    EXPECT_FALSE(bad->empty());
}

TEST(SimStart, StopRemovesThePtyAndTheListener) {
    SimRunner sim;
    ASSERT_FALSE(sim.start(shared_map(core::sample_map_cold_room()), "127.0.0.1:0", true));
    // Path and port are read before stop(), since the snapshot has no endpoints afterwards.
    const std::string path = sim.pty_path();
    const std::uint16_t port = sim.tcp_port();
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(std::filesystem::exists(path));
    {
        TcpClient c(port);
        EXPECT_EQ(mbap_payload(c.request(1, 1, fc03(3, 7))), cold_room_hr_3_9);
        sim.stop();
        EXPECT_TRUE(c.closed_by_peer());
    }
    EXPECT_FALSE(std::filesystem::exists(path));
    TcpClient after(port);
    EXPECT_FALSE(after.connected());
    const auto st = sim.snapshot();
    EXPECT_FALSE(st.running);
    EXPECT_FALSE(st.serial_endpoint);
    EXPECT_FALSE(st.tcp_endpoint);
    // Stopping clears the endpoints but keeps the request count and one value for each register.
    EXPECT_EQ(st.requests, 1u);
    EXPECT_EQ(st.values.size(), core::sample_map_cold_room().registers.size());
}

// Spaces and tabs count as no address at all, so start() succeeds without a listener instead of
// failing to parse the text.
TEST(SimStart, BlankBindTextMeansRtuOnly) {
    SimRunner sim;
    ASSERT_FALSE(sim.start(shared_map(core::sample_map_cold_room()), " \t ", true));
    const auto st = sim.snapshot();
    EXPECT_FALSE(st.tcp_endpoint);
    ASSERT_TRUE(st.serial_endpoint);
    EXPECT_TRUE(st.serial_endpoint->starts_with("/dev/pts/"));
    EXPECT_TRUE(st.running);
}

TEST(SimStart, TickerMovesTheDeviceOnceASecond) {
    SimRunner sim;
    ASSERT_FALSE(sim.start(shared_map(core::sample_map_cold_room())));
    const double first = sim.with_device([](const SimDevice& d) { return d.values[1]; });
    std::uint64_t tick = 0;
    // Looks every 10 ms for up to 3 s and ends at the second tick, which leaves room for a late
    // timer.
    for (int i = 0; i < 300 && tick < 2; ++i) {
        std::this_thread::sleep_for(10ms);
        tick = sim.with_device([](const SimDevice& d) { return d.tick; });
    }
    EXPECT_EQ(tick, 2u);
    // The evaporator probe carries noise around -24.9.
    const double later = sim.with_device([](const SimDevice& d) { return d.values[1]; });
    EXPECT_NE(first, later);
    // The noise reaches 0.4 to either side; the tiny extra absorbs rounding of the floating point
    // sum.
    EXPECT_NEAR(later, -24.9, 0.4 + 1e-9);
}

// ---------------------------------------------------------------------------------------------------------
// RTU on the pseudo-terminal

class SimRtu : public ::testing::Test {
  protected:
    // Each test calls this itself, because the baud rate decides the silent gap that ends a frame.
    // The empty bind text leaves the TCP server out.
    void start(std::uint32_t baud = 19200) {
        ASSERT_FALSE(sim.start(shared_map(core::sample_map_cold_room()), "", true, 1, baud));
        client = std::make_unique<PtyClient>(sim.pty_path());
        ASSERT_TRUE(client->ok());
    }
    // Declared before the client, so the client closes its side of the terminal before the
    // simulator is destroyed.
    SimRunner sim;
    std::unique_ptr<PtyClient> client;
};

// Two requests of eight bytes follow each other without a gap, so silence cannot separate them and
// the slave has to know their length. The expected answer is 19 + 7 = 26 bytes, register 4 being
// 20 as in the table above.
TEST_F(SimRtu, BackToBackFramesAreSplitByLength) {
    start();
    Bytes two = rtu(1, fc03(3, 7));
    Bytes second = rtu(1, fc03(4, 1));
    two.insert(two.end(), second.begin(), second.end());
    ASSERT_TRUE(client->send(two));
    Bytes first_reply = rtu(1, cold_room_hr_3_9);
    Bytes second_reply = rtu(1, {0x03, 2, 0, 20});
    Bytes expected = first_reply;
    expected.insert(expected.end(), second_reply.begin(), second_reply.end());
    EXPECT_EQ(client->recv(expected.size()), expected);
}

TEST_F(SimRtu, UnservedFramesAreLoggedWithoutReply) {
    start();
    Bytes bad = rtu(1, fc03(3, 1));
    // One flipped bit in the last CRC byte is enough to make the frame invalid while its length
    // stays right.
    bad.back() ^= 0x01;
    ASSERT_TRUE(client->send(bad));
    EXPECT_TRUE(client->drain(150ms).empty());
    // The second byte is 0x57. Two bytes are fewer than address, function and CRC need, so this
    // can only be reported as stray.
    ASSERT_TRUE(client->send(Bytes{0x01, 0x07 ^ 0x50}));
    EXPECT_TRUE(client->drain(150ms).empty());
    auto log = sim.wait_log(2);
    ASSERT_EQ(log.size(), 2u);
    const auto* crc = std::get_if<engine::frame_outcome::CrcMismatch>(&log[0].outcome);
    ASSERT_NE(crc, nullptr);
    EXPECT_EQ(crc->computed, core::crc16(core::ByteView(bad.data(), bad.size() - 2)));
    // RTU sends the CRC low byte first, so byte 6 is the low half and byte 7 the high half.
    EXPECT_EQ(crc->received, static_cast<std::uint16_t>(bad[6] | bad[7] << 8));
    const auto* stray = std::get_if<engine::frame_outcome::Malformed>(&log[1].outcome);
    ASSERT_NE(stray, nullptr);
    EXPECT_EQ(stray->text, "2 stray byte(s): frame too short");
    EXPECT_FALSE(log[1].reply);
    // The function is taken from the second byte even when the frame is too short to be served.
    EXPECT_EQ(log[1].function, 0x57);
}

// The length of a request with an unknown function cannot be worked out, so only the silence after
// it ends the frame. The answer is five bytes: address, 0x2B with the high bit set, reason 1 and
// the CRC.
TEST_F(SimRtu, AnUnknownFunctionIsTakenAfterTheGap) {
    start();
    const Bytes req = rtu(1, {0x2B, 0x0E, 0x01, 0x00});
    ASSERT_TRUE(client->send(req));
    EXPECT_EQ(client->recv(5), rtu(1, {0xAB, 0x01}));
}

TEST_F(SimRtu, OverflowEmptiesTheBufferAndReceptionGoesOn) {
    start(115200);
    // 600 bytes are more than the 512 that a logged request may hold, as checked at the end.
    Bytes junk(600, 0x2B);
    ASSERT_TRUE(client->send(junk));
    // Discards whatever the junk caused and lets the line fall silent, so that the next request
    // starts a new frame.
    client->drain(200ms);
    ASSERT_TRUE(client->send(rtu(1, fc03(3, 7))));
    EXPECT_EQ(client->recv(19), rtu(1, cold_room_hr_3_9));
    for (const auto& r : sim.take_log()) EXPECT_LE(r.request.size(), 512u);
}

TEST_F(SimRtu, TheReplyWaitsOutTheGapAndFaultsApply) {
    start(9600);
    SimFaults f;
    f.bad_crc_on = true;
    f.bad_crc_percent = 100;
    sim.set_faults(f);
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_TRUE(client->send(rtu(1, fc03(3, 1))));
    Bytes r = client->recv(7);
    const auto t1 = std::chrono::steady_clock::now();
    ASSERT_EQ(r.size(), 7u);
    // The gap is 3.5 characters of 11 bits: 38.5 / 9600 s is about 4010 microseconds.
    EXPECT_GE(t1 - t0, std::chrono::microseconds(4010));
    const std::uint16_t good = core::crc16(core::ByteView(r.data(), 5));
    // XOR leaves the bits in which the right and the received CRC differ. Exactly one may be set,
    // so the fault must flip a single bit and leave the data bytes alone.
    EXPECT_EQ(__builtin_popcount(good ^ static_cast<std::uint16_t>(r[5] | r[6] << 8)), 1);
}

TEST(SimRtuGap, TheReplyComesNoEarlierThanTheGapAfterTheRequest) {
    // At 9600 baud the gap follows from the character time. Above 19200 baud Modbus uses a fixed
    // 1750 microseconds, where 3.5 characters at 115200 would be only about 334.
    const std::pair<std::uint32_t, std::chrono::microseconds> cases[] = {{9600, 4010us}, {115200, 1750us}};
    for (const auto& [baud, gap] : cases) {
        SimRunner sim;
        ASSERT_FALSE(sim.start(shared_map(core::sample_map_cold_room()), "", true, 1, baud));
        PtyClient client(sim.pty_path());
        ASSERT_TRUE(client.ok());
        const auto t0 = std::chrono::steady_clock::now();
        ASSERT_TRUE(client.send(rtu(1, fc03(3, 1))));
        EXPECT_EQ(client.recv(7), rtu(1, {0x03, 2, 0xFF, 0x4C})) << baud;
        EXPECT_GE(std::chrono::steady_clock::now() - t0, gap) << baud;
    }
}
