#pragma once
// What the simulator's register grid does with a committed cell: a picked generator, a typed value or
// typed generator parameters become engine commands, in the order the engine is to apply them, or a
// refusal that reopens the editor with the text as typed. The engine answers nothing: the effect shows
// in a later published status.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvel/core/map.hpp"
#include "korvel/engine/commands.hpp"
#include "korvel/engine/sim.hpp"
#include "model/views/simulator/sim_columns.hpp"

namespace korvel::app {

// The generator that entry `index` of the generator list makes for a register whose live value is
// `value`, with the defaults of its kind (an index past the list means fixed); none when the register
// already has that kind.
std::optional<engine::Generator> picked_generator(std::size_t index, double value,
                                                  const engine::Generator& current);

// Trimmed, with "−" (U+2212) read as "-".
std::string normalize_sim_number_text(std::string_view text);

// The number typed into a value cell, or none when it is refused: for a bits register a binary
// pattern of at least two digits (blanks, "_" and a leading "0b" dropped) up to 65535, and for every
// register a finite decimal number.
std::optional<double> parse_sim_value(const core::Register& reg, std::string_view text);

// The numbers in a parameter text, left to right: a run of digits and points, with a sign directly in
// front of its first digit; runs that are no decimal number are skipped. "20 ± 5 · 300 s" has 20, 5, 300.
std::vector<double> collect_param_numbers(std::string_view text);

// What a parameter edit changes: the base value (noise and sine) and the generator. Both may be absent
// when the text restates what is there.
struct SimParamsChange {
    std::optional<double> base;
    std::optional<engine::Generator> generator;
    bool operator==(const SimParamsChange&) const = default;
};
// The change a parameter text makes to a register whose live value is `value`, or none when it is
// refused: a fixed generator, no number, or a step or sine period below one second.
std::optional<SimParamsChange> parse_sim_params(std::string_view text, double value,
                                                const engine::Generator& current);

// The editor to reopen on a refused commit, with the text as it was committed.
struct SimEditRefusal {
    std::size_t row = 0;
    std::size_t col = 0;
    std::string text;
    bool operator==(const SimEditRefusal&) const = default;
};

// The outcome of one committed cell: the commands in order, or a refusal (and no command). Both are
// empty when the commit is dropped: a row past the map, a column that is not edited, a clock register.
struct SimEditResult {
    std::vector<engine::EngineCommand> commands;
    std::optional<SimEditRefusal> refused;
};

// A generator picked from the list of a row.
SimEditResult sim_generator_picked(const SimGridRows& rows, std::string_view connection_id, std::size_t row,
                                   std::size_t index);
// A text committed in the value or params cell of a row.
SimEditResult sim_cell_edited(const SimGridRows& rows, std::string_view connection_id, std::size_t row,
                              std::size_t col, std::string text);

}  // namespace korvel::app
