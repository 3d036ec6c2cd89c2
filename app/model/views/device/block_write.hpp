#pragma once
// The block write's decisions, apart from its drawing: the blocks it starts from, the values that follow
// this computer's clock, the checks every block passes before anything is sent, the result of each sent
// block, what a frame shows (`block_write_frame`) and what its clicks do (`block_write_step`). Nothing
// here needs a frame.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "korvel/core/map.hpp"
#include "korvel/engine/commands.hpp"
#include "korvel/engine/shared.hpp"
#include "model/actions/view_outcome.hpp"
#include "model/texts/request_frame.hpp"
#include "model/workbench/workspace.hpp"

namespace korvel::app {

// ---- The blocks ----

// Block 0 from the map's first writable group ("Controller clock" for the group "clock"), its values the
// unit's current first words; no blocks when the map has no writable group.
BlockWriteDialog make_block_write_dialog(const engine::UnitStatus& unit, const core::Map& map);

// Appends the prepared extra block for unit 0: the first three writable one-word holding registers
// without a group at consecutive addresses, else the first such register alone. Nothing happens when
// the map has none.
void add_extra_block(BlockWriteDialog& dialog, const engine::UnitStatus& unit, const core::Map& map);

// The dialog of the sub-view's first show, with the tab's one-shot extra block taken.
BlockWriteDialog& ensure_block_write_dialog(BlockWriteState& state, const engine::UnitStatus& unit,
                                            const core::Map& map);

// The holding register that starts at `address`, or none.
const core::Register* holding_register_at(const core::Map& map, std::uint16_t address);
// The address of a block's row: start + row, held at 65535.
std::uint16_t block_row_address(std::uint16_t start, std::size_t row);

// ---- This computer's time ----

struct LocalDateTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    bool operator==(const LocalDateTime&) const = default;
};
// The local date and time now, in the system's time zone.
LocalDateTime local_date_time_now();

// The part of the time a clock register named `name` holds, by the end of its lower-cased name: a
// weekday none; then day, month, year (modulo 100), hour, minute or min, second or sec. None for any
// other name.
std::optional<int> clock_component(std::string_view name, const LocalDateTime& now);

// Whether row `row` of block `block` follows this computer's time in this frame.
bool row_follows_computer_time(const BlockWriteDialog& dialog, const core::Map& map, std::size_t block,
                               std::size_t row);
// Writes the time's parts into block 0's values while "Use this computer's time" is on.
void apply_computer_time(BlockWriteDialog& dialog, const core::Map& map, const LocalDateTime& now);

// ---- Checks ----

// One item of a block's check line.
struct BlockCheckItem {
    std::string text;
    bool ok = true;
    bool operator==(const BlockCheckItem&) const = default;
};
// Unit, value count and registers, in that order.
struct BlockCheck {
    BlockCheckItem unit, count, registers;
    bool passes() const { return unit.ok && count.ok && registers.ok; }
    bool operator==(const BlockCheck&) const = default;
};

inline constexpr std::string_view not_a_number_text = "a value is not a number (0\xE2\x80\x93" "65535, or "
                                                      "-32768\xE2\x80\x93-1)";

// The block as the engine takes it: its values' words (none when one does not parse), start and unit.
engine::BlockWriteItem block_item(const WriteBlockDraft& block);
std::vector<engine::BlockWriteItem> block_items(const BlockWriteDialog& dialog);
// The block's FC16 request in the connection's framing, with no words while a value does not parse.
RequestFrame block_frame(const WriteBlockDraft& block, core::Framing framing);
// The checks of every block against the map, validated as the engine validates them again.
std::vector<BlockCheck> block_checks(const BlockWriteDialog& dialog, const core::Map& map,
                                     bool allow_broadcast);
bool all_blocks_valid(const std::vector<BlockCheck>& checks);

// What a live plant asks to be typed: "clock" for the clock block, else block 0's name; empty without
// blocks.
std::string block_confirmation_text(const BlockWriteDialog& dialog);

// ---- Results ----

// The code of a failed block: the two hex digits after a leading "exception " in the engine's text,
// else "—".
std::string block_result_code(std::string_view error);

struct BlockResult {
    bool pending = true;
    bool success = false;
    std::string code = "\xE2\x80\x94";
    std::string detail = "Pending";
    bool operator==(const BlockResult&) const = default;
};
// The outcome the engine recorded for the request's block at `start` for `unit`; pending while there is
// none.
BlockResult block_result(std::uint64_t request, std::uint16_t start, std::uint8_t unit,
                         const std::deque<engine::WriteOutcomeEntry>& outcomes);

// ---- One frame ----

// What one frame of the dialog is drawn from.
struct BlockWriteFacts {
    std::vector<BlockCheck> checks;  // one per block
    bool all_valid = true;
    bool live = false;             // the connection is a live plant
    std::string expected;          // the confirmation text (block_confirmation_text)
    bool asks_confirmation = false;  // live, nothing sent yet and every block passes
    bool can_write = false;          // the Write button is enabled
    std::vector<BlockResult> results;  // one per block while a request is set
    core::Framing framing = core::Framing::Rtu;  // the connection's, for the blocks' frames
};
BlockWriteFacts block_write_facts(const BlockWriteDialog& dialog, const engine::ConnStatus& conn,
                                  const engine::UnitStatus& unit, const core::Map& map);

// "Write 2 blocks", "Write 1 block".
std::string write_blocks_label(std::size_t blocks);

// What a frame of the sub-view draws: the dialog, made on the first show and with this computer's time
// written into it while that is switched on, and its facts.
struct BlockWriteFrame {
    BlockWriteDialog& dialog;
    BlockWriteFacts facts;
    bool ticking = false;  // the values follow this computer's clock: another frame is due in a second
};
BlockWriteFrame block_write_frame(BlockWriteState& state, const engine::ConnStatus& conn,
                                  const engine::UnitStatus& unit, const core::Map& map,
                                  const LocalDateTime& now);

// What the user did in one frame. The fields edit the dialog's texts in place.
struct BlockWriteInput {
    bool time_toggled = false;
    bool add_clicked = false;
    bool remove_clicked = false;
    bool write_clicked = false;
    bool typed = false;  // a value or the confirmation was edited
};

struct BlockWriteStep {
    ViewOutcome outcome;
    // The step changed what the frame drew, or the typing did after its checks were made: the frame is
    // better not shown, and the next one drawn at once.
    bool redraw = false;
};
// Applies the frame's clicks in order: the time switch, Add block, Remove, Write. Write queues one
// WriteBlocks with the next request id, and only when the dialog as it stands after the frame's typing
// allows it (every block passes, the live plant's confirmation matches, the unit is polled).
BlockWriteStep block_write_step(BlockWriteDialog& dialog, const BlockWriteInput& input,
                                const engine::ConnStatus& conn, const engine::UnitStatus& unit,
                                const core::Map& map, std::uint64_t& last_request_id);

}  // namespace korvel::app
