#pragma once
// The Faults tab of the simulator view: the fault settings the panel edits, taken over from what the
// engine publishes, the four number fields read when they lose the focus, the defaults a switched-on
// fault gets, the texts of the five rows and the one command a frame sends with the whole record.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "korvel/core/line.hpp"
#include "korvel/core/result.hpp"
#include "korvel/engine/commands.hpp"
#include "korvel/engine/sim.hpp"
#include "model/workbench/sim_tab_state.hpp"

namespace korvel::app {

// The four fault rows, in their order.
enum class FaultRow : std::uint8_t { Exception03 = 0, Delay = 1, Silence = 2, BadCrc = 3 };
inline constexpr std::size_t kFaultRows = 4;

// The faults switched on, 0 to 4.
int faults_on(const engine::SimFaults& faults);
// The switch of a row in the record.
bool& fault_switch(engine::SimFaults& faults, FaultRow row);
bool fault_switch(const engine::SimFaults& faults, FaultRow row);

// Takes the published settings over when they differ from the ones last seen (or none were seen):
// the panel's record and all four texts then follow the engine, half-typed text included.
void sync_fault_state(SimFaultState& state, const engine::SimFaults& published);

// "{}" of the record's four numbers into the texts.
void write_fault_texts(std::array<std::string, kFaultNumbers>& texts, const engine::SimFaults& faults);

// The unit the field shows: "ms", "%", "1 in", "%".
std::string_view fault_number_unit(FaultNumber number);
// The number the record holds for a field.
std::uint32_t fault_number_value(const engine::SimFaults& faults, FaultNumber number);

// A field's text read as its number: white space trimmed, trailing "%" dropped, trimmed again, then
// an optional "+" and decimal digits only, within the field's range (ms 1–60000, % 1–100, "1 in"
// 2–10000). The error is the reason, which the panel does not show.
core::Result<std::uint32_t, std::string> parse_fault_number(FaultNumber number, std::string_view text);

// A field that lost the focus: a number that reads is stored (true when it differs from the one held;
// the text stays as typed); any other text is replaced by the held number and nothing changes.
bool commit_fault_number(engine::SimFaults& faults, std::string& text, FaultNumber number);

// Defaults for a switched-on fault with zero numbers (as a simulator starts): delay 250 ms on 10 %,
// silence 1 in 5, bad CRC on 1 %. True when one was filled in; all four texts are then rewritten.
bool fill_fault_defaults(SimFaultState& state);

// What the user did with the panel in one frame.
struct SimFaultsInput {
    std::optional<FaultRow> switched;    // the row whose switch was clicked
    std::vector<FaultNumber> committed;  // fields that lost the focus, in drawing order
};

// One frame of the panel after its drawing: the switch flipped, the committed fields, then the
// defaults. True when the record changed in this frame.
bool sim_faults_step(SimFaultState& state, const SimFaultsInput& input);

// The command of a changed frame: the whole record for the connection's simulator.
engine::EngineCommand sim_faults_command(const SimFaultState& state, std::string_view connection_id);

// ---- Texts ----

// The row's title, with the record's numbers in it whether the fault is on or off.
std::string fault_title(FaultRow row, const engine::SimFaults& faults);
// The row's help text; the first row writes the simulator's unit in its exception reply.
std::string fault_help(FaultRow row, std::uint8_t unit);
// The row's number fields, left to right.
std::span<const FaultNumber> fault_row_numbers(FaultRow row);

// The silence that ends an RTU request before the simulator answers, as the fifth row states it:
// "Waits t3.5 before replying · 2.00 ms at 19200 8E1".
std::string reply_gap_title(const core::LineSettings& line);
inline constexpr std::string_view kReplyGapNote =
    "Always on, like a real RTU slave; replying sooner would merge with the request on the line.";

}  // namespace korvel::app
