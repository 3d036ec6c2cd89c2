// Frames built by the core, read back by Wireshark's Modbus dissectors (tshark).
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "korvel/core/frame.hpp"
#include "korvel/core/pdu.hpp"

using namespace korvel::core;
namespace fs = std::filesystem;

namespace {

constexpr std::uint16_t kMbapPort = 502;
constexpr std::uint16_t kRtuUdpPort = 5020;

// ---- pcap writing (Ethernet / IPv4 / TCP or UDP), enough for a dissector to find its port.

void put_le32(Bytes& out, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void put_le16(Bytes& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void put_be16(Bytes& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
}
void put_be32(Bytes& out, std::uint32_t v) {
    put_be16(out, static_cast<std::uint16_t>(v >> 16));
    put_be16(out, static_cast<std::uint16_t>(v & 0xFFFF));
}

Bytes ipv4_packet(std::uint8_t protocol, const Bytes& payload) {
    Bytes h;
    h.push_back(0x45);
    h.push_back(0);
    put_be16(h, static_cast<std::uint16_t>(20 + payload.size()));
    put_be16(h, 1);       // identification
    put_be16(h, 0x4000);  // don't fragment
    h.push_back(64);
    h.push_back(protocol);
    put_be16(h, 0);
    for (int i = 0; i < 2; ++i) h.insert(h.end(), {127, 0, 0, 1});
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < h.size(); i += 2) sum += (static_cast<std::uint32_t>(h[i]) << 8) | h[i + 1];
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    const auto check = static_cast<std::uint16_t>(~sum);
    h[10] = static_cast<std::uint8_t>(check >> 8);
    h[11] = static_cast<std::uint8_t>(check & 0xFF);
    h.insert(h.end(), payload.begin(), payload.end());
    return h;
}

Bytes ethernet(const Bytes& ip) {
    Bytes f{0x02, 0, 0, 0, 0, 2, 0x02, 0, 0, 0, 0, 1, 0x08, 0x00};
    f.insert(f.end(), ip.begin(), ip.end());
    return f;
}

Bytes tcp_packet(std::uint16_t src, std::uint16_t dst, const Bytes& data) {
    Bytes t;
    put_be16(t, src);
    put_be16(t, dst);
    put_be32(t, 1);  // sequence
    put_be32(t, 1);  // acknowledgement
    t.push_back(5 << 4);
    t.push_back(0x18);  // PSH, ACK
    put_be16(t, 65535);
    put_be16(t, 0);
    put_be16(t, 0);
    t.insert(t.end(), data.begin(), data.end());
    return ethernet(ipv4_packet(6, t));
}

Bytes udp_packet(std::uint16_t src, std::uint16_t dst, const Bytes& data) {
    Bytes u;
    put_be16(u, src);
    put_be16(u, dst);
    put_be16(u, static_cast<std::uint16_t>(8 + data.size()));
    put_be16(u, 0);  // no checksum
    u.insert(u.end(), data.begin(), data.end());
    return ethernet(ipv4_packet(17, u));
}

bool write_pcap(const fs::path& path, const std::vector<Bytes>& packets) {
    Bytes out;
    put_le32(out, 0xA1B2C3D4);
    put_le16(out, 2);
    put_le16(out, 4);
    put_le32(out, 0);
    put_le32(out, 0);
    put_le32(out, 65535);
    put_le32(out, 1);  // Ethernet
    std::uint32_t second = 1700000000;
    for (const auto& p : packets) {
        put_le32(out, second++);
        put_le32(out, 0);
        put_le32(out, static_cast<std::uint32_t>(p.size()));
        put_le32(out, static_cast<std::uint32_t>(p.size()));
        out.insert(out.end(), p.begin(), p.end());
    }
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    return static_cast<bool>(f);
}

// ---- running tshark: a fixed argument vector, no shell, a private configuration, a time limit.

struct RunResult {
    bool started = false;
    int exit_code = -1;
    std::string out;
};

RunResult run_program(const std::vector<std::string>& args, const std::vector<std::string>& env,
                      std::chrono::seconds limit) {
    RunResult result;
    int pipe_fds[2];
    if (pipe2(pipe_fds, O_CLOEXEC) != 0) return result;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const auto& e : env) envp.push_back(const_cast<char*>(e.c_str()));
    envp.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipe_fds[1]);
    if (rc != 0) {
        close(pipe_fds[0]);
        return result;
    }
    result.started = true;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    bool timed_out = false;
    char buf[65536];
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timed_out = true;
            break;
        }
        pollfd pfd{pipe_fds[0], POLLIN, 0};
        const int ready = poll(&pfd, 1, static_cast<int>(left.count()));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) {
            timed_out = ready == 0;
            break;
        }
        const ssize_t n = read(pipe_fds[0], buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        result.out.append(buf, static_cast<std::size_t>(n));
    }
    close(pipe_fds[0]);
    if (timed_out) kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exit_code = (!timed_out && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
    return result;
}

std::optional<std::string> find_tshark() {
    for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
        const std::string p = std::string(dir) + "/tshark";
        if (access(p.c_str(), X_OK) == 0) return p;
    }
    return std::nullopt;
}

class TempDir {
  public:
    TempDir() {
        std::string tmpl = (fs::temp_directory_path() / "korvel-tshark-XXXXXX").string();
        if (mkdtemp(tmpl.data()) != nullptr) path_ = tmpl;
    }
    ~TempDir() {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

// One line of tshark's field output, split at '|'.
std::vector<std::string> split(const std::string& line, char sep) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = line.find(sep, start);
        parts.push_back(line.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return parts;
        start = at + 1;
    }
}

const std::vector<std::string> kFields = {
    "mbtcp.trans_id",  "mbtcp.prot_id",      "mbtcp.len",        "mbtcp.unit_id",        "mbrtu.unit_id",
    "mbrtu.crc16",     "mbrtu.crc16.status", "modbus.func_code", "modbus.reference_num", "modbus.bit_cnt",
    "modbus.word_cnt", "modbus.byte_cnt",    "modbus.data",      "modbus.regval_uint16",
};

using Row = std::map<std::string, std::string>;

struct Dissection {
    std::vector<Row> rows;  // one per packet, keyed by field name
    std::string problem;    // why there are no rows
};

// Runs tshark over the packets. The setup installs tshark, so a missing or broken one is a failure.
Dissection dissect_with_tshark(const std::vector<Bytes>& packets) {
    Dissection d;
    const auto tshark = find_tshark();
    if (!tshark) {
        d.problem = "tshark is not installed (Debian package tshark)";
        return d;
    }
    TempDir dir;
    if (dir.path().empty()) {
        d.problem = "no temporary folder for the capture";
        return d;
    }
    const fs::path pcap = dir.path() / "frames.pcap";
    if (!write_pcap(pcap, packets)) {
        d.problem = "cannot write the capture file";
        return d;
    }
    fs::create_directories(dir.path() / "config");
    // A private home and configuration: no user profile, preference or plugin changes what tshark reports.
    const std::vector<std::string> env = {
        "HOME=" + dir.path().string(),
        "XDG_CONFIG_HOME=" + (dir.path() / "config").string(),
        "XDG_CACHE_HOME=" + (dir.path() / "cache").string(),
        "PATH=/usr/bin:/bin",
        "LC_ALL=C",
    };
    const RunResult probe = run_program({*tshark, "-v"}, env, std::chrono::seconds(30));
    if (!probe.started || probe.exit_code != 0) {
        d.problem = fmt::format("{} cannot run here (exit code {})", *tshark, probe.exit_code);
        return d;
    }
    std::vector<std::string> args = {*tshark, "-n",
                                     "-r",    pcap.string(),
                                     "-o",    "mbrtu.crc_verification:TRUE",
                                     "-o",    fmt::format("mbrtu.udp.port:{}", kRtuUdpPort),
                                     "-o",    fmt::format("mbtcp.tcp.port:{}", kMbapPort),
                                     "-T",    "fields",
                                     "-E",    "separator=|",
                                     "-E",    "occurrence=a",
                                     "-E",    "aggregator=,"};
    for (const auto& f : kFields) {
        args.push_back("-e");
        args.push_back(f);
    }
    const RunResult run = run_program(args, env, std::chrono::seconds(60));
    if (!run.started || run.exit_code != 0) {
        d.problem = fmt::format("tshark failed on the capture (exit code {})", run.exit_code);
        return d;
    }
    for (const auto& line : split(run.out, '\n')) {
        if (line.empty()) continue;
        const auto cells = split(line, '|');
        Row row;
        for (std::size_t i = 0; i < kFields.size() && i < cells.size(); ++i) row[kFields[i]] = cells[i];
        d.rows.push_back(std::move(row));
    }
    return d;
}

// Wireshark shows the CRC field as its two wire bytes read high byte first (our CRC is sent low byte first).
std::string wireshark_crc(std::uint16_t crc) {
    return fmt::format("0x{:02x}{:02x}", crc & 0xFF, crc >> 8);
}

std::string hex(ByteView bytes) {
    std::string s;
    for (auto b : bytes) s += fmt::format("{:02x}", b);
    return s;
}

// What Wireshark should report for a request: the quantity field it fills and the value data it shows.
struct Expected {
    std::string bit_count;
    std::string word_count;
    std::string data;
    std::string registers;
};

Expected expected_fields(const Request& r) {
    Expected e;
    const std::string qty = std::to_string(request_quantity(r));
    switch (function_code(r)) {
        case 1:
        case 2:
            e.bit_count = qty;
            break;
        case 3:
        case 4:
            e.word_count = qty;
            break;
        case 5:
        case 6: {
            const Bytes pdu = encode_request_pdu(r);
            e.data = hex(ByteView(pdu).subspan(3, 2));
            break;
        }
        case 15: {
            e.bit_count = qty;
            const Bytes pdu = encode_request_pdu(r);
            e.data = hex(ByteView(pdu).subspan(6));
            break;
        }
        case 16: {
            e.word_count = qty;
            for (auto w : std::get<WriteMultipleRegisters>(r).values) {
                if (!e.registers.empty()) e.registers += ",";
                e.registers += std::to_string(w);
            }
            break;
        }
    }
    return e;
}

std::vector<Request> sample_requests() {
    std::vector<bool> many_coils(1968);
    for (std::size_t i = 0; i < many_coils.size(); ++i) many_coils[i] = (i % 3) == 0;
    std::vector<std::uint16_t> many_words(123);
    for (std::size_t i = 0; i < many_words.size(); ++i) many_words[i] = static_cast<std::uint16_t>(i * 517);
    return {
        ReadCoils{0, 1},
        ReadCoils{19, 37},
        ReadCoils{65535, 1},
        ReadDiscreteInputs{196, 22},
        ReadDiscreteInputs{1000, 2000},
        ReadHoldingRegisters{107, 3},
        ReadHoldingRegisters{65411, 125},
        ReadHoldingRegisters{0, 1},
        ReadInputRegisters{8, 1},
        ReadInputRegisters{300, 125},
        WriteSingleCoil{172, true},
        WriteSingleCoil{0, false},
        WriteSingleCoil{65535, true},
        WriteSingleRegister{1, 3},
        WriteSingleRegister{65535, 0xFFFF},
        WriteMultipleCoils{19, {true, false, true, true, false, false, true, true, true, false}},
        WriteMultipleCoils{65000, {true}},
        WriteMultipleCoils{0, many_coils},
        WriteMultipleRegisters{1, {10, 258}},
        WriteMultipleRegisters{65535, {7}},
        WriteMultipleRegisters{0, many_words},
    };
}

void expect_request_fields(const Row& row, const Request& r, const std::string& what) {
    const Expected e = expected_fields(r);
    EXPECT_EQ(row.at("modbus.func_code"), std::to_string(function_code(r))) << what;
    EXPECT_EQ(row.at("modbus.reference_num"), std::to_string(request_address(r))) << what;
    EXPECT_EQ(row.at("modbus.bit_cnt"), e.bit_count) << what;
    EXPECT_EQ(row.at("modbus.word_cnt"), e.word_count) << what;
    EXPECT_EQ(row.at("modbus.data"), e.data) << what;
    EXPECT_EQ(row.at("modbus.regval_uint16"), e.registers) << what;
}

}  // namespace

TEST(TsharkPeer, MbapRequestsReadBack) {
    const auto requests = sample_requests();
    std::vector<Bytes> packets;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const Bytes pdu = encode_request_pdu(requests[i]);
        const auto tid = static_cast<std::uint16_t>(0x0100 + i);
        // One connection per request, so no frame depends on reassembly across packets.
        packets.push_back(
            tcp_packet(static_cast<std::uint16_t>(40000 + i), kMbapPort, build_tcp_frame(tid, 17, pdu)));
    }
    const Dissection d = dissect_with_tshark(packets);
    ASSERT_TRUE(d.problem.empty()) << d.problem;
    ASSERT_EQ(d.rows.size(), requests.size());
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const Row& row = d.rows[i];
        const std::string what = format_request_summary(requests[i]);
        EXPECT_EQ(row.at("mbtcp.trans_id"), std::to_string(0x0100 + i)) << what;
        EXPECT_EQ(row.at("mbtcp.prot_id"), "0") << what;
        EXPECT_EQ(row.at("mbtcp.len"), std::to_string(encode_request_pdu(requests[i]).size() + 1)) << what;
        EXPECT_EQ(row.at("mbtcp.unit_id"), "17") << what;
        expect_request_fields(row, requests[i], what);
    }
}

TEST(TsharkPeer, RtuRequestsReadBackWithGoodCrc) {
    const auto requests = sample_requests();
    std::vector<Bytes> packets;
    std::vector<Bytes> frames;
    for (std::size_t i = 0; i < requests.size(); ++i) {
        frames.push_back(request_to_rtu_frame(static_cast<std::uint8_t>(1 + i), requests[i]));
        packets.push_back(udp_packet(40001, kRtuUdpPort, frames.back()));
    }
    const Dissection d = dissect_with_tshark(packets);
    ASSERT_TRUE(d.problem.empty()) << d.problem;
    ASSERT_EQ(d.rows.size(), requests.size());
    for (std::size_t i = 0; i < requests.size(); ++i) {
        const Row& row = d.rows[i];
        const std::string what = format_request_summary(requests[i]);
        const Bytes& f = frames[i];
        const std::uint16_t crc = crc16(ByteView(f).first(f.size() - 2));
        EXPECT_EQ(row.at("mbrtu.unit_id"), std::to_string(1 + i)) << what;
        EXPECT_EQ(row.at("mbrtu.crc16"), wireshark_crc(crc)) << what;
        EXPECT_EQ(row.at("mbrtu.crc16.status"), "1") << what << " (1 = good)";
        expect_request_fields(row, requests[i], what);
    }
}

TEST(TsharkPeer, RtuCrcVerdictsAgree) {
    // Damaged frames: both sides must call the CRC bad, and a good frame good.
    const Bytes good = request_to_rtu_frame(1, ReadHoldingRegisters{0, 1});
    Bytes swapped = good;
    std::swap(swapped[6], swapped[7]);
    Bytes flipped = request_to_rtu_frame(9, WriteSingleRegister{4, 0x1234});
    flipped.back() ^= 0x01;
    Bytes payload = request_to_rtu_frame(3, WriteMultipleRegisters{10, {1, 2, 3}});
    payload[9] ^= 0x80;
    const std::vector<Bytes> frames = {good, swapped, flipped, payload};

    std::vector<Bytes> packets;
    for (const auto& f : frames) packets.push_back(udp_packet(40001, kRtuUdpPort, f));
    const Dissection d = dissect_with_tshark(packets);
    ASSERT_TRUE(d.problem.empty()) << d.problem;
    ASSERT_EQ(d.rows.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const auto split_result = split_rtu_frame(frames[i]);
        const bool ours_good = split_result.ok();
        const bool theirs_good = d.rows[i].at("mbrtu.crc16.status") == "1";
        EXPECT_EQ(ours_good, theirs_good) << "frame " << i << ": " << hex(frames[i]);
        EXPECT_EQ(ours_good, i == 0);
        if (!ours_good) {
            const auto& mismatch = std::get<frame_error::CrcMismatch>(split_result.error());
            EXPECT_EQ(d.rows[i].at("mbrtu.crc16"), wireshark_crc(mismatch.received)) << i;
        }
    }
}
