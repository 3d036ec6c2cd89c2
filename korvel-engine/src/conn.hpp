#pragma once
// The connection task: its commands, its state and the poll plan of its units.
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "korvel/core/line.hpp"
#include "korvel/core/map.hpp"
#include "korvel/core/pdu.hpp"
#include "korvel/core/planner.hpp"
#include "korvel/engine/commands.hpp"
#include "korvel/engine/engine.hpp"
#include "korvel/engine/model.hpp"
#include "korvel/engine/shared.hpp"

#include "bus_stats_window.hpp"
#include "link.hpp"
#include "recorder.hpp"
#include "runtime.hpp"
#include "scanner.hpp"

namespace korvel::engine {

// A map load outcome: the shared map, or the error text.
using MapOutcome = std::variant<std::shared_ptr<const core::Map>, std::string>;

namespace conn_command {
struct RetryNow {};
struct Disconnect {};
struct SetPolling {
    bool on = true;
};
struct SetUnitEnabled {
    std::uint8_t unit = 0;
    bool enabled = true;
};
struct SetUnitInterval {
    std::uint8_t unit = 0;
    std::uint32_t interval_ms = 0;
};
struct ReadNow {
    std::uint8_t unit = 0;
};
struct WriteRegister {
    std::uint8_t unit = 0;
    std::uint64_t reg = 0;
    std::uint64_t request_id = 0;
    std::vector<std::uint16_t> words;
};
struct WriteBlocks {
    std::uint64_t request_id = 0;
    std::vector<BlockWriteItem> blocks;
};
struct StartScan {
    ScanParams params;
};
struct CancelScan {};
struct MapReloaded {
    std::string map_file;
    MapOutcome outcome;
};
struct Stop {};
}  // namespace conn_command
using ConnCommand =
    std::variant<conn_command::RetryNow, conn_command::Disconnect, conn_command::SetPolling,
                 conn_command::SetUnitEnabled, conn_command::SetUnitInterval, conn_command::ReadNow,
                 conn_command::WriteRegister, conn_command::WriteBlocks, conn_command::StartScan,
                 conn_command::CancelScan, conn_command::MapReloaded, conn_command::Stop>;

// What the log says of a write: where it goes, what it carries and the reading it replaces.
struct WriteNote {
    std::uint8_t unit = 0;
    std::uint16_t address = 0;
    std::uint8_t function_code = 0;  // 0 when refused before the register was known
    std::vector<std::uint16_t> words;
    std::optional<std::vector<std::uint16_t>> old_words;  // the unit's last reading of those items
};

// Work queued until the link serves it.
namespace poll_job {
struct ReadNow {
    std::size_t unit_index = 0;
};
struct SingleWrite {
    std::uint8_t unit = 0;
    std::uint64_t reg = 0;
    std::uint64_t request_id = 0;
    core::Request request;
    WriteNote note;
};
struct BlockWrite {
    std::uint64_t request_id = 0;
    std::vector<std::pair<std::uint8_t, core::Request>> blocks;
    std::vector<WriteNote> notes;  // one a block
};
}  // namespace poll_job
using PollJob = std::variant<poll_job::ReadNow, poll_job::SingleWrite, poll_job::BlockWrite>;

// A register attached to a planned read: it ends in that read.
struct AttachedRegister {
    std::size_t reg = 0;         // index in the map's registers
    std::size_t first_read = 0;  // index of the planned read where its words begin
    std::uint32_t offset = 0;    // item offset in that read
    std::uint32_t width = 0;     // items
    bool operator==(const AttachedRegister&) const = default;
};

struct PlannedRead {
    core::Request request;
    core::ReadBlock block;
    std::vector<AttachedRegister> registers;
};

// How a poll turns one register's words into its chart point: the common 16- and 32-bit types straight
// from the words, every other chart-able type through the core decoder, and no point for the rest.
struct PointRule {
    enum class Path : std::uint8_t { None, Decode, Int16, Uint16, Int32, Uint32, Float32 };
    Path path = Path::None;
    bool words_reversed = false;  // CDAB, DCBA
    bool bytes_swapped = false;   // BADC, DCBA
    bool scaled = false;
};
PointRule point_rule(const core::Register& reg);
// The chart point of `reg` read as `words`, the same number decode_register_number gives as f32; none
// for registers without a chart and for values that are texts.
std::optional<float> chart_point_of(const core::Register& reg, const PointRule& rule,
                                    std::span<const std::uint16_t> words);

// A register's last chart point and the words it was taken from, so that a reading that did not change
// is not decoded again. Registers of more than `memo_words` words are always decoded.
struct PointMemo {
    static constexpr std::size_t memo_words = 4;
    std::array<std::uint16_t, memo_words> words{};
    std::uint8_t count = 0xFF;  // none taken yet
    bool some = false;          // whether the words gave a point
    float point = 0;
    // Decodes `ws` and keeps its point.
    void take(const core::Register& reg, const PointRule& rule, std::span<const std::uint16_t> ws);
};
// The chart point of `reg` read as `words`, through and into `memo`.
inline std::optional<float> memo_point_of(PointMemo& memo, const core::Register& reg, const PointRule& rule,
                                          std::span<const std::uint16_t> words) {
    const std::size_t n = words.size();
    if (n > PointMemo::memo_words) return chart_point_of(reg, rule, words);
    if (memo.count != n || !std::equal(words.begin(), words.end(), memo.words.begin()))
        memo.take(reg, rule, words);
    if (!memo.some) return std::nullopt;
    return memo.point;
}

struct UnitSchedule {
    std::uint8_t unit = 0;
    bool enabled = true;
    Clock::duration interval{};
    Clock::time_point due{};
    std::uint32_t failures = 0;
    std::shared_ptr<const core::Map> map;
    std::vector<PlannedRead> plan;
    std::vector<std::vector<std::uint16_t>> block_words;
    std::deque<std::uint32_t> latencies;  // µs, at most 100
    // The same window kept sorted, and its sum, so a request moves one value instead of sorting 100.
    std::vector<std::uint32_t> latencies_sorted;
    std::uint64_t latency_sum = 0;
    // One chart rule per register of `map`, taken when a poll first finds them missing.
    std::vector<PointRule> point_rules;
    std::vector<PointMemo> point_memos;  // one per register, beside its rule
    const core::Map* point_rules_map = nullptr;
    // Raised every time the plan is rebuilt, so a poll cycle notices that its block indexes are stale.
    std::uint64_t plan_generation = 0;
};

// Fills the unit's plan and block words from the map (an empty plan without one) and stores the map.
// The per-read limit is min(connection limit, map limit), 0 raised to 1 and above 125 lowered to 125.
void plan_unit_polls(UnitSchedule& unit, std::shared_ptr<const core::Map> map, std::uint16_t conn_per_read);

// The unit's latency window takes `latency` (the oldest goes beyond 100); returns the window's average and
// its 95th percentile (nearest rank).
std::pair<std::uint32_t, std::uint32_t> take_latency(UnitSchedule& us, std::uint32_t latency);

// The schedule entry of one device at opening: interval max(device or profile interval, 1) ms, due now,
// and the poll plan of its map (an empty plan when the map did not load).
UnitSchedule make_unit_schedule(const DeviceProfile& device, const ConnectionProfile& profile,
                                const MapOutcome& outcome, Clock::time_point now);

// The private state of a connection task; owned by the task alone.
// The publications a successful poll request leaves for later (see ConnTask::publish_behind_wire).
struct DeferredFrame {
    FrameRecord record;
    bool stats = false;  // the exchange computed the statistics anew
};
struct DeferredReadings {
    std::size_t ui = 0;
    std::size_t block = 0;
    std::uint64_t generation = 0;  // the unit's plan generation the block belongs to
    std::uint64_t at = 0;
    std::uint32_t latency = 0;
    std::uint32_t avg = 0;
    std::uint32_t p95 = 0;
};
struct DeferredCycleEnd {
    std::size_t ui = 0;
    bool had_exception = false;
    std::uint8_t last_code = 0;
    bool had_error = false;
};

struct ConnTask {
    std::string connection_id;
    ConnectionProfile profile;
    std::vector<UnitSchedule> units;
    std::deque<PollJob> jobs;
    LinkTemplate link_template;
    float char_us = 0;
    std::optional<Clock::time_point> reconnect_at;
    std::uint32_t link_failures = 0;
    bool wanted = false;
    bool polling = true;
    bool was_up = false;
    bool retry_now = false;
    bool stop = false;
    // The link failure last written to the log; the same failure again (a retry) is not logged again.
    std::optional<std::string> logged_failure;
    // The link was up and broke: the next link that opens is a reconnection.
    bool dropped = false;
    std::optional<std::pair<ScanParams, std::uint32_t>> scan;
    std::size_t next_unit = 0;
    std::shared_ptr<EngineShared> shared;
    Receiver<ConnCommand> commands;
    std::shared_ptr<const LinkContext> context;
    // For blocking work: name resolution and secret reads.
    std::shared_ptr<BlockingPool> pool;
    // The task's stop flag and release hooks (a link registers the synchronous close of its stream here).
    std::shared_ptr<TaskControl> control;

    // The open link; absent while disconnected.
    std::optional<Link> link;
    // Statistics state: exchange samples of the last 60 s with their running sums, the start of the
    // statistics, the time of the last computation, the result, and the bus time of each unit's last
    // completed poll cycle.
    BusStatsWindow bus_window;
    std::optional<std::uint64_t> stats_start_us;
    std::optional<std::uint64_t> stats_computed_us;
    BusStats stats;
    std::vector<std::pair<std::uint8_t, std::uint64_t>> cycle_times;
    // The chart points of the block being published (register index, point); reused by every request.
    std::vector<std::pair<std::size_t, float>> point_scratch;

    // When set, what a successful poll request only publishes (its frame, its readings, the end of its
    // cycle) waits while the task goes straight on to its next request, and is published right after that
    // request is written, while the device works on it. Anything else the task publishes, every command,
    // every wait and the end of the task publish it first, so the published order stays that of the
    // replies. Off for tasks driven step by step, which see every reply published at once.
    bool publish_behind_wire = false;
    std::optional<DeferredFrame> deferred_frame;
    std::optional<DeferredReadings> deferred_readings;
    std::optional<DeferredCycleEnd> deferred_cycle_end;

    // True once the task was aborted or told to stop: nothing more is published.
    bool stopping() const { return stop || (control && control->stopped); }
};

// The connection task. It runs until Stop, until its command channel closes, or until aborted; after an
// abort it publishes nothing more.
asio::awaitable<void> run_connection(std::unique_ptr<ConnTask> task);

// Publishes the connection's link state (no-op once the task is stopping).
void set_link_state(ConnTask& t, LinkState state);
// Publishes what the task left for later, in order: the frame, the readings, the end of the cycle.
// Nothing once the task is stopping.
void publish_deferred(ConnTask& t);
inline bool has_deferred(const ConnTask& t) {
    return t.deferred_frame || t.deferred_readings || t.deferred_cycle_end;
}
// Publishes an exchange's frame record (with the statistics when `stats`) and its recorder counts.
void publish_frame(ConnTask& t, FrameRecord record, bool stats, const std::optional<RecorderNote>& note);
// Applies every command already waiting, without waiting.
void drain_conn_commands(ConnTask& t);
void handle_conn_command(ConnTask& t, ConnCommand c);
void push_job(ConnTask& t, PollJob job);
void fail_pending_jobs(ConnTask& t, const std::string& text);
// Publishes a write's first outcome entry; an outcome that is already final (a refusal) is logged too.
void record_write_outcome(ConnTask& t, const WriteNote& note, std::uint64_t request_id, WriteOutcome outcome);
// Logs every write's final outcome at Info: the connection, the unit, the address, the function code, the
// words before and after, and what became of it with the verdict of its read-back.
void log_write(const ConnTask& t, const WriteNote& note, const WriteOutcome& outcome);
// The place a connection dials: "host:port" (through the SSH bastion, when it has one) or the serial path.
std::string endpoint_text(const TransportProfile& transport);
// Logs the loss of a link that was up (Warn), and marks the task so that the next link is a reconnection.
void log_link_dropped(ConnTask& t, const std::string& reason);
// Replaces the outcome of block `block` of the write `request_id` that has `blocks` blocks. The entries of
// one write are appended together and only the oldest are dropped, so the entries still present are the
// last ones of the write; a block whose entry is gone gets nothing.
void post_write_result(ConnTask& t, std::uint64_t request_id, std::size_t block, std::size_t blocks,
                       WriteOutcome outcome);
void update_unit_status(ConnTask& t, std::size_t unit_index, std::optional<UnitState> state,
                        std::optional<std::string> last_error);
asio::awaitable<void> run_write_job(ConnTask& t, PollJob job);
asio::awaitable<WriteOutcome> send_write(ConnTask& t, std::uint8_t unit, core::Request request,
                                         std::optional<std::size_t> reg);
asio::awaitable<void> run_poll_cycle(ConnTask& t, std::size_t unit_index, ExchangeOrigin origin);
// When a unit is due again after a completed cycle that was due at `previous_due`: previous_due +
// interval, so a late wake-up or a long cycle does not push the unit's later polls back. A cycle that
// overran, ending (at `now`) at or after previous_due + interval, a late start included, makes the unit
// due one interval after `now` instead, so missed polls are dropped rather than sent in a burst.
Clock::time_point next_due(Clock::time_point previous_due, Clock::duration interval, Clock::time_point now);
// The next due unit in rotation from next_unit (enabled, non-empty plan, due not later than now).
std::optional<std::size_t> pick_next_unit(ConnTask& t, Clock::time_point now);
// Recomputes the task's statistics at now_us; the running sums move on to now_us.
void compute_bus_stats(ConnTask& t, std::uint64_t now_us, BusStats& out);

// The bus scan: starting a scan (the task's `scan` is set), one step of it, and its end
// (the shared scan slot stops saying running when it is this connection's).
void start_scan(ConnTask& t, ScanParams params);
asio::awaitable<void> run_scan_step(ConnTask& t);
void mark_scan_finished(ConnTask& t);
// The SSH tunnel: an SSH connection to the bastion with one direct-tcpip channel to
// host:port, as the link's byte stream. The secret is the password or key pass-phrase, if any.
// The blocking parts of the set-up run on the pool.
asio::awaitable<core::Result<std::shared_ptr<ByteStream>, LinkOpenError>> ssh_open_tunnel(
    const SshProfile& ssh, std::optional<std::string> secret, const std::string& host, std::uint16_t port,
    const std::filesystem::path& known_hosts, std::shared_ptr<BlockingPool> pool);

// The recorder's lines, called with the recorder mutex held and only when the active recording
// is this connection's: one exchange, and one register reading. They return nothing; the caller copies
// the recorder's counts into the shared recording status.
void record_exchange_line(Recorder& rec, const FrameRecord& record);
void record_reading_line(Recorder& rec, std::uint64_t at_us, std::uint8_t unit, const core::Register& reg,
                         std::span<const std::uint16_t> words, const std::string& text);

}  // namespace korvel::engine
