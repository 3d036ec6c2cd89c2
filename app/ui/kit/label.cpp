#include "ui/kit/label.hpp"

#include "ui/kit/paint_text.hpp"
#include "ui/kit/text_layout.hpp"
#include "ui/kit/theme.hpp"

namespace korvel::ui {

Rect label(Ui& ui, std::string_view text, TextStyleFont style, Color32 color, LabelOptions options) {
    const Galley g = one_line(text, style, color, options.limit);
    const Rect r = ui.allocate_rect(Size{g.width, g.height});
    if (ui.is_visible(r)) paint_galley(ui.painter(), g, Point{r.x, r.y});
    return r;
}

Rect label(Ui& ui, std::string_view text, TextStyleFont style, Tone tone, LabelOptions options) {
    return label(ui, text, style, tone_color(ui.theme(), tone), options);
}

}  // namespace korvel::ui
