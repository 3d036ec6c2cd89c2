// A registers view with its inspector: a side column in a wide window, stacked under the table in a
// narrow one. The panel has a subtitle that wraps, Copy, a body of headings and key: value rows, and a
// footer of two notes.
#include <string>

#include "gallery/gallery.hpp"
#include "ui/kit/fonts.hpp"
#include "ui/kit/inspector.hpp"
#include "ui/kit/inspector_panel.hpp"
#include "ui/kit/paint_text.hpp"
#include "ui/kit/text_layout.hpp"

namespace korvel::gallery {
namespace {

void draw_panel_body(ui::Ui& body) {
    const ui::ThemeColors& t = body.theme();
    ui::inspector_heading(body, "Register", std::nullopt, true);
    ui::inspector_field(body, "address", "40001", t.code_number);
    ui::inspector_field(body, "name", "feed_pump_setpoint", t.code_string, std::string_view("editable"));
    ui::inspector_field(body, "description",
                        "Outlet pressure setpoint of the feed pump, written by the supervisor every minute",
                        t.text);
    ui::inspector_heading(body, "Decoded", std::string_view("float32, big endian"), false);
    ui::inspector_field(body, "value", "4.25 bar", t.code_number);
    ui::inspector_field(body, "raw", "0x4088 0x0000", t.code_dim, std::string_view("2 registers"));
    ui::inspector_heading(body, "Polling", std::nullopt, false);
    ui::inspector_field(body, "interval", "500 ms", t.code_number);
    ui::inspector_field(body, "last reply", "12:04:31.207", t.text);
    ui::inspector_field(body, "errors", "0", t.code_number);
}

void draw_panel_footer(ui::Ui& row) {
    ui::inspector_note(row, "Read with FC03");
    ui::inspector_note(row, "Double-click the value to write");
}

// The view's own content beside the panel: a few table-like rows.
void draw_view(ui::Ui& page, const ui::Rect& r) {
    const ui::ThemeColors& t = page.theme();
    ui::Ui view = page.child(r, ui::Flow::TopDown, 2, true);
    view.set_spacing(0, 0);
    for (int i = 0; i < 12; ++i) {
        const ui::Rect row = view.allocate_rect(ui::Size{view.available_width(), 24});
        if (i == 0) view.painter().fill(row, t.fill_selected);
        ui::TextJob job;
        job.sections.push_back(ui::text_section(std::to_string(40001 + i), ui::text_style::monospace,
                                                i == 0 ? t.text : t.code_number));
        const ui::Galley g = ui::layout_text(job);
        ui::paint_galley(view.painter(), g, ui::Point{row.x + 12, row.y + (24 - g.height) / 2});
    }
}

}  // namespace

void draw_inspector_panel_page(ui::Ui& page) {
    const ui::ThemeColors& t = page.theme();
    page.painter().fill(page.max_rect(), t.fill_panel);
    static bool copied = false;
    const ui::Rect left = ui::show_inspector(
        page, page.id("gallery-inspector-panel"), "Holding register",
        std::string_view("40001 \xC2\xB7 feed_pump_setpoint \xC2\xB7 float32 big endian, two registers"),
        std::string_view("40001"), copied, draw_panel_body, draw_panel_footer);
    draw_view(page, left);
}

}  // namespace korvel::gallery
