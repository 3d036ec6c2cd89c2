// The drawing helpers: icon squares, a faint note, colour chips in both sizes, a count with its
// caption and the notice lines of the three kinds, with and without a title.
#include "gallery/gallery.hpp"
#include "ui/kit/drawing.hpp"
#include "ui/kit/lucide_icons.hpp"

namespace korvel::gallery {

void draw_helpers_page(ui::Ui& page) {
    ui::Ui ui = page.child(ui::Rect{20, 20, page.max_rect().width - 40, page.max_rect().height - 40},
                           ui::Flow::TopDown, 1);
    ui.set_spacing(8, 14);
    const ui::ThemeColors& t = ui.theme();

    ui::Ui icons = ui.child(ui.allocate_rect({ui.available_width(), 28}), ui::Flow::LeftToRight, 2);
    icons.set_cross(ui::Cross::Center);
    ui::paint_icon(icons, ui::icon::info, t.link, 14);
    ui::paint_icon(icons, ui::icon::triangle_alert, t.warning, 14);
    ui::paint_icon(icons, ui::icon::circle_x, t.danger, 14);
    ui::paint_icon(icons, ui::icon::radar, t.text_faint, 28);

    // Connection chips: the saved colours a user picks from, normal and compact.
    ui::Ui chips = ui.child(ui.allocate_rect({ui.available_width(), 20}), ui::Flow::LeftToRight, 3);
    chips.set_cross(ui::Cross::Center);
    const ui::Color32 fills[] = {t.series_1, t.series_2, t.series_3, t.series_4, t.success, t.warning};
    const char* tags[] = {"PLC", "VFD", "MTR", "GW", "SIM", "RTU"};
    for (int i = 0; i < 6; ++i) {
        const bool compact = i % 2 == 1;
        ui::paint_chip_rect(ui.painter(),
                            chips.allocate_rect({compact ? 28.0f : 36.0f, compact ? 14.0f : 18.0f}), fills[i],
                            tags[i], compact);
    }

    ui::Ui counts = ui.child(ui.allocate_rect({ui.available_width(), 18}), ui::Flow::LeftToRight, 4);
    ui::count_caption(counts, 1234, t, "registers");

    ui::faint_note(ui, "Select a register to see its fields.");

    const ui::Notice notices[] = {
        {ui::NoticeKind::Info, t.link, "Unit 17 \xC2\xB7 Boiler feed pump is disabled.", t,
         "The scheduler skips it; the other devices get the bus back."},
        {ui::NoticeKind::Warning, t.warning, "Map file changed on disk.", t,
         "Reload it to see the registers it holds now."},
        {ui::NoticeKind::Error, t.danger, "", t,
         "3 timeouts \xC3\x97 1000 ms cost the other devices 3000 ms of bus time in the last minute; backing "
         "off 10 s, next try in 7 s."},
    };
    std::uint64_t salt = 10;
    for (const ui::Notice& n : notices) {
        ui::Ui row = ui.child(ui.allocate_rect({ui.available_width(), 36}), ui::Flow::TopDown, ++salt);
        ui::show_notice_line(row, n);
    }
}

}  // namespace korvel::gallery
