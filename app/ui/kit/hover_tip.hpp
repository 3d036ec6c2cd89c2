#pragma once
// The one hover tip of the interface: a framed box with a short text (and an optional key hint) shown
// beside a widget while the pointer rests on it; and the status row of a request: a spinner or an icon,
// then a text.
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "ui/kit/kit.hpp"
#include "ui/kit/painter.hpp"
#include "ui/kit/text_layout.hpp"
#include "ui/kit/theme.hpp"
#include "ui/kit/ui.hpp"

namespace korvel::ui {

enum class TipSide : std::uint8_t { Below, Above, Right, Left };

// Where a tip goes: centred on `side` of the widget, `gap` px away, on `fallback` when it does not fit
// on the screen there; its text wraps at `max_width` at most (infinite: only the screen limits it).
struct TipPlacement {
    TipSide side = TipSide::Below;
    TipSide fallback = TipSide::Above;
    float gap = 14;
    float max_width = std::numeric_limits<float>::infinity();
};

// Every tip but the two below.
inline constexpr TipPlacement tip_default{TipSide::Below, TipSide::Above, 14,
                                          std::numeric_limits<float>::infinity()};
// The activity bar's items.
inline constexpr TipPlacement tip_beside{TipSide::Right, TipSide::Left, 16,
                                         std::numeric_limits<float>::infinity()};
inline constexpr TipPlacement tip_above{TipSide::Above, TipSide::Below, 10, 430};

// The widest the tip's text may wrap: the placement's maximum, at most the screen's width (edges
// rounded to 1/32 px) less the frame's margins and outline.
float tip_wrap_width(float max_width, const Rect& screen);

// The tip's top left for a tip of `size` at `anchor`: on the placement's side, or its fallback when it
// does not fit there, then kept inside `screen`.
Point place_tip(const Rect& anchor, Size size, const TipPlacement& placement, const Rect& screen);

// The frame around a text of `text_size`, and where the text goes in it.
struct TipFrame {
    Size size;
    Point text_offset;
};
TipFrame tip_frame(Size text_size);

// Paints a tip for a widget at `anchor` on `painter` in `theme`, laid out and placed within `screen`;
// returns the frame's rect.
Rect paint_hover_tip(Painter& painter, const ThemeColors& theme, const Rect& anchor, const Rect& screen,
                     std::string_view text, const TipPlacement& placement,
                     std::optional<std::string_view> key_hint = std::nullopt);

// Shows the tip of a widget when its pointer rest is due, on the layer above all windows; the
// response is passed through unchanged.
Response show_hover_tip(const Response& response, std::string_view text,
                        const TipPlacement& placement = tip_default,
                        std::optional<std::string_view> key_hint = std::nullopt);

// The same for a text that is never empty, made only when the tip shows: a tip's text formatted for
// every frame would mostly go unused.
Response show_hover_tip_when_due(const Response& response, const std::function<std::string()>& text,
                                 const TipPlacement& placement = tip_default);

// The turning arc of a busy spinner in `square` at toolkit time `time` (seconds).
struct SpinnerArc {
    Point centre;
    float radius = 0;
    float angle_min = 0, angle_max = 0;  // radians, clockwise on screen
    float width = 0;
};
SpinnerArc spinner_arc(const Rect& square, double time);

// A glyph with its own colour.
struct StatusIcon {
    std::string glyph;
    Color32 color;
};

// A row across the available width: a 14 px spinner in `link` while busy (and a frame asked for),
// otherwise the icon when given; then the text.
void status_line(Ui& ui, const std::optional<StatusIcon>& icon, bool busy, const TextJob& text);

}  // namespace korvel::ui
