// An inspector at the right with its resize handle lit (the pointer rests on it, so its tip shows),
// headings and key: value rows with and without hints, a footer with buttons and notes and the result
// rows of a block write; at the left, the notice row side by side (wide) and stacked (narrow).
#include "gallery/gallery.hpp"
#include "ui/kit/button.hpp"
#include "ui/kit/drawing.hpp"
#include "ui/kit/inspector.hpp"
#include "ui/kit/lucide_icons.hpp"
#include "ui/kit/two_part.hpp"
#include "ui/views/device/block_write_result.hpp"

namespace korvel::gallery {
namespace {

constexpr float kPageWidth = 1000;
// The panel leaves room above and below, as a view's toolbar and status bar would; the handle's tip
// shows below it.
constexpr float kPanelTop = 30;
constexpr float kPanelBottom = 70;

// A framed strip with the inner margins the views give the notice row.
void notice_strip(ui::Ui& page, const ui::Rect& r, float width, const ui::Notice& n, std::uint64_t salt) {
    const ui::ThemeColors& t = page.theme();
    page.painter().fill(r, t.fill_card, 6);
    page.painter().stroke(r, t.fill_subtle, 6);
    ui::Ui strip =
        page.child(ui::Rect{r.x + 12, r.y + 4, r.width - 20, r.height - 8}, ui::Flow::TopDown, salt);
    ui::show_responsive_split(strip, width, n);
}

void draw_inspector_body(ui::Ui& body) {
    const ui::ThemeColors& t = body.theme();
    body.set_spacing(0, 0);
    ui::inspector_heading(body, "Register", std::nullopt, true);
    ui::inspector_field(body, "address", "40001", t.code_number);
    ui::inspector_field(body, "name", "feed_pump_setpoint", t.code_string, std::string_view("editable"));
    ui::inspector_field(body, "description",
                        "Outlet pressure setpoint of the feed pump, written by the supervisor every minute",
                        t.text);
    ui::inspector_heading(body, "Decoded", std::string_view("float32, big endian"), false);
    ui::inspector_field(body, "value", "4.25 bar", t.code_number);
    ui::inspector_field(body, "raw", "0x4088 0x0000", t.code_dim, std::string_view("2 registers"));
    ui::inspector_heading(body, "Last write", std::nullopt, false);
    body.add_space(6);
    const ui::Rect result = body.allocate_rect({body.available_width(), 80});
    ui::Ui rows = body.child(ui::Rect{result.x + 12, result.y, result.width - 24, result.height},
                             ui::Flow::TopDown, 40);
    rows.set_spacing(8, 6);
    ui::block_write_result_row(rows, {false, true, 17, 40001, "OK", "2 written"});
    ui::block_write_result_row(rows, {false, false, 3, 100, "Timeout", ""});
    ui::block_write_result_row(rows, {true, false, 3, 101, "", ""});
}

}  // namespace

void draw_inspector_page(ui::Ui& page) {
    const ui::ThemeColors& t = page.theme();
    const ui::Rect full = page.max_rect();
    page.painter().fill(full, t.fill_base);

    const ui::Notice bus{ui::NoticeKind::Info, t.link, "Modbus TCP: no shared bus.", t,
                         "Each unit is its own socket transaction."};
    const ui::Notice chart{ui::NoticeKind::Warning, t.warning, "", t,
                           "Mixed units (bar, \xC2\xB0"
                           "C) share one axis. Pick registers with one unit for a "
                           "readable scale."};
    notice_strip(page, ui::Rect{20, 20, 540, 40}, 540, bus, 1);
    notice_strip(page, ui::Rect{20, 76, 540, 40}, 540, chart, 2);
    notice_strip(page, ui::Rect{20, 140, 400, 64}, 400, bus, 3);
    notice_strip(page, ui::Rect{20, 220, 400, 64}, 400, chart, 4);

    ui::inspector_resize_handle(page, page.id("gallery-inspector"), [&](float w) {
        const ui::Rect panel{kPageWidth - w, kPanelTop, w, full.height - kPanelTop - kPanelBottom};
        page.painter().fill(panel, t.fill_panel);
        {
            // The body clips to its own rect; the footer goes below it.
            ui::Ui body = page.child(ui::Rect{panel.x, panel.y + 8, panel.width, panel.height - 56},
                                     ui::Flow::TopDown, 10, true);
            draw_inspector_body(body);
        }
        const ui::Rect footer{panel.x + 12, panel.y + panel.height - 44, panel.width - 24, 32};
        ui::inspector_footer(page, footer, [](ui::Ui& row) {
            ui::ButtonSpec open;
            open.label = "Open";
            open.icon = std::string(ui::icon::send);
            open.compact = true;
            ui::show_button(row, open);
            ui::inspector_note(row, "Each unit is its own socket transaction");
        });
        return panel;
    });
}

const ui::Point kInspectorPagePointer{kPageWidth - 380 - 1, 360};

}  // namespace korvel::gallery
