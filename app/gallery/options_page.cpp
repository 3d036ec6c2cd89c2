// Option chips and option lists: chip controls in the full and the compact size (icon with label,
// icon alone, short label with badge, plain label, disabled), the first chip keyboard-focused and the
// pointer resting on another; filter chips; and the two option lists open in their menu frames.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "gallery/gallery.hpp"
#include "ui/kit/button.hpp"
#include "ui/kit/lucide_icons.hpp"
#include "ui/kit/option_chips.hpp"
#include "ui/kit/option_list.hpp"
#include "ui/kit/paint_text.hpp"
#include "ui/kit/popup.hpp"
#include "ui/kit/text_layout.hpp"

namespace korvel::gallery {

// Where the options page's pointer rests: on the full control's "Input registers" chip.
const ui::Point kOptionsPagePointer{430, 34};

namespace {

std::vector<ui::SegOption> kind_options() {
    return {
        ui::SegOption{.label = "Coils", .short_label = "CO", .icon = std::string(ui::icon::info), .value = 0},
        ui::SegOption{.label = "Holding registers", .short_label = "HR", .badge = "124", .value = 1},
        ui::SegOption{.label = "Input registers", .short_label = "IR", .badge = "8", .value = 2},
        ui::SegOption{.label = "Discrete inputs", .short_label = "DI", .enabled = false, .value = 3},
    };
}

std::vector<ui::SegOption> mode_options() {
    return {
        ui::SegOption{.label = "Unit IDs", .icon = std::string(ui::icon::refresh_cw), .value = 0},
        ui::SegOption{
            .label = "Address ranges", .icon = std::string(ui::icon::copy), .badge = "3", .value = 1},
    };
}

void labelled_row(ui::Ui& ui, const char* caption, const std::vector<ui::SegOption>& options,
                  std::uint8_t selection, bool compact) {
    const ui::ThemeColors& t = ui.theme();
    ui::Ui row = ui.child(ui.allocate_rect({ui.available_width(), 28}), ui::Flow::LeftToRight, ui.auto_id());
    row.set_cross(ui::Cross::Center);
    row.set_spacing(12, 0);
    const ui::Galley g = ui::layout_text(ui::text_job(caption, ui::text_style::note, t.text_faint));
    const ui::Rect r = row.allocate_rect({110, g.height});
    ui::paint_galley(row.painter(), g, ui::Point{r.x, r.y});
    ui::chip_segmented_control(row, options, selection, compact, t.text, t.text_faint);
}

}  // namespace

void draw_options_page(ui::Ui& page) {
    ui::Ui chips = page.child(ui::Rect{20, 20, page.max_rect().width - 40, 210}, ui::Flow::TopDown, 1);
    chips.set_spacing(8, 14);
    const std::vector<ui::SegOption> kinds = kind_options(), modes = mode_options();
    labelled_row(chips, "full", kinds, 1, false);
    labelled_row(chips, "compact", kinds, 1, true);
    labelled_row(chips, "icons, full", modes, 0, false);
    labelled_row(chips, "icons, compact", modes, 0, true);
    std::vector<ui::SegOption> units{ui::SegOption{.label = "All", .value = 0}};
    for (std::uint8_t u : {1, 2, 17, 247})
        units.push_back(ui::SegOption{.label = std::to_string(u), .value = u});
    labelled_row(chips, "filter", units, 17, false);

    // The two lists, opened as their drop-downs open them.
    static const std::vector<std::string> intervals{"100 ms", "250 ms", "500 ms", "1 s", "2 s"};
    static const std::vector<std::string> parities{"None", "Even", "Odd"};
    const ui::Rect left_anchor{40, 250, 180, 1}, right_anchor{300, 250, 180, 1};
    const ui::WidgetId in_place = page.id("in-place"), result = page.id("result");
    ui::open_popup(page.kit(), in_place);
    ui::open_popup(page.kit(), result);
    std::size_t current = 3;
    bool changed = false;
    ui::show_popup(
        page, in_place, ui::anchored_popup(left_anchor, ui::Side::Below, ui::Side::Above, 0),
        [&](ui::Ui& list) { ui::seg_options_row_in_place(list, intervals, current, changed); }, 171);
    std::optional<std::size_t> picked;
    ui::show_popup(
        page, result, ui::anchored_popup(right_anchor, ui::Side::Below, ui::Side::Above, 0),
        [&](ui::Ui& list) { ui::seg_options_row(list, parities, std::nullopt, picked); }, 171);
}

}  // namespace korvel::gallery
