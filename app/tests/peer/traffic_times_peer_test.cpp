// The engine polls a pymodbus server while dumpcap captures the loopback interface: the Traffic tab and
// its frame-log export must give every request the time of day tshark reads from the capture, however
// long after the last status change the tab is first drawn.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "engine_driver.hpp"
#include "engine_fixture.hpp"
#include "links_support.hpp"
#include "model/views/traffic/traffic_step.hpp"
#include "peer/peer_process.hpp"
#include "support/no_desktop.hpp"
#include "tshark_capture.hpp"

namespace korvel::app {
namespace {

using namespace std::chrono_literals;
namespace eng = korvel::engine;
namespace etest = korvel::engine::testing;

constexpr std::int64_t kTimesDayMs = 86'400'000;
// A request leaves within this of the time the engine stamps on it, even under a loaded sanitizer run;
// the fault this guards against put every frame a whole status-change gap (here at least 1 s) late.
constexpr std::int64_t kTimesToleranceMs = 100;

// dumpcap on the loopback interface, keeping one TCP port's packets in a pcap file.
class LoopbackCapture {
  public:
    LoopbackCapture(const std::filesystem::path& file, std::uint16_t port) : file_(file) {
        std::vector<std::string> args = {"/usr/bin/dumpcap", "-i",          "lo", "-f", fmt::format("tcp port {}", port),
                                         "-w",               file.string(), "-P", "-q"};
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // A private home: no user profile changes what is captured.
        std::string home = "HOME=" + file.parent_path().string();
        std::string path = "PATH=/usr/bin:/bin";
        char* envp[] = {home.data(), path.data(), nullptr};
        posix_spawn_file_actions_t fa;
        posix_spawn_file_actions_init(&fa);
        posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
        if (posix_spawn(&pid_, argv[0], &fa, nullptr, argv.data(), envp) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&fa);
    }
    ~LoopbackCapture() { stop(); }
    LoopbackCapture(const LoopbackCapture&) = delete;
    LoopbackCapture& operator=(const LoopbackCapture&) = delete;

    // dumpcap writes the file's header once the interface is open: from then on every packet is kept.
    bool wait_capturing() {
        for (int i = 0; i < 1500 && pid_ > 0; ++i) {
            struct stat st {};
            if (::stat(file_.c_str(), &st) == 0 && st.st_size >= 24) return true;
            if (::waitpid(pid_, nullptr, WNOHANG) == pid_) pid_ = -1;
            std::this_thread::sleep_for(20ms);
        }
        return false;
    }
    // SIGTERM lets dumpcap write out what it holds; it is killed only when it hangs.
    bool stop() {
        if (pid_ <= 0) return false;
        ::kill(pid_, SIGTERM);
        int status = 0;
        for (int i = 0; i < 3000; ++i) {
            if (::waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                return true;
            }
            std::this_thread::sleep_for(10ms);
        }
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
        pid_ = -1;
        return false;
    }

  private:
    std::filesystem::path file_;
    pid_t pid_ = -1;
};

// The wire time (UTC microseconds) of every request to `port` in the capture, by MBAP transaction id.
std::map<std::uint16_t, std::int64_t> times_on_the_wire(const std::filesystem::path& pcap, std::uint16_t port,
                                                        std::string& problem) {
    std::map<std::uint16_t, std::int64_t> out;
    const auto tshark = korvel::testing::find_tshark();
    if (!tshark) {
        problem = "tshark is not installed (Debian package tshark)";
        return out;
    }
    const std::filesystem::path home = pcap.parent_path();
    const std::vector<std::string> env = {"HOME=" + home.string(), "XDG_CONFIG_HOME=" + (home / "config").string(),
                                          "PATH=/usr/bin:/bin", "LC_ALL=C"};
    const auto run = korvel::testing::run_program(
        {*tshark, "-n", "-r", pcap.string(), "-d", fmt::format("tcp.port=={},mbtcp", port), "-Y",
         fmt::format("mbtcp && tcp.dstport == {}", port), "-T", "fields", "-E", "separator=|", "-e",
         "mbtcp.trans_id", "-e", "frame.time_epoch"},
        env, 60s);
    if (!run.started || run.exit_code != 0) {
        problem = fmt::format("tshark failed on the capture (exit code {})", run.exit_code);
        return out;
    }
    for (const std::string& line : korvel::testing::split_fields(run.out, '\n')) {
        const auto cells = korvel::testing::split_fields(line, '|');
        if (cells.size() != 2 || cells[0].empty()) continue;
        // "1797579052.460683000": whole seconds, then nanoseconds.
        const auto dot = cells[1].find('.');
        const std::int64_t secs = std::stoll(cells[1].substr(0, dot));
        const std::int64_t micros = dot == std::string::npos ? 0 : std::stoll((cells[1].substr(dot + 1) + "000000").substr(0, 6));
        // A packet that carries two requests lists both transaction ids.
        for (const std::string& id : korvel::testing::split_fields(cells[0], ',')) {
            if (id.empty()) continue;
            const auto tid = static_cast<std::uint16_t>(std::stoul(id));
            if (!out.emplace(tid, secs * 1'000'000 + micros).second)
                problem = fmt::format("transaction {} seen twice", tid);
        }
    }
    return out;
}

// "hh:mm:ss.mmm" at the end of `text` as milliseconds of the day.
std::optional<std::int64_t> times_day_ms(const std::string& text) {
    if (text.size() < 12) return std::nullopt;
    unsigned h = 0, m = 0, s = 0, ms = 0;
    if (std::sscanf(text.c_str() + text.size() - 12, "%2u:%2u:%2u.%3u", &h, &m, &s, &ms) != 4) return std::nullopt;
    return ((std::int64_t(h) * 60 + m) * 60 + s) * 1000 + ms;
}

// Shown minus wire, in milliseconds, across midnight the short way.
std::int64_t times_gap_ms(std::int64_t shown_ms, std::int64_t wire_utc_us) {
    const std::int64_t local_ms = local_wall_us(wire_utc_us) / 1000;
    std::int64_t gap = ((shown_ms - local_ms) % kTimesDayMs + kTimesDayMs) % kTimesDayMs;
    if (gap > kTimesDayMs / 2) gap -= kTimesDayMs;
    return gap;
}

std::uint16_t times_tid(const eng::FrameRecord& f) {
    return static_cast<std::uint16_t>((f.request.at(0) << 8) | f.request.at(1));
}

TEST(TrafficTimesPeer, EveryFrameAndItsExportCarryTheTimeTsharkSawOnTheWire) {
    testing::NoDesktop desktop;
    const std::filesystem::path dir = etest::make_temp_dir("traffic-times");
    struct Cleanup {
        std::filesystem::path dir;
        ~Cleanup() {
            std::error_code ec;
            std::filesystem::remove_all(dir, ec);
        }
    } cleanup{dir};
    etest::write_file(dir / "t.json",
                      R"({"title": "T", "registers": [{"address": 0, "name": "a", "type": "uint16"}]})");
    const std::uint16_t port = etest::closed_port();

    LoopbackCapture capture(dir / "wire.pcap", port);
    if (!capture.wait_capturing()) {
        if (::geteuid() != 0)
            GTEST_SKIP() << "cannot run on this machine: capturing on the loopback interface needs root or "
                            "dumpcap's capture capabilities";
        FAIL() << "dumpcap does not capture on the loopback interface";
    }
    etest::PeerProcess server(etest::tcp_server_argv(port));
    ASSERT_TRUE(etest::wait_listening(server, port)) << "pymodbus is installed by the setup";

    eng::SharedState snapshot;
    {
        etest::EngineDriver driver(dir);
        eng::ConnectionProfile p;
        p.id = "T";
        p.name = "T";
        p.transport = eng::TcpTransport{"127.0.0.1", port, std::nullopt};
        p.timeout_ms = 1000;
        eng::DeviceProfile d;
        d.unit = 1;
        d.name = "u1";
        d.map_file = "t.json";
        d.interval_ms = 50;
        p.devices = {d};
        driver.send(eng::cmd::OpenConnection{std::move(p)});
        ASSERT_TRUE(driver.wait_for(
            [](const eng::SharedState& s) {
                const eng::ConnStatus* c = eng::find_conn_status(s.connections, "T");
                return c && c->frames.size() >= 24;
            },
            30s));
        // Read before the close: a closed connection's status is gone at once.
        snapshot = driver.read([](const eng::SharedState& s) { return s; });
        driver.send(eng::cmd::CloseConnection{"T"});
        driver.shutdown();
    }
    server.stop();
    ASSERT_TRUE(capture.stop()) << "dumpcap ended on SIGTERM";

    std::string problem;
    const auto wire = times_on_the_wire(dir / "wire.pcap", port, problem);
    ASSERT_TRUE(problem.empty()) << problem;
    const eng::ConnStatus* conn = eng::find_conn_status(snapshot.connections, "T");
    ASSERT_NE(conn, nullptr);
    ASSERT_GE(conn->frames.size(), 24u);

    // The tab is first drawn well after the status last changed, as on a quiet line.
    const auto engine_now = [] { return eng::micros_since(eng::time_base(), eng::Clock::now()); };
    for (int i = 0; i < 500 && engine_now() < snapshot.changed_at + 1'000'000; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_GE(engine_now(), snapshot.changed_at + 1'000'000);

    TrafficViewState state{"T"};
    // On a loaded machine the capture may start a few frames late or lose a packet: a frame it lacks is
    // not compared, but at least half of them are.
    std::vector<std::optional<std::int64_t>> wire_of_frame;
    std::size_t compared = 0;
    for (const eng::FrameRecord& f : conn->frames.records) {
        const auto on_wire = wire.find(times_tid(f));
        if (on_wire == wire.end()) {
            wire_of_frame.emplace_back();
            continue;
        }
        ++compared;
        wire_of_frame.emplace_back(on_wire->second);
        state.selected_frame = f.seq;
        const TrafficFrame shown = traffic_frame(state, snapshot, "T", std::nullopt, core::AddressNotation::Protocol);
        ASSERT_TRUE(shown.inspector.has_value());
        const auto shown_ms = times_day_ms(shown.inspector->subtitle);
        ASSERT_TRUE(shown_ms) << shown.inspector->subtitle;
        EXPECT_LE(std::abs(times_gap_ms(*shown_ms, on_wire->second)), kTimesToleranceMs)
            << "the Traffic tab's frame #" << f.seq << ": " << shown.inspector->subtitle << ", off by "
            << times_gap_ms(*shown_ms, on_wire->second) << " ms";
        traffic_step(state, shown, {}, dir / "recordings", {});
    }
    EXPECT_GE(2 * compared, conn->frames.records.size()) << "the capture holds most frames";

    // The CSV export: a header, then one line per frame, oldest first, its time the first field.
    state.selected_frame.reset();
    TrafficInput input;
    input.toolbar = TrafficToolbarInput{.export_format = FrameLogFormat::Csv};
    const TrafficFrame shown = traffic_frame(state, snapshot, "T", std::nullopt, core::AddressNotation::Protocol);
    traffic_step(state, shown, input, dir / "recordings", {});
    const std::optional<PendingToast> toast = poll_frame_log_export(state);
    ASSERT_TRUE(toast.has_value());
    std::ifstream csv(toast->body);
    ASSERT_TRUE(csv) << toast->body;
    std::string line;
    std::getline(csv, line);
    std::size_t n = 0;
    for (; std::getline(csv, line) && n < wire_of_frame.size(); ++n) {
        const std::string time = line.substr(0, line.find(','));
        const auto shown_ms = times_day_ms(time);
        ASSERT_TRUE(shown_ms) << line;
        if (!wire_of_frame[n]) continue;
        EXPECT_LE(std::abs(times_gap_ms(*shown_ms, *wire_of_frame[n])), kTimesToleranceMs)
            << "the export's line " << n + 1 << ": " << time << ", off by "
            << times_gap_ms(*shown_ms, *wire_of_frame[n]) << " ms";
    }
    EXPECT_EQ(n, wire_of_frame.size());
}

}  // namespace
}  // namespace korvel::app
