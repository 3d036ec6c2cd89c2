#pragma once
// The recording of one connection's exchanges and readings into two files.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "korvel/core/result.hpp"
#include "korvel/engine/recording_name.hpp"
#include "korvel/engine/transport.hpp"

namespace korvel::engine {

class EngineShared;
struct SharedState;

using WallClock = std::chrono::system_clock;

inline constexpr std::size_t recorder_buffer_size = 65536;
// How often a running recording writes out what it buffered and has it synced to the disk: a crash or a
// power cut loses about this much of it.
inline constexpr std::chrono::milliseconds recorder_flush_interval{500};

// An append-only file with its own buffer: the file is written only when the buffer fills, at flush and
// at close, so every write error keeps its system text.
class BufferedFile {
  public:
    BufferedFile() = default;
    // Takes ownership of an open descriptor.
    explicit BufferedFile(int fd, std::size_t capacity = recorder_buffer_size);
    ~BufferedFile();
    BufferedFile(BufferedFile&& o) noexcept;
    BufferedFile& operator=(BufferedFile&& o) noexcept;
    BufferedFile(const BufferedFile&) = delete;
    BufferedFile& operator=(const BufferedFile&) = delete;

    bool is_open() const { return fd_ >= 0; }
    // Appends `data`; when the buffer has no room it is written out first. The error text of a failed
    // write; the bytes not yet written stay in the buffer and `data` is dropped.
    std::optional<std::string> append(std::string_view data);
    // Writes the buffer out.
    std::optional<std::string> flush();
    // A descriptor of its own onto the file when bytes were written to it since the last call (its
    // caller syncs and closes it), else -1.
    int take_unsynced();
    // Writes out what is still buffered, ignoring errors, and closes the file.
    void close();

  private:
    std::optional<std::string> write_all(const char* p, std::size_t n);
    int fd_ = -1;
    std::size_t capacity_ = recorder_buffer_size;
    std::vector<char> buf_;
    bool unsynced_ = false;
};

// The open recording; at most one exists, in the recorder slot of EngineShared.
struct Recorder {
    std::string connection_id;
    std::string folder_text;  // the folder as displayed
    std::uint64_t start_us = 0;
    std::uint64_t readings_written = 0;
    std::uint64_t exchanges_written = 0;
    // The first write error; once set, nothing more is written.
    std::optional<std::string> error;
    BufferedFile readings;
    BufferedFile frames;
    WallClock::time_point start_wall{};
    // Reused for the lines of one exchange or one reading.
    std::string line;
    // The base name both files share, "{slug}-{time}" with an optional "-N" suffix.
    std::string base_name;

    Recorder() { line.reserve(256); }
    virtual ~Recorder() = default;
    // Flushes the readings file, then (when that succeeded) the frames file, and closes both; closing
    // writes out what is still buffered. The flush error text when a flush failed.
    virtual std::optional<std::string> finish();
    // Writes out what both files buffered, under the rule of the first error; the descriptors to sync
    // (see BufferedFile::take_unsynced).
    std::vector<int> write_out();

    // The wall time of an event at `event_us` on the engine's time base; events before the start take
    // the start's wall time.
    WallClock::time_point wall_time(std::uint64_t event_us) const;
    // The wall time of an event at `event_us` of an exchange: from the system clock read when the
    // exchange began, as the traffic list shows it, so that the log keeps step with the clock; from
    // `wall_time` when that reading is unknown.
    WallClock::time_point exchange_wall_time(const FrameRecord& record, std::uint64_t event_us) const;
};

// The local time as "%Y%m%d-%H%M%S".
std::string local_file_time(WallClock::time_point t);

// Appends "YYYY-MM-DDTHH:MM:SS.mmmZ" (UTC, milliseconds truncated); times before 1970 are written as the
// epoch.
void format_utc_millis(std::string& out, WallClock::time_point t);

// Appends one frames line: "{time} {dir} unit={} fc={:02} {bytes or -}[ {status}]\n".
void write_frame_line(std::string& out, WallClock::time_point t, std::string_view direction,
                      std::uint8_t unit, std::uint8_t function, std::span<const std::uint8_t> bytes,
                      std::optional<std::string_view> status);

// The reply line's status of a record's outcome.
std::string frame_status_text(const FrameOutcome& outcome);

// Creates the folder when missing and creates the two files, never replacing an existing recording
// (the base name gets "-2", "-3", ... instead). The error is the I/O error text.
core::Result<std::unique_ptr<Recorder>, std::string> start_recording(const std::string& connection_id,
                                                                     const std::filesystem::path& folder,
                                                                     std::uint64_t start_us);
// The same with the wall-clock start given.
core::Result<std::unique_ptr<Recorder>, std::string> start_recording_at(const std::string& connection_id,
                                                                        const std::filesystem::path& folder,
                                                                        std::uint64_t start_us,
                                                                        WallClock::time_point start_wall);

// Appends one exchange (two lines) to the frames file; nothing once an error is stored.
void record_exchange(Recorder& rec, const FrameRecord& record);

// Appends one readings line; nothing once an error is stored. At most 16 words are written.
void record_reading(Recorder& rec, std::uint64_t time_us, std::uint8_t unit, std::string_view register_name,
                    std::span<const std::uint16_t> raw_words, std::string_view value_text,
                    std::string_view unit_of_measure);

// What an appender copies into the published active recording after releasing the recorder lock.
struct RecorderNote {
    std::string connection_id;
    std::uint64_t readings_written = 0;
    std::uint64_t exchanges_written = 0;
    // Set only by the append that ran into the recording's first write error.
    std::optional<std::string> new_error;
};

// Under the recorder lock: when the recorder records `connection_id`, runs `append` on it and returns
// the counts. Nothing when no recorder exists or it records another connection.
template <typename F>
std::optional<RecorderNote> with_recorder_of(std::mutex& recorder_mutex, std::shared_ptr<Recorder>& slot,
                                             std::string_view connection_id, F&& append) {
    std::lock_guard lock(recorder_mutex);
    Recorder* rec = slot.get();
    if (!rec || rec->connection_id != connection_id) return std::nullopt;
    const bool had_error = rec->error.has_value();
    append(*rec);
    RecorderNote note{rec->connection_id, rec->readings_written, rec->exchanges_written, std::nullopt};
    if (!had_error && rec->error) note.new_error = rec->error;
    return note;
}

// Copies a note into the published state; the caller holds the write lock of EngineShared.
void apply_recorder_note(SharedState& s, const RecorderNote& note);

// Records one exchange of `connection_id` when it is recorded, then publishes the counts (and a first
// write error) under the write lock. The two locks are taken one after the other.
void record_exchange_of(EngineShared& shared, std::string_view connection_id, const FrameRecord& record);

// Ends the recording if there is one and publishes the outcome.
void stop_recording(EngineShared& shared);

}  // namespace korvel::engine
