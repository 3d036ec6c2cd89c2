// The engine's recorded frames of real exchanges with a pymodbus server, dissected by the inspector's
// field lines and by Wireshark's Modbus dissectors (tshark): both must read the same function, unit,
// addresses, quantities, register values and CRC verdict from every frame.
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "engine_driver.hpp"
#include "engine_fixture.hpp"
#include "korvel/core/frame.hpp"
#include "korvel/core/pdu.hpp"
#include "korvel/core/value.hpp"
#include "links_support.hpp"
#include "model/views/traffic/frame_fields.hpp"
#include "peer/peer_process.hpp"
#include "tshark_capture.hpp"

namespace korvel::app {
namespace {

using namespace std::chrono_literals;
using Bytes = std::vector<std::uint8_t>;
namespace eng = korvel::engine;
namespace etest = korvel::engine::testing;

// Ports the capture says the frames crossed; tshark picks its dissector by them.
constexpr std::uint16_t kCaptureServerPort = 502;
// The Decode As rule and the RTU port preference below are both built from this constant, so the
// three stay in step if it changes.
constexpr std::uint16_t kCaptureRtuPort = 4001;
// Must differ from both server ports, since the ports are what tells a request from a reply in the
// capture.
constexpr std::uint16_t kCaptureClientPort = 40123;

// Registers of every table and several types; indexes: a 0, f 1, n 2, s 3, c 4, d 5, t 6, g 7.
const char* const kFieldsPeerMap =
    R"({"title": "T", "registers": [)"
    R"({"address": 0, "name": "a", "type": "uint16", "writable": true},)"
    R"({"address": 2, "name": "f", "type": "float32", "writable": true, "unit": "bar"},)"
    R"({"address": 4, "name": "n", "type": "int32", "order": "CDAB"},)"
    R"({"address": 6, "name": "s", "type": "uint16", "sentinel": [106], "writable": true},)"
    R"({"address": 3, "name": "c", "kind": "coil", "type": "bool", "writable": true},)"
    R"({"address": 5, "name": "d", "kind": "discrete", "type": "bool"},)"
    R"({"address": 10, "name": "t", "kind": "input", "type": "uint16", "scale": {"mul": 0.1}, "unit": "C"},)"
    R"({"address": 12, "name": "g", "kind": "input", "type": "float32"}]})";

// Both members hold whole frames as they crossed the wire, with the MBAP header or the RTU unit
// byte and CRC. The request stays beside its reply because a read reply carries no start address
// and can't be placed on the map without it.
struct FieldsPeerExchange {
    Bytes request;
    Bytes reply;
};

// One request written straight to the server and its reply, read until `reply_size` bytes came or the
// time is up: the engine itself never sends the multiple-coil write.
std::optional<Bytes> fields_peer_exchange(std::uint16_t port, const Bytes& request, std::size_t reply_size) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::nullopt;
    // The three seconds bound each blocking call by itself, not the whole exchange. On Linux the
    // send limit also bounds connect.
    timeval limit{3, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Stays empty when the connect fails, the send is short, or the reply has the wrong size. The
    // callers' assertions turn that into a test failure.
    std::optional<Bytes> reply;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) == 0 &&
        ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == ssize_t(request.size())) {
        Bytes got;
        std::uint8_t buf[256];
        // TCP may hand over one reply in several pieces, so the loop gathers them; the cap on
        // reads keeps it finite.
        for (int reads = 0; reads < 50 && got.size() < reply_size; ++reads) {
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            // Zero means the server closed the connection, a negative count an error or the time
            // limit. Both end the reading, and the size check below decides the result.
            if (n <= 0) break;
            got.insert(got.end(), buf, buf + n);
        }
        // The size must match exactly: one recv can take up to 256 bytes, so a reply longer than
        // expected also ends the loop and is dropped here.
        if (got.size() == reply_size) reply = std::move(got);
    }
    ::close(fd);
    return reply;
}

// What our field lines say of a frame, in tshark's terms.
struct FieldsPeerReading {
    std::uint8_t code = 0;  // as sent, the exception bit included
    // Text, because tshark prints text. A member left empty means the frame has no such field,
    // which then equals tshark's empty column.
    std::string function;   // decimal, without the exception bit (as Wireshark shows it)
    std::string unit;
    std::string address;   // the start, coil or register address
    std::string quantity;  // the count of bits or registers
    std::string byte_count;
    std::string exception;  // decimal
    // Runs parallel to register_values with one entry for each 16-bit word, so a float32 adds two
    // entries to both.
    std::vector<std::string> register_numbers;
    std::vector<std::string> register_values;
    // Has no value when the frame produced no CRC row, as with MBAP.
    std::optional<bool> crc_ok;
    // Kept whole for the failure messages and for collecting the decoded values of mapped
    // registers.
    std::vector<FieldRow> rows;
};

// Keeps the leading decimal digits and drops a unit or remark after them: "12 registers" gives
// "12". Text that starts with no digit gives an empty string.
std::string fields_peer_number(const std::string& text) {
    std::size_t n = 0;
    while (n < text.size() && text[n] >= '0' && text[n] <= '9') ++n;
    return text.substr(0, n);
}

// Expects two-digit bytes with one separator between them, hence the step of three. "40 48 F5 C3"
// gives the bytes at offsets 0, 3, 6 and 9, then the words 16456 and 62915.
std::vector<std::uint16_t> fields_peer_words(const std::string& hex) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 3)
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(hex.substr(i, 2), nullptr, 16)));
    // Modbus sends the high byte of a register first. A last byte without a partner is left out.
    std::vector<std::uint16_t> words;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2)
        words.push_back(static_cast<std::uint16_t>((bytes[i] << 8) | bytes[i + 1]));
    return words;
}

// Sorts our rows into the reading by their exact names, so renaming a row in the inspector must be
// followed here. The request is needed only for replies; a request frame is decoded with none.
FieldsPeerReading fields_peer_read_ours(const Bytes& frame, bool mbap,
                                        const std::optional<core::Request>& request, const core::Map* map) {
    FieldsPeerReading r;
    // Protocol notation keeps addresses as plain numbers, which the address parsing below and the
    // comparison with tshark's reference number both rely on.
    r.rows = decode_frame_fields(frame, mbap, request, map, core::AddressNotation::Protocol);
    for (const FieldRow& row : r.rows) {
        if (row.name == "function") {
            r.code = static_cast<std::uint8_t>(std::stoul(row.value.substr(0, 2), nullptr, 16));
            // Clears the exception bit: a refused read of holding registers has code 0x83 and
            // function "3".
            r.function = std::to_string(r.code & 0x7F);
        } else if (row.name == "slave address" || row.name == "unit id") {
            r.unit = fields_peer_number(row.value);
        } else if (row.name == "start address" || row.name == "coil address" ||
                   row.name == "register address") {
            r.address = row.value;
        } else if (row.name == "quantity") {
            r.quantity = fields_peer_number(row.value);
        } else if (row.name == "byte count") {
            r.byte_count = fields_peer_number(row.value);
        } else if (row.name == "exception code") {
            // The row shows the code in hexadecimal, tshark in decimal; the conversion also drops
            // a leading zero, so "02" becomes "2".
            r.exception = std::to_string(std::stoul(row.value.substr(0, 2), nullptr, 16));
        } else if (row.name == "CRC") {
            // Any check result other than Passed counts as a bad CRC.
            r.crc_ok = row.check == FieldCheck::Passed;
        } else if (!row.address.empty()) {
            // One row may cover several registers, while tshark lists each word. The float at
            // address 2 with bytes 40 48 F5 C3 becomes register 2 with 16456 and register 3 with
            // 62915.
            const auto first = static_cast<unsigned>(std::stoul(row.address));
            const auto words = fields_peer_words(row.hex);
            for (std::size_t k = 0; k < words.size(); ++k) {
                // The mask wraps the number past 65535 back to 0, as a 16-bit address does.
                r.register_numbers.push_back(std::to_string((first + k) & 0xFFFF));
                r.register_values.push_back(std::to_string(words[k]));
            }
        }
    }
    return r;
}

// Every name looked up in a tshark row below has to be in this list. The fields of both framings
// are requested each time, and those of the other framing stay empty.
const std::vector<std::string> kFieldsPeerTsharkFields = {
    "mbtcp.trans_id",   "mbtcp.unit_id",        "mbrtu.unit_id",        "mbrtu.crc16.status",
    "modbus.func_code", "modbus.reference_num", "modbus.bit_cnt",       "modbus.word_cnt",
    "modbus.byte_cnt",  "modbus.regnum16",      "modbus.regval_uint16", "modbus.exception_code",
};

// tshark puts repeated occurrences of a field into one column with commas between them; this
// builds the same form. No parts give an empty string, equal to an empty column.
std::string fields_peer_join(const std::vector<std::string>& parts) {
    std::string s;
    for (const auto& p : parts) {
        if (!s.empty()) s += ',';
        s += p;
    }
    return s;
}

std::string fields_peer_dump(const std::vector<FieldRow>& rows) {
    std::string s;
    for (const auto& r : rows) s += fmt::format("  [{}] {} | {} | {}\n", r.hex, r.name, r.address, r.value);
    return s;
}

// Every frame of the exchanges through tshark, compared field by field with ours.
void fields_peer_expect_tshark_agrees(const std::vector<FieldsPeerExchange>& exchanges, bool mbap,
                                      const core::Map& map) {
    // All frames go through one conversation, so tshark can match each reply to the request before
    // it.
    korvel::testing::TcpConversation conversation(kCaptureClientPort,
                                                  mbap ? kCaptureServerPort : kCaptureRtuPort);
    std::vector<korvel::testing::PacketBytes> packets;
    for (const FieldsPeerExchange& e : exchanges) {
        // Request first, then reply: the comparison loop relies on even packets being requests,
        // odd ones replies, and on i / 2 being the exchange.
        packets.push_back(conversation.to_server(e.request));
        packets.push_back(conversation.to_client(e.reply));
    }
    // Wireshark's RTU dissector verifies the CRC only when this preference is on; without it there
    // is no verdict to compare.
    std::vector<std::string> options = {"-o", "mbrtu.crc_verification:TRUE"};
    if (!mbap) {
        // Decode As picks the RTU dissector; its port preference tells it which side asks, without which
        // a single write (the same bytes both ways) would stay unclassified.
        for (const std::string& o : {std::string("-d"), fmt::format("tcp.port=={},mbrtu", kCaptureRtuPort),
                                     std::string("-o"), fmt::format("mbrtu.tcp.port:{}", kCaptureRtuPort)})
            options.push_back(o);
    }
    const auto d = korvel::testing::run_tshark_fields(packets, options, kFieldsPeerTsharkFields);
    ASSERT_TRUE(d.problem.empty()) << d.problem;
    // Rows are matched to packets by position, so one missing or extra row would shift every
    // comparison after it.
    ASSERT_EQ(d.rows.size(), packets.size());

    // These tallies outlive the loop and show that the exchanges really covered the functions and
    // values of interest; agreement on a few empty frames would not be enough.
    std::set<std::uint8_t> functions_seen;
    std::size_t words_compared = 0;
    std::set<std::string> mapped_values;  // "name=value" of the map's registers, bad ones marked
    for (std::size_t i = 0; i < packets.size(); ++i) {
        const FieldsPeerExchange& e = exchanges[i / 2];
        const bool is_reply = i % 2 == 1;
        const Bytes& frame = is_reply ? e.reply : e.request;
        std::optional<core::Request> request;
        if (is_reply) {
            // The PDU starts after the seven-byte MBAP header, or after the RTU unit byte, and an
            // RTU frame ends in two CRC bytes. A read request is 12 bytes over TCP and 8 in RTU,
            // and both leave a PDU of 5.
            const std::size_t at = mbap ? 7 : 1;
            const std::size_t tail = mbap ? 0 : 2;
            const auto parsed =
                core::parse_request_pdu(std::span(e.request).subspan(at, e.request.size() - at - tail));
            ASSERT_TRUE(parsed.ok()) << i;
            request = parsed.value();
        }
        const FieldsPeerReading ours = fields_peer_read_ours(frame, mbap, request, &map);
        const korvel::testing::TsharkRow& theirs = d.rows[i];
        const std::string what = fmt::format("{} frame {} ({}):\n{}", mbap ? "MBAP" : "RTU", i,
                                             is_reply ? "reply" : "request", fields_peer_dump(ours.rows));
        functions_seen.insert(ours.code);
        EXPECT_EQ(ours.function, theirs.at("modbus.func_code")) << what;
        EXPECT_EQ(ours.unit, theirs.at(mbap ? "mbtcp.unit_id" : "mbrtu.unit_id")) << what;
        EXPECT_EQ(ours.address, theirs.at("modbus.reference_num")) << what;
        // tshark keeps the count of coils or discrete inputs in one field and that of registers in
        // another, while ours has a single quantity.
        const std::string& bits = theirs.at("modbus.bit_cnt");
        EXPECT_EQ(ours.quantity, bits.empty() ? theirs.at("modbus.word_cnt") : bits) << what;
        EXPECT_EQ(ours.byte_count, theirs.at("modbus.byte_cnt")) << what;
        EXPECT_EQ(ours.exception, theirs.at("modbus.exception_code")) << what;
        EXPECT_EQ(fields_peer_join(ours.register_numbers), theirs.at("modbus.regnum16")) << what;
        words_compared += ours.register_values.size();
        // Collects decoded values such as n=6881384: registers 4 and 5 hold 104 and 105, low word
        // first, so 105 * 65536 + 104. The input register at 10 holds 210, which the scale of 0.1
        // turns into 21.0.
        for (const FieldRow& row : ours.rows)
            if (!row.address.empty() && row.name != "not in map")
                mapped_values.insert(row.name + "=" + row.value +
                                     (row.value_tone == Tone::Danger ? " (bad)" : ""));
        EXPECT_EQ(fields_peer_join(ours.register_values), theirs.at("modbus.regval_uint16")) << what;
        if (mbap) {
            EXPECT_FALSE(ours.crc_ok.has_value()) << what;
        } else {
            // An assertion that stops here, because the next line reads the value.
            ASSERT_TRUE(ours.crc_ok.has_value()) << what;
            EXPECT_EQ(*ours.crc_ok ? "1" : "0", theirs.at("mbrtu.crc16.status"))
                << what << " (1 good, 0 bad)";
        }
    }
    // Polling gives 1 to 4 and the engine's writes give 5, 6 and 16; 15 and 0x83 come only from
    // the two hand-written exchanges. The sets must be equal, so an unexpected exception code
    // fails as well.
    EXPECT_EQ(functions_seen, (std::set<std::uint8_t>{1, 2, 3, 4, 5, 6, 15, 16, 0x83}));
    EXPECT_GT(words_compared, 20u);
    // Before the writes the server holds 100 + address; after them the float, the plain word and the
    // sentinel; input registers hold 200 + address. The int32 takes its low word first.
    for (const char* want : {"a=100", "a=555", "f=3.14 bar", "s=106 (bad)", "n=6881384", "t=21.0 C"})
        EXPECT_EQ(mapped_values.count(want), 1u) << want;
    // Register 6 holds 106 from the start and is written with 106 again, so the good form must not
    // appear before or after the write.
    EXPECT_EQ(mapped_values.count("s=106"), 0u) << "the sentinel is always shown bad";
}

// Gives each test its own folder with the map file and an engine driver on that folder. The tests
// add the server and the transport.
class FrameFieldsPeer : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = etest::make_temp_dir("frame-fields");
        etest::write_file(dir_ / "t.json", kFieldsPeerMap);
        driver_ = std::make_unique<etest::EngineDriver>(dir_);
    }
    void TearDown() override {
        // The engine is stopped before its folder is deleted. The error code overload keeps a
        // failed removal from throwing.
        driver_->shutdown();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }

    // The id "F" is the key by which the commands and the status lookups find this connection.
    // Unit 1 is also the unit of the hand-written frames, and the short interval keeps the polling
    // phases brief.
    static eng::ConnectionProfile profile(eng::TransportProfile transport) {
        eng::ConnectionProfile p;
        p.id = "F";
        p.name = "F";
        p.transport = std::move(transport);
        p.timeout_ms = 1000;
        eng::DeviceProfile d;
        d.unit = 1;
        d.name = "u1";
        d.map_file = "t.json";
        d.interval_ms = 50;
        p.devices = {d};
        return p;
    }

    template <typename F>
    bool wait_conn(F&& pred, std::chrono::milliseconds limit = 20s) {
        return driver_->wait_for(
            [&](const eng::SharedState& s) {
                // A connection with no status yet counts as not ready, so the wait goes on and the
                // predicate never sees a null pointer.
                const eng::ConnStatus* c = eng::find_conn_status(s.connections, "F");
                return c && pred(*c);
            },
            limit);
    }

    // Polls, writes a plain register, a float, the sentinel value and a coil, polls again; returns the
    // recorded exchanges of the connection and its unit's map.
    std::vector<FieldsPeerExchange> poll_and_write(eng::TransportProfile transport,
                                                   std::shared_ptr<const core::Map>& map) {
        driver_->send(eng::cmd::OpenConnection{profile(std::move(transport))});
        // Builds a predicate that holds once the unit has at least n successes. The map spans four
        // tables and one Modbus read covers a single table, so a full round takes at least four
        // requests.
        const auto polled_times = [](std::uint64_t n) {
            return [n](const eng::ConnStatus& c) { return !c.units.empty() && c.units[0].stats.ok >= n; };
        };
        EXPECT_TRUE(wait_conn(polled_times(4)));
        // The third argument is the register's index in the map, not its address: index 3 is s at
        // address 6. The fourth differs for each write.
        driver_->send(eng::cmd::WriteRegister{"F", 1, 0, 1, {555}});             // FC06
        driver_->send(eng::cmd::WriteRegister{"F", 1, 1, 2, {0x4048, 0xF5C3}});  // FC16, 3.14
        driver_->send(eng::cmd::WriteRegister{"F", 1, 3, 3, {106}});             // FC06, the sentinel
        driver_->send(eng::cmd::WriteRegister{"F", 1, 4, 4, {1}});               // FC05
        // Waits until none of the four writes is pending, whatever its outcome; whether the values
        // arrived shows later in the polled frames.
        EXPECT_TRUE(wait_conn([](const eng::ConnStatus& c) {
            return std::count_if(c.write_outcomes.begin(), c.write_outcomes.end(), [](const auto& w) {
                       return !std::holds_alternative<eng::write_outcome::Pending>(w.outcome);
                   }) == 4;
        }));
        // The count is taken after the writes have settled, so the four further successes come
        // later and can read back new values such as a=555.
        const std::uint64_t ok_now = driver_->read([](const eng::SharedState& s) {
            return eng::find_conn_status(s.connections, "F")->units[0].stats.ok;
        });
        EXPECT_TRUE(wait_conn(polled_times(ok_now + 4)));
        // Read before the close: a closed connection's status is gone at once.
        std::vector<FieldsPeerExchange> exchanges;
        driver_->read([&](const eng::SharedState& s) {
            const eng::ConnStatus* c = eng::find_conn_status(s.connections, "F");
            if (!c) return 0;
            // The shared pointer keeps the map alive after the connection is closed. If the
            // connection is missing, the caller's pointer stays null and its assertion fails.
            map = c->units.empty() ? nullptr : c->units[0].map;
            // A record without a reply has no pair to compare and is skipped.
            for (const eng::FrameRecord& r : c->frames.records)
                if (r.reply) exchanges.push_back({r.request, *r.reply});
            return 0;
        });
        driver_->send(eng::cmd::CloseConnection{"F"});
        return exchanges;
    }

    std::filesystem::path dir_;
    std::unique_ptr<etest::EngineDriver> driver_;
};

// Ten coils fill one data byte and part of a second. The first coil goes into the lowest bit, so
// the bytes are 0xCD and 0x01.
const core::Request kFieldsPeerCoilWrite =
    core::WriteMultipleCoils{2, {true, false, true, true, false, false, true, true, true, false}};

// The server's tables end at 100: an exception reply.
const core::Request kFieldsPeerBeyondTheTable = core::ReadHoldingRegisters{500, 2};

TEST_F(FrameFieldsPeer, ModbusTcpFramesReadTheSameInTshark) {
    const auto port = etest::closed_port();
    etest::PeerProcess server(etest::tcp_server_argv(port));
    ASSERT_TRUE(etest::wait_listening(server, port)) << "pymodbus is installed by the setup";
    std::shared_ptr<const core::Map> map;
    std::vector<FieldsPeerExchange> exchanges = poll_and_write(eng::TcpTransport{"127.0.0.1", port}, map);
    ASSERT_TRUE(map);
    // Four successes, four writes and four more successes make at least twelve answered exchanges.
    ASSERT_GE(exchanges.size(), 12u);
    const Bytes coils = core::build_tcp_frame(0x7001, 1, core::encode_request_pdu(kFieldsPeerCoilWrite));
    // Twelve bytes: the MBAP header of 7, then function, start address and quantity.
    const auto reply = fields_peer_exchange(port, coils, 12);
    ASSERT_TRUE(reply) << "the server answers a multiple-coil write";
    exchanges.push_back({coils, *reply});
    const Bytes beyond =
        core::build_tcp_frame(0x7002, 1, core::encode_request_pdu(kFieldsPeerBeyondTheTable));
    // Nine bytes: the MBAP header of 7, the function with its exception bit, and the exception
    // code.
    const auto refused = fields_peer_exchange(port, beyond, 9);
    ASSERT_TRUE(refused) << "the server refuses a read beyond its table";
    exchanges.push_back({beyond, *refused});
    fields_peer_expect_tshark_agrees(exchanges, true, *map);
}

TEST_F(FrameFieldsPeer, RtuOverTcpFramesReadTheSameInTshark) {
    const auto port = etest::closed_port();
    etest::PeerProcess server(
        {"/usr/bin/python3", etest::peers_dir() + "/modbus_server.py", "rtu-tcp", std::to_string(port)});
    ASSERT_TRUE(etest::wait_listening(server, port)) << "pymodbus is installed by the setup";
    std::shared_ptr<const core::Map> map;
    eng::RtuOverTcpTransport t;
    t.host = "127.0.0.1";
    t.port = port;
    t.line = core::LineSettings{19200, 8, core::Parity::None, 1};
    std::vector<FieldsPeerExchange> exchanges = poll_and_write(t, map);
    ASSERT_TRUE(map);
    ASSERT_GE(exchanges.size(), 12u);
    const Bytes coils = core::build_rtu_frame(1, core::encode_request_pdu(kFieldsPeerCoilWrite));
    // Eight bytes: the unit, the same five-byte PDU as over TCP, and the CRC.
    const auto reply = fields_peer_exchange(port, coils, 8);
    ASSERT_TRUE(reply) << "the server answers a multiple-coil write";
    exchanges.push_back({coils, *reply});
    const Bytes beyond = core::build_rtu_frame(1, core::encode_request_pdu(kFieldsPeerBeyondTheTable));
    // Five bytes: the unit, the function with its exception bit, the exception code and the CRC.
    const auto refused = fields_peer_exchange(port, beyond, 5);
    ASSERT_TRUE(refused) << "the server refuses a read beyond its table";
    exchanges.push_back({beyond, *refused});
    // A reply whose CRC bytes arrived swapped: both must call it bad.
    FieldsPeerExchange swapped = exchanges.front();
    // Only the copy is changed, so the intact exchange is still compared too. The unit and PDU
    // bytes stay as they were, and the other fields must still agree.
    std::swap(swapped.reply[swapped.reply.size() - 2], swapped.reply.back());
    exchanges.push_back(swapped);
    fields_peer_expect_tshark_agrees(exchanges, false, *map);
}

}  // namespace
}  // namespace korvel::app
