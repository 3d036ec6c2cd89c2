/*
 * Draws the danger-tinted box that asks the user to type a given text, and reports whether the
 * typing matches it. The height is worked out first from the laid-out prompt, then one rect is
 * allocated and the chip, the prompt and the field are placed inside it by hand. Nothing is kept
 * between frames here: the typing lives in the caller's buffer and the result is worked out anew
 * on each call.
 */
#include "ui/views/device/live_plant.hpp"

#include <algorithm>
#include <cmath>

#include "model/views/device/review_text.hpp"
#include "model/workbench/rows.hpp"
#include "ui/kit/view_kit.hpp"

namespace korvel::ui {
namespace {

constexpr float kBoxPadding = 10;
constexpr float kRadius = 6;
constexpr float kGapX = 8, kGapY = 6;
constexpr float kChip = 14, kChipRadius = 3;
constexpr float kChipTextGap = 6;

}  // namespace

LivePlantConfirmation live_plant_confirm(Ui& ui, const engine::ConnStatus& conn, std::string_view expected,
                                         std::string& buffer) {
    const ThemeColors& t = current_theme();
    // The prompt and the check at the end both use this one text, so what the user is told to type
    // is what gets compared.
    const std::string_view wanted = app::expected_confirmation(expected, conn.profile.name);
    const float width = std::max(1.0f, ui.available_width());
    const float inner = std::max(1.0f, width - 2 * kBoxPadding);

    TextJob prompt;
    prompt.sections.push_back(text_section(conn.profile.name, text_style::note_medium, t.text));
    prompt.sections.push_back(text_section(" is a live plant. Type ", text_style::note, t.text_muted));
    prompt.sections.push_back(text_section(wanted, text_style::monospace_medium, t.text));
    prompt.sections.push_back(text_section(" to confirm.", text_style::note, t.text_muted));
    // The prompt sits right of the chip, so it wraps in what the chip and its gap leave: a box 300
    // wide has 280 inside the padding and 260 for the text.
    prompt.wrap_width = std::max(1.0f, inner - kChip - kChipTextGap);
    const Galley galley = layout_text(prompt);
    // At least the chip's height, so that the field below cannot ride up over the chip when the
    // prompt is a single short line.
    const float prompt_height = std::max(kChip, std::ceil(galley.height));
    const float height = 2 * kBoxPadding + prompt_height + kGapY + kFormFieldHeight;

    const Rect box = ui.allocate_rect(Size{width, height});
    Painter& p = ui.painter();
    p.fill(box, t.fill_danger, kRadius);

    const Rect chip{box.x + kBoxPadding, box.y + kBoxPadding, kChip, kChip};
    p.fill(chip, app::parse_connection_colour(conn.profile.color), kChipRadius);
    const Galley mono = layout_text(
        text_job(app::connection_initials(conn.profile.name), text_style::chip_compact, chip_text_color));
    paint_galley(p, mono,
                 Point{std::round(chip.x + 0.5f * (kChip - mono.width)),
                       std::round(chip.y + 0.5f * (kChip - mono.height))});
    paint_galley(p, galley, Point{chip.x + kChip + kChipTextGap, chip.y});

    LivePlantConfirmation out;
    Ui field_row = ui.child(
        Rect{box.x + kBoxPadding, box.y + kBoxPadding + prompt_height + kGapY, inner, kFormFieldHeight},
        Flow::LeftToRight, 0x1a7e);
    field_row.set_spacing(kGapX, kGapY);
    // Enter with a name that does not match yet leaves the typing in the field.
    out.field =
        form_text_field(field_row, buffer, "", false, inner, false, false, FieldFocus{.keep_on_enter = true});
    // After the field, so that this frame's typing counts.
    out.matches = app::confirmation_matches(buffer, wanted);
    return out;
}

}  // namespace korvel::ui
