// The Scan tab's header bar.
#include "ui/views/scan/scan_header.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "ui/kit/view_kit.hpp"

namespace korvel::ui {

namespace {

constexpr float kScanHeaderHeight = 36;
constexpr float kScanHeaderLeftInset = 8;
constexpr float kScanHeaderRightInset = 12;
constexpr float kScanHeaderGap = 12;

// The values tie the chips to app::ScanMode: show_scan_header casts the mode to a byte to pick the
// lit chip and reads 0 back as UnitIds, anything else as AddressRanges.
std::array<SegOption, 2> scan_header_chips() {
    return {SegOption{.label = "Unit IDs", .icon = std::string(icon::hash), .value = 0},
            SegOption{.label = "Address ranges", .icon = std::string(icon::list_ordered), .value = 1}};
}

// The summary in the faint colour, wrapped to what is left of the bar.
void show_scan_summary(Ui& row, std::string_view summary) {
    const float room = std::max(0.0f, row.available_width());
    const Galley g = layout_text(text_job(summary, text_style::note, row.theme().text_faint, room));
    // The claimed width is capped at the room, so a galley measured wider than that does not take
    // more of the row than is left. The height is that of the wrapped text, which may be several
    // lines.
    const Rect r = row.allocate_rect(Size{std::min(g.width, room), g.height});
    if (row.is_visible(r)) paint_galley(row.painter(), g, Point{r.x, r.y});
}

}  // namespace

void show_scan_header(Ui& ui, std::string_view summary, app::ScanMode mode,
                      std::optional<app::ScanMode>& picked) {
    const ThemeColors& t = ui.theme();
    Ui row = section_band_ui(ui,
                             SectionBand{.height = kScanHeaderHeight,
                                         .inset_left = kScanHeaderLeftInset,
                                         .inset_right = kScanHeaderRightInset},
                             Flow::LeftToRight, 0x5CA0u, true);
    row.set_cross(Cross::Center);
    row.set_spacing(kScanHeaderGap, 0);

    const std::array<SegOption, 2> chips = scan_header_chips();
    // A local copy goes to the control, so a click does not change the mode here. `picked` is
    // written only in the frame of a click and otherwise keeps what the caller put in it.
    std::uint8_t chosen = static_cast<std::uint8_t>(mode);
    if (chip_segmented_control(row, chips, chosen, false, t.text, t.text_faint))
        picked = chosen == 0 ? app::ScanMode::UnitIds : app::ScanMode::AddressRanges;
    // Drawn after the chips, because it wraps to the width they leave free.
    show_scan_summary(row, summary);
}

}  // namespace korvel::ui
