// The command palette, open with a query typed and its second row selected: a title with its first match
// highlighted, a connection chip, device and register rows with their colour dots, a shortcut and a map.
#include "gallery/gallery.hpp"
#include "model/chrome/palette.hpp"
#include "ui/chrome/palette_view.hpp"
#include "vocab/types.hpp"

namespace korvel::gallery {

void draw_palette_page(ui::Ui& ui) {
    static app::PaletteState palette = [] {
        app::PaletteState p;
        p.open = true;
        p.query = "pump";
        const app::Color32 blue = app::Color32::rgb(0x4C, 0x8D, 0xF6);
        const app::Color32 green = app::Color32::rgb(0x3F, 0xB9, 0x50);
        auto add = [&](app::PaletteItem item) {
            p.items.push_back(std::move(item));
            p.actions.emplace_back(app::palette_action::RefreshDevice{});
        };
        app::PaletteItem refresh("Actions", ui::Glyph::RefreshCw, "Refresh pumps",
                                 "the device in the active tab");
        refresh.shortcut = "F5";
        add(refresh);
        app::PaletteItem conn("Connections", ui::Glyph::Network, "Pump house", "RTU /dev/ttyUSB0 19200 8E1");
        conn.tag = app::PaletteTag{blue, "PH"};
        add(conn);
        app::PaletteItem dev("Devices", ui::Glyph::Network, "unit 3 \u00b7 Booster pump", "Pump house");
        dev.marker = blue;
        add(dev);
        for (const char* name : {"pump_speed", "pump_pressure_setpoint", "pump_running_hours_total"}) {
            app::PaletteItem reg("Registers", ui::Glyph::FileBraces, name,
                                 "40012 \u00b7 unit 3 \u00b7 Pump house");
            reg.marker = green;
            add(reg);
        }
        add(app::PaletteItem("Maps", ui::Glyph::FileBraces, "booster-pump.korvelmap.json", ""));
        app::match_palette(p);
        p.selected = 1;
        return p;
    }();
    ui::show_palette_window(ui.kit(), palette, false);
}

}  // namespace korvel::gallery
