#pragma once
// The engine inside: its thread, the command loop, the connection entries and the map cache.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "korvel/core/map.hpp"
#include "korvel/core/result.hpp"
#include "korvel/engine/commands.hpp"
#include "korvel/engine/engine.hpp"
#include "korvel/engine/model.hpp"
#include "korvel/engine/shared.hpp"
#include "korvel/engine/sim.hpp"

#include "conn.hpp"
#include "runtime.hpp"

namespace korvel::engine {

// The engine's entry of one open connection.
struct ConnSession {
    ConnectionProfile profile;
    std::optional<Sender<ConnCommand>> commands;  // absent for a simulator connection
    TaskHandle task;                              // invalid for a simulator connection
    std::shared_ptr<SimHandle> simulator;         // while a simulator connection serves
    TaskHandle sim_task;                          // the simulator's device task
};

// The open connection with this profile id, or null.
inline ConnSession* find_session(std::vector<ConnSession>& list, std::string_view id) {
    for (auto& e : list)
        if (e.profile.id == id) return &e;
    return nullptr;
}

// The state engine_main owns for its whole life.
struct EngineState {
    asio::any_io_executor executor;
    std::filesystem::path maps_folder;
    std::unordered_map<std::string, MapOutcome> map_cache;
    // The window's parsed maps: asked for at the first map load, dropped at the first SetPolling.
    ParsedMapsSource parsed_source;
    ParsedMaps parsed_maps;
    std::vector<ConnSession> connections;
    std::shared_ptr<EngineShared> shared;
    std::shared_ptr<const LinkContext> context;
    bool polling = true;
    TaskHandle repaint_task;
    TaskHandle kept_task;
    TaskHandle recording_flush_task;  // while a recording runs
    std::shared_ptr<BlockingPool> pool;
};

// The engine's start parameters, moved into the thread.
struct EngineStart {
    std::unique_ptr<asio::io_context> runtime;
    Receiver<EngineCommand> commands;
    std::shared_ptr<EngineShared> shared;
    RepaintCallback repaint;
    std::filesystem::path maps_folder;
    std::shared_ptr<const LinkContext> context;
    ParsedMapsSource parsed_maps;
};

// The body of the engine thread: runs engine_main to its end, then drops the runtime with every task
// still on it.
void run_engine_thread(EngineStart start);

// The main task: one command at a time, in arrival order, until Shutdown or until every sender is gone.
asio::awaitable<void> engine_main(Receiver<EngineCommand> commands, std::shared_ptr<EngineShared> shared,
                                  RepaintCallback repaint, std::filesystem::path maps_folder,
                                  std::shared_ptr<const LinkContext> context,
                                  ParsedMapsSource parsed_maps = {});

// Waits for a change, asks for a redraw, sleeps 16 ms; forever.
asio::awaitable<void> run_repaint_ticker(std::shared_ptr<EngineShared> shared, RepaintCallback repaint,
                                         std::shared_ptr<TaskControl> control);

// Applies the changes kept while a reader held the shared state's lock: woken when one is kept, then
// tries every kept_retry_interval until the lock is free; forever.
asio::awaitable<void> run_kept_flusher(std::shared_ptr<EngineShared> shared, std::shared_ptr<TaskControl> control);
// While a recording runs, every `recorder_flush_interval`: what it buffered is written out and the files are
// synced on the blocking pool. Ends when no recording runs.
asio::awaitable<void> run_recording_flusher(std::shared_ptr<EngineShared> shared, std::shared_ptr<BlockingPool> pool,
                                            std::shared_ptr<TaskControl> control);
inline constexpr std::chrono::microseconds kept_retry_interval{500};

// Carries one command out completely. Returns false for Shutdown (the caller then shuts down).
bool handle_engine_command(EngineState& st, EngineCommand command);
// Stops every task, ends the recording, closes the command receiver (when given) and drops the state.
void engine_shutdown(EngineState& st, Receiver<EngineCommand>* commands = nullptr);

// Opens the connection, or replaces the open one with the same id.
void engine_open_connection(EngineState& st, ConnectionProfile profile, bool link_wanted);
// Tells the entry's task to stop and cancels it; stops its simulator.
void stop_conn_task(ConnSession& entry);
// Passes a command to the task of the first entry with this id; dropped silently otherwise.
void send_conn_command(std::vector<ConnSession>& connections, std::string_view id, ConnCommand command);
// The map through the cache: loaded once per name; failures are remembered as texts.
MapOutcome engine_load_map(EngineState& st, const std::string& name);
// Asks the parsed-maps source, once; waits for it when it is not ready.
void take_parsed_maps(EngineState& st);
// Stops using the window's parsed maps: from now on every load reads the folder.
void drop_parsed_maps(EngineState& st);
// A name that may be joined to the maps folder: not empty, not "..", no slash, backslash or NUL.
bool is_plain_map_file_name(std::string_view name);
UnitStatus build_unit_status(const DeviceProfile& device, std::uint32_t interval_ms,
                             const MapOutcome& outcome);

// Line timing of a transport: the inter-frame gap (µs) and the time of one character (µs).
struct LineTiming {
    std::uint32_t gap_us = 0;
    float char_us = 0;
};
LineTiming line_timing(const ConnectionProfile& profile);

// The shortest time between two redraws the engine asks for.
inline constexpr std::chrono::milliseconds repaint_interval{16};

// Start and stop of a simulator connection (StartSimulator and StopSimulator, and Connect and Disconnect
// on a simulator entry). A start that cannot serve publishes the failure and never reports success.
void engine_start_simulator(EngineState& st, const std::string& conn);
void engine_stop_simulator(EngineState& st, const std::string& conn);
// When a simulator's device task, woken at `now`, publishes: at once when its last publish is a repaint
// interval or more ago (or there was none), else one interval after that publish.
Clock::time_point sim_publish_at(std::optional<Clock::time_point> last, Clock::time_point now);
// Under the write lock: the connection's link becomes Failed with the text, no hint, at now; bump.
void set_link_state_by_id(EngineShared& shared, std::string_view conn, std::string text);

}  // namespace korvel::engine
