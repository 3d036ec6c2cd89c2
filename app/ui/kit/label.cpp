/*
 * Draws one line of text: its layout comes from the kit's cache, its rect takes exactly the
 * layout's size, and painting is skipped when that rect is out of view.
 */
#include "ui/kit/label.hpp"

#include <memory>

#include "ui/kit/paint_text.hpp"
#include "ui/kit/text_layout.hpp"
#include "ui/kit/theme.hpp"

namespace korvel::ui {

Rect label(Ui& ui, std::string_view text, TextStyleFont style, Color32 color, LabelOptions options) {
    // Labels are drawn every frame and seldom change: their layouts are kept.
    const std::shared_ptr<const Galley> g = one_line(ui.kit().layouts(), text, style, color, options.limit);
    const Rect r = ui.allocate_rect(Size{g->width, g->height});
    if (ui.is_visible(r)) paint_galley(ui.painter(), *g, Point{r.x, r.y});
    return r;
}

Rect label(Ui& ui, std::string_view text, TextStyleFont style, Tone tone, LabelOptions options) {
    // The tone is looked up per call, so a theme change shows.
    return label(ui, text, style, tone_color(ui.theme(), tone), options);
}

}  // namespace korvel::ui
