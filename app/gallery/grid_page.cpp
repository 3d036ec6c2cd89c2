// The rich grid: a device list with a selected row, a hovered row (the page's pointer rests on it) and
// tinted rows, its cells drawn by the Bus tab's cell rules; below it a grid of narrow columns whose
// headers are cut with "…" and whose body scrolls sideways.
#include <array>
#include <string>
#include <string_view>

#include "gallery/gallery.hpp"
#include "model/texts/grid_text.hpp"
#include "model/views/bus/bus_view.hpp"
#include "ui/kit/drawing.hpp"
#include "ui/kit/rich_grid.hpp"
#include "ui/kit/theme.hpp"

namespace korvel::gallery {
namespace {

namespace us = engine::unit_state;

struct DeviceSample {
    const char* name;
    const char* map;
    engine::UnitState state;
    bool enabled;
    std::uint32_t interval_ms;
    std::uint32_t avg_us;
    std::uint64_t ok, fail;
};

const std::array<DeviceSample, 7> kDevices{{
    {"Boiler feed pump", "grundfos-cr.json", us::Polled{}, true, 250, 12'340, 48'211, 0},
    {"Main drive VFD", "abb-acs580.json", us::Polled{}, true, 100, 8'100, 1'204'377, 3},
    {"Flow meter", "krohne-optiflux.json", us::Waiting{}, true, 1000, 0, 0, 0},
    {"Chiller 2", "carrier-30xa.json", us::BackingOff{3, 9'000'000}, true, 500, 0, 2'019, 57},
    {"Energy meter", "janitza-umg.json", us::Exception{2}, true, 1000, 21'700, 9'870, 12},
    {"Spare pump", "grundfos-cr.json", us::Polled{}, false, 250, 0, 0, 0},
    {"Valve bank", "festo-cpx.json", us::Polled{}, true, 200, 4'460, 77'012, 1},
}};

constexpr std::uint64_t kNowUs = 6'500'000;
constexpr std::string_view kDevicesGrid = "bus-devs";

// The samples as the engine publishes them, on a live link.
const engine::ConnStatus& device_conn() {
    static const engine::ConnStatus conn = [] {
        engine::ConnStatus c;
        c.link = engine::link_state::Connected{};
        for (std::size_t i = 0; i < kDevices.size(); ++i) {
            const DeviceSample& d = kDevices[i];
            engine::UnitStatus u;
            u.unit = std::uint8_t(i + 1);
            u.name = d.name;
            u.map_file = d.map;
            u.state = d.state;
            u.enabled = d.enabled;
            u.interval = d.interval_ms;
            u.stats.avg_us = d.avg_us;
            u.stats.ok = d.ok;
            u.stats.failed = d.fail;
            c.units.push_back(std::move(u));
        }
        return c;
    }();
    return conn;
}

// The page's columns are some of the Bus tab's, drawn by its cell rules.
constexpr std::array<app::BusColumn, 7> kDeviceColumns{
    app::BusColumn::Unit, app::BusColumn::Device, app::BusColumn::MapFile, app::BusColumn::Interval,
    app::BusColumn::Avg,  app::BusColumn::Fail,   app::BusColumn::Backoff};

void device_cell(const ui::RichCell& c) {
    const engine::ConnStatus& conn = device_conn();
    if (c.row >= conn.units.size() || c.column >= kDeviceColumns.size()) return;
    static const app::BusViewState state{"gallery"};
    const ui::ThemeColors& t = c.ui.theme();
    std::string text;
    const app::BusCellLook look = app::bus_device_cell(app::BusCellSource{conn, state, kNowUs},
                                                       conn.units[c.row], kDeviceColumns[c.column], text);
    if (look.glyph.glyph != ui::Glyph::None)
        ui::paint_rich_cell_icon_text(c, ui::glyph_text(look.glyph.glyph), ui::tone_color(t, look.glyph.tone),
                                      text, ui::tone_color(t, look.tone));
    else
        ui::paint_rich_cell_text(c, text, look.note ? ui::text_style::note : ui::text_style::monospace,
                                 ui::tone_color(t, look.tone));
}

void narrow_cell(const ui::RichCell& c) {
    const ui::ThemeColors& t = c.ui.theme();
    std::string text;
    switch (c.column % 4) {
        case 0:
            app::push_time_of_day(text, std::int64_t(c.row) * 61'001 + 36'000'000);
            ui::paint_rich_cell_text(c, text, ui::text_style::monospace, t.code_name);
            break;
        case 1:
            app::push_function_number(text, 3);
            text += "Read holding registers";
            ui::paint_rich_cell_text(c, text, ui::text_style::monospace, t.code_number);
            break;
        case 2:
            app::push_frame_ms(text, 0, 1'250 * (c.row + 1));
            ui::paint_rich_cell_text(c, text, ui::text_style::monospace, t.code_number);
            break;
        default:
            text = "in map";
            ui::paint_rich_cell_icon_text(c, ui::glyph_text(ui::Glyph::CircleCheck), t.success, text, t.text);
            break;
    }
}

}  // namespace

const ui::Point kGridPagePointer{420, 20 + 30 + 24 * 6 + 12};

void draw_grid_page(ui::Ui& page) {
    const ui::ThemeColors& t = page.theme();
    const float w = page.max_rect().width - 40;

    static const ui::GridColumn devices[] = {
        {"unit", "", 56, true, false},       {"device", "", 190, false, true},
        {"map file", "", 180, false, false}, {"interval", "", 82, true, false},
        {"avg", "ms", 70, true, false},      {"fail", "", 62, true, false},
        {"backoff", "", 150, false, false},
    };
    ui::Ui top = page.child(ui::Rect{20, 20, w, 30 + 24 * 8}, ui::Flow::TopDown, 1);
    const ui::Color32 warn_tint = ui::grid_warning_tint(t);
    ui::show_rich_grid(
        top, top.id(kDevicesGrid), devices, kDevices.size(), std::size_t(1), std::nullopt,
        [&](std::size_t i) -> std::optional<ui::Color32> {
            if (i == 3 || i == 4) return warn_tint;
            return std::nullopt;
        },
        device_cell);

    static const ui::GridColumn narrow[] = {
        {"time", "", 70, false, false},
        {"function", "", 64, false, false},
        {"ms", "", 40, true, false},
        {"result", "", 52, false, false},
        {"occupancy", "of 10 s", 80, false, false},
        {"request", "hex", 196, false, false},
        {"response", "hex", 196, false, false},
        {"summary", "", 190, false, false},
    };
    ui::Ui bottom = page.child(ui::Rect{20, 20 + 30 + 24 * 8 + 20, 560, 30 + 24 * 5}, ui::Flow::TopDown, 2);
    ui::show_rich_grid(bottom, bottom.id("narrow"), narrow, 40, std::nullopt, std::nullopt, {}, narrow_cell);
}

}  // namespace korvel::gallery
