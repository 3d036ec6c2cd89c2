#pragma once
// The kit's scroll area: a toolkit child window that scrolls its content in one or both directions.
// Views never open a child window themselves; they open a ScrollArea and draw into its `Ui`, whose
// rect is the whole content (placed at the scroll offsets) while its clip is the visible part.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

#include "ui/kit/painter.hpp"
#include "ui/kit/ui.hpp"

namespace korvel::ui {

// ---- Geometry, pure ----

// The scroll offsets that bring `target` into `view` with the least movement; both rects on screen at
// the current offsets `scroll`. A target larger than the view shows its start. Offsets stay ≥ 0.
Point scroll_to_rect_least(const Rect& view, const Rect& target, Point scroll);

// A size handed to the toolkit's child window: 0 and below mean "fill what is left" there, so every
// size asked for is at least 1 px.
float child_extent(float px);

// The area's height: the available height, or, with a maximum, the content's height up to it (the
// area shrinks to short content). Never below 1 px.
float scroll_area_height(float available, float content_height, std::optional<float> max_height);

// The theme's scroll animation: a move asked for with animation runs at `pixels_per_second`, taking
// no less than `min_seconds` and no more than `max_seconds`, eased in and out.
struct ScrollAnimation {
    float pixels_per_second = 1000;
    float min_seconds = 0.1f;
    float max_seconds = 0.3f;
};
inline constexpr ScrollAnimation kScrollAnimation{};

// The seconds a move of `distance` px takes.
float scroll_animation_seconds(float distance, const ScrollAnimation& animation = kScrollAnimation);
// The offsets `elapsed` seconds into a move from `from` to `to` that takes `seconds`, on whole pixels
// (the toolkit keeps scroll offsets whole) until it arrives at `to` itself.
Point scroll_animation_offset(Point from, Point to, double elapsed, float seconds);

// ---- The area ----

struct ScrollAreaSpec {
    std::uint64_t id_salt = 0;  // keeps this area's id (and its scroll offsets) apart from its siblings'
    bool horizontal = false;
    bool vertical = true;
    Size content;  // the size of everything the content scope holds
    std::optional<float> max_height;
    // How far one notch of the mouse wheel scrolls.
    float wheel_step = 48.0f;
    // Scroll bars where the content overflows; without them the area still scrolls by the wheel and by
    // `set_scroll`, and the viewport keeps the whole rect (a strip too low for a bar).
    bool bars = true;
};

class [[nodiscard]] ScrollArea {
  public:
    // Takes the rest of `parent`'s available area (or, with a maximum height, what the content needs).
    ScrollArea(Ui& parent, const ScrollAreaSpec& spec);
    // The same in a rect placed by the caller.
    ScrollArea(Ui& parent, const Rect& rect, const ScrollAreaSpec& spec);
    ~ScrollArea();
    ScrollArea(const ScrollArea&) = delete;
    ScrollArea& operator=(const ScrollArea&) = delete;

    // The content scope: its rect is the content at the current offsets, its clip the viewport.
    Ui& ui();
    // The area's rect on screen, scroll bars included.
    Rect rect() const { return outer_; }
    // The visible part of the content, on screen.
    Rect viewport() const { return viewport_; }
    // The visible part in content coordinates (the content's top left is 0, 0).
    Rect viewport_in_content() const;
    // The content's top left on screen.
    Point content_origin() const;
    Point scroll() const { return scroll_; }
    Point max_scroll() const { return max_scroll_; }
    WidgetId id() const { return id_; }

    // New offsets, held to the content; the content scope follows. Call before drawing the content.
    // A move under way stops, as it does for the wheel and the scroll bars.
    void set_scroll(Point p);
    // The least scrolling that shows `target` (content coordinates), at once.
    void scroll_to_rect(const Rect& target);
    // The same with the scroll animation: the content moves there over the next frames. A second
    // request while one runs starts from where the view is and counts from where it would stop.
    void animate_to_rect(const Rect& target);
    // The least scrolling that shows row `row` of rows `row_height` high, when it is one of `row_count`,
    // with the scroll animation.
    void scroll_to_row(std::optional<std::size_t> row, std::size_t row_count, float row_height);

  private:
    void open(Ui& parent, const Rect& rect, const ScrollAreaSpec& spec);
    void rebuild_ui();
    // Puts the offsets (held to the content) in place for this frame.
    void place(Point p);
    // Advances an animated move by this frame's time.
    void step_move();

    Kit& kit_;
    ScrollAreaSpec spec_;
    WidgetId id_ = 0;
    WidgetId seed_ = 0;
    bool enabled_ = true;
    bool hoverable_ = false;
    Rect outer_, viewport_;
    Point scroll_, max_scroll_;
    std::optional<Painter> painter_;
    std::optional<Ui> ui_;
};

// A vertical scroll area over `rect` whose content `body` draws, top to bottom without spacing, and whose
// extent is the height that content took in the previous frame (a change asks for another frame).
// `clip_salt` and `scroll_salt` keep its ids, and so its scroll offset, apart from its siblings'.
void measured_scroll_body(Ui& parent, const Rect& rect, std::uint64_t clip_salt, std::uint64_t scroll_salt,
                          const std::function<void(Ui&)>& body);

}  // namespace korvel::ui
