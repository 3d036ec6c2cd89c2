/*
 * Runs the engine on a thread of its own: a command loop, a repaint ticker, two flushers and the
 * connection tasks are coroutines on one io_context. Commands arrive through a channel and are
 * handled one after another; each changes the engine's own state, writes the shared state under
 * its lock, or is forwarded to the connection task that owns the link. Opening a connection loads
 * its maps and publishes its rows before its task is spawned, and closing stops the task before
 * the rows go. The engine's own state has no lock because this thread alone touches it. The
 * recorder has a separate mutex, which is released here before the shared state is written.
 */
#include "engine_state.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <system_error>

#include <fmt/format.h>

#include "korvel/core/file_io.hpp"
#include "korvel/core/map_json.hpp"
#include "korvel/core/overloaded.hpp"
#include "korvel/core/text.hpp"

#include "precise_wait.hpp"
#include "recorder.hpp"

namespace korvel::engine {

namespace {

using core::Overloaded;

// Far above any real map document; keeps a link to an endless device from eating the memory.
constexpr std::size_t max_map_file_bytes = 64u << 20;

// Reads a whole regular file without waiting on it, so a FIFO in the maps folder cannot stall the engine
// thread; the error is the OS error text.
core::Result<std::string, std::string> read_file(const std::filesystem::path& path) {
    auto r = core::read_regular_file(path, max_map_file_bytes);
    if (!r) return core::err(core::file_error_text(r.error()));
    return std::move(r).value();
}

// Changes the running simulator through its handle, then publishes its snapshot.
template <typename Change>
void change_simulator(EngineState& st, const std::string& conn, Change&& change) {
    // A connection without a running simulator has no handle, so the change is dropped without a
    // word. The snapshot is taken after the change and before the write lock, which is then held
    // only to put it in place.
    ConnSession* e = find_session(st.connections, conn);
    if (!e || !e->simulator) return;
    change(*e->simulator);
    SimStatus snap = e->simulator->snapshot();
    snap.connection_id = conn;
    st.shared->with_write([&](SharedState& s) { put_sim_status(s, std::move(snap)); });
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// Start and the engine thread

void EngineHandle::shutdown_and_join() {
    // Must be called from another thread: a join from the engine thread itself would throw. Once
    // joined the thread is no longer joinable, so a second call does not wait.
    sender.send(cmd::Shutdown{});
    if (thread.joinable()) thread.join();
}

core::Result<EngineHandle, std::string> start_engine(std::shared_ptr<EngineShared> shared,
                                                     RepaintCallback repaint,
                                                     std::filesystem::path maps_folder,
                                                     std::shared_ptr<const LinkContext> context,
                                                     ParsedMapsSource parsed_maps) {
    // The runtime is built and the thread started inside the try, so a failure of either, such as
    // the system refusing a new thread, comes back as error text instead of an exception.
    try {
        EngineStart start;
        start.runtime = std::make_unique<asio::io_context>(1);
        auto [tx, rx] = make_channel<EngineCommand>();
        start.commands = std::move(rx);
        // Copied, not moved: the handle takes the caller's pointer further down, and both sides
        // then share one state.
        start.shared = shared;
        start.repaint = std::move(repaint);
        start.maps_folder = std::move(maps_folder);
        start.context = std::move(context);
        start.parsed_maps = std::move(parsed_maps);
        EngineHandle h;
        h.sender = tx;
        h.shared = std::move(shared);
        // The lambda is mutable because the start data holds a unique_ptr and has to be moved on
        // into the thread function.
        h.thread = std::thread([s = std::move(start)]() mutable {
            pthread_setname_np(pthread_self(), "korvel-engine");
            run_engine_thread(std::move(s));
        });
        return h;
    } catch (const std::exception& e) {
        return core::err(std::string(e.what()));
    }
}

void run_engine_thread(EngineStart start) {
    // The serial line's gaps are timed to the microsecond; the default slack of 50 µs would add to every
    // wait. Refused, the engine still runs, only less exactly.
    use_precise_timer_slack();
    auto& io = *start.runtime;
    // Taken now because the receiver itself is moved into engine_main below, while the channel
    // still has to be closed after the loop has ended, however it ended.
    auto close_commands = start.commands.closer();
    asio::co_spawn(
        io,
        engine_main(std::move(start.commands), std::move(start.shared), std::move(start.repaint),
                    std::move(start.maps_folder), std::move(start.context), std::move(start.parsed_maps)),
        [&io](std::exception_ptr failure) {
            if (failure) {
                try {
                    std::rethrow_exception(failure);
                } catch (...) {
                    detail::log_caught_exception("engine loop");
                }
            }
            // The tickers and connection tasks may still have waits pending, which would keep
            // run() from returning. Stopping the context ends it as soon as the main coroutine is
            // done, after a failure too.
            io.stop();
        });
    try {
        io.run();
    } catch (...) {
        // Nothing escapes the engine thread; the runtime is dropped below either way.
        detail::log_caught_exception("engine thread");
    }
    // No command can reach the runtime once it is gone.
    close_commands();
    // Destroying the context on this thread also destroys the coroutine frames still suspended on
    // it, so what they own is released here and not by whoever holds the engine handle.
    start.runtime.reset();
}

asio::awaitable<void> engine_main(Receiver<EngineCommand> commands, std::shared_ptr<EngineShared> shared,
                                  RepaintCallback repaint, std::filesystem::path maps_folder,
                                  std::shared_ptr<const LinkContext> context, ParsedMapsSource parsed_maps) {
    auto ex = co_await asio::this_coro::executor;
    EngineState st;
    st.executor = ex;
    st.maps_folder = std::move(maps_folder);
    st.parsed_source = std::move(parsed_maps);
    st.shared = shared;
    st.context = std::move(context);
    st.polling = true;
    st.pool = std::make_shared<BlockingPool>(ex);
    // The tickers take the shared state and the callback by value, so each coroutine frame keeps
    // its own copies and does not lean on references into this one.
    st.repaint_task = spawn_abortable(ex, [&](std::shared_ptr<TaskControl> ctl) {
        return run_repaint_ticker(shared, repaint, std::move(ctl));
    });
    st.kept_task = spawn_abortable(ex, [&](std::shared_ptr<TaskControl> ctl) {
        return run_kept_flusher(shared, std::move(ctl));
    });
    for (;;) {
        // An empty result means that the channel was closed; the loop then ends through the same
        // shutdown as an explicit Shutdown command.
        std::optional<EngineCommand> c = co_await commands.recv();
        if (!c) break;
        bool go_on = true;
        try {
            // The handler never suspends, so no other coroutine of this thread runs in the middle
            // of a command. A slow step in it, such as reading a map file, holds up all the
            // connection tasks for that time.
            go_on = handle_engine_command(st, std::move(*c));
        } catch (...) {
            // A command that failed unexpectedly is dropped; the engine keeps serving.
            detail::log_caught_exception("engine command");
        }
        if (!go_on) break;
    }
    engine_shutdown(st, &commands);
}

asio::awaitable<void> run_repaint_ticker(std::shared_ptr<EngineShared> shared, RepaintCallback repaint,
                                         std::shared_ptr<TaskControl> control) {
    // The first change after a quiet time is painted at once, and the sleep comes after the paint.
    // A burst of changes therefore costs at most one repaint per interval.
    asio::steady_timer sleep(co_await asio::this_coro::executor);
    for (;;) {
        if (!co_await notified(shared->changed) || control->stopped) co_return;
        if (repaint) repaint();
        sleep.expires_after(repaint_interval);
        co_await sleep.async_wait(use_tuple);
        // The wait returns its error instead of throwing it, so the stop flag, checked after every
        // suspension, is what ends the coroutine.
        if (control->stopped) co_return;
    }
}

asio::awaitable<void> run_kept_flusher(std::shared_ptr<EngineShared> shared, std::shared_ptr<TaskControl> control) {
    asio::steady_timer sleep(co_await asio::this_coro::executor);
    for (;;) {
        if (!co_await notified(shared->kept) || control->stopped) co_return;
        // The shared lock may be held by a reader; instead of blocking the engine thread on it,
        // the attempt is repeated after a short sleep until the kept publications are applied.
        while (!shared->try_apply_kept()) {
            sleep.expires_after(kept_retry_interval);
            co_await sleep.async_wait(use_tuple);
            if (control->stopped) co_return;
        }
    }
}

namespace {

// Writes out what the running recording buffered; the descriptors to sync, and whether one runs.
bool write_out_recording(EngineShared& shared, std::vector<int>& unsynced) {
    std::optional<RecorderNote> note;
    {
        std::lock_guard lock(shared.recorder_mutex);
        Recorder* rec = shared.recorder.get();
        if (!rec) return false;
        // Remembered before the write so that only the flush in which an error first appears
        // publishes it; later flushes of the same failed recording stay silent.
        const bool had_error = rec->error.has_value();
        unsynced = rec->write_out();
        if (!had_error && rec->error)
            note = RecorderNote{rec->connection_id, rec->readings_written, rec->exchanges_written, rec->error};
    }
    // The note carries copies, so the shared state is written after the recorder mutex has been
    // released and the two locks are never nested.
    if (note) shared.with_write([&](SharedState& s) { apply_recorder_note(s, *note); });
    return true;
}

}  // namespace

// Locals live at function scope and no temporary spans a co_await: g++ 12 mishandles both in coroutines.
asio::awaitable<void> run_recording_flusher(std::shared_ptr<EngineShared> shared, std::shared_ptr<BlockingPool> pool,
                                            std::shared_ptr<TaskControl> control) {
    asio::steady_timer sleep(co_await asio::this_coro::executor);
    std::vector<int> unsynced;
    std::function<int()> job;
    bool recording = true;
    while (recording) {
        // The sleep comes first, so a recording that has just begun gets one interval to fill its
        // buffers. The loop ends by itself at the first tick that finds no recorder.
        sleep.expires_after(recorder_flush_interval);
        co_await sleep.async_wait(use_tuple);
        if (control->stopped) co_return;
        unsynced.clear();
        recording = write_out_recording(*shared, unsynced);
        for (std::size_t i = 0; i < unsynced.size(); ++i) {
            // The job owns its descriptor, whether or not it gets to run.
            const int fd = unsynced[i];
            // A shared_ptr built from nullptr with a deleter still runs that deleter, so the
            // descriptor is closed when the last copy of the job goes. A shared_ptr is used
            // because std::function needs a copyable callable.
            job = [owned = std::shared_ptr<void>(nullptr, [fd](void*) { ::close(fd); }), fd] {
                return ::fdatasync(fd);
            };
            // fdatasync can block for as long as the disk takes, so it runs on the pool while this
            // coroutine is suspended and the connections go on polling.
            co_await pool->run<int>(std::move(job));
            if (control->stopped) co_return;
        }
    }
}

// The order matters: the tasks stop before the kept publications are applied, so nothing new is
// kept afterwards, and the recording flusher is aborted before the recording is stopped. The
// shared pointer is dropped only after its last use. The receiver, the shared state and the pool
// may each be null.
void engine_shutdown(EngineState& st, Receiver<EngineCommand>* commands) {
    for (auto& e : st.connections) stop_conn_task(e);
    // What the stopped tasks published while a reader held the lock is still seen.
    if (st.shared) st.shared->apply_kept();
    st.kept_task.abort();
    st.recording_flush_task.abort();
    if (st.shared) stop_recording(*st.shared);
    if (commands) commands->close();
    if (st.pool) st.pool->shutdown();
    st.connections.clear();
    st.map_cache.clear();
    drop_parsed_maps(st);
    st.shared.reset();
    st.context.reset();
    st.repaint_task.abort();
}

// ---------------------------------------------------------------------------------------------------------
// The commands that do more than forward

namespace {

void engine_close_connection(EngineState& st, const std::string& id) {
    EngineShared& shared = *st.shared;
    // The task is stopped before the rows are erased; otherwise it could still publish for a
    // connection that has just been removed.
    if (ConnSession* e = find_session(st.connections, id)) stop_conn_task(*e);
    std::erase_if(st.connections, [&](const ConnSession& e) { return e.profile.id == id; });
    bool recorded = false;
    {
        std::lock_guard lock(shared.recorder_mutex);
        recorded = shared.recorder && shared.recorder->connection_id == id;
    }
    if (recorded) stop_recording(shared);
    // All traces go in one write, so a reader never sees a connection half removed, for instance a
    // scan that belongs to no connection.
    shared.with_write([&](SharedState& s) {
        std::erase_if(s.connections, [&](const ConnStatus& x) { return x.profile.id == id; });
        std::erase_if(s.simulators, [&](const SimStatus& x) { return x.connection_id == id; });
        std::erase_if(s.notices, [&](const SimNotice& x) { return x.connection_id == id; });
        if (s.scan && s.scan->connection_id == id) s.scan.reset();
    });
}

// A simulator starts or stops its server; any other connection gets the command on its task.
void engine_connect(EngineState& st, const std::string& id, bool connect) {
    // An unknown id falls through to the forwarding branches, where it is dropped.
    const ConnSession* e = find_session(st.connections, id);
    if (e && is_simulator(e->profile.transport)) {
        if (connect)
            engine_start_simulator(st, id);
        else
            engine_stop_simulator(st, id);
    } else if (connect) {
        send_conn_command(st.connections, id, conn_command::RetryNow{});
    } else {
        send_conn_command(st.connections, id, conn_command::Disconnect{});
    }
}

void engine_set_polling(EngineState& st, bool on) {
    // The saved connections are open: a map changed from now on must be read anew.
    drop_parsed_maps(st);
    // Kept as well as sent: a connection opened later takes its polling from here, and with
    // OpenConnection also whether its link is wanted at all. A simulator has no command channel
    // and is skipped below.
    st.polling = on;
    for (auto& e : st.connections) {
        if (e.commands && e.task.valid()) e.commands->send(conn_command::SetPolling{on});
    }
}

// The map is read again; its connections take it, and its units' rows start over on it.
void engine_reload_map(EngineState& st, const std::string& map_file) {
    st.map_cache.erase(map_file);
    // The parsed maps are fetched before the entry is erased. Were the source still uncalled,
    // engine_load_map would call it and bring back the very copy that the reload is meant to
    // replace.
    take_parsed_maps(st);
    st.parsed_maps.erase(map_file);
    // Loaded once and sent to every connection that uses the file. An error is passed on in the
    // same way, so a map that no longer parses replaces the good one.
    const MapOutcome outcome = engine_load_map(st, map_file);
    for (auto& e : st.connections) {
        const bool uses = std::any_of(e.profile.devices.begin(), e.profile.devices.end(),
                                      [&](const DeviceProfile& d) { return d.map_file == map_file; });
        if (uses && e.commands) e.commands->send(conn_command::MapReloaded{map_file, outcome});
    }
    st.shared->with_write([&](SharedState& s) {
        for (auto& conn : s.connections) {
            for (auto& row : conn.units) {
                if (row.map_file != map_file) continue;
                // The device is rebuilt from the published row, and the interval is taken from
                // there too, so a row keeps the name, enabled flag and interval it shows now. Its
                // values, histories and state start afresh.
                DeviceProfile d;
                d.unit = row.unit;
                d.name = row.name;
                d.map_file = row.map_file;
                d.enabled = row.enabled;
                row = build_unit_status(d, row.interval, outcome);
                mark_changed(s, conn, row);
            }
        }
    });
}

// One scan runs at a time: the running one, wherever it is, is cancelled first.
void engine_cancel_scan(EngineState& st) {
    // The id is copied out under the lock, and the command is sent after the lock is released.
    // Only the presence of a scan entry is tested, not whether that scan is still running.
    const auto running = st.shared->with_read([](const SharedState& s) -> std::optional<std::string> {
        if (s.scan) return s.scan->connection_id;
        return std::nullopt;
    });
    if (running) send_conn_command(st.connections, *running, conn_command::CancelScan{});
}

void engine_start_recording(EngineState& st, const std::string& id, const std::filesystem::path& folder) {
    EngineShared& shared = *st.shared;
    // The previous recording ends first in every case, even when the connection turns out to be
    // unknown or the new recording cannot be started.
    stop_recording(shared);
    if (!find_session(st.connections, id)) return;
    const std::uint64_t start_us = shared.now_us();
    auto rec = start_recording(id, folder, start_us);
    const std::string folder_text = folder.string();
    if (!rec.ok()) {
        std::string text = fmt::format("cannot record in {}: {}", folder_text, rec.error());
        shared.with_write([&](SharedState& s) {
            s.recording.reset();
            s.recording_status = std::move(text);
        });
        return;
    }
    {
        // The recorder is installed before the recording is announced, so a reader that sees the
        // announcement sees a recording that has already begun.
        std::lock_guard lock(shared.recorder_mutex);
        shared.recorder = std::move(rec).value();
    }
    shared.with_write([&](SharedState& s) {
        s.recording = RecordingInfo{id, folder_text, start_us, 0, 0};
        s.recording_status.reset();
    });
    // A flusher from an earlier recording may still be in its sleep. It then finds the new
    // recorder at its next tick and carries on, so a second one is spawned only when the first has
    // ended.
    if (st.recording_flush_task.finished()) {
        st.recording_flush_task = spawn_abortable(st.executor, [&](std::shared_ptr<TaskControl> ctl) {
            return run_recording_flusher(st.shared, st.pool, std::move(ctl));
        });
    }
}

void engine_clear_frames(EngineState& st, const std::string& id) {
    st.shared->with_write([&](SharedState& s) {
        if (ConnStatus* x = find_conn_status(s.connections, id)) {
            x->frames.clear();
            // Emptying the list is not enough: the connection is marked as changed so that a
            // reader that goes by the marks notices it.
            mark_changed(s, *x);
        }
    });
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------
// The command table

bool handle_engine_command(EngineState& st, EngineCommand command) {
    using namespace cmd;
    const auto to_task = [&st](const std::string& conn, ConnCommand c) {
        send_conn_command(st.connections, conn, std::move(c));
    };
    // The command is visited as an lvalue, so the handlers can move the profile, words or blocks
    // out of it; it still holds the same alternative afterwards, which the return value relies on.
    // There is no catch-all handler, so a new command type without one does not compile.
    std::visit(
        Overloaded{
            [&](OpenConnection& c) { engine_open_connection(st, std::move(c.profile), st.polling); },
            [&](OpenConnectionNoPoll& c) { engine_open_connection(st, std::move(c.profile), false); },
            [&](CloseConnection& c) { engine_close_connection(st, c.conn); },
            [&](Connect& c) { engine_connect(st, c.conn, true); },
            [&](Disconnect& c) { engine_connect(st, c.conn, false); },
            [&](SetPolling& c) { engine_set_polling(st, c.on); },
            [&](SetUnitEnabled& c) { to_task(c.conn, conn_command::SetUnitEnabled{c.unit, c.enabled}); },
            [&](SetUnitInterval& c) { to_task(c.conn, conn_command::SetUnitInterval{c.unit, c.interval_ms}); },
            [&](ReadUnitNow& c) { to_task(c.conn, conn_command::ReadNow{c.unit}); },
            [&](RetryUnitNow& c) { to_task(c.conn, conn_command::ReadNow{c.unit}); },
            [&](WriteRegister& c) {
                to_task(c.conn, conn_command::WriteRegister{c.unit, c.reg, c.request_id, std::move(c.words)});
            },
            [&](WriteBlocks& c) { to_task(c.conn, conn_command::WriteBlocks{c.request_id, std::move(c.blocks)}); },
            [&](ReloadMap& c) { engine_reload_map(st, c.map_file); },
            [&](StartScan& c) {
                // Cancelled first, so when the old scan is on the same connection its task is sent
                // the cancel before the start.
                engine_cancel_scan(st);
                to_task(c.conn, conn_command::StartScan{std::move(c.params)});
            },
            [&](CancelScan&) { engine_cancel_scan(st); },
            [&](StartSimulator& c) { engine_start_simulator(st, c.conn); },
            [&](StopSimulator& c) { engine_stop_simulator(st, c.conn); },
            [&](SimSetNumber& c) {
                change_simulator(st, c.conn, [&](SimHandle& h) { h.set_register_number(c.reg, c.number); });
            },
            [&](SimSetGenerator& c) {
                change_simulator(st, c.conn, [&](SimHandle& h) { h.set_generator(c.reg, c.generator); });
            },
            [&](SimSetFaults& c) { change_simulator(st, c.conn, [&](SimHandle& h) { h.set_faults(c.faults); }); },
            [&](StartRecording& c) { engine_start_recording(st, c.conn, c.folder); },
            [&](StopRecording&) { stop_recording(*st.shared); },
            [&](ClearFrames& c) { engine_clear_frames(st, c.conn); },
            [&](Shutdown&) {},
        },
        command);
    return !std::holds_alternative<Shutdown>(command);
}

// ---------------------------------------------------------------------------------------------------------
// Connection entries

LineTiming line_timing(const ConnectionProfile& profile) {
    const LineSettings* line = nullptr;
    if (const auto* r = std::get_if<RtuTransport>(&profile.transport)) line = &r->line;
    if (const auto* r = std::get_if<RtuOverTcpTransport>(&profile.transport)) line = &r->line;
    // Transports without a serial line get the default timing. The profile's own gap wins whenever
    // it is present, even as 0: with 5000 set, the gap is 5000 µs at any baud rate, while the
    // character time still comes from the line settings.
    if (!line) return {};
    LineTiming t;
    t.gap_us = profile.inter_frame_us ? *profile.inter_frame_us : core::inter_frame_gap_us(line->baud);
    t.char_us = core::character_time_us(*line);
    return t;
}

UnitStatus build_unit_status(const DeviceProfile& device, std::uint32_t interval_ms,
                             const MapOutcome& outcome) {
    UnitStatus u;
    u.name = device.name;
    u.map_file = device.map_file;
    u.unit = device.unit;
    u.enabled = device.enabled;
    u.interval = interval_ms;
    if (device.enabled) {
        u.state = unit_state::Waiting{};
    } else {
        u.state = unit_state::Disabled{};
    }
    if (const auto* map = std::get_if<std::shared_ptr<const core::Map>>(&outcome)) {
        u.map = *map;
        // Values and histories have one entry per register, in the map's order, so one index
        // serves all three. With no map both stay empty and the error text is set instead.
        u.values.assign((*map)->registers.size(), ValueSlot{});
        u.histories.reserve((*map)->registers.size());
        for (const auto& r : (*map)->registers) {
            History h;
            // A register that is not numeric still gets a history, with capacity 0, to keep the
            // indexes in line: for number, text, number the capacities are history_capacity, 0,
            // history_capacity.
            h.capacity = core::is_numeric_register(r) ? history_capacity : 0;
            u.histories.push_back(std::move(h));
        }
    } else {
        u.map_error = std::get<std::string>(outcome);
    }
    return u;
}

void engine_open_connection(EngineState& st, ConnectionProfile profile, bool link_wanted) {
    // A copy, because the profile is moved into the task near the end while the id is still
    // compared and stored in between.
    const std::string id = profile.id;
    // The old task goes first, so that it releases its device before anything else happens.
    if (ConnSession* old = find_session(st.connections, id)) stop_conn_task(*old);
    std::erase_if(st.connections, [&](const ConnSession& e) { return e.profile.id == id; });

    std::vector<MapOutcome> outcomes;
    outcomes.reserve(profile.devices.size());
    // One outcome per device, in the profile's order; the status rows and the poll schedules below
    // both index into it, so they agree on the map. Two devices with the same file share one map
    // through the cache.
    for (const auto& d : profile.devices) outcomes.push_back(engine_load_map(st, d.map_file));

    std::vector<UnitStatus> rows;
    rows.reserve(profile.devices.size());
    for (std::size_t i = 0; i < profile.devices.size(); ++i) {
        const auto& d = profile.devices[i];
        // A device without an interval of its own takes the connection's: with 1000 ms on the
        // connection and 250 ms on one device, that device's row shows 250 and the others 1000.
        rows.push_back(build_unit_status(d, d.interval_ms.value_or(profile.interval_ms), outcomes[i]));
    }

    const LineTiming timing = line_timing(profile);

    ConnStatus status;
    status.profile = clone_connection_profile(profile);
    status.units = std::move(rows);
    status.statistics.gap_us = timing.gap_us;
    status.statistics.char_us = timing.char_us;
    status.link = link_state::Disconnected{};
    status.exchanges = 0;
    status.polling = st.polling;

    st.shared->with_write([&](SharedState& s) {
        // A connection opened again is overwritten in place and so keeps its position in the list;
        // a new one goes to the end. Any simulator row left from before is removed in the same
        // write.
        ConnStatus* placed = find_conn_status(s.connections, id);
        if (placed) {
            *placed = std::move(status);
        } else {
            placed = &s.connections.emplace_back(std::move(status));
        }
        mark_all_changed(s, *placed);
        std::erase_if(s.simulators, [&](const SimStatus& x) { return x.connection_id == id; });
    });

    ConnSession entry;
    entry.profile = clone_connection_profile(profile);

    // A simulator's entry has neither channel nor task. Its server is started by Connect or
    // StartSimulator, whatever link_wanted says.
    if (is_simulator(profile.transport)) {
        st.connections.push_back(std::move(entry));
        return;
    }

    auto [tx, rx] = make_channel<ConnCommand>();
    auto task = std::make_unique<ConnTask>();
    // One reading of the clock for all units, so they all fall due at the same instant and none
    // gets a head start from its place in the list.
    const auto now = Clock::now();
    for (std::size_t i = 0; i < profile.devices.size(); ++i) {
        task->units.push_back(make_unit_schedule(profile.devices[i], profile, outcomes[i], now));
    }
    LinkTemplate tmpl;
    if (const auto* r = std::get_if<RtuTransport>(&profile.transport)) {
        tmpl.framing = Framing::Rtu;
        // Only a directly attached serial line can be set to echo; the other transports keep the
        // template's default.
        tmpl.echo = r->echo;
        tmpl.line = r->line;
    } else if (const auto* r2 = std::get_if<RtuOverTcpTransport>(&profile.transport)) {
        tmpl.framing = Framing::Rtu;
        tmpl.line = r2->line;
    } else {
        tmpl.framing = Framing::Mbap;
    }
    tmpl.inter_frame_us = timing.gap_us;

    task->connection_id = id;
    // The move has to come after the schedules and the link template, which read the profile, and
    // after the line pointers into it have been used for the last time.
    task->profile = std::move(profile);
    task->shared = st.shared;
    task->context = st.context;
    task->pool = st.pool;
    task->wanted = link_wanted;
    task->polling = st.polling;
    task->link_template = tmpl;
    task->char_us = timing.char_us;
    task->commands = std::move(rx);

    entry.commands = tx;
    entry.task = spawn_abortable(st.executor, [&](std::shared_ptr<TaskControl> ctl) {
        // The control is stored before the task is moved into the coroutine, so the stop flag and
        // release hooks are there from its first step.
        task->control = ctl;
        return run_connection(std::move(task));
    });
    st.connections.push_back(std::move(entry));
}

void stop_conn_task(ConnSession& entry) {
    // Stop lets the task see an ordinary end and the abort does not wait for it to do so. The
    // handles are moved out of the entry and its channel is dropped, so a command sent later finds
    // no channel and is discarded.
    if (entry.commands) entry.commands->send(conn_command::Stop{});
    TaskHandle task = std::exchange(entry.task, TaskHandle{});
    task.abort();
    entry.commands.reset();
    // The server is told to stop before its task is aborted, and the entry already holds no
    // simulator by then.
    if (auto sim = std::exchange(entry.simulator, nullptr)) {
        sim->stop();
        TaskHandle t = std::exchange(entry.sim_task, TaskHandle{});
        t.abort();
    }
}

void send_conn_command(std::vector<ConnSession>& connections, std::string_view id, ConnCommand command) {
    ConnSession* e = find_session(connections, id);
    // An unknown connection and a simulator both end here: the command is dropped and the caller
    // is not told.
    if (!e || !e->commands) return;
    e->commands->send(std::move(command));
}

// ---------------------------------------------------------------------------------------------------------
// The map cache

bool is_plain_map_file_name(std::string_view name) {
    // Only the whole name ".." is refused as such: "a..json" passes, while "../a.json" fails on
    // its slash. The explicit length of 3 makes the NUL one of the searched characters; without it
    // the view would end before it.
    if (name.empty() || name == "..") return false;
    return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

void take_parsed_maps(EngineState& st) {
    if (!st.parsed_source) return;
    // Emptied before the call, so the source runs at most once, even if it throws.
    const ParsedMapsSource source = std::exchange(st.parsed_source, nullptr);
    try {
        st.parsed_maps = source();
    } catch (...) {
        // Nothing parsed to share: the folder is read as usual.
        st.parsed_maps.clear();
        detail::log_caught_exception("parsed maps");
    }
}

void drop_parsed_maps(EngineState& st) {
    // A source that was never called is dropped too, or the next map load would still bring in its
    // old copies.
    st.parsed_source = nullptr;
    st.parsed_maps.clear();
}

MapOutcome engine_load_map(EngineState& st, const std::string& name) {
    // Errors are cached like maps: a file that was missing at the first load keeps failing, even
    // once it exists, until ReloadMap erases its entry.
    if (auto it = st.map_cache.find(name); it != st.map_cache.end()) return it->second;
    MapOutcome outcome;
    take_parsed_maps(st);
    const auto parsed = st.parsed_maps.find(name);
    // The name is tested first, so one that could lead out of the maps folder is refused even if a
    // parsed map is listed under it. A listed entry without a map falls through to the file.
    if (!is_plain_map_file_name(name)) {
        outcome = fmt::format("\"{}\" is not a map file name", name);
    } else if (parsed != st.parsed_maps.end() && parsed->second) {
        // The same file's bytes through the same reader and parser: the window's map is shared.
        outcome = std::move(parsed->second);
        // The cache holds the map from here on, and the entry left behind would be an empty
        // pointer.
        st.parsed_maps.erase(parsed);
    } else {
        const std::filesystem::path path = st.maps_folder / name;
        auto text = read_file(path);
        if (!text.ok()) {
            outcome = fmt::format("{}: {}", path.string(), text.error());
        } else if (!core::is_valid_utf8(text.value())) {
            outcome = fmt::format("{}: {}", path.string(), "stream did not contain valid UTF-8");
        } else {
            auto map = core::map_from_json(text.value());
            if (map.ok()) {
                outcome =
                    std::shared_ptr<const core::Map>(std::make_shared<core::Map>(std::move(map).value()));
            } else {
                outcome = fmt::format("{}: {}", name, core::fmt_map_load_error(map.error()));
            }
        }
    }
    // Inserted whatever the outcome, so each name is read at most once between reloads.
    st.map_cache.insert_or_assign(name, outcome);
    return outcome;
}

}  // namespace korvel::engine
