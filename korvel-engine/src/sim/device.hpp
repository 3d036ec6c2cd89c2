#pragma once
// A simulated Modbus slave built from a register map: its tables, live values, generators, simulated
// clock, faults and the log of the exchanges it served. Every task of one simulator shares it through
// SimShared; everything in SimDevice is read and written under SimShared::mu only.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "korvel/core/map.hpp"
#include "korvel/core/pdu.hpp"
#include "korvel/core/result.hpp"
#include "korvel/core/value.hpp"
#include "korvel/engine/sim.hpp"
#include "korvel/engine/transport.hpp"

namespace korvel::sim {

using engine::FrameRecord;
using engine::Generator;
using engine::GeneratorKind;
using engine::SimFaults;

using SteadyClock = std::chrono::steady_clock;

inline constexpr std::size_t request_log_capacity = 5000;
inline constexpr std::uint32_t no_register = 0xFFFFFFFF;

enum class ClockField : std::uint8_t {
    MinuteOfDay = 0,
    Day = 1,
    Month = 2,
    Year2Digit = 3,
    Hour = 4,
    Minute = 5
};

// A wall-clock instant without zone: seconds since 1970-01-01 00:00 of the civil calendar and nanoseconds.
struct CivilTime {
    std::int64_t secs = 0;
    std::uint32_t nanos = 0;
    bool operator==(const CivilTime&) const = default;
};
// A signed duration in the same units (nanos 0..999999999 added to secs).
struct ClockOffset {
    std::int64_t secs = 0;
    std::uint32_t nanos = 0;
    bool operator==(const ClockOffset&) const = default;
};

struct CivilParts {
    std::int64_t year = 1970;
    unsigned month = 1;   // 1..12
    unsigned day = 1;     // 1..31
    unsigned hour = 0;    // 0..23
    unsigned minute = 0;  // 0..59
    unsigned second = 0;  // 0..59
};
CivilParts civil_parts(const CivilTime& t);
// None when the date does not exist or the result is outside the supported years (±262143).
std::optional<CivilTime> civil_from_parts(const CivilParts& p);
// The sum, or none when it leaves the supported years.
std::optional<CivilTime> add_offset(const CivilTime& t, const ClockOffset& d);
ClockOffset difference(const CivilTime& a, const CivilTime& b);  // a - b
// The current local time of this machine.
CivilTime local_now();

struct RegisterTable {
    std::uint16_t start = 0;
    std::vector<std::uint16_t> words;
    std::vector<std::uint32_t> index;  // register position per address, or no_register
    bool contains(std::uint32_t address, std::uint32_t count) const {
        return !words.empty() && address >= start && address + count <= start + words.size();
    }
};

// xorshift64* as the simulator uses it.
struct XorShift {
    std::uint64_t state = 0x9E3779B97F4A7C15ull;
    std::uint64_t next();
};
struct Seeds {
    std::uint64_t noise = 0;
    std::uint64_t fault = 0;
};
Seeds seeds_from(std::uint64_t wall_ns);
Seeds seeds_from_clock();

struct SimDevice {
    std::shared_ptr<const core::Map> map;
    std::uint8_t unit = 1;
    std::array<RegisterTable, 4> tables;  // by RegisterKind
    std::vector<double> values;
    std::vector<double> base_values;
    std::vector<Generator> generators;
    std::vector<bool> parked;
    std::vector<std::optional<ClockField>> clock_fields;
    SimFaults faults;
    ClockOffset clock_offset;
    CivilTime now;  // local now
    std::uint64_t tick = 0;
    XorShift noise;
    XorShift fault;
    std::uint64_t silence_counter = 0;
    std::uint64_t exchange_seq = 0;
    std::uint64_t frames_received = 0;
    // Raised by every change of what the engine publishes apart from the request count and the log: the
    // tables, values, generators, faults, endpoints and running flag. The same count means the same
    // published state.
    std::uint64_t edits = 0;
    std::deque<FrameRecord> log;
    std::optional<std::string> serial_endpoint;
    std::optional<std::string> tcp_endpoint;
    bool running = true;
    SteadyClock::time_point time_base;
    // Reused by register writes: the registers a write covers, and the words each will hold.
    struct WriteItem {
        std::uint32_t reg = 0;
        std::uint32_t pos = 0;  // first written word of the register
        std::uint32_t width = 0;
        double number = 0;
    };
    std::vector<WriteItem> scratch_items;
    std::vector<std::uint16_t> scratch_words;

    const RegisterTable& table(core::RegisterKind k) const { return tables[static_cast<std::size_t>(k)]; }
    RegisterTable& table(core::RegisterKind k) { return tables[static_cast<std::size_t>(k)]; }
    std::uint64_t now_us() const;
    // The simulated clock: local now plus the offset, or local now alone when the sum is out of range.
    CivilTime clock() const;
};

class SimShared {
  public:
    SimShared(std::string id, std::function<void()> callback, SimDevice dev)
        : connection_id(std::move(id)), on_change(std::move(callback)), device(std::move(dev)) {}
    const std::string connection_id;
    const std::function<void()> on_change;
    std::mutex mu;
    SimDevice device;
    std::atomic<bool> changed{false};

    // Sets the changed flag and calls the callback when it was clear. Call without holding `mu`.
    void mark_changed();
    bool take_changed() { return changed.exchange(false); }
};

// Which registers are clock registers (before any preset).
std::optional<ClockField> clock_field_of(const core::Register& r);
// The number of a reading: bool 0/1, integers, floats, enum keys, bits and minutes; none for a text.
std::optional<double> reading_number(const core::DisplayValue& v);
// The number a register's words read as, decoded without the display text.
std::optional<double> register_number(const core::Register& reg, std::span<const std::uint16_t> words);

// The construction from a map; the preset for the map's title is applied. `seeds` for the random states.
SimDevice build_sim_device(std::shared_ptr<const core::Map> map, std::uint8_t unit, Seeds seeds,
                           SteadyClock::time_point time_base, CivilTime local);

bool sim_store_register_words(SimDevice& d, std::size_t reg);
bool sim_write_clock_registers(SimDevice& d);
bool sim_set_register_number(SimDevice& d, std::uint64_t reg, double number);
bool sim_set_generator(SimDevice& d, std::uint64_t reg, const Generator& g);
// One tick at the given local time: the clock registers, then each generator of a register that is
// neither parked nor a clock field; true when something changed.
bool sim_tick(SimDevice& d, CivilTime local);

void sim_note_exchange(SimShared& s, FrameRecord record);
void sim_note_unserved_frame(SimShared& s, core::ByteView frame, engine::FrameOutcome outcome);

// Presets of the sample maps, chosen by exact title.
struct PresetEntry {
    const char* name;
    Generator generator;
    double initial;
    bool out_of_clock = false;
};
struct SimPreset {
    const char* title;
    std::vector<PresetEntry> entries;
    std::vector<const char*> set_to_one;
    std::int64_t clock_offset_minutes = 0;
};
const SimPreset* find_preset(std::string_view title);

// Request serving (mod.cpp).
enum class Transport : std::uint8_t { Rtu, Tcp };
struct ServeResult {
    FrameRecord record;
    bool replied = false;
    std::chrono::milliseconds delay{0};
};
ServeResult sim_serve_request(SimShared& s, Transport transport, std::uint16_t transaction_id,
                              std::uint8_t unit, core::ByteView frame, core::ByteView pdu,
                              core::Bytes& reply_pdu, core::Bytes& out);

// Handlers: the reply PDU in `reply`, or an exception code.
std::optional<std::uint8_t> sim_read_bits(const SimDevice& d, const core::Request& r, core::Bytes& reply);
std::optional<std::uint8_t> sim_read_registers(const SimDevice& d, const core::Request& r,
                                               core::Bytes& reply);
std::optional<std::uint8_t> sim_write_coils(SimDevice& d, const core::Request& r, core::ByteView pdu,
                                            core::Bytes& reply);
std::optional<std::uint8_t> sim_write_registers(SimDevice& d, const core::Request& r, core::ByteView pdu,
                                                core::Bytes& reply);

}  // namespace korvel::sim
