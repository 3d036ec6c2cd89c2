#include "model/views/device/registers_step.hpp"

#include <algorithm>
#include <memory>
#include <string_view>
#include <utility>

#include "korvel/core/text.hpp"
#include "korvel/core/value.hpp"
#include "korvel/engine/commands.hpp"
#include "model/texts/register_text.hpp"
#include "model/views/device/decode_text.hpp"
#include "model/views/device/device_step.hpp"
#include "model/views/device/readings_export.hpp"
#include "model/views/device/unit_interval.hpp"
#include "model/workbench/toast.hpp"

namespace korvel::app {
namespace {

constexpr Glyph kIconCopy = Glyph::Copy;

// The map the rows are keyed on: the unit's own shared map, or, for a map that is not the unit's, a
// handle that owns nothing (its rows are then rebuilt every frame).
std::shared_ptr<const core::Map> map_handle(const RegistersFrame& f) {
    if (f.unit.map.get() == &f.map) return f.unit.map;
    return std::shared_ptr<const core::Map>(std::shared_ptr<const core::Map>(), &f.map);
}

// The register a table of `kind` shows first: the lowest address, the earliest in the map among equals.
std::optional<std::size_t> first_register_of_kind(const core::Map& map, core::RegisterKind kind) {
    std::optional<std::size_t> first;
    for (std::size_t i = 0; i < map.registers.size(); ++i) {
        const core::Register& r = map.registers[i];
        if (r.kind == kind && (!first || r.address < map.registers[*first].address)) first = i;
    }
    return first;
}

// Up and Down move the selection one row within the table, Page Up and Page Down one page, Home and End
// to the first and the last row; from no selected row Up, Down and the page keys start at the first.
// Returns the row to select, none when the selection stays.
std::optional<std::size_t> key_row(const RegistersInput& in, std::optional<std::size_t> drawn,
                                   std::size_t rows) {
    const std::size_t last = rows - 1;
    const std::size_t page = std::max<std::size_t>(in.page_rows, 1);
    std::optional<std::size_t> row;
    if (in.key_home) {
        row = 0;
    } else if (in.key_end) {
        row = last;
    } else if (in.key_up || in.key_down || in.key_page_up || in.key_page_down) {
        if (!drawn) return std::size_t{0};
        const std::size_t step = (in.key_up || in.key_down) ? 1 : page;
        const bool back = in.key_up || in.key_page_up;
        row = back ? *drawn - std::min(*drawn, step) : std::min(*drawn + std::min(step, last), last);
    }
    if (!row || row == drawn) return std::nullopt;
    return row;
}

// A coil pick: sent at once, or the review first on a live plant.
void pick_coil(DeviceViewState& state, const RegistersFrame& f, std::size_t index, bool on,
               CoilClickRoute route, RegistersStep& out) {
    const std::uint16_t v = on ? 1 : 0;
    if (route == CoilClickRoute::Review) {
        out.review = WriteReviewOpening{f.conn.profile.id, index, f.unit.unit, on ? "1" : "0"};
        return;
    }
    const std::uint64_t id = ++out.last_request_id;
    out.outcome.commands.push_back(
        engine::cmd::WriteRegister{f.conn.profile.id, f.unit.unit, index, id, {v}});
    state.coil_write = CoilWrite{index, id, v, CoilWrite::Status::Sent};
}

// The toast of the coil write once its outcome is known; it is told once.
void follow_coil_write(DeviceViewState& state, const RegistersFrame& f, const core::Register& reg,
                       RegistersStep& out) {
    const CoilWriteStatus s = coil_write_status(
        find_write_outcome(state.coil_write.request_id, f.conn.write_outcomes), f.unit.unit);
    if (!s.finished) return;
    state.coil_write.status = CoilWrite::Status::Reported;
    const char* word = state.coil_write.value != 0 ? "ON" : "OFF";
    std::string body = "FC05 to unit " + std::to_string(f.unit.unit);
    out.outcome.toast = s.failed ? failed_toast(fmt::format("{} not switched {}", reg.name, word), std::move(body))
                                 : PendingToast{fmt::format("{} \xE2\x86\x92 {}", reg.name, word), std::move(body)};
}

// The value the write review offers: the text typed in the inspector unless it is blank, else the
// register's current value (what no words decode to when it was never read).
std::string review_value_text(const DeviceViewState& state, const RegisterRow& row,
                              const core::Register& reg) {
    const auto typed = state.value_texts.find(static_cast<std::size_t>(row.register_index));
    if (typed != state.value_texts.end() && !core::trim(typed->second).empty()) return typed->second;
    if (row.decoded) return format_decoded_value(reg, *row.decoded);
    return format_decoded_value(reg, core::decode_register_value(reg, {}));
}

// The inspector's head of the row's register.
InspectorHead inspector_head(const RegistersFrame& f, const RegisterRow& row, const core::Register& reg) {
    InspectorHead h;
    if (is_bit_table(f.kind)) {
        h.title = f.kind == core::RegisterKind::Coil ? "Coil" : "Discrete input";
        h.subtitle = row.address_text + " \xC2\xB7 " + reg.name;
        return h;
    }
    h.title = "Register";
    std::string address;
    push_register_address(address, reg, f.notation);
    h.subtitle = address + " \xC2\xB7 " + reg.name;
    h.address = std::move(address);
    h.hint = reg.writable && connection_takes_writes(f.conn)
                 ? "Double-click the value to write"
                 : (f.kind == core::RegisterKind::Holding ? "Read with FC03" : "Read with FC04");
    return h;
}

}  // namespace

WriteReview write_review_of(WriteReviewOpening opening) {
    WriteReview review;
    review.connection = std::move(opening.connection);
    review.value_text = std::move(opening.value_text);
    review.register_index = opening.register_index;
    review.unit = opening.unit;
    if (opening.as_sent) review.request = 0;
    return review;
}

void begin_value_editor(DeviceViewState& state, const engine::ConnStatus& conn, const core::Register& reg,
                        std::size_t index, const RegisterRow& row) {
    if (!reg.writable || is_bit_table(reg.kind) || !connection_takes_writes(conn)) return;
    std::string& text = state.value_texts[index];
    if (row.decoded && text.empty() && !state.edited_values.contains(index))
        text = format_decoded_value(reg, *row.decoded);
}

const core::Result<PreparedWrite, std::string>& value_text_parse(const DeviceViewState& state,
                                                                 const core::Register& reg, std::uint8_t unit,
                                                                 std::size_t index) {
    static const std::string kNoText;
    const auto typed = state.value_texts.find(index);
    const std::string& text = typed != state.value_texts.end() ? typed->second : kNoText;
    WriteParseCache& cache = state.write_parse_cache;
    if (!(cache.register_index == index && cache.text && *cache.text == text && cache.result)) {
        cache.register_index = index;
        cache.text = text;
        cache.result = parse_write_value(reg, unit, text);
    }
    return *cache.result;
}

bool connection_takes_writes(const engine::ConnStatus& conn) {
    return !conn.profile.read_only && !engine::is_simulator(conn.profile.transport);
}

CoilClickRoute coil_click_route(const engine::ConnStatus& conn, const core::Register& reg) {
    if (reg.kind != core::RegisterKind::Coil || !reg.writable || !connection_takes_writes(conn))
        return CoilClickRoute::Ignore;
    return conn.profile.live_plant ? CoilClickRoute::Review : CoilClickRoute::Send;
}

void begin_registers_frame(DeviceViewState& state, RegistersFrame& f) {
    if (state.selection && *state.selection < f.map.registers.size()) {
        const core::RegisterKind k = f.map.registers[*state.selection].kind;
        if (k != f.kind) {
            f.kind = k;
            state.kind = k;
        }
    }
    // Rows of another unit never pass for this one's, whatever their revisions.
    RegisterRowCache& cache = state.row_cache;
    if (cache.connection_id != f.conn.profile.id || cache.unit != f.unit.unit) {
        cache.connection_id = f.conn.profile.id;
        cache.unit = f.unit.unit;
        cache.notation.reset();
    }
    const std::shared_ptr<const core::Map> map = map_handle(f);
    f.kinds = device_map_summary(state.cache, map).kinds;
    rebuild_register_rows(state.row_cache, f.revision, f.notation, f.kind, f.unit, map, f.conn.link);
    const auto& rows = state.row_cache.rows;
    if (!state.selection && !rows.empty())
        state.selection = static_cast<std::size_t>(rows.front().register_index);

    f.interval_ms = f.unit.interval;
    if (f.store != nullptr)
        f.interval_ms =
            saved_unit_interval(*f.store, f.conn.profile.id, f.unit.unit).value_or(f.unit.interval);
    f.selected_row = selected_row_of(state.selection, rows, f.map.registers.size());
    if (!rows.empty() && std::exchange(state.reveal_selection, false)) f.scroll_to = f.selected_row;
    if (!f.selected_row) return;
    const RegisterRow& row = rows[*f.selected_row];
    const auto index = static_cast<std::size_t>(row.register_index);
    const core::Register& reg = f.map.registers[index];
    f.inspector = inspector_head(f, row, reg);
    begin_value_editor(state, f.conn, reg, index, row);
}

RegistersStep registers_step(DeviceViewState& state, const RegistersFrame& f, const RegistersInput& in,
                             std::uint64_t last_request_id, const RegistersPorts& ports) {
    RegistersStep out;
    out.last_request_id = last_request_id;
    // The export holds the rows this frame drew, as the user saw them.
    if (in.export_clicked)
        start_readings_export(
            state, f.map,
            ReadingsExportContext{ports.store.folders.recordings, ports.wake, ports.local_clock});
    if (in.interval_picked)
        append_outcome(out.outcome,
                       apply_unit_interval(ports.store, f.conn.profile, f.unit.unit, *in.interval_picked));
    if (in.simulator_opened) state.open_simulator = true;
    const auto& rows = state.row_cache.rows;
    const std::size_t map_size = f.map.registers.size();
    const std::optional<std::size_t> selection_before = state.selection;
    // The row this frame drew as selected: the inspector's signals are about its register.
    const std::optional<std::size_t> drawn = selected_row_of(state.selection, rows, map_size);

    // The table keys act on a table with rows only.
    if (in.read_clicked || (in.key_enter && !rows.empty()))
        out.outcome.commands.push_back(engine::cmd::ReadUnitNow{f.conn.profile.id, f.unit.unit});
    if (in.poll_clicked) out.outcome.actions.push_back(action::TogglePolling{});
    if (in.notation_picked && *in.notation_picked != f.notation)
        out.outcome.actions.push_back(action::SetNotation{*in.notation_picked});

    // Another kind: its table shows from the next frame on its first row; the rest of this frame's
    // input is about the table it replaces.
    if (in.kind_picked && *in.kind_picked != f.kind) {
        state.kind = *in.kind_picked;
        state.selection = first_register_of_kind(f.map, *in.kind_picked);
        state.reveal_selection = true;
        out.redraw = true;
        return out;
    }
    if (rows.empty()) return out;

    if (const auto row = key_row(in, drawn, rows.size())) {
        state.selection = static_cast<std::size_t>(rows[*row].register_index);
        state.reveal_selection = true;
    }

    const std::optional<std::size_t> index =
        drawn ? std::optional<std::size_t>(static_cast<std::size_t>(rows[*drawn].register_index))
              : std::nullopt;
    // An edited value text is never prefilled again; what it holds now is shown parsed in the next frame.
    const bool typed = in.value_typed && index;
    if (typed) state.edited_values.insert(*index);
    if (in.address_copied && index && !is_bit_table(f.kind)) {
        std::string address;
        push_register_address(address, f.map.registers[*index], f.notation);
        out.outcome.toast = PendingToast{"Address copied", std::move(address), kIconCopy};
    }

    bool review = false;
    if (in.row_clicked && *in.row_clicked < rows.size())
        state.selection = static_cast<std::size_t>(rows[*in.row_clicked].register_index);
    if (in.row_double_clicked && in.row_double_clicked->first < rows.size()) {
        state.selection = static_cast<std::size_t>(rows[in.row_double_clicked->first].register_index);
        review =
            !is_bit_table(f.kind) && in.row_double_clicked->second == column_index(RegisterColumn::Value);
    }
    if (in.write_requested && index &&
        value_text_parse(state, f.map.registers[*index], f.unit.unit, *index).ok())
        review = true;
    const WritePreset preset = std::exchange(state.write_preset, WritePreset::None);
    if (preset != WritePreset::None) review = true;

    if (index && f.kind == core::RegisterKind::Coil) {
        const core::Register& reg = f.map.registers[*index];
        const CoilClickRoute route = in.coil_picked ? coil_click_route(f.conn, reg) : CoilClickRoute::Ignore;
        if (route != CoilClickRoute::Ignore)
            pick_coil(state, f, *index, *in.coil_picked, route, out);
        else if (state.coil_write.status == CoilWrite::Status::Sent &&
                 state.coil_write.register_index == *index)
            follow_coil_write(state, f, reg, out);
    }

    // The write review of an input or holding register, for the row selected now.
    if (review) {
        if (const auto row = selected_row_of(state.selection, rows, map_size)) {
            const RegisterRow& r = rows[*row];
            const core::Register& reg = f.map.registers[static_cast<std::size_t>(r.register_index)];
            if (reg.writable && connection_takes_writes(f.conn) && !is_bit_table(reg.kind)) {
                out.review = WriteReviewOpening{f.conn.profile.id, static_cast<std::size_t>(r.register_index),
                                                f.unit.unit, review_value_text(state, r, reg),
                                                preset == WritePreset::OpenAsSent};
            }
        }
    }
    out.redraw = state.selection != selection_before || typed;
    return out;
}

}  // namespace korvel::app
