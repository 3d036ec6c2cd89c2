/*
 * Makes the layout and wording choices of the register screen from plain values, and draws the
 * small notation picker. Callers measure first and pass the widths in; the fitting functions
 * compare sums from the roomiest arrangement down and return the first that fits. The constants in
 * those sums are gaps, margins and field widths of the drawn rows, so both sides must change
 * together.
 */
#include "ui/views/device/registers_view.hpp"

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>

#include "model/workbench/rows.hpp"
#include "ui/kit/view_kit.hpp"

namespace korvel::ui {

namespace {

constexpr std::uint8_t kind_code(core::RegisterKind k) {
    return static_cast<std::uint8_t>(k);
}

}  // namespace

// ---- Pure parts ----

std::vector<SegOption> register_kind_options(const std::array<std::size_t, 4>& counts) {
    struct Row {
        core::RegisterKind kind;
        std::optional<std::string> short_label;
        std::string label, tip;
    };
    // The order here is the order of the tabs and is independent of the kinds' codes. Coils carry
    // no short label.
    const Row rows[] = {
        {core::RegisterKind::Holding, "HR", "Holding", "Holding registers \xC2\xB7 FC03"},
        {core::RegisterKind::Input, "IR", "Input", "Input registers \xC2\xB7 FC04"},
        {core::RegisterKind::Coil, std::nullopt, "Coils", "Coils \xC2\xB7 FC01"},
        {core::RegisterKind::Discrete, "DI", "Discrete", "Discrete inputs \xC2\xB7 FC02"},
    };
    std::vector<SegOption> out;
    for (const Row& r : rows) {
        // Indexed by the kind's code, not by the row's position, so each code has to stay within 0
        // to 3.
        const std::size_t n = counts[kind_code(r.kind)];
        SegOption o;
        o.label = r.label;
        o.short_label = r.short_label;
        o.badge = std::to_string(n);
        o.tip = r.tip;
        // A kind with no registers stays in the list, disabled and with the badge "0";
        // `kind_options_for_level` decides whether it is shown.
        o.enabled = n != 0;
        o.value = kind_code(r.kind);
        out.push_back(std::move(o));
    }
    return out;
}

// The label and icon name what a click will do, not the present state.
ButtonSpec poll_button_spec(bool polling) {
    ButtonSpec b;
    b.label = polling ? "Pause" : "Poll";
    b.icon = std::string(polling ? icon::pause : icon::play);
    b.kind = polling ? ButtonKind::Secondary : ButtonKind::Primary;
    return b;
}

ButtonSpec export_csv_button_spec(bool with_label) {
    ButtonSpec b;
    b.label = "Export CSV";
    b.icon = std::string(icon::download);
    b.kind = ButtonKind::Ghost;
    b.compact = true;
    b.icon_only = !with_label;
    return b;
}

ButtonSpec read_now_button_spec() {
    ButtonSpec b;
    b.label = "Read now";
    b.icon = std::string(icon::refresh_cw);
    b.shortcut = "\xE2\x8F\x8E";  // ⏎
    b.kind = ButtonKind::Primary;
    return b;
}

int registers_layout_level(const LevelWidths& w, bool simulator) {
    // `a` is the wide tabs plus the two fields at full width (248 px with gaps), `b` the compact
    // tabs plus narrower fields (184 px). With a 900 px row `r` is 876; wide tabs of 360 make `a`
    // 608, so buttons of 300 miss level 0 (916) and buttons of 220 reach level 1 (836).
    const float a = w.tabs_wide + 8 + 92 + 8 + 140;
    const float b = w.tabs_compact + 8 + 72 + 8 + 96;
    const float r = w.row - 24;
    // The buttons are not counted for a simulator. Level 1 is skipped, because it differs from
    // level 0 in the buttons' width alone.
    if (simulator) {
        if (a <= r) return 0;
        if (b <= r) return 2;
        if (w.tabs_compact <= r) return 3;
        if (w.tabs_shown <= r) return 4;
        return 5;
    }
    if (a + w.buttons[0] + 8 <= r) return 0;
    if (a + w.buttons[1] + 8 <= r) return 1;
    if (b + w.buttons[2] + 8 <= r) return 2;
    // From here on the fields are no longer counted, only the tabs and the buttons.
    if (w.tabs_compact + w.buttons[3] + 8 <= r) return 3;
    if (w.tabs_shown + w.buttons[4] + 8 <= r) return 4;
    return 5;
}

std::vector<SegOption> kind_options_for_level(std::span<const SegOption> all, int level, bool compact_fits) {
    // Level 4 is reached when all the compact tabs did not fit, so the disabled ones go. At level
    // 5 the tabs have their own row, where all of them may fit again.
    const bool every = level <= 3 || (level == 5 && compact_fits);
    std::vector<SegOption> out;
    for (const SegOption& o : all)
        if (every || o.enabled) out.push_back(o);
    return out;
}

StripFit fit_status_strip(const StripWidths& w) {
    const float x = w.strip - 22;
    const float base = w.notation + w.count + 16;
    StripFit f;
    f.notation = true;
    const float full = base + w.summary + w.response + w.time;
    // Parts go in a fixed order: export label, time, response, summary, notation. Take notation
    // 90, count 60, summary 200, response 80, time 70 and export 110: `base` is 166 and `full`
    // 516. A 600 px strip leaves 578, short of 634 but enough for 548, so only the label goes; at
    // 560 px the time goes too.
    if (x >= w.export_button + 8 + full) {
        f.summary = f.response = f.time = f.export_label = true;
    } else if (x >= full + 32) {
        f.summary = f.response = f.time = true;
    } else if (x >= base + w.summary + w.response + 32) {
        f.summary = f.response = true;
    } else if (x >= base + w.summary + 32) {
        f.summary = true;
    } else {
        f.notation = x >= base + 32;
    }
    return f;
}

std::string response_text(const engine::ConnStatus& conn, const engine::UnitStatus& unit) {
    // An alarm does not change how the unit answers.
    return app::unit_reply_text(app::unit_row(unit, conn.link, false));
}

void show_notation_control(core::AddressNotation& notation, Ui& ui) {
    // A click takes effect inside the loop: later options are compared with the new value, while
    // earlier ones were already drawn with the old one.
    for (const core::AddressNotation n :
         {core::AddressNotation::Protocol, core::AddressNotation::OneBased, core::AddressNotation::Modicon})
        if (seg_option(ui, app::notation_text(n), notation == n).clicked) notation = n;
}

void notation_popup_body(core::AddressNotation& notation, Ui& ui) {
    ui.set_spacing(0, 0);
    show_notation_control(notation, ui);
}

void open_write_review(ViewContext& ctx, app::WriteReviewOpening opening) {
    app::WriteReview review;
    review.connection = std::move(opening.connection);
    review.value_text = std::move(opening.value_text);
    review.register_index = opening.register_index;
    review.unit = opening.unit;
    // Without `as_sent` the request keeps its default value.
    if (opening.as_sent) review.request = 0;
    ctx.modal = app::ModalRequest(std::move(review));
}

}  // namespace korvel::ui
