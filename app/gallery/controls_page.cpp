// The form controls: switches off and on, with and without a hint, the first one keyboard-focused;
// checkboxes checked, unchecked, muted and disabled; dialog text fields idle, focused, in error,
// disabled, masked and monospace; toolbar fields with captions and right-aligned numbers.
#include <limits>
#include <string>

#include "gallery/gallery.hpp"
#include "ui/kit/controls.hpp"
#include "ui/kit/text_field.hpp"

namespace korvel::gallery {
namespace {

constexpr float kInfinite = std::numeric_limits<float>::infinity();

}  // namespace

void draw_controls_page(ui::Ui& page) {
    const ui::Rect all{20, 20, page.max_rect().width - 40, page.max_rect().height - 40};
    const float column = (all.width - 40) / 2;
    ui::Ui left = page.child(ui::Rect{all.x, all.y, column, all.height}, ui::Flow::TopDown, 1);
    ui::Ui right = page.child(ui::Rect{all.x + column + 40, all.y, column, all.height}, ui::Flow::TopDown, 2);
    left.set_spacing(8, 14);
    right.set_spacing(8, 12);

    bool off = false, on = true, scan = false;
    // The focused text field holds the keyboard, so Tab would not reach the kit: the first switch is
    // given the kit's focus directly.
    const ui::Response first_switch =
        ui::toggle_switch(left, off, "Read-only", "Writes are refused while this is on.");
    if (!first_switch.has_focus) left.kit().focus().set_focus(first_switch.id);
    ui::toggle_switch(left, on, "Live plant", "Every write asks for a confirmation first.");
    ui::toggle_switch(left, scan, "Exception counts as present", "");

    bool unchecked = false, checked = true;
    const ui::TextStyleFont body = ui::text_style::body;
    ui::checkbox(left, unchecked, "Include passwords (plaintext) in the exported file", body, 20);
    ui::checkbox(left, checked, "Use this computer's time", body, 20);
    ui::checkbox(left, checked, "Select all", body, 14, true);
    ui::checkbox(left, checked, "Disabled, checked", body, 20, false, false);
    ui::checkbox(left, unchecked, "Disabled, unchecked", body, 20, false, false);

    static std::string empty, site = "Boiler house", port = "70000", user = "operator", password = "hunter2",
                              host = "10.0.0.5", first = "40001", step = "1";
    ui::form_text_field(right, empty, "Host", false, kInfinite);
    const ui::Response focused = ui::form_text_field(right, site, "Site name", false, kInfinite);
    if (!focused.has_focus) ui::request_text_focus(right.kit(), focused.id);
    ui::form_text_field(right, port, "Port", true, 120, false, true);
    {
        ui::Ui disabled =
            right.child(right.allocate_rect({right.available_width(), 32}), ui::Flow::TopDown, 3);
        disabled.set_enabled(false);
        ui::form_text_field(disabled, user, "User name", false, kInfinite);
    }
    ui::form_text_field(right, password, "Password", false, kInfinite, true);
    ui::form_text_field(right, host, "Host", true, kInfinite);
    ui::Ui row = right.child(right.allocate_rect({right.available_width(), 30}), ui::Flow::LeftToRight, 4);
    row.set_spacing(12, 0);
    ui::compact_text_field(row, "first", first, 92);
    ui::compact_text_field(row, "step", step, 86);
}

}  // namespace korvel::gallery
