/*
 * Draws a map's diff from lines that are already built, without changing the state it is given.
 * The entry point picks one picture from the cache: an error card, an empty hint, or a header with
 * the counts above a scrolled list. The header has to come before the rows, because the rows fill
 * whatever rectangle is left in `ui`. Only the rows in the viewport are laid out, which works
 * because they share one fixed height.
 */
#include "ui/views/map/map_diff_body.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <variant>
#include <vector>

#include "ui/kit/view_kit.hpp"

namespace korvel::ui {
namespace {

constexpr float kDiffHeaderHeight = 34;
constexpr float kDiffHeaderLeft = 12;
constexpr float kDiffHeaderRight = 10;
constexpr float kDiffHeaderCountsRoom = 80;
constexpr float kDiffCountGap = 6;
constexpr float kDiffRowHeight = 20;
constexpr float kDiffSignX = 14;
constexpr float kDiffTextX = 34;
constexpr float kDiffTextRight = 12;
constexpr float kDiffRowFill = 0.12f;
constexpr float kDiffCardMargin = 12;
constexpr float kDiffCardPad = 12;
constexpr float kDiffCardGap = 6;
constexpr float kDiffCardRadius = 6;
constexpr float kDiffCardDangerMix = 0.09f;
constexpr TextStyleFont kDiffHeaderFont = text_style::mono_note;
constexpr TextStyleFont kDiffRowFont = text_style::monospace;
constexpr TextStyleFont kDiffCardTitleFont = text_style::body_medium;
constexpr TextStyleFont kDiffCardTextFont = text_style::mono_note;

// A sign other than '+' takes the removal colour; there is no neutral one for unchanged lines.
Color32 diff_sign_color(const ThemeColors& t, char sign) {
    return sign == '+' ? t.success : t.danger;
}

void diff_error_card(Ui& ui, const ThemeColors& t, const std::string& error) {
    show_error_card(ui,
                    ErrorCard{.text = text_job(error, kDiffCardTextFont, t.text),
                              .heading = text_job("HEAD version does not parse:", kDiffCardTitleFont, t.text),
                              .heading_gap = kDiffCardGap,
                              .fill = background_tint(t, t.danger, kDiffCardDangerMix),
                              .radius = kDiffCardRadius,
                              .margin = kDiffCardMargin,
                              .insets = {kDiffCardPad, kDiffCardPad, kDiffCardPad, kDiffCardPad},
                              .text_top = true});
}

void diff_header(Ui& ui, const ThemeColors& t, const app::DiffCache& cache, std::string_view file_name) {
    const Rect band = section_band(ui, SectionBand{.height = kDiffHeaderHeight}).band;
    // The band has taken its height by now, so leaving early while it is out of view does not move
    // the rows.
    if (!ui.is_visible(band)) return;
    Painter& p = ui.painter();
    const float mid = band.y + band.height / 2;

    const std::string title = cache.source == app::DiffSource::Head ? fmt::format("git diff HEAD -- {}", file_name)
                                                                     : fmt::format("unsaved edits -- {}", file_name);
    // The title gives up 80 px to the counts. In a band 400 wide it may be 320 wide and ends at
    // 332 at the latest, as it starts 12 in.
    const Galley left =
        one_line(title, kDiffHeaderFont, t.text_muted, std::max(0.0f, band.width - kDiffHeaderCountsRoom));
    paint_galley_centred(p, left, band.x + kDiffHeaderLeft, mid);

    // From the right edge leftwards: the removed count, then the added count.
    const Galley removed = one_line(fmt::format("\u2212{}", cache.removed), kDiffHeaderFont, t.danger);
    const Galley added = one_line(fmt::format("+{}", cache.added), kDiffHeaderFont, t.success);
    // Placed by measured width. In a band 400 wide that starts at 0, a removed count 20 wide
    // begins at 370 (400 - 10 - 20) and an added count 20 wide at 344 (370 - 6 - 20).
    const float removed_x = band.x + band.width - kDiffHeaderRight - removed.width;
    paint_galley_centred(p, removed, removed_x, mid);
    paint_galley_centred(p, added, removed_x - kDiffCountGap - added.width, mid);
}

void diff_rows(Ui& ui, const ThemeColors& t, const std::vector<app::DiffLine>& lines, std::size_t max_chars,
               std::string_view file_name) {
    const Rect rect = ui.available();
    if (rect.width <= 0 || rect.height <= 0) return;
    // Every character of the monospace face has the width of a digit.
    const float advance = one_line("0", kDiffRowFont, t.text).width;
    // The longest line's character count gives the content width without laying out lines that are
    // off screen: 100 characters of 7 px make 34 + 700 + 12 = 746.
    const float text_width_px = kDiffTextX + float(max_chars) * advance + kDiffTextRight;
    ScrollAreaSpec spec;
    // The file name in the id keeps the scroll areas of different maps apart.
    spec.id_salt = ui.id(fmt::format("map-diff:{}", file_name));
    spec.horizontal = true;
    spec.vertical = true;
    spec.content = Size{std::max(rect.width, text_width_px), float(lines.size()) * kDiffRowHeight};
    ScrollArea area(ui, rect, spec);
    const Rect view = area.viewport_in_content();
    const Point origin = area.content_origin();
    const float row_width = std::max(view.width, spec.content.width);
    // Rounding down here and up for `end` keeps rows that are cut by an edge of the view. A view
    // from 50 to 150 gives 2 and 8, so rows 2 to 7 are drawn. The clamp to zero comes before the
    // cast because a negative float has no defined unsigned value.
    const std::size_t first = std::min(lines.size(), std::size_t(std::max(0.0f, std::floor(view.y / kDiffRowHeight))));
    const std::size_t end =
        std::min(lines.size(), std::size_t(std::max(0.0f, std::ceil((view.y + view.height) / kDiffRowHeight))));
    Painter& p = area.ui().painter();
    for (std::size_t i = first; i < end; ++i) {
        const app::DiffLine& line = lines[i];
        const Color32 sign = diff_sign_color(t, line.sign);
        const Rect row{origin.x, origin.y + float(i) * kDiffRowHeight, row_width, kDiffRowHeight};
        p.fill(row, scale_color(sign, kDiffRowFill));
        const float mid = row.y + kDiffRowHeight / 2;
        paint_galley_centred(p, one_line(std::string(1, line.sign), kDiffRowFont, sign), row.x + kDiffSignX, mid);
        paint_galley_centred(p, one_line(line.text, kDiffRowFont, t.text), row.x + kDiffTextX, mid);
    }
}

}  // namespace

void show_map_diff_body(Ui& ui, const ThemeColors& theme, const app::MapDiffState& state, std::string_view file_name) {
    if (!state.cache) return;
    const app::DiffCache& cache = *state.cache;
    if (const auto* error = std::get_if<std::string>(&cache.content)) {
        diff_error_card(ui, theme, *error);
        return;
    }
    const auto& lines = std::get<std::vector<app::DiffLine>>(cache.content);
    if (lines.empty()) {
        // An empty list has two meanings: with a committed text the draft equals it, without one
        // there was nothing to compare against.
        if (std::holds_alternative<app::committed_text::Text>(state.committed))
            show_empty_hint(ui, icon::git_commit, "No changes since HEAD",
                            fmt::format("{} is the same as its last commit.", file_name));
        else
            show_empty_hint(ui, icon::git_commit, "No changes",
                            fmt::format("{} has no unsaved edits and no committed version to compare with.",
                                        file_name));
        return;
    }
    diff_header(ui, theme, cache, file_name);
    diff_rows(ui, theme, lines, cache.max_chars, file_name);
}

}  // namespace korvel::ui
