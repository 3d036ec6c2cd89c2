/*
 * Draws one device tab for the current frame and applies what the user clicked in it.
 * show_device_view looks up the connection, the unit and its map, stopping with a message or a
 * banner when one is missing, then settles the register kind and sub-tab, draws the header strip,
 * the banners and the chosen body. The small functions before it hold the decisions: which header
 * layout fits, which sub-tabs are offered, and which command can be copied. Header buttons and the
 * More menu only set flags or a chosen value while drawing; these are turned into state changes, a
 * toast or an engine command afterwards, before the body is drawn.
 */
#include "ui/views/device/device_view.hpp"

#include <algorithm>
#include <cmath>
#include <variant>

#include <fmt/format.h>

#include "korvel/core/planner.hpp"
#include "korvel/engine/commands.hpp"
#include "korvel/engine/shared.hpp"
#include "model/texts/register_text.hpp"
#include "model/views/device/readings_export.hpp"
#include "model/views/device/writable_group.hpp"
#include "model/workbench/rows.hpp"
#include "ui/kit/view_kit.hpp"
#include "ui/views/device/block_write_view.hpp"
#include "ui/views/device/device_banners.hpp"
#include "ui/views/device/device_chart.hpp"
#include "ui/views/device/registers_view.hpp"
#include "ui/views/traffic/traffic_view.hpp"

namespace korvel::ui {

namespace {

using core::RegisterKind;

// header_layout repeats the values of kMoreSize and kItemGap as the literals 28 and 4, so a change
// to either constant has to be made there too, or the layout is chosen for widths that are not the
// ones drawn.
constexpr float kStripHeight = 38;
constexpr float kInsetLeft = 10;
constexpr float kInsetRight = 8;
constexpr float kItemGap = 4;
constexpr float kMoreSize = 28;
constexpr float kMenuGap = 4;
// Upper limit on the chips measured for the layout choice. The sub-tab list holds at most four
// entries, so the limit is not reached.
constexpr std::size_t kMeasuredChips = 16;

constexpr std::string_view kCopyLabel = "Copy as mbpoll";
constexpr std::string_view kEditLabel = "Edit map";

bool has_kind(const core::Map& map, RegisterKind kind) {
    return std::any_of(map.registers.begin(), map.registers.end(),
                       [&](const core::Register& r) { return r.kind == kind; });
}

// Rounds to the nearest multiple of 1/32: 10.03 becomes 321/32, which is 10.03125.
float round_32(float v) {
    return std::round(v * 32.0f) / 32.0f;
}

// Used both to measure the header buttons and to draw them, so the widths header_layout decides on
// belong to the same specs that appear in the strip.
ButtonSpec header_button(std::string_view label, std::string_view glyph, bool icon_only) {
    ButtonSpec s;
    s.label = std::string(label);
    s.icon = std::string(glyph);
    s.kind = ButtonKind::Ghost;
    s.icon_only = icon_only;
    return s;
}

struct SubTabName {
    std::string_view glyph;
    std::string_view label;
};
SubTabName sub_tab_name(app::DeviceView v) {
    switch (v) {
        case app::DeviceView::Registers:
            return {icon::rows_3, "Registers"};
        case app::DeviceView::Chart:
            return {icon::chart_line, "Chart"};
        case app::DeviceView::Traffic:
            return {icon::arrow_left_right, "Traffic"};
        case app::DeviceView::BlockWrite:
            return {icon::list_ordered, "Block write"};
    }
    // Reached only for a value outside the four cases, and gives the same result as Registers.
    return {icon::rows_3, "Registers"};
}

// What the header's buttons and the More menu asked for in this frame.
struct Marks {
    bool copy = false;
    bool edit_map = false;
    bool scan = false;
    bool polling = false;
};

}  // namespace

// Picks the roomiest layout whose needed width fits; an exact fit counts. With edit 90, chips 300,
// copy 130 and copy_icon 28, Full needs 572 and IconButtons 408, so a width of 500 gives
// IconButtons and 400 gives Compact.
HeaderLayout header_layout(float available, const HeaderWidths& w) {
    // Counts the parts with a positive width, so an absent button adds no gap. With copy and
    // copy_icon at zero, the example above needs 438 for Full and 376 for IconButtons.
    const auto shown = [](std::initializer_list<float> parts) {
        return float(std::count_if(parts.begin(), parts.end(), [](float p) { return p > 0; }));
    };
    const float need_full = w.edit + w.chips + w.copy + 28 + 4 * shown({w.chips, w.edit, w.copy}) + 12;
    // The edit button is always present in this layout, so its 28 and its gap of 4 are added
    // outside the count.
    const float need_icons = w.chips + 28 + w.copy_icon + 28 + 4 + 4 * shown({w.chips, w.copy_icon}) + 12;
    if (available >= need_full) return HeaderLayout::Full;
    if (available >= need_icons) return HeaderLayout::IconButtons;
    return HeaderLayout::Compact;
}

RegisterKind resolve_register_kind(const core::Map& map, std::optional<RegisterKind> stored) {
    return app::resolve_register_kind(app::count_register_kinds(map), stored);
}

// Three conditions must hold: the profile allows writing, the transport is not the simulator, and
// the map has a writable group. The result has to go to both resolve_sub_tab and
// device_sub_tab_options, so that the selected view is also one of the listed ones.
bool block_write_offered(const engine::ConnectionProfile& profile, const core::Map& map) {
    if (profile.read_only) return false;
    if (engine::is_simulator(profile.transport)) return false;
    return app::has_writable_group(map.registers);
}

// With nothing stored the answer is Registers. A stored BlockWrite falls back to Registers once
// block write is no longer offered; other stored views pass through unchanged.
app::DeviceView resolve_sub_tab(std::optional<app::DeviceView> stored, bool block_write) {
    const app::DeviceView v = stored.value_or(app::DeviceView::Registers);
    if (v == app::DeviceView::BlockWrite && !block_write) return app::DeviceView::Registers;
    return v;
}

std::vector<SegOption> device_sub_tab_options(const core::Map& map, bool block_write) {
    // True only when the map has coils and neither holding nor input registers; an empty map gives
    // false. It changes the chip's label, not its value.
    const bool coils_only = !has_kind(map, RegisterKind::Holding) && !has_kind(map, RegisterKind::Input) &&
                            has_kind(map, RegisterKind::Coil);
    std::vector<SegOption> out;
    // The order here is the order of both the chips and the More menu entries. The enum value is
    // stored as a byte in the option and cast back to a DeviceView after the controls have run.
    for (const app::DeviceView v : {app::DeviceView::Registers, app::DeviceView::Chart,
                                    app::DeviceView::Traffic, app::DeviceView::BlockWrite}) {
        if (v == app::DeviceView::BlockWrite && !block_write) continue;
        const SubTabName n = sub_tab_name(v);
        SegOption o;
        o.label = v == app::DeviceView::Registers && coils_only ? "Coils" : std::string(n.label);
        o.icon = std::string(n.glyph);
        o.value = std::uint8_t(v);
        out.push_back(std::move(o));
    }
    return out;
}

// Gives no command unless the transport is RTU or TCP and the planner yields at least one block
// for this kind. Only the first block is used, so a map that needs several reads gets a command
// covering just the first of them.
std::optional<std::string> device_mbpoll_command(const engine::ConnectionProfile& profile, std::uint8_t unit,
                                                 const core::Map& map, RegisterKind kind) {
    const bool direct = std::holds_alternative<engine::RtuTransport>(profile.transport) ||
                        std::holds_alternative<engine::TcpTransport>(profile.transport);
    if (!direct) return std::nullopt;
    const std::vector<core::ReadBlock> plan = core::plan_read_blocks_for_kind(map, kind);
    if (plan.empty()) return std::nullopt;
    return app::build_mbpoll_command(profile, unit, plan.front());
}

// Space is reserved from the parent at the text's own size, then the text is laid out in a child
// region whose edges are rounded to 1/32. Painting is skipped when the text is out of view, but
// the space stays reserved.
void cell_label(Ui& ui, std::string_view text) {
    const Galley g = layout_text(text_job(text, text_style::body, ui.theme().text));
    const Rect r = ui.allocate_rect(Size{g.width, g.height});
    const Rect cell{round_32(r.x), round_32(r.y), round_32(r.width), round_32(r.height)};
    Ui child = ui.child(cell, Flow::TopDown, ui.auto_id());
    const Rect at = child.allocate_rect(Size{g.width, g.height});
    if (child.is_visible(at)) paint_galley(child.painter(), g, Point{at.x, at.y});
}

void show_device_view(Ui& ui, ViewContext& ctx, app::DeviceViewState& state) {
    // A readings export ends whichever sub-tab is shown.
    if (auto toast = app::poll_readings_export(state)) ctx.toast = std::move(toast);
    const engine::ConnStatus* conn = engine::find_conn_status(ctx.status.connections, state.connection);
    if (!conn) {
        cell_label(ui, "This connection is not loaded");
        return;
    }
    const engine::UnitStatus* unit_row = engine::find_unit_status(*conn, state.unit);
    if (!unit_row) {
        cell_label(ui, "This unit is not on the connection");
        return;
    }
    const engine::UnitStatus& unit = *unit_row;
    // Removes the spacing between items, so the strip, banners and body stack without gaps.
    ui.set_spacing(0, 0);
    const ThemeColors& t = ctx.theme;
    // Must come before the dereference below: a unit can be listed without a loaded map.
    if (!unit.map) {
        show_map_failure_banner(ui, t, unit);
        return;
    }
    const core::Map& map = *unit.map;

    // The resolved kind is written back, so the next frame starts from a kind already checked
    // against this map.
    const RegisterKind kind = resolve_register_kind(map, state.kind);
    state.kind = kind;
    const bool block_write = block_write_offered(conn->profile, map);
    std::uint8_t chosen = std::uint8_t(resolve_sub_tab(state.sub_tab, block_write));
    const std::vector<SegOption> options = device_sub_tab_options(map, block_write);

    app::DeviceViewCache& cache = state.cache;
    const std::uint64_t conn_revision = app::conn_revision(ctx.status.revision, *conn);
    // Planning the reads and building the command is done again only when the register kind or the
    // connection's revision changes, not every frame. A missing command is cached as well.
    if (cache.mbpoll_kind != kind || cache.mbpoll_revision != conn_revision) {
        cache.mbpoll_command = device_mbpoll_command(conn->profile, state.unit, map, kind);
        cache.mbpoll_revision = conn_revision;
        cache.mbpoll_kind = kind;
    }
    const std::optional<std::string>& command = cache.mbpoll_command;

    // Header strip.
    const Rect content =
        section_band(
            ui, SectionBand{.height = kStripHeight, .inset_left = kInsetLeft, .inset_right = kInsetRight})
            .inner;

    HeaderWidths widths;
    {
        std::vector<float> chips;
        for (std::size_t i = 0; i < options.size() && i < kMeasuredChips; ++i)
            chips.push_back(chip_layout(ui, options[i], false, t.text, t.text_faint).width);
        widths.chips = chip_track_width(chips);
        widths.edit = button_layout(ui, header_button(kEditLabel, icon::file_braces, false)).width;
        // Without a command neither copy width is set, and header_layout then reserves no room for
        // that button.
        if (command) {
            widths.copy = button_layout(ui, header_button(kCopyLabel, icon::terminal, false)).width;
            widths.copy_icon = button_layout(ui, header_button(kCopyLabel, icon::terminal, true)).width;
        }
    }
    const HeaderLayout layout = header_layout(content.width, widths);

    // A strip button and its menu entry set the same flag, so each action is carried out in one
    // place below, whichever of the two was clicked.
    Marks marks;
    {
        // The left and right groups are laid over the same rectangle from opposite ends. Choosing
        // the layout by measured width is what keeps them from running into each other.
        Ui left = ui.child(content, Flow::LeftToRight, ui.auto_id());
        left.set_spacing(kItemGap, 0);
        left.set_cross(Cross::Center);
        chip_segmented_control(left, options, chosen, layout == HeaderLayout::Compact, t.text, t.text_faint);
    }
    {
        Ui right = ui.child(content, Flow::RightToLeft, ui.auto_id());
        right.set_spacing(kItemGap, 0);
        right.set_cross(Cross::Center);
        // Added first in a right-to-left flow, so it sits at the right edge, with copy and then
        // edit to its left. It is drawn in every layout, because in Compact the menu is the only
        // way to reach those two actions.
        const Response more = icon_button(right, icon::ellipsis, "More", kMoreSize);
        if (layout != HeaderLayout::Compact) {
            const bool icon_only = layout == HeaderLayout::IconButtons;
            if (command) {
                const Response copy =
                    show_button(right, header_button(kCopyLabel, icon::terminal, icon_only));
                // The icon-only button shows its name as its tip; the command would cover it.
                if (!icon_only) show_hover_tip(copy, *command);
                marks.copy |= copy.clicked;
            }
            marks.edit_map |=
                show_button(right, header_button(kEditLabel, icon::file_braces, icon_only)).clicked;
        }
        Kit& kit = right.kit();
        // The id includes the connection and the unit, so each device has its own menu.
        const WidgetId menu = right.id(fmt::format("device-more/{}/{}", state.connection, state.unit));
        if (more.clicked) toggle_popup(kit, menu, more.id);
        show_popup(right, menu, anchored_popup(more.rect, Side::Below, Side::Above, kMenuGap), [&](Ui& m) {
            for (const SegOption& o : options) {
                // The menu says "Registers" even when the chip for the same view reads "Coils".
                const std::string label =
                    o.value == std::uint8_t(app::DeviceView::Registers) ? "Registers" : o.label;
                // Runs after the chips, so a menu choice replaces the value they left in chosen.
                if (menu_item(m, MenuItemSpec{.icon = o.icon, .label = label}).clicked) chosen = o.value;
            }
            menu_separator(m);
            if (menu_item(m, {.icon = std::string(icon::radar), .label = "Scan address ranges"}).clicked)
                marks.scan = true;
            if (menu_item(m, {.icon = std::string(icon::file_braces), .label = std::string(kEditLabel)})
                    .clicked)
                marks.edit_map = true;
            if (command &&
                menu_item(m, {.icon = std::string(icon::terminal), .label = std::string(kCopyLabel)}).clicked)
                marks.copy = true;
            menu_separator(m);
            const MenuItemSpec polling =
                unit.enabled
                    ? MenuItemSpec{.icon = std::string(icon::circle_pause), .label = "Disable polling"}
                    : MenuItemSpec{.icon = std::string(icon::circle_play), .label = "Enable polling"};
            if (menu_item(m, polling).clicked) marks.polling = true;
        });
    }

    if (marks.copy && command) {
        set_clipboard_text(*command);
        ctx.toast = app::PendingToast{"Copied as mbpoll", *command, Glyph::Terminal};
    }
    if (marks.edit_map) state.open_map = unit.map_file;
    if (marks.scan) state.open_scan = true;
    // Queues the opposite of the state reported in this frame's status. unit.enabled is not
    // changed here, so the menu label switches once the status itself reports the new state.
    if (marks.polling)
        ctx.engine_queue.push_back(engine::cmd::SetUnitEnabled{state.connection, state.unit, !unit.enabled});
    // Stores the view actually shown, so a stored BlockWrite that had to fall back is replaced by
    // Registers and does not return by itself when block write is offered again.
    const auto view = app::DeviceView(chosen);
    state.sub_tab = view;

    show_device_banners(ui, ctx, state, *conn, unit, map, view == app::DeviceView::Registers);

    switch (view) {
        case app::DeviceView::Registers:
            show_registers_view(ui, ctx, state, *conn, unit, map, kind);
            break;
        case app::DeviceView::Chart:
            show_device_chart(ui, ctx, state, unit, map);
            break;
        case app::DeviceView::Traffic:
            // Created the first time Traffic is shown and kept in the tab's state after that, so
            // switching sub-tabs does not reset it.
            if (!state.traffic) state.traffic = app::TrafficViewState{state.connection};
            show_traffic_view(ui, ctx, state.connection, state.unit, *state.traffic);
            break;
        case app::DeviceView::BlockWrite:
            show_block_write(ui, ctx, state, *conn, unit, map);
            break;
    }
}

}  // namespace korvel::ui
