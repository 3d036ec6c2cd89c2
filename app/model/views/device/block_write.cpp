/*
 * Turns a map's writable registers into draft blocks of decimal texts, checks those texts and
 * queues them as one engine command. In each frame block_write_frame makes the dialog if there is
 * none, puts the current time into the clock rows and only then computes the facts, so the checks
 * judge the values that are drawn. block_write_step takes the clicks afterwards. The values stay
 * text in the dialog and are parsed anew for a check, a preview or a send. The id kept in the
 * dialog's request ties the sent blocks to the outcomes the connection records.
 */
#include "model/views/device/block_write.hpp"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "korvel/core/frame.hpp"
#include "korvel/core/text.hpp"
#include "korvel/core/write.hpp"
#include "model/texts/register_text.hpp"
#include "model/views/device/register_rows.hpp"
#include "model/views/device/review_text.hpp"
#include "model/views/device/writable_group.hpp"

namespace korvel::app {
namespace {

constexpr std::string_view kClockGroup = "clock";
constexpr std::string_view kExceptionPrefix = "exception ";
// The run length add_extra_block looks for before it settles for a single register.
constexpr std::size_t kExtraRun = 3;

// The first word of the unit's reading of map register `index`, as an unsigned decimal; "0" unread.
std::string first_word_text(const engine::UnitStatus& unit, std::size_t index) {
    const auto words = reading_words(unit, index);
    return words.empty() ? std::string("0") : std::to_string(words.front());
}

// Compares address, kind and name rather than pointers, so a copy of a register is found as well.
// With no match the result is registers.size(), one past the last index.
std::size_t index_in_map(const core::Map& map, const core::Register& reg) {
    for (std::size_t i = 0; i < map.registers.size(); ++i) {
        const core::Register& r = map.registers[i];
        if (r.address == reg.address && r.kind == reg.kind && r.name == reg.name) return i;
    }
    return map.registers.size();
}

// The first word of the label, or of the name when the label is empty.
std::string first_label_word(const core::Register& reg) {
    const std::string_view text = reg.label.empty() ? std::string_view(reg.name) : std::string_view(reg.label);
    const auto words = core::split_whitespace(text);
    // A text of blanks alone has no first word and is returned as it is.
    return words.empty() ? std::string(text) : std::string(words.front());
}

// One word per register keeps one value per address, so value k of the extra block belongs to
// start + k.
bool extra_candidate(const core::Register& r) {
    return r.kind == core::RegisterKind::Holding && r.writable && !r.group && core::register_width(r) == 1;
}

}  // namespace

// ---- The blocks ----

BlockWriteDialog make_block_write_dialog(const engine::UnitStatus& unit, const core::Map& map) {
    BlockWriteDialog d;
    const std::optional<WritableGroup> group = first_writable_group(map.registers);
    if (!group || group->registers.empty()) return d;
    WriteBlockDraft block;
    // This flag, not the name, later lets apply_computer_time overwrite the values. The shown name
    // differs from the group's, which is why block_confirmation_text goes back to kClockGroup.
    block.clock = group->name == kClockGroup;
    block.name = block.clock ? std::string("Controller clock") : group->name;
    // Value k is written to start + k, so this relies on the group listing one-word registers at
    // consecutive addresses from its first one on.
    for (const core::Register& r : group->registers)
        block.values.push_back(first_word_text(unit, index_in_map(map, r)));
    block.start = group->registers.front().address;
    block.unit = unit.unit;
    d.blocks.push_back(std::move(block));
    return d;
}

// Works on pointers into map.registers, which hold because the map is not changed here. Without a
// candidate the dialog stays untouched, its extra_block flag and its request included.
void add_extra_block(BlockWriteDialog& dialog, const engine::UnitStatus& unit, const core::Map& map) {
    std::vector<const core::Register*> candidates;
    for (const core::Register& r : map.registers)
        if (extra_candidate(r)) candidates.push_back(&r);
    if (candidates.empty()) return;
    // The search below compares neighbours and so needs address order, which the map's list need
    // not have. Sorting the pointers leaves the map's own order alone.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const core::Register* a, const core::Register* b) { return a->address < b->address; });
    // The single lowest register stands unless a full run replaces it.
    std::vector<const core::Register*> run{candidates.front()};
    // Adding to i instead of subtracting from size() keeps the unsigned arithmetic from wrapping
    // with fewer than three candidates. With candidates at 10, 20, 21 and 22, i = 0 fails because
    // 20 is not 11, and i = 1 yields 20 to 22.
    for (std::size_t i = 0; i + kExtraRun <= candidates.size(); ++i) {
        bool consecutive = true;
        // Compared in more than 16 bits, so 65535 is not taken to be followed by 0.
        for (std::size_t k = 1; k < kExtraRun; ++k)
            consecutive = consecutive && std::uint32_t(candidates[i + k]->address) ==
                                             std::uint32_t(candidates[i]->address) + k;
        if (consecutive) {
            run.assign(candidates.begin() + std::ptrdiff_t(i), candidates.begin() + std::ptrdiff_t(i + kExtraRun));
            break;
        }
    }
    WriteBlockDraft block;
    // A first label of "Fan speed" and a run of three give "Fan (3 registers)".
    block.name = fmt::format("{} ({} {})", first_label_word(*run.front()), run.size(),
                             run.size() == 1 ? "register" : "registers");
    for (const core::Register* r : run) block.values.push_back(first_word_text(unit, index_in_map(map, *r)));
    block.start = run.front()->address;
    // Unit 0 is the Modbus broadcast address, so whether this block passes depends on the
    // profile's allow_broadcast.
    block.unit = 0;
    dialog.blocks.push_back(std::move(block));
    dialog.extra_block = true;
    // The earlier request covered other blocks: its results are dropped, and a live plant asks for
    // its confirmation again.
    dialog.request.reset();
}

// The wish for an extra block is read only while the dialog is being made and is cleared right
// after, so a block the user removes does not come back in the next frame. The returned reference
// points into the state and ends with its dialog.
BlockWriteDialog& ensure_block_write_dialog(BlockWriteState& state, const engine::UnitStatus& unit,
                                            const core::Map& map) {
    if (!state.dialog) {
        state.dialog = make_block_write_dialog(unit, map);
        if (state.extra_block && !state.dialog->extra_block) add_extra_block(*state.dialog, unit, map);
        state.extra_block = false;
    }
    return *state.dialog;
}

// The pointer refers into the map and must not outlive it. The address of the second word of a
// two-word register finds nothing.
const core::Register* holding_register_at(const core::Map& map, std::uint16_t address) {
    for (const core::Register& r : map.registers)
        if (r.kind == core::RegisterKind::Holding && r.address == address) return &r;
    return nullptr;
}

// The sum is made in 64 bits and limited before it is narrowed: start 65530 with row 10 gives
// 65535, where a bare cast would wrap to 4.
std::uint16_t block_row_address(std::uint16_t start, std::size_t row) {
    return static_cast<std::uint16_t>(std::min<std::uint64_t>(std::uint64_t(start) + row, 65535));
}

// ---- This computer's time ----

LocalDateTime local_date_time_now() {
    const std::time_t secs = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm t{};
    // A time that cannot be converted gives all zeros instead of a half-filled result.
    if (localtime_r(&secs, &t) == nullptr) return LocalDateTime{};
    // The C library counts years from 1900 and months from 0, so 2024 arrives as 124 and March as
    // 2.
    return LocalDateTime{t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
}

std::optional<int> clock_component(std::string_view name, const LocalDateTime& now) {
    const std::string n = core::to_ascii_lower(name);
    // A weekday register keeps what was typed: its numbering differs from device to device.
    if (n.ends_with("weekday")) return std::nullopt;
    // Has to come after the weekday test, because "weekday" ends in "day" too and would receive
    // the day of the month.
    if (n.ends_with("day")) return now.day;
    if (n.ends_with("month")) return now.month;
    // 2025 gives 25. The added 100 and second remainder keep a negative year within 0 to 99 as
    // well: -1 gives 99.
    if (n.ends_with("year")) return ((now.year % 100) + 100) % 100;
    if (n.ends_with("hour")) return now.hour;
    if (n.ends_with("minute") || n.ends_with("min")) return now.minute;
    if (n.ends_with("second") || n.ends_with("sec")) return now.second;
    return std::nullopt;
}

// Uses the same conditions as apply_computer_time, so a row of the block is reported as following
// exactly when its value gets overwritten. The two have to change together.
bool row_follows_computer_time(const BlockWriteDialog& dialog, const core::Map& map, std::size_t block,
                               std::size_t row) {
    if (block != 0 || !dialog.use_computer_time || dialog.blocks.empty() || !dialog.blocks[0].clock) return false;
    const core::Register* r = holding_register_at(map, block_row_address(dialog.blocks[0].start, row));
    // Only whether the name has a part of the time matters here, so a zeroed time is enough.
    return r != nullptr && clock_component(r->name, LocalDateTime{}).has_value();
}

void apply_computer_time(BlockWriteDialog& dialog, const core::Map& map, const LocalDateTime& now) {
    if (!dialog.use_computer_time || dialog.blocks.empty() || !dialog.blocks[0].clock) return;
    WriteBlockDraft& block = dialog.blocks[0];
    for (std::size_t i = 0; i < block.values.size(); ++i) {
        const core::Register* r = holding_register_at(map, block_row_address(block.start, i));
        // A row without a holding register keeps its typed value, as does one whose name has no
        // part of the time.
        if (r == nullptr) continue;
        if (const std::optional<int> v = clock_component(r->name, now)) block.values[i] = std::to_string(*v);
    }
}

// ---- Checks ----

engine::BlockWriteItem block_item(const WriteBlockDraft& block) {
    engine::BlockWriteItem item;
    // One bad value empties the whole list. Dropping just that word would move the later ones to
    // wrong addresses.
    if (auto words = parse_u16_list(block.values)) item.words = std::move(*words);
    item.address = block.start;
    item.unit = block.unit;
    return item;
}

std::vector<engine::BlockWriteItem> block_items(const BlockWriteDialog& dialog) {
    std::vector<engine::BlockWriteItem> items;
    for (const WriteBlockDraft& b : dialog.blocks) items.push_back(block_item(b));
    return items;
}

RequestFrame block_frame(const WriteBlockDraft& block, core::Framing framing) {
    // Goes through the same block_item as the queued write, so the frame carries the words that a
    // send would carry.
    engine::BlockWriteItem item = block_item(block);
    return request_frame(framing, block.unit,
                         core::encode_request_pdu(core::WriteMultipleRegisters{block.start, std::move(item.words)}));
}

// Each item starts with its passing text and is replaced by the first finding that concerns it;
// later findings of the same sort are not shown.
std::vector<BlockCheck> block_checks(const BlockWriteDialog& dialog, const core::Map& map,
                                     bool allow_broadcast) {
    std::vector<core::BlockWriteItem> items;
    std::vector<bool> parses;
    for (const WriteBlockDraft& b : dialog.blocks) {
        const engine::BlockWriteItem item = block_item(b);
        items.push_back(core::BlockWriteItem{item.words, item.address, item.unit});
        // Kept apart because empty words alone do not tell a bad value from a block without
        // values.
        parses.push_back(parse_u16_list(b.values).has_value());
    }
    // The loop below reads results[i] for block i, so it needs one result per block in the order
    // of the items.
    const std::vector<core::WriteBlockResult> results =
        core::validate_write_blocks(items, map.registers, allow_broadcast);
    std::vector<BlockCheck> checks;
    for (std::size_t i = 0; i < dialog.blocks.size(); ++i) {
        const WriteBlockDraft& b = dialog.blocks[i];
        BlockCheck c;
        c.unit = {fmt::format("unit {} in 1\xE2\x80\x93" "247", b.unit), true};
        c.count = {fmt::format("{} values (1\xE2\x80\x93" "123)", b.values.size()), true};
        c.registers = {"every register writable and in range", true};
        // A finding about the registers may still replace this text, but the item stays failed
        // either way.
        if (!parses[i]) c.registers = {std::string(not_a_number_text), false};
        bool unit_set = false, count_set = false, registers_set = false;
        for (const core::WriteError& e : results[i].findings) {
            // The position in the WriteError variant picks the item: 0 and 1 the unit, 2 and 3 the
            // count, 4 and up the registers. Reordering that variant would misplace the findings.
            // A count finding is passed over after a bad value, since it would describe the
            // emptied words and not what was typed.
            const std::size_t kind = e.index();
            if (kind == 0 && !unit_set) {
                c.unit = {fmt::format("unit {} is broadcast: every device on the bus would take this write, "
                                      "and none replies",
                                      b.unit),
                          false};
                unit_set = true;
            } else if (kind == 1 && !unit_set) {
                c.unit = {core::fmt_write_error(e), false};
                unit_set = true;
            } else if ((kind == 2 || kind == 3) && parses[i] && !count_set) {
                c.count = {core::fmt_write_error(e), false};
                count_set = true;
            } else if (kind >= 4 && !registers_set) {
                c.registers = {core::fmt_write_error(e), false};
                registers_set = true;
            }
        }
        checks.push_back(std::move(c));
    }
    return checks;
}

bool all_blocks_valid(const std::vector<BlockCheck>& checks) {
    return std::all_of(checks.begin(), checks.end(), [](const BlockCheck& c) { return c.passes(); });
}

std::string block_confirmation_text(const BlockWriteDialog& dialog) {
    if (dialog.blocks.empty()) return {};
    return dialog.blocks[0].clock ? std::string(kClockGroup) : dialog.blocks[0].name;
}

// ---- Results ----

std::string block_result_code(std::string_view error) {
    // "exception 02" gives 02, while "exception 2" and a text without the prefix give the dash.
    // The length is tested before the two characters are read.
    if (error.starts_with(kExceptionPrefix)) {
        const std::string_view rest = error.substr(kExceptionPrefix.size());
        if (rest.size() >= 2 && core::hex_digit_value(rest[0]) && core::hex_digit_value(rest[1]))
            return std::string(rest.substr(0, 2));
    }
    return "\xE2\x80\x94";
}

BlockResult block_result(std::uint64_t request, std::uint16_t start, std::uint8_t unit,
                         const std::deque<engine::WriteOutcomeEntry>& outcomes) {
    BlockResult r;
    for (const engine::WriteOutcomeEntry& e : outcomes) {
        // All three must match, because the blocks of one command share its request id. Start and
        // unit tell them apart.
        if (e.request_id != request || e.address != start || e.unit != unit) continue;
        if (const auto* w = std::get_if<engine::write_outcome::Written>(&e.outcome)) {
            r.pending = false;
            r.success = true;
            // Rounds microseconds up to whole milliseconds: 2000 gives 2, 2001 gives 3, and a
            // single microsecond shows as 1 rather than 0.
            r.detail = fmt::format("{} ms", (std::uint64_t(w->latency_us) + 999) / 1000);
        } else if (const auto* f = std::get_if<engine::write_outcome::NotWritten>(&e.outcome)) {
            r.pending = false;
            r.code = block_result_code(f->text);
            r.detail = f->text;
        }
        // Only the first matching entry counts. If its outcome is neither of the two above, the
        // result stays pending.
        break;
    }
    return r;
}

// ---- One frame ----

BlockWriteFacts block_write_facts(const BlockWriteDialog& dialog, const engine::ConnStatus& conn,
                                  const engine::UnitStatus& unit, const core::Map& map) {
    BlockWriteFacts f;
    f.checks = block_checks(dialog, map, conn.profile.allow_broadcast);
    f.all_valid = all_blocks_valid(f.checks);
    f.live = conn.profile.live_plant;
    f.expected = block_confirmation_text(dialog);
    f.framing = connection_framing(conn.profile.transport);
    f.asks_confirmation = f.live && !dialog.request && f.all_valid;
    // Without a live plant nothing has to be typed and a block may be sent again. On a live plant
    // a set request bars a second write until it is reset, as adding or removing the extra block
    // does.
    const bool confirmed =
        !f.live || (!dialog.request &&
                    confirmation_matches(dialog.confirm_text, expected_confirmation(f.expected, conn.profile.name)));
    f.can_write = f.all_valid && confirmed && unit.enabled;
    // Outcomes are looked up by the start and unit the blocks have now, so changing either after a
    // send changes which outcome is found.
    if (dialog.request)
        for (const WriteBlockDraft& b : dialog.blocks)
            f.results.push_back(block_result(*dialog.request, b.start, b.unit, conn.write_outcomes));
    return f;
}

std::string write_blocks_label(std::size_t blocks) {
    return fmt::format("Write {} {}", blocks, blocks == 1 ? "block" : "blocks");
}

BlockWriteFrame block_write_frame(BlockWriteState& state, const engine::ConnStatus& conn,
                                  const engine::UnitStatus& unit, const core::Map& map,
                                  const LocalDateTime& now) {
    BlockWriteDialog& d = ensure_block_write_dialog(state, unit, map);
    apply_computer_time(d, map, now);
    // The frame holds a reference to the dialog inside the state and must not be kept beyond it.
    return BlockWriteFrame{d, block_write_facts(d, conn, unit, map), d.use_computer_time};
}

BlockWriteStep block_write_step(BlockWriteDialog& dialog, const BlockWriteInput& input,
                                const engine::ConnStatus& conn, const engine::UnitStatus& unit,
                                const core::Map& map, std::uint64_t& last_request_id) {
    BlockWriteStep step;
    ViewOutcome& out = step.outcome;
    step.redraw =
        input.typed || input.time_toggled || input.add_clicked || input.remove_clicked || input.write_clicked;
    if (input.time_toggled) dialog.use_computer_time = !dialog.use_computer_time;
    if (input.add_clicked && !dialog.extra_block) add_extra_block(dialog, unit, map);
    if (input.remove_clicked && dialog.extra_block) {
        dialog.blocks.resize(std::min<std::size_t>(dialog.blocks.size(), 1));
        dialog.extra_block = false;
        dialog.request.reset();
    }
    // The facts are computed again here because typing, the time switch, Add or Remove may have
    // changed the blocks since the frame made its own.
    if (input.write_clicked && block_write_facts(dialog, conn, unit, map).can_write) {
        // The counter belongs to the caller and rises only for a write that is queued, so the id
        // can be matched with its outcomes.
        const std::uint64_t id = ++last_request_id;
        out.commands.push_back(engine::cmd::WriteBlocks{conn.profile.id, id, block_items(dialog)});
        dialog.request = id;
        // A typed confirmation serves one write; the next has to be typed afresh.
        dialog.confirm_text.clear();
    }
    return step;
}

}  // namespace korvel::app
