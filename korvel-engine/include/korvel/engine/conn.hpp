#pragma once
// The connection task: its commands, its state and the poll plan of its units.
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "korvel/core/line.hpp"
#include "korvel/core/map.hpp"
#include "korvel/core/pdu.hpp"
#include "korvel/core/planner.hpp"
#include "korvel/engine/model.hpp"
#include "korvel/engine/runtime.hpp"
#include "korvel/engine/scanner.hpp"
#include "korvel/engine/shared.hpp"

namespace korvel::engine {

// A map load outcome: the shared map, or the error text.
using MapOutcome = std::variant<std::shared_ptr<const core::Map>, std::string>;

struct BlockWriteItem {
    std::vector<std::uint16_t> words;
    std::uint16_t address = 0;
    std::uint8_t unit = 0;
    bool operator==(const BlockWriteItem&) const = default;
};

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
};
struct BlockWrite {
    std::uint64_t request_id = 0;
    std::vector<std::pair<std::uint8_t, core::Request>> blocks;
};
}  // namespace poll_job
using PollJob = std::variant<poll_job::ReadNow, poll_job::SingleWrite, poll_job::BlockWrite>;

// What the engine hands every connection task for SSH tunnels. Without a known-hosts path the task
// refuses SSH tunnels.
struct LinkContext {
    std::optional<std::filesystem::path> known_hosts;
    std::shared_ptr<SecretSource> secrets;
};

// The failure of opening a link: a message and an optional hint, both ready texts.
struct LinkOpenError {
    std::string message;
    std::optional<std::string> hint;
};

enum class Framing : std::uint8_t { Rtu, Mbap };

// Fixed when the connection opens; copied into every new link.
struct LinkTemplate {
    Framing framing = Framing::Rtu;
    bool echo = false;
    std::uint32_t inter_frame_us = 0;
    std::optional<LineSettings> line;
};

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
};

// Fills the unit's plan and block words from the map (an empty plan without one) and stores the map.
// The per-read limit is min(connection limit, map limit), 0 raised to 1 and above 125 lowered to 125.
void plan_unit_polls(UnitSchedule& unit, std::shared_ptr<const core::Map> map, std::uint16_t conn_per_read);

// The schedule entry of one device at opening: interval max(device or profile interval, 1) ms, due now,
// and the poll plan of its map (an empty plan when the map did not load).
UnitSchedule make_unit_schedule(const DeviceProfile& device, const ConnectionProfile& profile,
                                const MapOutcome& outcome, Clock::time_point now);

// The private state of a connection task; owned by the task alone.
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
    std::optional<std::pair<ScanParams, std::uint32_t>> scan;
    std::size_t next_unit = 0;
    std::shared_ptr<EngineShared> shared;
    Receiver<ConnCommand> commands;
    std::shared_ptr<const LinkContext> context;
    // For blocking work: name resolution and secret reads.
    std::shared_ptr<BlockingPool> pool;
    // The task's stop flag and release hooks (a link registers the synchronous close of its stream here).
    std::shared_ptr<TaskControl> control;
};

// The connection task. It runs until Stop, until its command channel closes, or until aborted; after an
// abort it publishes nothing more.
asio::awaitable<void> run_connection(std::unique_ptr<ConnTask> task);

// The text published while the link layer is not part of this build.
inline constexpr const char* links_unavailable_text = "links are not available in this build";

}  // namespace korvel::engine
