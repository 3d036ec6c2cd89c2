// The Scan tab's header bar.
#include "ui/views/scan/scan_header.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "model/desktop/port_description.hpp"
#include "model/views/scan/scan_header.hpp"
#include "ui/kit/view_kit.hpp"

namespace korvel::ui {

namespace {

constexpr float kScanHeaderHeight = 36;
constexpr float kScanHeaderLeftInset = 8;
constexpr float kScanHeaderRightInset = 12;
constexpr float kScanHeaderGap = 12;

std::array<SegOption, 2> scan_header_chips() {
    return {SegOption{.label = "Unit IDs", .icon = std::string(icon::hash), .value = 0},
            SegOption{.label = "Address ranges", .icon = std::string(icon::list_ordered), .value = 1}};
}

// The summary in the faint colour, wrapped to what is left of the bar.
void show_scan_summary(Ui& row, std::string_view summary) {
    const float room = std::max(0.0f, row.available_width());
    const Galley g = layout_text(text_job(summary, text_style::note, row.theme().text_faint, room));
    const Rect r = row.allocate_rect(Size{std::min(g.width, room), g.height});
    if (row.is_visible(r)) paint_galley(row.painter(), g, Point{r.x, r.y});
}

}  // namespace

void show_scan_header(Ui& ui, ViewContext&, const engine::ConnStatus& conn, app::ScanViewState& state) {
    app::ensure_scan_port_description(state, conn,
                                      [](std::string_view path) { return app::describe_serial_port(path); });
    const ThemeColors& t = ui.theme();
    Ui row = section_band_ui(ui,
                             SectionBand{.height = kScanHeaderHeight,
                                         .inset_left = kScanHeaderLeftInset,
                                         .inset_right = kScanHeaderRightInset},
                             Flow::LeftToRight, 0x5CA0u, true);
    row.set_cross(Cross::Center);
    row.set_spacing(kScanHeaderGap, 0);

    const std::array<SegOption, 2> chips = scan_header_chips();
    std::uint8_t mode = static_cast<std::uint8_t>(state.mode);
    if (chip_segmented_control(row, chips, mode, false, t.text, t.text_faint))
        state.mode = mode == 0 ? app::ScanMode::UnitIds : app::ScanMode::AddressRanges;
    show_scan_summary(row, app::scan_summary_text(conn, state.port_description));
}

}  // namespace korvel::ui
