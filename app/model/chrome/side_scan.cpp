/*
 * Runs the folder scan on a worker thread and decides, frame by frame, when a new one is due. The
 * worker sends one result and then wakes the window; the frame update polls the receiver, stores
 * the result and starts the next scan if one was asked for meanwhile. At most one receiver is held
 * at a time, so requests made during a scan collapse into a single rescan. Problems and map uses
 * are rebuilt separately, keyed on the status revision.
 */
#include "model/chrome/side_scan.hpp"

#include <utility>

#include "model/desktop/worker.hpp"

namespace korvel::app {

RepaintWaker::RepaintWaker(std::function<void()> wake) : wake_(std::move(wake)) {}

void RepaintWaker::wake() {
    // The lock is held while the callback runs, which makes `clear` wait for a wake in progress.
    // The callback must therefore not call back into this waker, as the mutex is not recursive.
    std::lock_guard lock(mu_);
    if (wake_) wake_();
}

void RepaintWaker::clear() {
    std::lock_guard lock(mu_);
    wake_ = nullptr;
}

void scan_side_folders(ScanSender sender, const std::filesystem::path& maps,
                       const std::filesystem::path& recordings, const std::shared_ptr<RepaintWaker>& waker) {
    // The result goes out before the wake, so the frame it causes can already find it.
    sender.send(scan_folders(maps, recordings));
    if (waker) waker->wake();
}

std::optional<ScanReceiver> start_side_folder_scan(const std::filesystem::path& maps,
                                                   const std::filesystem::path& recordings,
                                                   std::shared_ptr<RepaintWaker> waker) {
    auto [sender, receiver] = make_scan_channel();
    // The lambda owns copies of both paths, because the detached thread may outlive the caller's
    // arguments.
    const auto failed = start_worker(
        "korvel-panel-scan", [sender = std::move(sender), maps, recordings, waker = std::move(waker)]() mutable {
            scan_side_folders(std::move(sender), maps, recordings, waker);
        });
    if (failed) return std::nullopt;
    // A structured binding is not moved implicitly on return, hence the explicit move.
    return std::move(receiver);
}

void refresh_problems(ListPanelState& state, const engine::SharedState& status,
                      std::map<std::string, std::vector<KeptProblems>>& unit_problems) {
    if (state.problems_revision == status.revision) return;
    state.problems_revision = status.revision;
    state.problems = collect_problems(status, unit_problems);
    state.maps_in_use = count_maps_in_use(status);
}

void update_scan(ListPanelState& state, const std::optional<engine::RecordingInfo>& recording,
                 std::uint64_t recordings_changed, int frame, ExplorerPanel panel, const ScanStarter& start) {
    // A gap in the frame numbers means the lists were hidden: frame 7 after 5 counts as shown
    // anew, frame 6 does not.
    const bool shown = !state.drawn_frame || frame != *state.drawn_frame + 1 || panel != state.drawn_panel;
    state.drawn_frame = frame;
    state.drawn_panel = panel;
    std::optional<SeenRecording> now;
    if (recording) now = SeenRecording{recording->connection_id, recording->start_us};
    // Its files are complete once the engine no longer reports it.
    const bool ended = state.recording && state.recording != now;
    state.recording = std::move(now);
    const bool deleted = recordings_changed != state.recordings_changed;
    state.recordings_changed = recordings_changed;
    if (shown || ended || deleted) state.rescan = true;

    const auto take_result = [&state] {
        if (!state.scan_receiver) return;
        std::optional<SideFolderScan> result;
        switch (state.scan_receiver->poll(result)) {
            case ScanReceiver::Poll::Ready:
                state.scan = std::move(result);
                state.scan_receiver.reset();
                break;
            case ScanReceiver::Poll::Closed:
                state.scan_receiver.reset();
                // A worker that ended without a result leaves an earlier scan in place. The empty
                // scan stands in only when there is none, as a missing scan would start a new
                // worker every frame.
                if (!state.scan) state.scan = SideFolderScan{};
                break;
            case ScanReceiver::Poll::Waiting:
                break;
        }
    };
    take_result();
    // While a worker still runs, `rescan` stays set, so the request is served in the frame that
    // finds it finished.
    if (state.scan_receiver || !(state.rescan || !state.scan)) return;
    state.rescan = false;
    state.scan_receiver = start();
    // A failed start gets the same empty scan, so it is not retried until something asks for a
    // rescan.
    if (!state.scan_receiver && !state.scan) state.scan = SideFolderScan{};
    take_result();  // a quick scan shows in the frame that started it
}

}  // namespace korvel::app
