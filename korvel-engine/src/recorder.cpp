/*
 * Writes one connection's exchanges and readings to a pair of files, a text log of frames and a
 * CSV of readings. start_recording_at creates the pair and returns the Recorder; record_exchange
 * and record_reading then build their text in its shared line string, and append_to passes that to
 * a BufferedFile. The first write error is stored in the Recorder and turns later appends into
 * no-ops. record_exchange_of appends under the recorder lock and publishes counts afterwards under
 * the state's write lock, while stop_recording empties the recorder slot before it flushes, closes
 * and publishes the outcome.
 */
#include "recorder.hpp"

#include <cerrno>
#include <ctime>
#include <system_error>
#include <utility>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>

#include "korvel/core/csv_cells.hpp"
#include "korvel/core/overloaded.hpp"
#include "korvel/core/pdu.hpp"
#include "korvel/core/text.hpp"
#include "korvel/engine/shared.hpp"

#include "conn.hpp"

namespace korvel::engine {

namespace {

using core::Overloaded;

// The most "-N" suffixes tried before giving up on a base name.
constexpr int max_name_attempts = 1000;

void append_hex_byte(std::string& out, std::uint8_t b) {
    static constexpr char digits[] = "0123456789ABCDEF";
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 0x0F]);
}

// High byte first, so 0x0A1B becomes "0A1B" whatever the byte order of the machine.
void append_hex_word(std::string& out, std::uint16_t w) {
    append_hex_byte(out, static_cast<std::uint8_t>(w >> 8));
    append_hex_byte(out, static_cast<std::uint8_t>(w & 0xFF));
}

// Appends to one of the recorder's files under the rule of the first error.
void append_to(Recorder& rec, BufferedFile& file) {
    if (rec.error) return;
    if (auto e = file.append(rec.line)) rec.error = std::move(*e);
}

}  // namespace

// --- BufferedFile ---------------------------------------------------------------------------------------

BufferedFile::BufferedFile(int fd, std::size_t capacity) : fd_(fd), capacity_(capacity) {
    // append never lets the buffer grow past capacity_, so this one reservation spares it later
    // reallocations.
    buf_.reserve(capacity_);
}

BufferedFile::~BufferedFile() {
    close();
}

// The source is left with descriptor -1, so its destructor closes nothing and the file has one
// owner.
BufferedFile::BufferedFile(BufferedFile&& o) noexcept
    : fd_(std::exchange(o.fd_, -1)),
      capacity_(o.capacity_),
      buf_(std::move(o.buf_)),
      unsynced_(std::exchange(o.unsynced_, false)) {}

BufferedFile& BufferedFile::operator=(BufferedFile&& o) noexcept {
    // Without this test a self-assignment would close the very file it is meant to keep.
    if (this != &o) {
        // The file held until now is flushed and closed first; otherwise its buffered bytes and
        // its descriptor would be lost.
        close();
        fd_ = std::exchange(o.fd_, -1);
        capacity_ = o.capacity_;
        buf_ = std::move(o.buf_);
        unsynced_ = std::exchange(o.unsynced_, false);
    }
    return *this;
}

int BufferedFile::take_unsynced() {
    // The flag is cleared only when a file is open, and a second call with no write in between
    // returns -1.
    if (fd_ < 0 || !std::exchange(unsynced_, false)) return -1;
    // The duplicate stays valid after close() ends fd_, so the caller can sync without holding on
    // to this object.
    return ::fcntl(fd_, F_DUPFD_CLOEXEC, 0);
}

std::optional<std::string> BufferedFile::write_all(const char* p, std::size_t n) {
    // Set before the first write, so that a write failing halfway still leaves the file marked for
    // syncing.
    unsynced_ = unsynced_ || n > 0;
    std::size_t done = 0;
    while (done < n) {
        const ssize_t w = ::write(fd_, p + done, n - done);
        if (w < 0) {
            // A signal interrupted the call before it wrote anything; the same range is tried
            // again.
            if (errno == EINTR) continue;
            // errno is saved at once, before other calls can change it.
            const int e = errno;
            // Drops the part that reached the file, so a later flush does not write it twice. With
            // 100 bytes buffered and a failure after 60, the last 40 remain.
            buf_.erase(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(std::min(done, buf_.size())));
            return core::errno_text(e);
        }
        // A write of zero bytes makes no progress and sets no errno; it ends the loop as EIO
        // instead of spinning.
        if (w == 0) {
            buf_.erase(buf_.begin(), buf_.begin() + static_cast<std::ptrdiff_t>(std::min(done, buf_.size())));
            return core::errno_text(EIO);
        }
        done += static_cast<std::size_t>(w);
    }
    return std::nullopt;
}

std::optional<std::string> BufferedFile::flush() {
    // A closed file or an empty buffer counts as success, so flush can be called at any time.
    if (fd_ < 0 || buf_.empty()) return std::nullopt;
    // On failure the buffer must not be cleared here: write_all has already cut it down to the
    // unwritten bytes.
    if (auto e = write_all(buf_.data(), buf_.size())) return e;
    buf_.clear();
    return std::nullopt;
}

std::optional<std::string> BufferedFile::append(std::string_view data) {
    if (fd_ < 0) return core::errno_text(EBADF);
    // With a capacity of 65536 and 65500 bytes buffered, 60 more would make 65560, so the buffer
    // goes out first. Data that fills it exactly still fits. Flushing before anything else also
    // keeps the bytes in the order they were appended.
    if (buf_.size() + data.size() > capacity_) {
        if (auto e = flush()) return e;
    }
    if (data.size() > capacity_) {
        // Larger than the whole buffer: straight to the file (the buffer is empty now).
        unsynced_ = true;
        std::size_t done = 0;
        while (done < data.size()) {
            const ssize_t w = ::write(fd_, data.data() + done, data.size() - done);
            if (w < 0 && errno == EINTR) continue;
            // errno has a meaning only for a negative result; zero is reported as EIO.
            if (w <= 0) return core::errno_text(w < 0 ? errno : EIO);
            done += static_cast<std::size_t>(w);
        }
        return std::nullopt;
    }
    buf_.insert(buf_.end(), data.begin(), data.end());
    return std::nullopt;
}

// Safe to repeat: the descriptor becomes -1, so the destructor does nothing after an explicit
// close.
void BufferedFile::close() {
    if (fd_ < 0) return;
    (void)flush();
    ::close(fd_);
    fd_ = -1;
    buf_.clear();
}

// --- Recorder -------------------------------------------------------------------------------------------

std::optional<std::string> Recorder::finish() {
    std::optional<std::string> e = readings.flush();
    // Only the first failure is kept. The frames file is not flushed here after a failed readings
    // flush, but its close below still tries.
    if (!e) e = frames.flush();
    readings.close();
    frames.close();
    return e;
}

std::vector<int> Recorder::write_out() {
    if (!error) {
        std::optional<std::string> e = readings.flush();
        if (!e) e = frames.flush();
        if (e) error = std::move(e);
    }
    std::vector<int> out;
    // Runs even when an error is stored, because bytes written before it still need syncing. A
    // file with nothing new contributes no descriptor.
    for (BufferedFile* f : {&readings, &frames})
        if (const int fd = f->take_unsynced(); fd >= 0) out.push_back(fd);
    return out;
}

WallClock::time_point Recorder::wall_time(std::uint64_t event_us) const {
    // The times are unsigned, so subtracting a later start would wrap to a huge value; the
    // comparison gives 0 instead.
    const std::uint64_t d = event_us > start_us ? event_us - start_us : 0;
    return start_wall + std::chrono::duration_cast<WallClock::duration>(std::chrono::microseconds(d));
}

WallClock::time_point Recorder::exchange_wall_time(const FrameRecord& record, std::uint64_t event_us) const {
    if (record.start_wall_us == 0) return wall_time(event_us);
    // Only the distance from the exchange's start comes from the engine's time base. With start_us
    // 1000 and event_us 3500, the result is the start's wall time plus 2500 microseconds.
    const std::uint64_t d = event_us > record.start_us ? event_us - record.start_us : 0;
    const auto since_1970 = std::chrono::microseconds(record.start_wall_us) + std::chrono::microseconds(d);
    return WallClock::time_point(std::chrono::duration_cast<WallClock::duration>(since_1970));
}

// --- Names and formats ----------------------------------------------------------------------------------

std::string local_file_time(WallClock::time_point t) {
    const std::time_t secs = WallClock::to_time_t(t);
    std::tm tm{};
    // A time that cannot be converted still yields a name part of the usual shape, so recording
    // can start.
    if (!::localtime_r(&secs, &tm)) return "00000000-000000";
    char buf[64];
    const std::size_t n = std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &tm);
    return std::string(buf, n);
}

void format_utc_millis(std::string& out, WallClock::time_point t) {
    using namespace std::chrono;
    const auto epoch = WallClock::time_point{};
    // Clamped before the split below, so the date and the clock fields both come from the epoch.
    if (t < epoch) t = epoch;
    const auto ms = floor<milliseconds>(t);
    // Splitting at midnight leaves the time of day in ms - day. 90061.234 seconds after the epoch
    // is day 1 plus 3661.234 seconds, written as 1970-01-02T01:01:01.234Z.
    const auto day = floor<days>(ms);
    const year_month_day ymd{day};
    const hh_mm_ss hms{ms - day};
    fmt::format_to(std::back_inserter(out), "{:04}-{:02}-{:02}T{:02}:{:02}:{:02}.{:03}Z",
                   static_cast<int>(ymd.year()), static_cast<unsigned>(ymd.month()),
                   static_cast<unsigned>(ymd.day()), hms.hours().count(), hms.minutes().count(),
                   hms.seconds().count(), hms.subseconds().count());
}

// A request of bytes 03 00 00 00 0A to unit 1 reads "TX unit=1 fc=03 03 00 00 00 0A" after the
// time. The status comes last, with its own leading space, so a line without one has no trailing
// blank.
void write_frame_line(std::string& out, WallClock::time_point t, std::string_view direction,
                      std::uint8_t unit, std::uint8_t function, std::span<const std::uint8_t> bytes,
                      std::optional<std::string_view> status) {
    format_utc_millis(out, t);
    fmt::format_to(std::back_inserter(out), " {} unit={} fc={:02} ", direction, unit, function);
    if (bytes.empty()) {
        out.push_back('-');
    } else {
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            if (i > 0) out.push_back(' ');
            append_hex_byte(out, bytes[i]);
        }
    }
    if (status) {
        out.push_back(' ');
        out.append(*status);
    }
    out.push_back('\n');
}

std::string frame_status_text(const FrameOutcome& outcome) {
    // There is no catch-all handler, so an outcome alternative without a matching one stops the
    // build.
    return std::visit(
        Overloaded{
            [](const frame_outcome::Ok&) { return std::string("ok"); },
            [](const frame_outcome::Exception& e) {
                return fmt::format("exception {:02X} ({})", e.code, core::exception_name(e.code));
            },
            [](const frame_outcome::Timeout&) { return std::string("timeout"); },
            [](const frame_outcome::CrcMismatch& c) {
                return fmt::format("crc computed {:04X} received {:04X}", c.computed, c.received);
            },
            [](const frame_outcome::Malformed& m) { return fmt::format("malformed: {}", m.text); },
        },
        outcome);
}

// --- Start, append, stop --------------------------------------------------------------------------------

core::Result<std::unique_ptr<Recorder>, std::string> start_recording(const std::string& connection_id,
                                                                     const std::filesystem::path& folder,
                                                                     std::uint64_t start_us) {
    return start_recording_at(connection_id, folder, start_us, WallClock::now());
}

core::Result<std::unique_ptr<Recorder>, std::string> start_recording_at(const std::string& connection_id,
                                                                        const std::filesystem::path& folder,
                                                                        std::uint64_t start_us,
                                                                        WallClock::time_point start_wall) {
    std::error_code ec;
    // A folder that already exists is not an error here; ec is set only on a real failure.
    std::filesystem::create_directories(folder, ec);
    if (ec) return core::err(ec.message());
    if (!std::filesystem::is_directory(folder, ec)) return core::err(core::errno_text(ENOTDIR));

    const std::string stem = fmt::format("{}-{}", recording_slug(connection_id), local_file_time(start_wall));
    // O_EXCL makes creation fail with EEXIST when the name is taken. That keeps existing
    // recordings untouched and drives the search for a free suffix, with no gap between checking
    // and creating.
    constexpr int flags = O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC;
    int readings_fd = -1;
    int frames_fd = -1;
    std::string base;
    // Both files must be created under the same base, so a clash on either one moves on to the
    // next suffix. The first try has no suffix, the second ends in "-2", and the last allowed one
    // in "-1000".
    for (int n = 1;; ++n) {
        if (n > max_name_attempts) return core::err(core::errno_text(EEXIST));
        base = n == 1 ? stem : fmt::format("{}-{}", stem, n);
        const auto readings_path = folder / (base + "-readings.csv");
        const auto frames_path = folder / (base + "-frames.txt");
        readings_fd = ::open(readings_path.c_str(), flags, 0600);
        if (readings_fd < 0) {
            if (errno == EEXIST) continue;
            return core::err(core::errno_text(errno));
        }
        frames_fd = ::open(frames_path.c_str(), flags, 0600);
        if (frames_fd < 0) {
            // Saved before close and unlink, which may overwrite errno.
            const int e = errno;
            if (e == EEXIST) {
                // Another recording owns this name: drop the empty file just made and try the next one.
                ::close(readings_fd);
                ::unlink(readings_path.c_str());
                continue;
            }
            ::close(readings_fd);  // the empty readings file stays behind
            return core::err(core::errno_text(e));
        }
        break;
    }

    auto rec = std::make_unique<Recorder>();
    rec->connection_id = connection_id;
    rec->folder_text = folder.string();
    rec->start_us = start_us;
    // From here the Recorder owns both descriptors and closes them when it is destroyed.
    rec->readings = BufferedFile(readings_fd);
    rec->frames = BufferedFile(frames_fd);
    rec->start_wall = start_wall;
    rec->base_name = std::move(base);
    // The header fits the empty buffer, so this cannot fail.
    (void)rec->readings.append("time,unit,register,raw_words,value,unit_of_measure\n");
    return rec;
}

void record_exchange(Recorder& rec, const FrameRecord& record) {
    if (rec.error) return;
    // The simulator answers requests instead of sending them, so its request line is RX and its
    // reply line TX; other origins have it the other way round.
    const bool served = record.origin == ExchangeOrigin::Simulator;
    rec.line.clear();
    write_frame_line(rec.line, rec.exchange_wall_time(record, record.start_us), served ? "RX" : "TX",
                     record.unit, record.function, record.request, std::nullopt);
    const std::string status = frame_status_text(record.outcome);
    std::span<const std::uint8_t> reply;
    // Without a reply the span stays empty and the line shows "-" followed by the status, such as
    // "- timeout".
    if (record.reply) reply = *record.reply;
    write_frame_line(rec.line, rec.exchange_wall_time(record, record.end_us), served ? "TX" : "RX",
                     record.unit, record.function, reply, status);
    // Both lines go in as one append, so no other exchange can come between them.
    append_to(rec, rec.frames);
    rec.exchanges_written += 1;
}

void record_reading(Recorder& rec, std::uint64_t time_us, std::uint8_t unit, std::string_view register_name,
                    std::span<const std::uint16_t> raw_words, std::string_view value_text,
                    std::string_view unit_of_measure) {
    if (rec.error) return;
    rec.line.clear();
    format_utc_millis(rec.line, rec.wall_time(time_us));
    fmt::format_to(std::back_inserter(rec.line), ",{},", unit);
    core::csv_write_cell(register_name, rec.line);
    rec.line.push_back(',');
    // Words beyond the limit are left out without a mark in the row.
    const std::size_t n = std::min<std::size_t>(raw_words.size(), 16);
    for (std::size_t i = 0; i < n; ++i) {
        // Words share one cell, separated by spaces: 0x0102 and 0x00FF give "0102 00FF".
        if (i > 0) rec.line.push_back(' ');
        append_hex_word(rec.line, raw_words[i]);
    }
    rec.line.push_back(',');
    core::csv_write_cell(value_text, rec.line);
    rec.line.push_back(',');
    core::csv_write_cell(unit_of_measure, rec.line);
    rec.line.push_back('\n');
    append_to(rec, rec.readings);
    rec.readings_written += 1;
}

void record_exchange_line(Recorder& rec, const FrameRecord& record) {
    record_exchange(rec, record);
}

// reg.unit is the unit of measure and fills the last column, while the unit parameter is the
// number in the second column.
void record_reading_line(Recorder& rec, std::uint64_t at_us, std::uint8_t unit, const core::Register& reg,
                         std::span<const std::uint16_t> words, const std::string& text) {
    record_reading(rec, at_us, unit, reg.name, words, text, reg.unit);
}

void apply_recorder_note(SharedState& s, const RecorderNote& note) {
    // The recorder lock was released before this runs, so the published recording may be gone or
    // belong to another connection; its counts are then left alone.
    if (s.recording && s.recording->connection_id == note.connection_id) {
        s.recording->readings_written = note.readings_written;
        s.recording->exchanges_written = note.exchanges_written;
    }
    if (note.new_error) s.recording_status = fmt::format("recording: {}", *note.new_error);
}

void record_exchange_of(EngineShared& shared, std::string_view connection_id, const FrameRecord& record) {
    auto note = with_recorder_of(shared.recorder_mutex, shared.recorder, connection_id,
                                 [&](Recorder& rec) { record_exchange(rec, record); });
    // This connection is not being recorded, so the state's write lock is not taken at all.
    if (!note) return;
    shared.with_write([&](SharedState& s) { apply_recorder_note(s, *note); });
}

void stop_recording(EngineShared& shared) {
    std::shared_ptr<Recorder> rec;
    {
        std::lock_guard lock(shared.recorder_mutex);
        // Emptying the slot under the lock means later appenders find no recorder. The flush and
        // close then run without the lock, so slow disk work does not hold them up.
        rec = std::move(shared.recorder);
    }
    if (!rec) return;
    std::optional<std::string> flush_error = rec->finish();
    // An error stored while recording came first and is preferred to one from the final flush.
    std::optional<std::string> problem = rec->error ? rec->error : flush_error;
    rec.reset();
    shared.with_write([&](SharedState& s) {
        s.recording.reset();
        if (problem) {
            s.recording_status = fmt::format("recording: {}", *problem);
        } else {
            // A clean stop also removes the status text an earlier recording may have left.
            s.recording_status.reset();
        }
    });
}

}  // namespace korvel::engine
