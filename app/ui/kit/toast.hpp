#pragma once
// Drawing and ageing the window's single toast.
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ui/kit/kit.hpp"
#include "ui/kit/services.hpp"
#include "ui/kit/toast_clear.hpp"

namespace korvel::ui {

// The toast a window shows: what it says, and its clock. Whoever shows one fills the slot; a new
// record replaces the one shown.
struct Toast {
    std::string title;
    std::string body;
    Glyph icon = Glyph::None;
    // Toolkit seconds at the start of the first frame after the one that raised it (that one may have
    // been long: its time is not the toast's), moved forward by the time spent paused; none until then.
    std::optional<double> created;
    std::optional<double> paused_since;  // toolkit seconds at which the pointer came over the toast
    bool raised = false;                 // its first frame, drawn with nothing, has passed
    bool operator==(const Toast&) const = default;
};

inline constexpr double toast_life = 4.0;
inline constexpr double toast_slide_in = 0.4;
inline constexpr double toast_fade_out = 0.2;

// The cubic Bézier timing curve (0.25, 0.1, 0.25, 1.0), solved by 20 bisections in floats.
float toast_ease(float x);

// One frame of a toast's clock: pausing under the pointer, then the phase.
struct ToastStep {
    bool clear = false;                  // its time is up: the slot is emptied, nothing drawn
    bool hidden = false;                 // not drawn this frame: its clock starts with the next
    float opacity = 1.0f;                // p: slide and opacity
    bool redraw_now = false;             // animating
    std::optional<double> redraw_after;  // seconds until the fade starts
};
ToastStep toast_step(Toast& toast, double now, bool pointer_over);

// The card's height for a body laid out in `body_rows` rows (0 for no body).
float toast_card_height(int body_rows);

// The width of a piece of text in the body's font.
using MeasureText = std::function<float(std::string_view)>;
// The body in rows of at most `width`: whole words where they fit, a word wider than a row cut between
// characters, a new row at every line break, blanks at the ends of a row dropped; at most `max_rows`,
// the last one cut with "…" when text is left over.
std::vector<std::string> toast_body_rows(std::string_view text, float width, int max_rows,
                                         const MeasureText& measure);

// Where the card's top goes: `top` for a card `height` high spanning `left` … `right`, raised `gap` px
// above each rect of `clear` it would cover, and never above `ceiling`.
float toast_card_top(float top, float height, float left, float right, std::span<const Rect> clear, float gap,
                     float ceiling);

// Draws the slot's toast on the kit's top layer at the window's bottom-right corner, or above what the
// frame asked it to keep clear of, ages it and clears the slot at the end.
void show_toast(Kit& kit, ShellServices& shell, std::optional<Toast>& slot);

}  // namespace korvel::ui
