// The serial port picker of the connection form in three states side by side: adapters listed with one
// chosen, one in use by another connection and one the user may not open; a saved port whose adapter is
// away; no ports at all.
#include <string>
#include <vector>

#include "gallery/gallery.hpp"
#include "ui/views/connection/serial_port_picker.hpp"

namespace korvel::gallery {
namespace {

constexpr float kPickerPageColumn = 540;
constexpr float kPickerPageGap = 40;

// The form's note look, near enough for the page: the glyph, then the text wrapped beside it.
void picker_page_note(ui::Ui& ui, std::string_view glyph, std::string_view text) {
    const ui::ThemeColors& t = ui.theme();
    const ui::Galley g =
        ui::layout_text(ui::text_job(text, ui::text_style::small, t.text_faint, ui.available_width() - 17));
    const ui::Rect r = ui.allocate_rect(ui::Size{ui.available_width(), g.height});
    ui::paint_glyph(ui.painter(), ui::Point{r.x + 6, r.y + 7}, ui::text_style::icon_small.size, t.text_faint,
                    glyph);
    ui::paint_galley(ui.painter(), g, ui::Point{r.x + 17, r.y});
}

std::vector<engine::ConnStatus> picker_page_statuses() {
    engine::ConnStatus boiler;
    boiler.profile.id = "boiler";
    boiler.profile.name = "Boiler room";
    boiler.profile.color = "#C9912C";
    boiler.profile.transport = engine::RtuTransport{"/dev/ttyUSB1", {}, false};
    return {boiler};
}

app::PortPickerState picker_page_ports() {
    app::PortPickerState s;
    s.scan_started = true;
    s.ports = {
        {"/dev/serial/by-id/usb-FTDI_FT232R_USB_UART_A10K3XQ2-if00-port0", "/dev/ttyUSB0", "FT232R USB UART",
         "0403:6001", "FTDI", "A10K3XQ2", 16u, false},
        {"/dev/serial/by-id/usb-1a86_USB_Serial-if00-port0", "/dev/ttyUSB1", "USB Serial", "1a86:7523",
         std::nullopt, std::nullopt, std::nullopt, false},
        {"/dev/ttyS0", "/dev/ttyS0", "Built-in UART", std::nullopt, std::nullopt, std::nullopt, std::nullopt,
         true},
    };
    return s;
}

void picker_page_column(ui::Ui& ui, float x, const app::PortPickerState& state, std::string_view path,
                        const std::vector<engine::ConnStatus>& statuses, std::uint64_t salt) {
    const ui::Rect area = ui.max_rect();
    ui::Ui col = ui.child(ui::Rect{area.x + x, area.y + 20, kPickerPageColumn, area.height - 40},
                          ui::Flow::TopDown, salt);
    app::PortPickerInput ignored;
    ui::show_serial_port_picker(col, app::port_picker_view(state, path, statuses, std::nullopt), ignored,
                                picker_page_note);
}

}  // namespace

void draw_serial_port_picker_page(ui::Ui& ui) {
    static app::PortPickerState listed = picker_page_ports();
    static app::PortPickerState away = [] {
        app::PortPickerState s = picker_page_ports();
        s.ports.resize(1);
        return s;
    }();
    static app::PortPickerState none = [] {
        app::PortPickerState s;
        s.scan_started = true;
        return s;
    }();
    static const std::vector<engine::ConnStatus> statuses = picker_page_statuses();
    ui.painter().fill(ui.max_rect(), ui.theme().fill_base);
    picker_page_column(ui, 20, listed, "/dev/serial/by-id/usb-1a86_USB_Serial-if00-port0", statuses, 1);
    picker_page_column(ui, 20 + kPickerPageColumn + kPickerPageGap, away, "/dev/ttyUSB3", {}, 2);
    picker_page_column(ui, 20 + 2 * (kPickerPageColumn + kPickerPageGap), none, "", statuses, 3);
}

}  // namespace korvel::gallery
