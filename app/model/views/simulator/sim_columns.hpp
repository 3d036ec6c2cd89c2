#pragma once
// The rows of the simulator's register grid: for each register of the simulated map its address, name,
// live value, unit, raw words, value generator and the generator's parameters, as plain cell
// descriptions that the view hands to the editable grid. Registers the simulator drives from the host
// clock are shown but offer nothing to edit.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "korvel/core/address.hpp"
#include "korvel/core/map.hpp"
#include "korvel/engine/sim.hpp"
#include "vocab/types.hpp"

namespace korvel::app {

enum class SimColumn : std::uint8_t { Address, Name, Value, Unit, Raw, Generator, Params };
inline constexpr std::size_t kSimColumnCount = 7;
constexpr std::size_t column_index(SimColumn c) {
    return static_cast<std::size_t>(c);
}

// One column of the grid; none is right-aligned.
struct SimColumnSpec {
    std::string_view title;
    std::string_view hint;  // drawn after the title in the header; empty for none
    float width = 0;        // base width in points
    bool grows = false;     // takes a share of the width left over
    float least = 0;        // the least width it narrows to in a narrow table; 0: it keeps its width
    ColumnRank rank = ColumnRank::Extra;
    bool long_text = false;  // of its rank, narrows before the short texts
};
inline constexpr std::array<SimColumnSpec, kSimColumnCount> kSimColumns = {{
    {"address", "", 80, false, 0, ColumnRank::Answer},
    {"name", "", 230, false, 110, ColumnRank::Answer, true},
    {"value", "", 200, true, 110, ColumnRank::Answer},
    {"unit", "", 52, false, 44, ColumnRank::Useful},
    {"raw", "hex", 108, false, 60, ColumnRank::Extra},
    {"generator", "", 104, false, 80, ColumnRank::Useful},
    {"params", "", 200, true, 60, ColumnRank::Extra, true},
}};

// The generators a generator cell offers, in the order of their kind numbers.
inline constexpr std::array<std::string_view, 5> kGeneratorNames = {"fixed", "ramp", "noise", "step", "sine"};
// "fixed" for a kind without a name.
std::string_view generator_name(engine::GeneratorKind kind);

// How a cell reacts to a click: painted only, a text editor, or a list of `choices`. The numbers are
// those of the grid's own cell kinds.
enum class SimCellKind : std::uint8_t { ReadOnly = 0, Text = 1, Choice = 2 };

// One cell. Every cell of this grid is in the monospace font.
struct SimCell {
    SimCellKind kind = SimCellKind::ReadOnly;
    std::span<const std::string_view> choices;
    std::string text;
    std::string suffix;  // after the text, in `suffix_tone`
    Tone tone = Tone::Text;
    Tone suffix_tone = Tone::Faint;
    bool struck = false;  // the text is struck through

    // Back to an empty read-only cell; the text buffers keep their storage for the next cell.
    void reset();
};

// Driven by the host clock in the simulator: a time of day, or a register of the group "clock" (exactly).
// Only where the simulator publishes no clock flags: its own flags also know the clock names and the
// registers a preset took out of the clock.
bool is_clock_register(const core::Register& reg);
// Whether the value, as the register's words would carry it, is one of the register's sentinels.
// Never for a value the register cannot encode.
bool matches_sentinel(const core::Register& reg, double value);

// The value as the value cell shows it: a whole number, bit pattern or time of day where the type
// says so, else with the decimals of the register's scale.
void push_sim_value_text(std::string& out, const core::Register& reg, double value);
// The words that carry the value, "{:04X}" each, blank-separated; nothing when it cannot be encoded.
void push_sim_raw_words(std::string& out, const core::Register& reg, double value);
// The generator's parameters ("+0.10 °C/min", "21.5 ± 2 · 300 s"); nothing for a fixed generator.
void push_sim_params_text(std::string& out, const core::Register& reg, double value,
                          const engine::Generator& generator);

// The grid's row source for one frame: row r is register r of the map. The value and generator lists
// may be shorter than the register list: a missing value counts as 0, a missing generator as fixed.
struct SimGridRows {
    const core::Map* map = nullptr;  // none counts as a map without registers
    std::span<const double> values;
    std::span<const engine::Generator> generators;
    core::AddressNotation notation = core::AddressNotation::Protocol;
    // The simulator's clock flags per row; a row they do not cover follows is_clock_register.
    const std::vector<bool>* clock_driven = nullptr;

    std::size_t row_count() const;
    // None for a row past the end.
    const core::Register* register_at(std::size_t row) const;
    double value(std::size_t row) const;
    engine::Generator generator(std::size_t row) const;
    // Shown as "host clock" and not editable; false for a row past the end.
    bool clock(std::size_t row) const;
    // Fills the cell (reset first); a row or column past the end leaves it empty.
    void cell(std::size_t row, std::size_t col, SimCell& cell) const;
};

// The rows of a simulator's published status; they point into it, so it must outlive them.
SimGridRows sim_grid_rows(const engine::SimStatus& status, core::AddressNotation notation);

}  // namespace korvel::app
