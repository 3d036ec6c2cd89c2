// Start and stop of simulator connections, and the device task that carries what a running simulator
// served into the shared state: its exchanges into the connection's frame ring, its values into the
// unit row and its status into the simulator list.
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include "korvel/core/log.hpp"
#include "korvel/core/text.hpp"
#include "korvel/core/value.hpp"
#include "sim/sim.hpp"

#include "engine_state.hpp"
#include "recorder.hpp"

namespace korvel::engine {

namespace {
// A chart point; out-of-range numbers become infinities instead of undefined conversions.
float to_f32(double v) {
    if (std::isnan(v)) return std::numeric_limits<float>::quiet_NaN();
    if (v > std::numeric_limits<float>::max()) return std::numeric_limits<float>::infinity();
    if (v < -std::numeric_limits<float>::max()) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(v);
}

// What the device task keeps between publishes: the chart number each register's words last read as, and
// the device's edit count its last full publish read. A register's words are compared with what its value
// slot held before the publish, so that only the registers whose words changed are decoded; while the edit
// count stands still, neither the words nor the simulator's status are read again.
struct PointCache {
    std::shared_ptr<const core::Map> map;  // the map the points were decoded with
    std::vector<std::optional<float>> points;
    std::vector<bool> known;
    std::optional<std::uint64_t> edits;
};

// `fresh`: `words` were read from the device for this publish; otherwise they are those of the last one,
// which the device has not changed since, and a slot holding as many words is taken to hold them.
void fill_unit_row(UnitStatus& u, const std::shared_ptr<const core::Map>& map,
                   const std::vector<std::vector<std::uint16_t>>& words, std::uint64_t now, PointCache& cache,
                   bool fresh) {
    const auto& regs = map->registers;
    if (cache.map != map) {
        cache.map = map;
        cache.known.assign(cache.known.size(), false);
    }
    if (u.values.size() != regs.size()) {
        u.values.assign(regs.size(), ValueSlot{});
        u.histories.clear();
        for (const auto& r : regs) {
            History h;
            h.capacity = core::is_numeric_register(r) ? history_capacity : 0;
            u.histories.push_back(std::move(h));
        }
    }
    const std::size_t n = std::min(regs.size(), words.size());
    if (cache.known.size() < n) {
        cache.points.resize(n);
        cache.known.resize(n, false);
    }
    ValueSlot* values = u.values.data();
    History* histories = u.histories.data();
    const std::size_t charts = u.histories.size();
    for (std::size_t i = 0; i < n; ++i) {
        ValueSlot& slot = values[i];
        const std::vector<std::uint16_t>& w = words[i];
        const auto count = static_cast<std::uint8_t>(std::min<std::size_t>(w.size(), slot.words.size()));
        const bool same =
            slot.present && slot.count == count &&
            (!fresh || (w.size() <= slot.words.size() && std::equal(w.begin(), w.end(), slot.words.begin())));
        if (!same) {
            slot.count = count;
            std::copy_n(w.begin(), count, slot.words.begin());
            cache.known[i] = false;
        }
        slot.present = true;
        slot.at_us = now;
        // Every publish adds a point to each chart, as a poll cycle does.
        if (i < charts && histories[i].capacity != 0) {
            if (!cache.known[i]) {
                const auto number = sim::register_number(regs[i], w);
                cache.points[i] = number ? std::optional<float>(to_f32(*number)) : std::nullopt;
                cache.known[i] = true;
            }
            if (cache.points[i]) histories[i].push(*cache.points[i]);
        }
    }
    u.state = unit_state::Polled{};
}

// Carries the device's state into the shared state: the exchanges it served since the last publish (into
// the recorder, then the frame ring), its registers' words into the unit row and its status. While the
// device's edit count stands still only the exchanges and the request count are new: the words and the
// status fields are not copied again.
void publish_sim_state(const std::string& conn, EngineShared& shared, sim::SimRunning& handle,
                       std::vector<std::vector<std::uint16_t>>& words, PointCache& cache) {
    sim::SimShared& s = *handle.shared();
    s.take_changed();
    std::vector<FrameRecord> records = sim::sim_take_log(s);
    std::optional<SimStatus> snap;
    std::uint64_t requests = 0;
    std::uint8_t unit = 0;
    std::shared_ptr<const core::Map> map;
    {
        std::lock_guard lock(s.mu);
        if (s.device.map && cache.edits == s.device.edits && words.size() == s.device.map->registers.size()) {
            requests = s.device.frames_received;
            unit = s.device.unit;
            map = s.device.map;
        }
    }
    if (!map) {
        // The edit count is read before the copies: a change made between them is read again next time.
        {
            std::lock_guard lock(s.mu);
            cache.edits = s.device.edits;
        }
        snap = handle.snapshot();
        sim::sim_register_words(s, words);
        unit = snap->unit;
        map = snap->map;
    }
    const bool fresh = snap.has_value();
    // A recording of this connection gets the exchanges the simulator served, before they are
    // published; the recorder's lock is never held together with the shared state's.
    for (const FrameRecord& r : records) record_exchange_of(shared, conn, r);
    const std::uint64_t now = shared.now_us();
    shared.with_write([&](SharedState& st) {
        if (ConnStatus* c = find_conn_status(st.connections, conn)) {
            // Simulator frames are numbered in the connection's one series of exchanges.
            for (auto& r : records) {
                c->exchanges += 1;
                r.seq = c->exchanges;
                c->frames.push(std::move(r));
            }
            mark_changed(st, *c);
            for (auto& u : c->units) {
                if (u.unit != unit) continue;
                mark_changed(st, *c, u);
                if (map) fill_unit_row(u, map, words, now, cache, fresh);
                break;
            }
        }
        if (snap) {
            put_sim_status(st, std::move(*snap));
            return;
        }
        for (auto& row : st.simulators) {
            if (row.connection_id == conn) {
                row.requests = requests;
                return;
            }
        }
        // No status to count into: the next publish takes a whole snapshot.
        cache.edits.reset();
    });
}

// The window redraws at most once per repaint interval, so the device task publishes no more often: a
// wake-up within an interval of the last publish waits for the interval's end and then publishes
// everything that changed meanwhile in one step. A publish always reads the device after the wait, so
// the last change is never left out.
asio::awaitable<void> run_sim_device(std::string conn, std::shared_ptr<EngineShared> shared,
                                     std::shared_ptr<sim::SimRunning> handle, std::shared_ptr<Notify> wake,
                                     std::shared_ptr<TaskControl> ctl) {
    std::vector<std::vector<std::uint16_t>> words;
    PointCache cache;
    std::optional<Clock::time_point> last;
    asio::steady_timer timer(co_await asio::this_coro::executor);
    for (;;) {
        const bool woken = co_await notified(*wake);
        if (!woken || ctl->stopped) co_return;
        const Clock::time_point at = sim_publish_at(last, Clock::now());
        if (at > Clock::now()) {
            timer.expires_at(at);
            co_await timer.async_wait(use_tuple);
            if (ctl->stopped) co_return;
        }
        publish_sim_state(conn, *shared, *handle, words, cache);
        last = Clock::now();
    }
}

}  // namespace

Clock::time_point sim_publish_at(std::optional<Clock::time_point> last, Clock::time_point now) {
    if (!last) return now;
    return std::max(now, *last + repaint_interval);
}

void set_link_state_by_id(EngineShared& shared, std::string_view conn, std::string text) {
    const std::uint64_t at = shared.now_us();
    shared.with_write([&](SharedState& s) {
        if (ConnStatus* c = find_conn_status(s.connections, conn)) {
            c->link = link_state::Failed{std::move(text), std::nullopt, at};
            mark_all_changed(s, *c);
        }
    });
}

void engine_start_simulator(EngineState& st, const std::string& conn) {
    ConnSession* e = find_session(st.connections, conn);
    if (!e || e->simulator) return;
    const auto* transport = std::get_if<SimulatorTransport>(&e->profile.transport);
    if (!transport) return;
    MapOutcome map = engine_load_map(st, transport->map_file);
    if (const auto* text = std::get_if<std::string>(&map)) {
        core::logf(core::Level::Warn, "korvel_engine::sim", "simulator {} does not listen: {}", conn, *text);
        set_link_state_by_id(*st.shared, conn, *text);
        return;
    }

    auto wake = std::make_shared<Notify>();
    auto on_change = [wake] { wake->notify(); };
    SimStartParams params;
    params.connection_id = conn;
    params.map = std::get<std::shared_ptr<const core::Map>>(map);
    params.unit = transport->unit;
    params.tcp_bind = transport->tcp_bind;
    params.rtu = transport->rtu;
    if (transport->line) {
        params.line = *transport->line;
    } else {
        params.line = LineSettings{19200, 8, core::Parity::Even, 1};
    }

    auto started = sim::start_sim_device(st.executor, params, on_change);
    std::optional<std::string> notice;
    if (!started.ok() && params.rtu && !core::trim(params.tcp_bind).empty()) {
        notice = fmt::format("RTU is not available ({}): serving Modbus TCP only", started.error());
        started = sim::start_sim_device_tcp_only(st.executor, params, on_change);
    }
    if (!started.ok()) {
        core::logf(core::Level::Warn, "korvel_engine::sim", "simulator {} does not listen: {}", conn,
                   started.error());
        set_link_state_by_id(*st.shared, conn, fmt::format("simulator: {}", started.error()));
        return;
    }
    std::shared_ptr<sim::SimRunning> handle = std::move(started).value();
    SimStatus snap = handle->snapshot();
    st.shared->with_write([&](SharedState& s) {
        if (ConnStatus* c = find_conn_status(s.connections, conn)) {
            c->link = link_state::Serving{snap.serial_endpoint, snap.tcp_endpoint};
            mark_all_changed(s, *c);
        }
        put_sim_status(s, std::move(snap));
        std::erase_if(s.notices, [&](const SimNotice& n) { return n.connection_id == conn; });
        if (notice) s.notices.push_back(SimNotice{conn, *notice});
    });
    e->simulator = handle;
    e->sim_task = spawn_abortable(st.executor, [&](std::shared_ptr<TaskControl> ctl) {
        return run_sim_device(conn, st.shared, handle, wake, ctl);
    });
}

void engine_stop_simulator(EngineState& st, const std::string& conn) {
    ConnSession* e = find_session(st.connections, conn);
    if (!e) return;
    auto handle = std::exchange(e->simulator, nullptr);
    if (!handle) return;
    handle->stop();
    TaskHandle t = std::exchange(e->sim_task, TaskHandle{});
    t.abort();
    // What the device task had not published yet (it waits out the repaint interval) is published now.
    auto* running = dynamic_cast<sim::SimRunning*>(handle.get());
    if (running && running->shared()->changed.load()) {
        std::vector<std::vector<std::uint16_t>> words;
        PointCache cache;
        publish_sim_state(conn, *st.shared, *running, words, cache);
    }
    SimStatus snap = handle->snapshot();
    snap.connection_id = conn;
    snap.running = false;
    snap.serial_endpoint.reset();
    snap.tcp_endpoint.reset();
    st.shared->with_write([&](SharedState& s) {
        if (ConnStatus* c = find_conn_status(s.connections, conn)) {
            c->link = link_state::Disconnected{};
            mark_all_changed(s, *c);
        }
        for (auto& row : s.simulators) {
            if (row.connection_id == conn) row = snap;
        }
        std::erase_if(s.notices, [&](const SimNotice& n) { return n.connection_id == conn; });
    });
}

}  // namespace korvel::engine
