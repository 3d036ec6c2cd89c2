// Start and stop of a simulator, its one-second ticker, and the handle the engine drives it through.
#include <fmt/format.h>

#include "korvel/core/text.hpp"
#include "sim/sim.hpp"

namespace korvel::sim {

using engine::TaskControl;
using engine::TaskHandle;

// Builds a simulated device from the start parameters, wraps it in one SimShared and spawns
// abortable tasks around it: a TCP server and an RTU slave when asked for, and this ticker in any
// case. SimRunning keeps the task handles and is what callers hold. Code here touches the device
// under SimShared::mu and calls mark_changed after that lock is released. Stopping aborts the
// tasks first, then clears the endpoints and the running flag.
asio::awaitable<void> run_sim_ticker(std::shared_ptr<SimShared> s, std::shared_ptr<TaskControl> ctl) {
    asio::steady_timer timer(co_await asio::this_coro::executor);
    for (;;) {
        // Taken before the tick, so the time the tick itself needs does not stretch the period.
        const auto started = engine::Clock::now();
        bool changed = false;
        {
            std::lock_guard lock(s->mu);
            changed = sim_tick(s->device, local_now());
        }
        if (changed) s->mark_changed();
        // A late tick is not made up: the next one follows one second after this one.
        timer.expires_at(started + std::chrono::seconds(1));
        co_await timer.async_wait(engine::use_tuple);
        // The result of the wait is discarded, so this flag is what ends the loop after an abort.
        if (ctl->stopped) co_return;
    }
}

// The tasks hold SimShared and not this handle, so dropping the last handle gets here and ends
// them. Unlike stop(), this leaves the device's state as it is.
SimRunning::~SimRunning() {
    abort_tasks();
}

void SimRunning::add_task(TaskHandle t) {
    std::lock_guard lock(tasks_mu_);
    tasks_.push_back(std::move(t));
}

void SimRunning::abort_tasks() {
    std::vector<TaskHandle> tasks;
    {
        std::lock_guard lock(tasks_mu_);
        // The list is taken out under the lock and aborted outside it, so abort handlers do not
        // run with tasks_mu_ held. A second call finds an empty list and does nothing.
        tasks.swap(tasks_);
    }
    for (auto& t : tasks) t.abort();
}

bool SimRunning::set_register_number(std::uint64_t reg, double number) {
    bool changed = false;
    {
        std::lock_guard lock(shared_->mu);
        changed = sim_set_register_number(shared_->device, reg, number);
    }
    if (changed) shared_->mark_changed();
    return changed;
}

bool SimRunning::set_generator(std::uint64_t reg, const Generator& g) {
    bool changed = false;
    {
        std::lock_guard lock(shared_->mu);
        changed = sim_set_generator(shared_->device, reg, g);
    }
    if (changed) shared_->mark_changed();
    return changed;
}

void SimRunning::set_faults(const SimFaults& f) {
    {
        std::lock_guard lock(shared_->mu);
        shared_->device.faults = f;
        // Counted as an edit even when the new faults equal the old ones, unlike the two setters
        // above, which notify only on a change.
        shared_->device.edits += 1;
    }
    shared_->mark_changed();
}

engine::SimStatus SimRunning::snapshot() {
    // The flag is cleared before the copy. A change that lands in between is then in the copy and
    // flags again, which costs one extra snapshot; clearing afterwards could lose a change the
    // copy had missed.
    shared_->take_changed();
    engine::SimStatus st;
    st.connection_id = shared_->connection_id;
    std::lock_guard lock(shared_->mu);
    const SimDevice& d = shared_->device;
    st.values = d.values;
    st.generators = d.generators;
    st.clock_driven.assign(d.clock_fields.size(), false);
    for (std::size_t i = 0; i < d.clock_fields.size(); ++i) st.clock_driven[i] = d.clock_fields[i].has_value();
    st.serial_endpoint = d.serial_endpoint;
    st.tcp_endpoint = d.tcp_endpoint;
    st.faults = d.faults;
    st.map = d.map;
    st.requests = d.frames_received;
    st.running = d.running;
    st.unit = d.unit;
    return st;
}

void SimRunning::stop() {
    stop_sim_device(*this);
}

void stop_sim_device(SimRunning& handle) {
    handle.abort_tasks();
    {
        std::lock_guard lock(handle.shared()->mu);
        SimDevice& d = handle.shared()->device;
        d.running = false;
        d.serial_endpoint.reset();
        d.tcp_endpoint.reset();
        d.edits += 1;
    }
    handle.shared()->mark_changed();
}

core::Result<std::shared_ptr<SimRunning>, std::string> start_sim_device(const asio::any_io_executor& ex,
                                                                        const engine::SimStartParams& params,
                                                                        std::function<void()> on_change) {
    SimDevice device =
        build_sim_device(params.map, params.unit, seeds_from_clock(), engine::time_base(), local_now());
    auto shared = std::make_shared<SimShared>(params.connection_id, std::move(on_change), std::move(device));
    auto handle = std::make_shared<SimRunning>(shared);
    std::optional<std::string> tcp_endpoint, serial_endpoint;

    // A bind text of blanks alone counts as empty and leaves TCP off.
    const std::string_view bind = core::trim(params.tcp_bind);
    if (!bind.empty()) {
        auto listener = open_sim_listener(ex, bind);
        if (!listener.ok()) return core::err(listener.error());
        auto acc = std::move(listener).value();
        asio::error_code ec;
        // Read back from the open socket rather than from the bind text, so it is the address
        // really bound.
        tcp_endpoint = endpoint_text(acc->local_endpoint(ec));
        handle->add_task(engine::spawn_abortable(ex, [&](std::shared_ptr<TaskControl> ctl) {
            // Closed at once on abort, so a restart can bind the same address.
            ctl->on_abort.push_back([acc] {
                asio::error_code ignored;
                acc->close(ignored);
            });
            return run_sim_tcp_server(acc, shared, ctl);
        }));
    }

    if (params.rtu) {
        auto pty = open_sim_pty(ex);
        if (!pty.ok()) {
            // The TCP server may have been spawned already; a failed start must not leave it
            // listening.
            handle->abort_tasks();
            return core::err(pty.error());
        }
        auto port = std::move(pty).value();
        serial_endpoint = port->path;
        handle->add_task(engine::spawn_abortable(ex, [&](std::shared_ptr<TaskControl> ctl) {
            ctl->on_abort.push_back([port] { port->close(); });
            return run_rtu_slave(port, params.line.baud, shared, ctl);
        }));
    }

    handle->add_task(engine::spawn_abortable(
        ex, [&](std::shared_ptr<TaskControl> ctl) { return run_sim_ticker(shared, ctl); }));

    {
        // The tasks may be running by now, so the lock is needed even during the start. The
        // endpoints are published only once every requested transport has opened.
        std::lock_guard lock(shared->mu);
        shared->device.serial_endpoint = serial_endpoint;
        shared->device.tcp_endpoint = tcp_endpoint;
        shared->device.edits += 1;
    }
    return handle;
}

core::Result<std::shared_ptr<SimRunning>, std::string> start_sim_device_tcp_only(
    const asio::any_io_executor& ex, engine::SimStartParams params, std::function<void()> on_change) {
    // params is this function's own copy, so the caller's settings keep their rtu flag.
    params.rtu = false;
    return start_sim_device(ex, params, std::move(on_change));
}

// Drains the log: records are moved out in order and the log is emptied under the same lock, so no
// record is handed out twice.
std::vector<FrameRecord> sim_take_log(SimShared& s) {
    std::vector<FrameRecord> out;
    std::lock_guard lock(s.mu);
    out.reserve(s.device.log.size());
    for (auto& r : s.device.log) out.push_back(std::move(r));
    s.device.log.clear();
    return out;
}

void sim_register_words(SimShared& s, std::vector<std::vector<std::uint16_t>>& out) {
    std::lock_guard lock(s.mu);
    const SimDevice& d = s.device;
    const auto& regs = d.map->registers;
    out.resize(regs.size());
    for (std::size_t i = 0; i < regs.size(); ++i) {
        const auto& r = regs[i];
        const RegisterTable& t = d.table(r.kind);
        out[i].clear();
        const std::uint32_t w = core::register_width(r);
        for (std::uint32_t k = 0; k < w; ++k) {
            const std::uint32_t a = r.address + k;
            // A register that runs past its table yields fewer words. With start 100 and 10 words,
            // a two-word register at 109 gives one word, since 110 is outside.
            if (a < t.start || a >= t.start + t.words.size()) break;
            out[i].push_back(t.words[a - t.start]);
        }
    }
}

}  // namespace korvel::sim
