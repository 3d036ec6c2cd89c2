#include "ui/kit/two_part.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>

namespace korvel::ui {
namespace {

constexpr float kAreaInset = 20;     // the caller's strip margins
constexpr float kStackGap = 4;       // notice to second part, stacked
constexpr float kSecondIndent = 22;  // the second part's indent, stacked
constexpr float kPartSpacing = 6;    // between items of the second part

// The toolkit's standard interactive height: a framed control of the body text.
float interactive_height() {
    return ImGui::GetFrameHeight();
}

}  // namespace

SplitForm split_form(float width) {
    return width < split_stack_below ? SplitForm::Stacked : SplitForm::Row;
}

float split_area_width(float width) {
    return std::max(width - kAreaInset, 0.0f);
}

float split_height(SplitForm form, float notice_height, float interactive) {
    const float used = form == SplitForm::Stacked
                           ? notice_height + kStackGap + std::min(interactive, split_min_height)
                           : interactive;
    return std::max(used, split_min_height);
}

Rect split_stacked_second(const Rect& area, float notice_height, float interactive) {
    return Rect{area.x + kSecondIndent, area.y + notice_height + kStackGap,
                std::max(area.width - kSecondIndent, 0.0f), std::min(interactive, split_min_height)};
}

void show_responsive_split(Ui& ui, float width, const Notice& notice) {
    const SplitForm form = split_form(width);
    const float interactive = interactive_height();
    const Rect avail = ui.available();
    const float area_width = split_area_width(width);

    if (form == SplitForm::Row) {
        const float h = split_height(form, 0, interactive);
        const Rect area = ui.allocate_rect(Size{area_width, h});
        Ui left = ui.child(area, Flow::LeftToRight, ui.auto_id());
        left.set_cross(Cross::Center);
        show_notice_line(left, notice);
        // The right part is aligned to the right edge and stays empty for every caller so far.
        Ui right = ui.child(area, Flow::RightToLeft, ui.auto_id());
        right.set_spacing(kPartSpacing, kPartSpacing);
        return;
    }

    // Stacked: the notice first, then the indented second part; the layout advances past both.
    Ui column = ui.child(Rect{avail.x, avail.y, area_width, avail.height}, Flow::TopDown, ui.auto_id());
    column.set_spacing(kStackGap, kStackGap);
    show_notice_line(column, notice);
    const float notice_height = std::max(column.cursor().y - kStackGap - avail.y, 0.0f);
    const Rect second =
        split_stacked_second(Rect{avail.x, avail.y, area_width, 0}, notice_height, interactive);
    Ui row = column.child(second, Flow::LeftToRight, column.auto_id());
    row.set_spacing(kPartSpacing, kPartSpacing);
    ui.allocate_rect(Size{area_width, split_height(form, notice_height, interactive)});
}

}  // namespace korvel::ui
