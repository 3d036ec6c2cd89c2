/*
 * Builds captures in memory from the inside out: payload bytes get a TCP or UDP header, then an
 * IPv4 header, then an Ethernet header, and the finished frames are written to one pcap file. A
 * dissection puts that file in a temporary folder of its own, finds a tshark binary, checks that
 * it runs at all, and then runs it over the capture. Its standard output comes back through a pipe
 * and is cut into lines and cells, which are matched to the requested fields by position. Failures
 * along the way end up as text in the result's problem member, so a caller should look at that
 * before the rows.
 */
#pragma once
// Frames handed to Wireshark's dissectors: a pcap file of Ethernet / IPv4 / TCP or UDP packets around
// them, and tshark run over it with a private configuration, its field output split into rows.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace korvel::testing {

using PacketBytes = std::vector<std::uint8_t>;

inline void pcap_put_le32(PacketBytes& out, std::uint32_t v) {
    // Lowest byte first, whatever the host's byte order: 0xA1B2C3D4 is stored as D4 C3 B2 A1. The
    // pcap headers use this order, while the packet headers use the big-endian helpers.
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
inline void pcap_put_le16(PacketBytes& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}
inline void pcap_put_be16(PacketBytes& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
}
inline void pcap_put_be32(PacketBytes& out, std::uint32_t v) {
    pcap_put_be16(out, static_cast<std::uint16_t>(v >> 16));
    pcap_put_be16(out, static_cast<std::uint16_t>(v & 0xFFFF));
}

// An IPv4 packet from 127.0.0.1 to 127.0.0.1 with its header checksum.
inline PacketBytes ipv4_packet(std::uint8_t protocol, const PacketBytes& payload) {
    PacketBytes h;
    // Version 4 and a header of five 4-byte words, which is the 20 added to the payload size
    // below. Adding options would mean changing both.
    h.push_back(0x45);
    h.push_back(0);
    // The length field has 16 bits, so the payload, transport header included, must not exceed
    // 65515 bytes.
    pcap_put_be16(h, static_cast<std::uint16_t>(20 + payload.size()));
    pcap_put_be16(h, 1);       // identification
    pcap_put_be16(h, 0x4000);  // don't fragment
    h.push_back(64);
    h.push_back(protocol);
    // The checksum field has to be zero while the sum is taken; bytes 10 and 11 are filled in
    // afterwards.
    pcap_put_be16(h, 0);
    for (int i = 0; i < 2; ++i) h.insert(h.end(), {127, 0, 0, 1});
    // Ones' complement sum of the header's 16-bit words, with the carries folded back into the low
    // half. For a TCP segment without data (total length 40) the words add up to 0x1C331, which
    // folds to 0xC332, and the complement 0x3CCD is stored. The header's even length keeps h[i +
    // 1] in range, and the payload is appended only later because this checksum does not cover it.
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < h.size(); i += 2) sum += (static_cast<std::uint32_t>(h[i]) << 8) | h[i + 1];
    while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
    const auto check = static_cast<std::uint16_t>(~sum);
    h[10] = static_cast<std::uint8_t>(check >> 8);
    h[11] = static_cast<std::uint8_t>(check & 0xFF);
    h.insert(h.end(), payload.begin(), payload.end());
    return h;
}

inline PacketBytes ethernet_frame(const PacketBytes& ip) {
    // Destination address, source address, then type 0x0800 for IPv4. Both directions of a
    // conversation carry the same two addresses; only the ports tell them apart.
    PacketBytes f{0x02, 0, 0, 0, 0, 2, 0x02, 0, 0, 0, 0, 1, 0x08, 0x00};
    f.insert(f.end(), ip.begin(), ip.end());
    return f;
}

// A TCP segment with PSH and ACK set (no checksum: the dissectors do not check it by default).
inline PacketBytes tcp_packet(std::uint16_t src, std::uint16_t dst, const PacketBytes& data,
                              std::uint32_t seq = 1, std::uint32_t ack = 1) {
    PacketBytes t;
    pcap_put_be16(t, src);
    pcap_put_be16(t, dst);
    pcap_put_be32(t, seq);
    pcap_put_be32(t, ack);
    // The header length in 4-byte words sits in the upper four bits: 5 words are 20 bytes, so the
    // data starts right after the fixed header.
    t.push_back(5 << 4);
    t.push_back(0x18);  // PSH, ACK
    pcap_put_be16(t, 65535);
    pcap_put_be16(t, 0);
    pcap_put_be16(t, 0);
    t.insert(t.end(), data.begin(), data.end());
    return ethernet_frame(ipv4_packet(6, t));
}

inline PacketBytes udp_packet(std::uint16_t src, std::uint16_t dst, const PacketBytes& data) {
    PacketBytes u;
    pcap_put_be16(u, src);
    pcap_put_be16(u, dst);
    // The UDP length counts its own 8-byte header: 12 bytes of data give 20.
    pcap_put_be16(u, static_cast<std::uint16_t>(8 + data.size()));
    pcap_put_be16(u, 0);  // no checksum
    u.insert(u.end(), data.begin(), data.end());
    return ethernet_frame(ipv4_packet(17, u));
}

// Both directions of one TCP connection, numbered so that no segment looks like a retransmission.
class TcpConversation {
  public:
    TcpConversation(std::uint16_t client_port, std::uint16_t server_port)
        : client_port_(client_port), server_port_(server_port) {}
    PacketBytes to_server(const PacketBytes& data) {
        // The segment carries the current numbers, and only then does the sender's number advance
        // by the data size. If the client sends 10 bytes first, that segment has seq 1 and ack 1,
        // and the server's reply has seq 1 and ack 11. Packets should therefore be written to the
        // capture in the order they were built.
        PacketBytes p = tcp_packet(client_port_, server_port_, data, client_seq_, server_seq_);
        client_seq_ += static_cast<std::uint32_t>(data.size());
        return p;
    }
    PacketBytes to_client(const PacketBytes& data) {
        PacketBytes p = tcp_packet(server_port_, client_port_, data, server_seq_, client_seq_);
        server_seq_ += static_cast<std::uint32_t>(data.size());
        return p;
    }

  private:
    std::uint16_t client_port_;
    std::uint16_t server_port_;
    std::uint32_t client_seq_ = 1;
    std::uint32_t server_seq_ = 1;
};

inline bool write_pcap(const std::filesystem::path& path, const std::vector<PacketBytes>& packets) {
    PacketBytes out;
    // The reader learns the file's byte order from how this magic number is stored, so it must go
    // through the same little-endian helper as the fields after it.
    pcap_put_le32(out, 0xA1B2C3D4);
    pcap_put_le16(out, 2);
    pcap_put_le16(out, 4);
    pcap_put_le32(out, 0);
    pcap_put_le32(out, 0);
    pcap_put_le32(out, 65535);
    pcap_put_le32(out, 1);  // Ethernet
    // Each packet is stamped one second after the one before, so times rise in capture order and
    // are the same on every run.
    std::uint32_t second = 1700000000;
    for (const auto& p : packets) {
        pcap_put_le32(out, second++);
        pcap_put_le32(out, 0);
        // Captured length and original length are equal, which marks the frame as not truncated.
        pcap_put_le32(out, static_cast<std::uint32_t>(p.size()));
        pcap_put_le32(out, static_cast<std::uint32_t>(p.size()));
        out.insert(out.end(), p.begin(), p.end());
    }
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(out.data()), static_cast<std::streamsize>(out.size()));
    return static_cast<bool>(f);
}

// ---- running tshark: a fixed argument vector, no shell, a private configuration, a time limit.

struct RunResult {
    bool started = false;
    // Stays -1 when the program did not start, ran out of time or was ended by a signal.
    int exit_code = -1;
    std::string out;
};

inline RunResult run_program(const std::vector<std::string>& args, const std::vector<std::string>& env,
                             std::chrono::seconds limit) {
    RunResult result;
    int pipe_fds[2];
    // Close-on-exec keeps the pipe's own descriptors out of spawned programs; the child gets its
    // write end only through the dup2 onto standard output.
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
    // posix_spawn does not search PATH, so args[0] must be the program's path. The child sees only
    // the variables in env, nothing from the test process.
    const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    // The parent has to drop its write end, or the read below would never see end of file after
    // the child exits.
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
        // The remaining time is worked out anew on each pass, so neither a steady trickle of
        // output nor an interrupted poll extends the limit.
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
    // The kill comes before the wait, which would otherwise block on a program that is still
    // running. The wait then reaps the child; output read up to that point stays in the result.
    if (timed_out) kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    result.exit_code = (!timed_out && WIFEXITED(status)) ? WEXITSTATUS(status) : -1;
    return result;
}

inline std::optional<std::string> find_tshark() {
    // The first executable match wins. PATH is not consulted, and the result is a full path, as
    // run_program needs.
    for (const char* dir : {"/usr/bin", "/usr/local/bin", "/bin"}) {
        const std::string p = std::string(dir) + "/tshark";
        if (access(p.c_str(), X_OK) == 0) return p;
    }
    return std::nullopt;
}

class CaptureDir {
  public:
    CaptureDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "korvel-tshark-XXXXXX").string();
        // mkdtemp replaces the X's in place, so tmpl then holds the real name. On failure path_
        // stays empty, which callers must check.
        if (mkdtemp(tmpl.data()) != nullptr) path_ = tmpl;
    }
    ~CaptureDir() {
        std::error_code ec;
        // The error_code overload reports a failed removal without throwing, which matters in a
        // destructor.
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    // A copy would remove the same folder a second time, possibly while the other object still
    // uses it.
    CaptureDir(const CaptureDir&) = delete;
    CaptureDir& operator=(const CaptureDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// A text cut at every `sep`.
inline std::vector<std::string> split_fields(const std::string& line, char sep) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const std::size_t at = line.find(sep, start);
        // Empty pieces are kept, so positions stay aligned with the requested fields: "a||b" cut
        // at '|' gives "a", "" and "b". An empty text gives one empty piece.
        parts.push_back(line.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) return parts;
        start = at + 1;
    }
}

using TsharkRow = std::map<std::string, std::string>;

struct TsharkDissection {
    std::vector<TsharkRow> rows;  // one per packet, keyed by field name; repeated fields joined by ","
    std::string problem;          // why there are no rows
};

// Runs tshark over the packets with the given options ("-o", "-d" pairs) and reads back the fields.
// The setup installs tshark, so a missing or broken one is a problem to fail on, never a skip.
inline TsharkDissection run_tshark_fields(const std::vector<PacketBytes>& packets,
                                          const std::vector<std::string>& options,
                                          const std::vector<std::string>& fields) {
    TsharkDissection d;
    const auto tshark = find_tshark();
    if (!tshark) {
        d.problem = "tshark is not installed (Debian package tshark)";
        return d;
    }
    // Must live until the output has been read: leaving the function by any return removes the
    // capture and the configuration with it.
    CaptureDir dir;
    if (dir.path().empty()) {
        d.problem = "no temporary folder for the capture";
        return d;
    }
    const std::filesystem::path pcap = dir.path() / "frames.pcap";
    if (!write_pcap(pcap, packets)) {
        d.problem = "cannot write the capture file";
        return d;
    }
    std::filesystem::create_directories(dir.path() / "config");
    // A private home and configuration: no user profile, preference or plugin changes what tshark reports.
    const std::vector<std::string> env = {
        "HOME=" + dir.path().string(),
        "XDG_CONFIG_HOME=" + (dir.path() / "config").string(),
        "XDG_CACHE_HOME=" + (dir.path() / "cache").string(),
        "PATH=/usr/bin:/bin",
        "LC_ALL=C",
    };
    // Asking for the version first tells an installation that cannot run from a failure on this
    // particular capture.
    const RunResult probe = run_program({*tshark, "-v"}, env, std::chrono::seconds(30));
    if (!probe.started || probe.exit_code != 0) {
        d.problem = *tshark + " cannot run here (exit code " + std::to_string(probe.exit_code) + ")";
        return d;
    }
    // With -n addresses and ports stay numeric, so the fields do not depend on the machine's name
    // tables.
    std::vector<std::string> args = {*tshark, "-n", "-r", pcap.string()};
    args.insert(args.end(), options.begin(), options.end());
    // The separator must match the one the lines are cut at below. All occurrences of a field are
    // asked for and joined by commas into one cell.
    for (const char* a : {"-T", "fields", "-E", "separator=|", "-E", "occurrence=a", "-E", "aggregator=,"})
        args.emplace_back(a);
    // The order of the -e options sets the order of the columns, which is how cells find their
    // names again.
    for (const auto& f : fields) {
        args.emplace_back("-e");
        args.push_back(f);
    }
    const RunResult run = run_program(args, env, std::chrono::seconds(60));
    if (!run.started || run.exit_code != 0) {
        d.problem = "tshark failed on the capture (exit code " + std::to_string(run.exit_code) + ")";
        return d;
    }
    for (const auto& line : split_fields(run.out, '\n')) {
        // The newline that ends the output leaves an empty last piece, which is not a packet.
        if (line.empty()) continue;
        const auto cells = split_fields(line, '|');
        TsharkRow row;
        // Bounded by both sizes: a field without a cell is left out of the row, so look it up with
        // find or at with that in mind.
        for (std::size_t i = 0; i < fields.size() && i < cells.size(); ++i) row[fields[i]] = cells[i];
        d.rows.push_back(std::move(row));
    }
    return d;
}

}  // namespace korvel::testing
