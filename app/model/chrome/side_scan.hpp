#pragma once
// The side-folder scan on a worker thread. The worker holds only the sending end of a one-message
// channel and a waker; it shares nothing else with the window.
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "model/chrome/side_lists.hpp"
#include "model/desktop/report_channel.hpp"
#include "model/workbench/app_state.hpp"

namespace korvel::app {

// Asks the window for a repaint from any thread. The program clears it at teardown, before the window
// system goes: once `clear` has returned no wake reaches the callback, and a wake in progress has
// ended.
class RepaintWaker {
  public:
    explicit RepaintWaker(std::function<void()> wake);
    RepaintWaker(const RepaintWaker&) = delete;
    RepaintWaker& operator=(const RepaintWaker&) = delete;

    void wake();
    void clear();

  private:
    std::mutex mu_;
    std::function<void()> wake_;
};

// One scan result travelling from the worker to the window.
using ScanSender = ReportSender<SideFolderScan>;
using ScanReceiver = ReportReceiver<SideFolderScan>;
inline std::pair<ScanSender, ScanReceiver> make_scan_channel() {
    return make_report_channel<SideFolderScan>();
}

// The worker's body: scans both folders, sends the result, wakes the window (when the waker is still
// set) and drops the sending end.
void scan_side_folders(ScanSender sender, const std::filesystem::path& maps,
                       const std::filesystem::path& recordings, const std::shared_ptr<RepaintWaker>& waker);

// Starts the worker as a detached thread; none when the thread cannot be started.
std::optional<ScanReceiver> start_side_folder_scan(const std::filesystem::path& maps,
                                                   const std::filesystem::path& recordings,
                                                   std::shared_ptr<RepaintWaker> waker);

// The recording the lists saw: which connection, started when.
struct SeenRecording {
    std::string connection_id;
    std::uint64_t start_us = 0;
    bool operator==(const SeenRecording&) const = default;
};

// What the list panels keep between frames.
struct ListPanelState {
    std::optional<std::uint64_t> problems_revision;
    std::optional<ScanReceiver> scan_receiver;
    std::vector<Problem> problems;
    std::vector<MapUse> maps_in_use;
    std::optional<SideFolderScan> scan;
    std::optional<SeenRecording> recording;  // seen in the last frame the lists were drawn
    std::uint64_t recordings_changed = 0;    // the deletes of recordings the last scan follows
    std::optional<int> drawn_frame;          // that frame's number
    ExplorerPanel drawn_panel = ExplorerPanel::Problems;
    bool rescan = false;  // asked for while a scan ran, which may have missed what changed
};

// Rebuilds the problems and map uses when the status revision moved.
void refresh_problems(ListPanelState& state, const engine::SharedState& status,
                      std::map<std::string, std::vector<KeptProblems>>& unit_problems);

// The scan bookkeeping of a frame the lists are drawn in (`frame`, its number; `panel`, the list shown).
// A scan starts when none was made yet, when the lists were not drawn in the frame before or showed
// another list, when the recording seen before has ended and when recordings were deleted since
// (`recordings_changed` moved); one asked for while a scan runs starts as that one ends. A finished result
// is taken; the last one stays shown until then. `start` starts the worker (none when it could not start).
using ScanStarter = std::function<std::optional<ScanReceiver>()>;
void update_scan(ListPanelState& state, const std::optional<engine::RecordingInfo>& recording,
                 std::uint64_t recordings_changed, int frame, ExplorerPanel panel, const ScanStarter& start);

}  // namespace korvel::app
