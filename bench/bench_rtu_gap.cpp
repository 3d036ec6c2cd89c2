// The line idle time a real engine leaves beyond t3.5 between the end of a slave's reply and its next
// request, at 19200 and 115200 baud, over a pseudo-terminal pair. The engine's RTU connection opens the
// terminal side and polls one unit (FC 03 x 16) as fast as it can; a small slave on the other side answers
// and measures the time from its reply's write returning to the first byte of the next request arriving.
// A pseudo-terminal has no baud timing, so that time minus t3.5 for the baud is the idle beyond t3.5;
// p50 and p99 are printed, nothing is asserted.
//
// KORVEL_BENCH_FULL=1 measures 5,000 gaps per baud rate; without it, 200.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>

#include "bench_support.hpp"
#include "korvel/core/frame.hpp"
#include "korvel/core/line.hpp"
#include "pty_pair.hpp"

namespace {

using namespace korvel;
using namespace korvel::engine;
using namespace korvel::bench;

using korvel::engine::testing::Pty;

// Answers FC 03 requests for unit 1 (register value = address) and records, in microseconds, the time from
// each reply's write returning to the first byte of the next request.
std::vector<double> answer(int fd, std::size_t want, const std::atomic<bool>& stop) {
    std::vector<double> gaps;
    std::vector<std::uint8_t> rx;
    Clock::time_point first{};
    Clock::time_point replied{};
    bool have_reply = false;
    const auto limit = Clock::now() + 600s;
    while (!stop && gaps.size() < want && Clock::now() < limit) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0 || !(p.revents & POLLIN)) continue;
        std::uint8_t buf[512];
        const auto n = ::read(fd, buf, sizeof buf);
        const auto now = Clock::now();
        if (n <= 0) continue;
        if (rx.empty()) first = now;
        rx.insert(rx.end(), buf, buf + n);
        if (rx.size() < 8) continue;
        const bool good =
            rx[0] == 1 && rx[1] == 3 && core::crc16(core::ByteView(rx.data(), 6)) == (rx[6] | (rx[7] << 8));
        const int address = (rx[2] << 8) | rx[3];
        const int count = (rx[4] << 8) | rx[5];
        rx.clear();
        if (!good || count < 1 || count > 125) continue;
        std::vector<std::uint8_t> reply = {1, 3, static_cast<std::uint8_t>(count * 2)};
        for (int i = 0; i < count; ++i) {
            reply.push_back(static_cast<std::uint8_t>((address + i) >> 8));
            reply.push_back(static_cast<std::uint8_t>(address + i));
        }
        const std::uint16_t crc = core::crc16(core::ByteView(reply.data(), reply.size()));
        reply.push_back(static_cast<std::uint8_t>(crc & 0xFF));
        reply.push_back(static_cast<std::uint8_t>(crc >> 8));
        if (have_reply) gaps.push_back(std::chrono::duration<double, std::micro>(first - replied).count());
        std::size_t sent = 0;
        while (sent < reply.size()) {
            const auto w = ::write(fd, reply.data() + sent, reply.size() - sent);
            if (w <= 0) break;
            sent += static_cast<std::size_t>(w);
        }
        replied = Clock::now();
        have_reply = true;
    }
    return gaps;
}

void BM_RtuGapBeyondT35(benchmark::State& state) {
    const auto baud = static_cast<std::uint32_t>(state.range(0));
    print_mode(fmt::format("RTU gap beyond t3.5 at {} baud", baud), "5,000 gaps",
               "200 gaps; KORVEL_BENCH_FULL=1 for 5,000");
    const std::size_t warm_up = 20;
    const std::size_t want = warm_up + (full_mode() ? 5'000 : 200);
    MapsFolder maps("rtu");
    maps.write_map("m.json", 16);
    Pty pty;
    Engine engine(maps.path());
    if (pty.path.empty() || !engine.up()) {
        state.SkipWithError("no pseudo-terminal or the engine did not start");
        return;
    }
    for (auto _ : state) {
        std::atomic<bool> stop{false};
        std::vector<double> gaps;
        const double load = load_average();
        const SchedCounts engine0 = Engine::sched_counts();
        SchedCounts slave0;
        SchedCounts slave1;
        std::thread slave([&] {
            slave0 = own_sched_counts();
            gaps = answer(pty.master, want, stop);
            slave1 = own_sched_counts();
        });
        ConnectionProfile p;
        p.id = "rtu";
        p.name = "rtu";
        p.transport = RtuTransport{pty.path, core::LineSettings{baud, 8, core::Parity::None, 1}, false};
        p.interval_ms = 1;
        p.timeout_ms = 1000;
        DeviceProfile d;
        d.unit = 1;
        d.name = "u1";
        d.map_file = "m.json";
        p.devices = {d};
        engine.send(cmd::OpenConnection{p});
        slave.join();
        const SchedCounts engine1 = Engine::sched_counts();
        engine.send(cmd::CloseConnection{"rtu"});
        if (gaps.size() <= warm_up) {
            state.SkipWithError("the engine's requests did not arrive");
            return;
        }
        gaps.erase(gaps.begin(), gaps.begin() + static_cast<std::ptrdiff_t>(warm_up));
        const double t35 = core::inter_frame_gap_us(baud);
        for (auto& g : gaps) g -= t35;
        std::sort(gaps.begin(), gaps.end());
        const double p50 = quantile(gaps, 0.5) / 1000.0;
        const double p99 = quantile(gaps, 0.99) / 1000.0;
        state.counters["p50_ms"] = p50;
        state.counters["p99_ms"] = p99;
        fmt::print(
            "RTU {} baud, {} gaps: idle beyond t3.5 ({:.3f} ms) p50 {:.3f} ms, p99 {:.3f} ms, max {:.3f} ms "
            "(goal p99 <= 1 ms)\n",
            baud, gaps.size(), t35 / 1000.0, p50, p99, gaps.back() / 1000.0);
        // What a busy machine adds: both threads ready but without a CPU.
        fmt::print(
            "  waits for a CPU per run on average: engine thread {:.1f} us, slave {:.1f} us (load average "
            "{:.2f})\n",
            engine1.wait_us_per_slice(engine0), slave1.wait_us_per_slice(slave0), load);
    }
}
BENCHMARK(BM_RtuGapBeyondT35)
    ->Arg(19200)
    ->Arg(115200)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->UseRealTime();

}  // namespace
