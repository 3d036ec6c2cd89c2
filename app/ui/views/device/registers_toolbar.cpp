/*
 * Draws the toolbar of the registers view in two halves: the kind chips with the unit and range
 * fields, and the interval dropdown with the poll and read buttons. The width of the right half is
 * worked out before anything is drawn, so that the range field can leave room for it. A rising
 * `level` saves space: buttons lose their labels from 1, fields shrink at 2 and are gone from 3.
 * Kind and button clicks are handed back as flags, but an interval pick is applied at once, to the
 * store and then to the engine.
 */
#include "ui/views/device/registers_toolbar.hpp"

#include <cmath>
#include <string>
#include <vector>

#include "ui/kit/view_kit.hpp"

namespace korvel::ui {

namespace {

constexpr float kFieldHeight = 30;
constexpr float kIntervalWidth = 104;
constexpr float kGap = 8;
constexpr float kFieldInset = 8;   // the key's and the value's room from the field's edges
constexpr float kFieldKeyGap = 6;  // key to value

// The result points into `store.profiles`, so it must not be kept across a change of the store.
// Null when no profile has this id.
const engine::ConnectionProfile* saved_profile(const app::Store& store, std::string_view conn_id) {
    for (const engine::ConnectionProfile& p : store.profiles)
        if (p.id == conn_id) return &p;
    return nullptr;
}

const engine::DeviceProfile* device_of(const engine::ConnectionProfile& p, std::uint8_t unit) {
    for (const engine::DeviceProfile& d : p.devices)
        if (d.unit == unit) return &d;
    return nullptr;
}

}  // namespace

// The results are positions in `kIntervalChoices` and must follow its order. A time without a
// case, such as 700 ms, is shown as choice 1.
std::size_t interval_choice_index(std::uint32_t ms) {
    switch (ms) {
        case 250:
            return 0;
        case 2000:
            return 2;
        case 5000:
            return 3;
        default:
            return 1;
    }
}

std::optional<std::uint32_t> saved_unit_interval(const app::Store& store, std::string_view conn_id,
                                                 std::uint8_t unit) {
    const engine::ConnectionProfile* p = saved_profile(store, conn_id);
    if (p == nullptr) return std::nullopt;
    const engine::DeviceProfile* d = device_of(*p, unit);
    if (d == nullptr) return std::nullopt;
    // The device's own interval wins over the connection's: a device without one on a connection
    // of 2000 ms gives 2000.
    return d->interval_ms.value_or(p->interval_ms);
}

void apply_unit_interval(ViewContext& ctx, const engine::ConnectionProfile& shown, std::uint8_t unit,
                         std::uint32_t ms) {
    const engine::ConnectionProfile* saved = saved_profile(ctx.store, shown.id);
    // The edit is made on a copy, taken from the saved profile where there is one, so that saved
    // settings missing from `shown` are not overwritten.
    engine::ConnectionProfile copy = saved != nullptr ? *saved : shown;
    bool found = false;
    for (engine::DeviceProfile& d : copy.devices) {
        if (d.unit != unit) continue;
        d.interval_ms = ms;
        found = true;
        break;
    }
    // A unit without a device entry ends the call here: nothing is stored and no command is
    // queued.
    if (!found) return;
    // Copied first, because `copy` is moved from on the next line and its id is still needed for
    // the command.
    const std::string conn_id = copy.id;
    const app::IoResult saved_ok = ctx.store.upsert_connection(std::move(copy));
    if (!saved_ok) ctx.toast = app::PendingToast{"Interval not saved", saved_ok.error().text, Glyph::CircleX};
    // The store holds the new interval either way; the engine follows it so that the dropdown never
    // shows an interval that is not in force.
    ctx.engine_queue.push_back(engine::cmd::SetUnitInterval{conn_id, unit, ms});
}

ButtonSpec toolbar_button_at(const ButtonSpec& spec, int level) {
    ButtonSpec b = spec;
    // A button without an icon keeps its label at every level; otherwise nothing would be left to
    // show.
    if (level >= 1 && b.icon) b.icon_only = true;
    return b;
}

float registers_buttons_width(const Ui& ui, int level, const ButtonSpec& poll, const ButtonSpec& read) {
    const float p = button_layout(ui, toolbar_button_at(poll, level)).width;
    const float r = button_layout(ui, toolbar_button_at(read, level)).width;
    // Two gaps between three items: buttons of 80 and 90 give 80 + 104 + 90 + 16 = 290. The
    // buttons are measured through `toolbar_button_at`, as they are drawn, so the sum matches the
    // bar.
    return p + kIntervalWidth + r + 2 * kGap;
}

Response show_toolbar_field(Ui& ui, std::string_view key, std::string_view value, float width) {
    const ThemeColors& theme = ui.theme();
    // An infinite or NaN width means the field takes all the width that is left.
    const float w = std::isfinite(width) ? width : ui.available_width();
    const WidgetId id = ui.auto_id();
    const Response r = ui.allocate(Size{w, kFieldHeight}, id, Sense::Hover, true, key);
    if (!r.visible) return r;
    Painter& p = ui.painter();

    const Galley key_text = layout_text(text_job(key, text_style::caption, theme.text_faint));
    const float mid = r.rect.y + r.rect.height / 2;
    const float key_x = r.rect.x + kFieldInset;
    paint_galley(p, key_text, Point{key_x, std::round(mid - key_text.height / 2)});

    const float room_left = key_x + key_text.width + kFieldKeyGap;
    // A field 92 wide at x = 0 with a key 20 wide starts its value at 8 + 20 + 6 = 34 and has 92 -
    // 8 - 34 = 50 left. A long key brings this down to 0, not below.
    const float room = std::max(0.0f, r.rect.x + r.rect.width - kFieldInset - room_left);
    TextJob job = text_job(value, text_style::monospace, theme.text_muted);
    cut_to_one_line(job, room);
    const Galley value_text = layout_text(job);
    // Holds the value inside its room until the function returns, even if the shortened text is
    // still too wide.
    ClipGuard clip(p, Rect{room_left, r.rect.y, room, r.rect.height});
    paint_galley(p, value_text, Point{room_left, std::round(mid - value_text.height / 2)});
    return r;
}

void show_registers_toolbar(Ui& ui, const RegistersToolbarInput& in, bool left_half, bool right_half,
                            RegistersToolbarClicks& clicks) {
    ui.set_spacing(kGap, 0);
    ui.set_cross(Cross::Center);
    const ThemeColors& theme = ui.theme();
    const bool draw_right = right_half && !in.simulator;
    const float right_width = draw_right ? registers_buttons_width(ui, in.level, in.poll, in.read) : 0;

    if (left_half) {
        std::uint8_t picked = static_cast<std::uint8_t>(in.kind);
        // The kind is cast to a number and back, so the values of `in.kinds` must match
        // `RegisterKind`. A click on the kind already shown is not reported.
        if (chip_segmented_control(ui, in.kinds, picked, in.level >= 2, theme.text, theme.text_faint) &&
            picked != static_cast<std::uint8_t>(in.kind))
            clicks.kind = static_cast<core::RegisterKind>(picked);
        if (in.level <= 2) {
            show_toolbar_field(ui, "unit", std::to_string(in.unit.unit), in.level == 2 ? 72.0f : 92.0f);
            const float reserve = in.simulator ? 0.0f : right_width + kGap;
            const float least = in.level == 2 ? 96.0f : 140.0f;
            // With 600 left and buttons of 290, the range gets 600 - 298 = 302. With 400 left it
            // would get 102, so the least width of 140 applies and the buttons move further right.
            const float width = std::max(least, ui.available_width() - reserve);
            show_toolbar_field(ui, "range", in.range_text, width);
        }
    }

    if (!draw_right) return;
    if (in.level >= 3) {
        const float space = std::max(0.0f, ui.available_width() - right_width);
        // Without the fields nothing pushes the buttons to the right, so this space does. It is
        // rounded to steps of 1/32: 100.02 becomes 100.03125.
        ui.add_space(std::round(space * 32.0f) / 32.0f);
    }
    // The saved interval comes first, so a new pick shows as soon as the store has it; the unit's
    // own status is the fallback for a unit that is not saved.
    const std::uint32_t interval =
        saved_unit_interval(in.ctx.store, in.conn.profile.id, in.unit.unit).value_or(in.unit.interval);
    std::size_t index = interval_choice_index(interval);
    static const std::vector<std::string> labels = [] {
        std::vector<std::string> out;
        for (const IntervalChoice& c : kIntervalChoices) out.emplace_back(c.label);
        return out;
    }();
    // `index` is passed in as the current choice and holds the picked one afterwards; it is
    // checked before it is used as a subscript.
    if (select_box(ui, "every", labels, index, kIntervalWidth) && index < kIntervalChoices.size())
        apply_unit_interval(in.ctx, in.conn.profile, in.unit.unit, kIntervalChoices[index].ms);
    // The flags are only ever raised, so the caller has to start each frame with cleared ones.
    if (show_button(ui, toolbar_button_at(in.poll, in.level)).clicked) clicks.poll = true;
    if (show_button(ui, toolbar_button_at(in.read, in.level)).clicked) clicks.read = true;
}

}  // namespace korvel::ui
