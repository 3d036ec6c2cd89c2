#pragma once
// The engine as the interface starts and holds it: its thread, the command channel and the published state.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>

#include "korvel/core/map.hpp"
#include "korvel/core/result.hpp"
#include "korvel/engine/channel.hpp"
#include "korvel/engine/commands.hpp"
#include "korvel/engine/model.hpp"
#include "korvel/engine/shared.hpp"

namespace korvel::engine {

// What the engine hands every connection task for SSH tunnels. Without a known-hosts path the task
// refuses SSH tunnels.
struct LinkContext {
    std::optional<std::filesystem::path> known_hosts;
    std::shared_ptr<SecretSource> secrets;
};

// Asks the window for a redraw and returns at once. Called on the engine thread.
using RepaintCallback = std::function<void()>;

// Maps already parsed from the engine's maps folder by the window, by file name.
using ParsedMaps = std::unordered_map<std::string, std::shared_ptr<const core::Map>>;
// Gives the parsed maps, waiting for them when they are still being read. The engine asks at most once,
// on the engine thread, at its first map load; each map then stands for one load of its name from the
// folder, until the first SetPolling (the window sends it right after opening the saved connections).
// Loads after that, and every load after a ReloadMap of the name, read the folder.
using ParsedMapsSource = std::function<ParsedMaps()>;

// What the interface holds while the engine runs.
struct EngineHandle {
    Sender<EngineCommand> sender;
    std::thread thread;
    std::shared_ptr<EngineShared> shared;

    // Sends Shutdown and joins the engine thread.
    void shutdown_and_join();
};

// Builds the runtime and the channel, and spawns the thread "korvel-engine". On failure the text of
// the error (the caller logs "engine did not start: {}").
core::Result<EngineHandle, std::string> start_engine(std::shared_ptr<EngineShared> shared,
                                                     RepaintCallback repaint,
                                                     std::filesystem::path maps_folder,
                                                     std::shared_ptr<const LinkContext> context,
                                                     ParsedMapsSource parsed_maps = {});

}  // namespace korvel::engine
