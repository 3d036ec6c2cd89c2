#include "korvel/engine/recorder.hpp"

#include <fmt/format.h>

#include "korvel/engine/shared.hpp"

namespace korvel::engine {

// The recording files are written by the recorder module, which is not part of this build yet; until it
// is, a start fails with a clear text and no recorder ever exists.
core::Result<std::unique_ptr<Recorder>, std::string> start_recording(const std::string& connection_id,
                                                                       const std::filesystem::path& folder,
                                                                       std::uint64_t start_us) {
    (void)connection_id;
    (void)folder;
    (void)start_us;
    return core::err(std::string("recording is not available in this build"));
}

void stop_recording(EngineShared& shared) {
    std::unique_ptr<Recorder> rec;
    {
        std::lock_guard lock(shared.recorder_mutex);
        rec = std::move(shared.recorder);
    }
    if (!rec) return;
    std::optional<std::string> flush_error = rec->finish();
    std::optional<std::string> problem = rec->error ? rec->error : flush_error;
    rec.reset();
    shared.with_write([&](SharedState& s) {
        s.recording.reset();
        if (problem) {
            s.recording_status = fmt::format("recording: {}", *problem);
        } else {
            s.recording_status.reset();
        }
    });
}

}  // namespace korvel::engine
