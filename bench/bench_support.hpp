#pragma once
// Pieces the link, simulator and RTU benchmarks share: the run mode, a select() libmodbus server, maps
// written to a temporary folder, a real engine with its thread's CPU clock, and round arithmetic.
#include <modbus.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sched.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "korvel/engine/commands.hpp"
#include "korvel/engine/engine.hpp"
#include "korvel/engine/shared.hpp"

namespace korvel::bench {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// KORVEL_BENCH_FULL=1 selects the long runs; the default is short enough for every CI run.
inline bool full_mode() {
    const char* v = std::getenv("KORVEL_BENCH_FULL");
    return v && *v && std::string_view(v) != "0";
}

inline void print_mode(std::string_view what, std::string_view full_text, std::string_view short_text) {
    fmt::print("{}: {} mode ({})\n", what, full_mode() ? "full" : "short",
               full_mode() ? full_text : short_text);
}

inline double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

// The value at fraction q (0..1) of a sorted list.
template <typename T>
T quantile(const std::vector<T>& sorted, double q) {
    if (sorted.empty()) return T{};
    const auto i = static_cast<std::size_t>(q * static_cast<double>(sorted.size() - 1) + 0.5);
    return sorted[std::min(i, sorted.size() - 1)];
}

// Empties `v` with room for `n` elements, its pages touched, so that filling it during a measurement
// neither copies it nor faults in new memory.
template <typename T>
void make_room(std::vector<T>& v, std::size_t n) {
    v.resize(n);
    v.clear();
}

// CPU seconds the calling thread has used so far.
inline double thread_cpu_seconds() {
    timespec ts{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// What the kernel counted for one thread (its schedstat): seconds on a CPU, seconds runnable but waiting
// for a CPU, and the number of times it was given one. Waiting that a busy machine adds to a wake-up shows
// here, apart from the program's own time.
struct SchedCounts {
    double run_s = 0;
    double wait_s = 0;
    std::uint64_t slices = 0;

    // The average wait for a CPU per time given one since `before`, in microseconds.
    double wait_us_per_slice(const SchedCounts& before) const {
        const std::uint64_t n = slices > before.slices ? slices - before.slices : 0;
        return n ? (wait_s - before.wait_s) * 1e6 / static_cast<double>(n) : 0.0;
    }
};

inline SchedCounts read_sched_counts(const std::filesystem::path& schedstat) {
    std::ifstream in(schedstat);
    std::uint64_t run = 0;
    std::uint64_t wait = 0;
    SchedCounts c;
    if (in >> run >> wait >> c.slices) {
        c.run_s = static_cast<double>(run) / 1e9;
        c.wait_s = static_cast<double>(wait) / 1e9;
    }
    return c;
}

// The calling thread's counts.
inline SchedCounts own_sched_counts() {
    return read_sched_counts("/proc/thread-self/schedstat");
}

// The counts of this process's first thread named `name`; zeros when there is none.
inline SchedCounts thread_sched_counts(std::string_view name) {
    std::error_code ec;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task", ec)) {
        std::ifstream comm(task.path() / "comm");
        std::string c;
        if (std::getline(comm, c) && c == name) return read_sched_counts(task.path() / "schedstat");
    }
    return {};
}

// The machine's one-minute load average; 0 when unknown.
inline double load_average() {
    std::ifstream in("/proc/loadavg");
    double l = 0;
    in >> l;
    return l;
}

inline double seconds_since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// Requests per side and round of a side-by-side comparison, and of its warm-up.
inline int requests_per_side() {
    return full_mode() ? 10'000 : 1'000;
}
inline int warm_up_requests() {
    return full_mode() ? 2'000 : 200;
}

// Requests per second of a libmodbus client reading `n` times.
template <typename Client>
double client_rate(Client& client, int n) {
    const auto a = Clock::now();
    const int ok = client.read(n);
    return ok / seconds_since(a);
}

// Two sides measured in turns: one warm-up each, then five rounds of A then B, each round printed. `rate`
// runs that many requests and returns requests per second. Returns the median of the ratios A / B.
inline double interleaved_rounds(std::string_view a_name, const std::function<double(int)>& a_rate,
                                 std::string_view b_name, const std::function<double(int)>& b_rate) {
    constexpr int rounds = 5;
    a_rate(warm_up_requests());
    b_rate(warm_up_requests());
    std::vector<double> ratios;
    for (int round = 1; round <= rounds; ++round) {
        const double a = a_rate(requests_per_side());
        const double b = b_rate(requests_per_side());
        const double ratio = b > 0 ? a / b : 0;
        fmt::print("  round {}: {} {:.0f}/s, {} {:.0f}/s, ratio {:.3f}\n", round, a_name, a, b_name, b,
                   ratio);
        ratios.push_back(ratio);
    }
    return median(ratios);
}

// Pins threads to single CPUs for the life of the object and gives each its former CPUs back at the
// end. Two clients compared in turns against one server are each pinned to the same CPU and the server
// to another, so both sides cross the same cores and neither gains or loses from where the scheduler
// happened to put it. Does nothing, and says so, where the process may use only one CPU (or its CPUs
// cannot be read).
class PinnedThreads {
  public:
    PinnedThreads() {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (::sched_getaffinity(0, sizeof set, &set) == 0) {
            for (int c = 0; c < CPU_SETSIZE; ++c)
                if (CPU_ISSET(c, &set)) cpus_.push_back(c);
        }
        if (cpus_.size() < 2) {
            cpus_.clear();
            fmt::print("  fewer than two CPUs known for the process: the threads are not pinned\n");
        }
    }
    ~PinnedThreads() {
        for (auto& [t, set] : pinned_) ::pthread_setaffinity_np(t, sizeof set, &set);
    }
    PinnedThreads(const PinnedThreads&) = delete;
    PinnedThreads& operator=(const PinnedThreads&) = delete;
    // Pins the calling thread, which ends before this object, to the `index`-th CPU the process may use
    // past the first `skip` (counting round again over those): threads of a round share CPUs that the
    // long-lived ones do not use.
    void pin_current(std::size_t index, std::size_t skip) {
        if (cpus_.size() <= skip) return;
        const cpu_set_t one = only(cpus_[skip + index % (cpus_.size() - skip)]);
        ::pthread_setaffinity_np(::pthread_self(), sizeof one, &one);
    }
    // Pins `t` to the `index`-th CPU the process may use (counting round again past the last); a thread
    // may be moved again.
    void pin(pthread_t t, std::size_t index) {
        if (cpus_.empty()) return;
        const bool known = std::any_of(pinned_.begin(), pinned_.end(),
                                       [&](const auto& p) { return ::pthread_equal(p.first, t); });
        cpu_set_t before;
        if (!known && ::pthread_getaffinity_np(t, sizeof before, &before) != 0) return;
        const cpu_set_t one = only(cpus_[index % cpus_.size()]);
        if (::pthread_setaffinity_np(t, sizeof one, &one) == 0 && !known) pinned_.emplace_back(t, before);
    }

  private:
    static cpu_set_t only(int cpu) {
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(cpu, &set);
        return set;
    }
    std::vector<int> cpus_;
    std::vector<std::pair<pthread_t, cpu_set_t>> pinned_;
};

// A libmodbus Modbus TCP server on 127.0.0.1, on a port the system picks, serving holding registers
// 0..count-1 (value = address) to any number of clients from one thread with a select() loop, the way
// libmodbus's own many-clients example serves them.
class LibmodbusServer {
  public:
    explicit LibmodbusServer(int count = 125) {
        map_ = modbus_mapping_new(0, 0, count, 0);
        for (int i = 0; i < count; ++i) map_->tab_registers[i] = static_cast<std::uint16_t>(i);
        ctx_ = modbus_new_tcp("127.0.0.1", 0);
        listen_ = modbus_tcp_listen(ctx_, 16);
        sockaddr_in a{};
        socklen_t len = sizeof a;
        if (listen_ >= 0 && ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            port_ = ntohs(a.sin_port);
        if (::pipe(wake_) != 0) wake_[0] = wake_[1] = -1;
        thread_ = std::thread([this] { serve(); });
    }
    ~LibmodbusServer() {
        if (wake_[1] >= 0) {
            const char c = 0;
            [[maybe_unused]] auto n = ::write(wake_[1], &c, 1);
        }
        thread_.join();
        for (int fd : {listen_, wake_[0], wake_[1]})
            if (fd >= 0) ::close(fd);
        modbus_free(ctx_);
        modbus_mapping_free(map_);
    }
    LibmodbusServer(const LibmodbusServer&) = delete;
    LibmodbusServer& operator=(const LibmodbusServer&) = delete;
    std::uint16_t port() const { return port_; }
    pthread_t native_thread() { return thread_.native_handle(); }

    // One request as the server saw it: when it arrived (the engine's microseconds) and its unit id.
    struct Arrival {
        std::uint64_t at_us = 0;
        std::uint8_t unit = 0;
    };
    // From now on every request's arrival is kept. Room for `expected` of them is made and touched
    // first: growing the list while serving would delay replies, and so the lateness measured.
    void keep_arrivals(std::size_t expected) {
        std::lock_guard lock(arrivals_mu_);
        make_room(arrivals_, expected);
        keep_arrivals_ = true;
    }
    std::vector<Arrival> arrivals() const {
        std::lock_guard lock(arrivals_mu_);
        return arrivals_;
    }

  private:
    void serve() {
        if (listen_ < 0 || wake_[0] < 0) return;
        fd_set all;
        FD_ZERO(&all);
        FD_SET(listen_, &all);
        FD_SET(wake_[0], &all);
        int top = std::max(listen_, wake_[0]);
        std::vector<int> clients;
        std::uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
        for (;;) {
            fd_set ready = all;
            if (::select(top + 1, &ready, nullptr, nullptr, nullptr) < 0) {
                if (errno == EINTR) continue;
                break;
            }
            if (FD_ISSET(wake_[0], &ready)) break;
            if (FD_ISSET(listen_, &ready)) {
                const int fd = ::accept(listen_, nullptr, nullptr);
                if (fd >= 0 && fd < FD_SETSIZE) {
                    FD_SET(fd, &all);
                    top = std::max(top, fd);
                    clients.push_back(fd);
                } else if (fd >= 0) {
                    ::close(fd);
                }
            }
            for (std::size_t i = 0; i < clients.size();) {
                const int fd = clients[i];
                if (!FD_ISSET(fd, &ready)) {
                    ++i;
                    continue;
                }
                modbus_set_socket(ctx_, fd);
                const int rc = modbus_receive(ctx_, query);
                if (rc > 0) {
                    note_arrival(query[6]);  // the MBAP header's unit id
                    modbus_reply(ctx_, query, rc, map_);
                } else if (rc == -1) {
                    ::close(fd);
                    FD_CLR(fd, &all);
                    clients.erase(clients.begin() + static_cast<std::ptrdiff_t>(i));
                    continue;
                }
                ++i;
            }
        }
        for (int fd : clients) ::close(fd);
    }
    void note_arrival(std::uint8_t unit) {
        std::lock_guard lock(arrivals_mu_);
        if (keep_arrivals_)
            arrivals_.push_back({engine::micros_since(engine::time_base(), Clock::now()), unit});
    }

    mutable std::mutex arrivals_mu_;
    bool keep_arrivals_ = false;
    std::vector<Arrival> arrivals_;
    modbus_t* ctx_ = nullptr;
    modbus_mapping_t* map_ = nullptr;
    int listen_ = -1;
    int wake_[2] = {-1, -1};
    std::uint16_t port_ = 0;
    std::thread thread_;
};

// A connected libmodbus TCP client.
class LibmodbusClient {
  public:
    explicit LibmodbusClient(std::uint16_t port) : ctx_(modbus_new_tcp("127.0.0.1", port)) {
        modbus_set_slave(ctx_, 1);
        modbus_set_response_timeout(ctx_, 2, 0);
        ok_ = port != 0 && modbus_connect(ctx_) == 0;
    }
    ~LibmodbusClient() {
        if (ok_) modbus_close(ctx_);
        modbus_free(ctx_);
    }
    LibmodbusClient(const LibmodbusClient&) = delete;
    LibmodbusClient& operator=(const LibmodbusClient&) = delete;
    bool ok() const { return ok_; }
    // FC 03 of `count` (1 to 125) registers from address 0 of `unit`; whether it succeeded.
    bool read_unit(std::uint8_t unit, int count) {
        std::uint16_t regs[125];
        if (count < 1 || count > 125) return false;
        modbus_set_slave(ctx_, unit);
        return modbus_read_registers(ctx_, 0, count, regs) == count;
    }
    // FC 03 of `count` (1 to 125) registers from `address`; whether it succeeded.
    bool read_at(int address, int count) {
        std::uint16_t regs[125];
        if (count < 1 || count > 125) return false;
        return modbus_read_registers(ctx_, address, count, regs) == count;
    }
    // FC 03 x 125 `n` times; the number that succeeded.
    int read(int n) {
        std::uint16_t regs[125];
        int good = 0;
        for (int i = 0; i < n; ++i) good += modbus_read_registers(ctx_, 0, 125, regs) == 125 ? 1 : 0;
        return good;
    }

  private:
    modbus_t* ctx_;
    bool ok_ = false;
};

// A temporary folder for map files, removed at the end.
class MapsFolder {
  public:
    explicit MapsFolder(std::string_view tag)
        : path_(std::filesystem::temp_directory_path() / fmt::format("korvel-bench-{}-{}", tag, ::getpid())) {
        std::filesystem::create_directories(path_);
    }
    ~MapsFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    MapsFolder(const MapsFolder&) = delete;
    MapsFolder& operator=(const MapsFolder&) = delete;
    const std::filesystem::path& path() const { return path_; }
    // A map of `count` uint16 holding registers from address 0, read `count` at a time.
    void write_map(const std::string& name, int count) const {
        std::string regs;
        for (int i = 0; i < count; ++i)
            regs +=
                fmt::format(R"({}{{"address": {}, "name": "r{}", "type": "uint16"}})", i ? ", " : "", i, i);
        std::ofstream(path_ / name) << fmt::format(
            R"({{"title": "B", "max_per_read": {}, "registers": [{}]}})", std::min(count, 125), regs);
    }

  private:
    std::filesystem::path path_;
};

// A real engine on its own thread, as the program starts it.
class Engine {
  public:
    explicit Engine(const std::filesystem::path& maps) : shared_(std::make_shared<engine::EngineShared>()) {
        auto started = engine::start_engine(
            shared_, [] {}, maps, std::make_shared<engine::LinkContext>());
        if (started.ok()) {
            handle_ = std::move(started.value());
            up_ = true;
        }
    }
    ~Engine() {
        if (up_) handle_.shutdown_and_join();
    }
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;
    bool up() const { return up_; }
    void send(engine::EngineCommand c) { handle_.sender.send(std::move(c)); }
    engine::EngineShared& shared() { return *shared_; }
    pthread_t native_thread() { return handle_.thread.native_handle(); }
    template <typename F>
    auto read(F&& f) {
        return shared_->with_read(std::forward<F>(f));
    }
    // Polls the shared state every millisecond until `pred` holds; false on time-out.
    bool wait_for(const std::function<bool(const engine::SharedState&)>& pred,
                  std::chrono::milliseconds timeout = 10s) {
        const auto end = Clock::now() + timeout;
        while (Clock::now() < end) {
            if (read([&](const engine::SharedState& s) { return pred(s); })) return true;
            std::this_thread::sleep_for(1ms);
        }
        return false;
    }
    // The kernel's counts for the engine thread (the process runs one engine at a time).
    static SchedCounts sched_counts() { return thread_sched_counts("korvel-engine"); }
    // CPU seconds the engine thread has used so far.
    double cpu_seconds() {
        clockid_t id;
        if (pthread_getcpuclockid(handle_.thread.native_handle(), &id) != 0) return 0;
        timespec ts{};
        ::clock_gettime(id, &ts);
        return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
    }

  private:
    std::shared_ptr<engine::EngineShared> shared_;
    engine::EngineHandle handle_;
    bool up_ = false;
};

// Sums of every connection's published counters.
// A Modbus TCP connection to 127.0.0.1:`port` polling units 1..`units`, all on the map "m.json".
inline engine::ConnectionProfile tcp_connection(std::string id, std::uint16_t port, std::uint32_t interval_ms,
                                                std::uint32_t timeout_ms, int units) {
    engine::ConnectionProfile p;
    p.id = id;
    p.name = std::move(id);
    engine::TcpTransport tcp;
    tcp.host = "127.0.0.1";
    tcp.port = port;
    p.transport = tcp;
    p.interval_ms = interval_ms;
    p.timeout_ms = timeout_ms;
    for (int u = 1; u <= units; ++u) {
        engine::DeviceProfile d;
        d.unit = static_cast<std::uint8_t>(u);
        d.name = fmt::format("u{}", u);
        d.map_file = "m.json";
        p.devices.push_back(d);
    }
    return p;
}

inline std::uint64_t total_exchanges(const engine::SharedState& s) {
    std::uint64_t n = 0;
    for (const auto& c : s.connections) n += c.exchanges;
    return n;
}
inline std::uint64_t total_ok_polls(const engine::SharedState& s) {
    std::uint64_t n = 0;
    for (const auto& c : s.connections) {
        for (const auto& u : c.units) n += u.stats.ok;
    }
    return n;
}

// Runs `n` threads, each calling `body(i)` once all are ready; the wall time from the common start to
// the last one finishing.
inline double run_together(int n, const std::function<void(int)>& body) {
    std::atomic<int> ready{0};
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < n; ++i) {
        threads.emplace_back([&, i] {
            ready.fetch_add(1);
            while (!go.load()) std::this_thread::yield();
            body(i);
        });
    }
    while (ready.load() < n) std::this_thread::yield();
    const auto t0 = Clock::now();
    go = true;
    for (auto& t : threads) t.join();
    return seconds_since(t0);
}

}  // namespace korvel::bench
