#include "ui/views/device/device_view.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "ui/kit/view_kit.hpp"
#include "ui/views/device/block_write_view.hpp"
#include "ui/views/device/device_banners.hpp"
#include "ui/views/device/device_chart.hpp"
#include "ui/views/device/registers_view.hpp"
#include "ui/views/traffic/traffic_view.hpp"

namespace korvel::ui {

namespace {

constexpr float kStripHeight = 38;
constexpr float kInsetLeft = 10;
constexpr float kInsetRight = 8;
constexpr float kItemGap = 4;
constexpr float kMoreSize = 28;
constexpr float kMenuGap = 4;
constexpr std::size_t kMeasuredChips = 16;

constexpr std::string_view kCopyLabel = "Copy as mbpoll";
constexpr std::string_view kEditLabel = "Edit map";

float round_32(float v) {
    return std::round(v * 32.0f) / 32.0f;
}

ButtonSpec header_button(std::string_view label, std::string_view glyph, bool icon_only) {
    ButtonSpec s;
    s.label = std::string(label);
    s.icon = std::string(glyph);
    s.kind = ButtonKind::Ghost;
    s.icon_only = icon_only;
    return s;
}

}  // namespace

HeaderLayout header_layout(float available, const HeaderWidths& w) {
    const auto shown = [](std::initializer_list<float> parts) {
        return float(std::count_if(parts.begin(), parts.end(), [](float p) { return p > 0; }));
    };
    const float need_full = w.edit + w.chips + w.copy + 28 + 4 * shown({w.chips, w.edit, w.copy}) + 12;
    const float need_icons = w.chips + 28 + w.copy_icon + 28 + 4 + 4 * shown({w.chips, w.copy_icon}) + 12;
    if (available >= need_full) return HeaderLayout::Full;
    if (available >= need_icons) return HeaderLayout::IconButtons;
    return HeaderLayout::Compact;
}

std::vector<SegOption> device_sub_tab_options(std::span<const app::DeviceSubTab> sub_tabs) {
    std::vector<SegOption> out;
    for (const app::DeviceSubTab& t : sub_tabs) {
        SegOption o;
        o.label = t.label;
        o.icon = std::string(glyph_text(t.glyph));
        o.value = std::uint8_t(t.view);
        out.push_back(std::move(o));
    }
    return out;
}

void cell_label(Ui& ui, std::string_view text) {
    const Galley g = layout_text(text_job(text, text_style::body, ui.theme().text));
    const Rect r = ui.allocate_rect(Size{g.width, g.height});
    const Rect cell{round_32(r.x), round_32(r.y), round_32(r.width), round_32(r.height)};
    Ui child = ui.child(cell, Flow::TopDown, ui.auto_id());
    const Rect at = child.allocate_rect(Size{g.width, g.height});
    if (child.is_visible(at)) paint_galley(child.painter(), g, Point{at.x, at.y});
}

namespace {

// The header strip: the sub-tab chips at the left; Edit map, Copy as mbpoll and the More menu at the right.
void device_header(Ui& ui, const ThemeColors& t, const app::DeviceViewState& state,
                   const app::DeviceViewFrame& f, app::DeviceViewInput& in) {
    const std::optional<std::string>& command = f.mbpoll_command;
    const std::vector<SegOption> options = device_sub_tab_options(f.sub_tabs);
    std::uint8_t chosen = std::uint8_t(f.view);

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
        if (command) {
            widths.copy = button_layout(ui, header_button(kCopyLabel, icon::terminal, false)).width;
            widths.copy_icon = button_layout(ui, header_button(kCopyLabel, icon::terminal, true)).width;
        }
    }
    const HeaderLayout layout = header_layout(content.width, widths);

    {
        Ui left = ui.child(content, Flow::LeftToRight, ui.auto_id());
        left.set_spacing(kItemGap, 0);
        left.set_cross(Cross::Center);
        chip_segmented_control(left, options, chosen, layout == HeaderLayout::Compact, t.text, t.text_faint);
    }
    {
        Ui right = ui.child(content, Flow::RightToLeft, ui.auto_id());
        right.set_spacing(kItemGap, 0);
        right.set_cross(Cross::Center);
        const Response more = icon_button(right, icon::ellipsis, "More", kMoreSize);
        if (layout != HeaderLayout::Compact) {
            const bool icon_only = layout == HeaderLayout::IconButtons;
            if (command) {
                const Response copy =
                    show_button(right, header_button(kCopyLabel, icon::terminal, icon_only));
                // The icon-only button shows its name as its tip; the command would cover it.
                if (!icon_only) show_hover_tip(copy, *command);
                in.copy_clicked |= copy.clicked;
            }
            in.edit_map_clicked |=
                show_button(right, header_button(kEditLabel, icon::file_braces, icon_only)).clicked;
        }
        Kit& kit = right.kit();
        const WidgetId menu = right.id(fmt::format("device-more/{}/{}", state.connection, state.unit));
        if (more.clicked) toggle_popup(kit, menu, more.id);
        show_popup(right, menu, anchored_popup(more.rect, Side::Below, Side::Above, kMenuGap), [&](Ui& m) {
            for (const SegOption& o : options) {
                const std::string label =
                    o.value == std::uint8_t(app::DeviceView::Registers) ? "Registers" : o.label;
                if (menu_item(m, MenuItemSpec{.icon = o.icon, .label = label}).clicked) chosen = o.value;
            }
            menu_separator(m);
            if (menu_item(m, {.icon = std::string(icon::radar), .label = "Scan address ranges"}).clicked)
                in.scan_clicked = true;
            if (menu_item(m, {.icon = std::string(icon::file_braces), .label = std::string(kEditLabel)})
                    .clicked)
                in.edit_map_clicked = true;
            if (command &&
                menu_item(m, {.icon = std::string(icon::terminal), .label = std::string(kCopyLabel)}).clicked)
                in.copy_clicked = true;
            menu_separator(m);
            const MenuItemSpec polling =
                f.unit->enabled
                    ? MenuItemSpec{.icon = std::string(icon::circle_pause), .label = "Disable polling"}
                    : MenuItemSpec{.icon = std::string(icon::circle_play), .label = "Enable polling"};
            if (menu_item(m, polling).clicked) in.polling_clicked = true;
        });
    }
    if (chosen != std::uint8_t(f.view)) in.sub_tab_picked = app::DeviceView(chosen);
}

}  // namespace

void show_device_view(Ui& ui, ViewContext& ctx, app::DeviceViewState& state) {
    const app::DeviceViewFrame f = app::device_view_frame(state, ctx.status);
    app::DeviceViewInput in;
    switch (f.look) {
        case app::DeviceLook::NotLoaded:
            cell_label(ui, "This connection is not loaded");
            break;
        case app::DeviceLook::NoUnit:
            cell_label(ui, "This unit is not on the connection");
            break;
        case app::DeviceLook::MapFailed:
            ui.set_spacing(0, 0);
            show_map_failure_banner(ui, ctx.theme, *f.unit);
            break;
        case app::DeviceLook::Ready: {
            ui.set_spacing(0, 0);
            device_header(ui, ctx.theme, state, f, in);
            show_device_banners(ui, ctx.theme, f, state.cache, frame_now_us(ctx), in);
            const engine::ConnStatus& conn = *f.conn;
            const engine::UnitStatus& unit = *f.unit;
            const core::Map& map = *f.map;
            switch (f.view) {
                case app::DeviceView::Registers:
                    show_registers_view(ui, ctx, state, conn, unit, map, f.kind);
                    break;
                case app::DeviceView::Chart:
                    show_device_chart(ui, ctx, state, unit, map);
                    break;
                case app::DeviceView::Traffic:
                    show_traffic_view(ui, ctx, state.connection, state.unit, *state.traffic);
                    break;
                case app::DeviceView::BlockWrite:
                    show_block_write(ui, ctx, state, conn, unit, map);
                    break;
            }
            break;
        }
    }
    app::DeviceViewStep step = app::device_view_step(state, f, in);
    if (step.clipboard) set_clipboard_text(*step.clipboard);
    hand_on(ctx, std::move(step.outcome));
    if (step.redraw) ui.kit().discard_frame("device tab changed its sub-tab");
}

}  // namespace korvel::ui
