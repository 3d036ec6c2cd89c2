/*
 * Keeps each popup's open state in the kit's widget memory under its id and draws the open ones
 * frame by frame. Opening only writes a record; show_popup has to run for that id to put anything
 * on screen. It runs the content callback twice, once to measure and once to draw, each time with
 * a PopupFrame installed as the current popup so that rows can register with it. Keys, wheel and
 * clicks are handled after the drawing, so a changed scroll or a closed popup shows in the next
 * frame.
 */
#include "ui/kit/popup.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>

#include "ui/kit/toolkit_keys.hpp"

namespace korvel::ui {
namespace {

// How far one notch of the wheel scrolls a popup.
constexpr float kWheelStep = 56.0f;
// The scroll thumb of a popup taller than its place: in the frame's right margin.
constexpr float kThumbWidth = 3.0f;
constexpr float kThumbMinHeight = 16.0f;
// The key under which the popup being drawn is found.
constexpr WidgetId kCurrentPopupKey = 0x706f7075u;
// The key under which the frame number of the last popup drawn is kept.
constexpr WidgetId kLastPopupFrameKey = 0x706f7066u;
// One record is shared by all popups, so it tells that some popup was drawn, not which one.
struct LastPopupFrame {
    int frame = -1;
};

// The record outlives the closing of its popup, because closed_by_press is needed until the mouse
// button comes up.
struct PopupState {
    bool open = false;
    // Compared with the current frame so that the click or key that opened the popup does not also
    // close it.
    int opened_frame = -1;
    float scroll = 0;
    std::optional<WidgetId> return_focus;
    // The press that closed it, so that the release of that press does not open it again (a click
    // on the button that opened it closes it).
    std::optional<double> closed_by_press;
};

// Keeps nothing: the sizing pass paints nothing and shows nothing.
class NullBackend final : public PaintBackend {
  public:
    Rect base_clip() const override { return Rect{0, 0, 0, 0}; }
    void paint(const PaintOp&) override {}
    void push_clip(const Rect&) override {}
    void pop_clip() override {}
};

// `v` moved so that [v, v + len] lies in [lo, hi]; at `lo` when it is longer.
float clamp_into(float v, float len, float lo, float hi) {
    // This also keeps the bounds given to std::clamp in order, which it requires. With v = 90, len
    // = 30 and a range of 0 to 100, the result is 70.
    if (len >= hi - lo) return lo;
    return std::clamp(v, lo, hi - len);
}

// The result may lie off the screen; place_anchored tests it first and moves it inside afterwards.
Rect beside(const Rect& a, Size s, Side side, float gap) {
    switch (side) {
        case Side::Below:
            return Rect{a.x, a.y + a.height + gap, s.width, s.height};
        case Side::Above:
            return Rect{a.x, a.y - gap - s.height, s.width, s.height};
        case Side::Right:
            return Rect{a.x + a.width + gap, a.y, s.width, s.height};
        case Side::Left:
            return Rect{a.x - gap - s.width, a.y, s.width, s.height};
    }
    return Rect{a.x, a.y, s.width, s.height};
}

bool vertical(Side side) {
    return side == Side::Below || side == Side::Above;
}

// Only the axis pointing away from the anchor counts. Overflow along the other axis is cured by
// sliding the popup, which does not push it over the anchor.
bool fits(const Rect& r, Side side, const Rect& s) {
    if (vertical(side)) return r.y >= s.y && r.y + r.height <= s.y + s.height;
    return r.x >= s.x && r.x + r.width <= s.x + s.width;
}

// Negative when the anchor and gap already reach past that screen edge; the value is only used to
// compare two sides.
float room(const Rect& a, Side side, float gap, const Rect& s) {
    switch (side) {
        case Side::Below:
            return s.y + s.height - (a.y + a.height + gap);
        case Side::Above:
            return a.y - gap - s.y;
        case Side::Right:
            return s.x + s.width - (a.x + a.width + gap);
        case Side::Left:
            return a.x - gap - s.x;
    }
    return 0;
}

// Returns a reference into widget memory, so that CurrentPopup can replace the pointer that
// current_popup reads.
PopupFrame*& current_slot(Kit& kit) {
    return kit.memory().get<PopupFrame*>(kCurrentPopupKey, nullptr);
}

// The current popup for the lifetime of the guard; nested popups restore their parent.
class CurrentPopup {
  public:
    CurrentPopup(Kit& kit, PopupFrame* frame) : slot_(current_slot(kit)), saved_(slot_) { slot_ = frame; }
    ~CurrentPopup() { slot_ = saved_; }
    CurrentPopup(const CurrentPopup&) = delete;
    CurrentPopup& operator=(const CurrentPopup&) = delete;

  private:
    // Must stay declared before saved_: members are initialised in declaration order, and saved_
    // is read through this reference.
    PopupFrame*& slot_;
    PopupFrame* saved_;
};

// Focus goes back only if it is on a row of this popup or nowhere. Focus held by any other widget
// stays where it is.
void close(Kit& kit, PopupState& st, const PopupFrame& frame) {
    st.open = false;
    const std::optional<WidgetId> f = kit.focus().focused();
    const bool on_row = f && std::find(frame.rows.begin(), frame.rows.end(), *f) != frame.rows.end();
    if (st.return_focus && (!f || on_row)) kit.focus().set_focus(st.return_focus);
}

}  // namespace

// On a screen 800 high, an anchor at y 700 with height 30, a gap of 4 and a popup 200 high would
// end at 934 below. Above, it starts at 496 and fits, so with Above as the fallback that side is
// taken.
Rect place_anchored(const Rect& anchor, Size size, Side side, Side fallback, float gap, const Rect& screen) {
    Side chosen = side;
    if (!fits(beside(anchor, size, side, gap), side, screen)) {
        // If neither side fits, a tie in room keeps the preferred side, since the comparison is
        // strict.
        if (fits(beside(anchor, size, fallback, gap), fallback, screen) ||
            room(anchor, fallback, gap, screen) > room(anchor, side, gap, screen))
            chosen = fallback;
    }
    Rect r = beside(anchor, size, chosen, gap);
    // When neither side had enough room, this shift can lay the popup over its anchor.
    r.x = clamp_into(r.x, r.width, screen.x, screen.x + screen.width);
    r.y = clamp_into(r.y, r.height, screen.y, screen.y + screen.height);
    return r;
}

Size menu_frame_size(Size content) {
    return Size{content.width + 2 * kMenuFrameInset, content.height + 2 * kMenuFrameInset};
}

// The order matters: the fill covers the part of the shadow under the card, and the outline goes
// on top of the fill.
void paint_menu_frame(Painter& painter, const ThemeColors& theme, const Rect& outer) {
    painter.shadow(outer, kMenuFrameRadius, theme.shadow);
    painter.fill(outer, theme.fill_card, kMenuFrameRadius);
    painter.stroke(outer, theme.fill_popup, kMenuFrameRadius, kMenuFrameOutline);
}

void open_popup(Kit& kit, WidgetId id, std::optional<WidgetId> return_focus) {
    PopupState& st = kit.memory().get<PopupState>(id);
    if (st.open) return;
    const ImGuiIO& io = ImGui::GetIO();
    // A press on the owner's button counts as a click outside and closes the popup, so the release
    // finds it closed and asks to open it. MouseClickedTime still holds the time of that press,
    // which is how the release is recognised; a new press has a new time and opens it.
    if (st.closed_by_press && *st.closed_by_press == io.MouseClickedTime[0] && !io.MouseDown[0] &&
        io.MouseReleased[0])
        return;
    // Replaces the whole record, so the popup starts unscrolled and the remembered press is
    // forgotten.
    st = PopupState{true, ImGui::GetFrameCount(), 0, return_focus, std::nullopt};
}

void toggle_popup(Kit& kit, WidgetId id, std::optional<WidgetId> return_focus) {
    if (popup_open(kit, id))
        close_popup(kit, id);
    else
        open_popup(kit, id, return_focus);
}

// Uses find so that closing an id that was never opened creates no record.
void close_popup(Kit& kit, WidgetId id) {
    if (PopupState* st = kit.memory().find<PopupState>(id)) st->open = false;
}

bool popup_open(Kit& kit, WidgetId id) {
    const PopupState* st = kit.memory().find<PopupState>(id);
    return st != nullptr && st->open;
}

// The placer runs later, inside show_popup, so it captures copies of the anchor and the other
// arguments. Capping the height first lets tall content scroll: 1000 of outer height on a screen
// of 800 becomes 800.
PopupPlacer anchored_popup(const Rect& anchor, Side side, Side fallback, float gap) {
    return [=](Size outer, const Rect& screen) {
        outer.height = std::min(outer.height, screen.height);
        return PopupPlace{place_anchored(anchor, outer, side, fallback, gap, screen), std::nullopt};
    };
}

PopupFrame* current_popup(Kit& kit) {
    PopupFrame** slot = kit.memory().find<PopupFrame*>(kCurrentPopupKey);
    return slot == nullptr ? nullptr : *slot;
}

// Rows and row_rects run in parallel, and the arrow keys use one index for both, so they must grow
// together. Outside a popup the call does nothing.
void add_popup_row(Kit& kit, WidgetId id, const Rect& rect) {
    if (PopupFrame* f = current_popup(kit)) {
        f->rows.push_back(id);
        f->row_rects.push_back(rect);
    }
}

// Records a signed distance that show_popup adds to the scroll. A later call in the same frame
// replaces an earlier request if its row is out of view.
void reveal_in_popup(Kit& kit, const Rect& r) {
    PopupFrame* f = current_popup(kit);
    if (f == nullptr) return;
    const Rect& v = f->viewport;
    if (r.y < v.y)
        f->reveal = r.y - v.y;
    else if (r.y + r.height > v.y + v.height)
        f->reveal = std::min(r.y - v.y, r.y + r.height - (v.y + v.height));
}

bool popup_shown_this_frame(Kit& kit) {
    const LastPopupFrame* last = kit.memory().find<LastPopupFrame>(kLastPopupFrameKey);
    return last != nullptr && last->frame == ImGui::GetFrameCount();
}

// The last frame counts too, because an item drawn before the popup in this frame can only see the
// record from the frame before.
bool popup_over_item(Kit& kit) {
    if (current_popup(kit) != nullptr) return false;
    const LastPopupFrame* last = kit.memory().find<LastPopupFrame>(kLastPopupFrameKey);
    return last != nullptr && last->frame >= ImGui::GetFrameCount() - 1;
}

// The content callback runs twice per call, so it must produce the same layout both times. A popup
// that closes during the call has still been drawn, and the result is true.
bool show_popup(Ui& ui, WidgetId id, const PopupPlacer& place, const std::function<void(Ui&)>& content,
                float min_content_width, PopupDismiss dismiss) {
    Kit& kit = ui.kit();
    PopupState* st = kit.memory().find<PopupState>(id);
    if (st == nullptr || !st->open) return false;
    const int frame_no = ImGui::GetFrameCount();
    kit.memory().get<LastPopupFrame>(kLastPopupFrameKey).frame = frame_no;
    const bool fresh = st->opened_frame == frame_no;
    const float ppp = kit.pixels_per_point();

    // Measure first, so the popup is placed at its size in the frame it opens.
    Size measured;
    {
        NullBackend none;
        Painter nothing(none, ppp);
        // A throwaway frame collects the rows and requests of the sizing pass, so the real frame
        // does not list each row twice.
        PopupFrame sizing;
        sizing.id = id;
        CurrentPopup current(kit, &sizing);
        Ui m = Ui::sizing_root(kit, nothing, Point{0, 0}, Flow::TopDown, id);
        // Has to match the spacing of the body below, or the measured height would differ from the
        // drawn one.
        m.set_spacing(0, 0);
        content(m);
        measured = Size{std::max(m.used().width, min_content_width), m.used().height};
    }
    const Size natural = menu_frame_size(measured);
    const PopupPlace placed = place(natural, kit.screen());
    const Rect outer = placed.outer;
    const Rect viewport{outer.x + kMenuFrameInset, outer.y + kMenuFrameInset,
                        std::max(0.0f, outer.width - 2 * kMenuFrameInset),
                        std::max(0.0f, outer.height - 2 * kMenuFrameInset)};
    // The placer decides whether there is scrolling. Content 250 high in an outer rect 100 high
    // leaves a viewport of 90 and a max_scroll of 160.
    const float max_scroll = std::max(0.0f, measured.height - viewport.height);
    // Taken only in the opening frame, since applying it later would undo the user's scrolling.
    // The clamp that follows also covers content that has shrunk since the last frame.
    if (fresh && placed.initial_scroll) st->scroll = *placed.initial_scroll;
    st->scroll = std::clamp(st->scroll, 0.0f, max_scroll);

    char name[32];
    // The name is derived from the id so that ImGui sees the same window in each frame. Prefix,
    // eight hex digits and terminator take 21 of the 32 bytes.
    std::snprintf(name, sizeof name, "##kit-popup-%08X", static_cast<unsigned>(id));
    // Above every other window, for drawing and for hovering alike.
    const bool hoverable = begin_kit_window(name, outer, WindowLayer::Front);
    ImDrawList* list = ImGui::GetWindowDrawList();
    const ThemeColors& theme = ui.theme();

    // The shadow falls outside the window, so the frame is painted unclipped.
    list->PushClipRectFullScreen();
    {
        Painter frame_painter(kit.backend(list), ppp);
        paint_menu_frame(frame_painter, theme, outer);
    }
    list->PopClipRect();

    const ImGuiIO& io = ImGui::GetIO();
    const Point mouse{io.MousePos.x, io.MousePos.y};
    PopupFrame frame;
    frame.id = id;
    frame.outer = outer;
    frame.viewport = viewport;
    frame.pointer_inside = hoverable && ImGui::IsMousePosValid() && contains(outer, mouse);
    {
        Painter painter(kit.backend(list), ppp);
        CurrentPopup current(kit, &frame);
        // Without scrolling, rows such as separators may reach into the margin.
        const Rect clip =
            max_scroll > 0 ? viewport
                           : Rect{outer.x + kMenuFrameOutline, outer.y + kMenuFrameOutline,
                                  outer.width - 2 * kMenuFrameOutline, outer.height - 2 * kMenuFrameOutline};
        ClipGuard guard(painter, clip);
        // Scrolling moves the whole body up: with the viewport at y 105 and a scroll of 56, the
        // content starts at 49 and the clip hides what lies above the viewport.
        Ui body(kit, painter, Rect{viewport.x, viewport.y - st->scroll, measured.width, measured.height},
                hoverable, Flow::TopDown, id);
        body.set_spacing(0, 0);
        content(body);

        if (max_scroll > 0) {
            // The thumb is to the viewport as the viewport is to the content. A viewport of 200
            // over content of 500 gives a thumb of 80, and at half of the scroll range it sits 60
            // down.
            const float h = std::max(kThumbMinHeight, viewport.height * viewport.height / measured.height);
            const float y = viewport.y + (viewport.height - h) * (st->scroll / max_scroll);
            Painter thumb(kit.backend(list), ppp);
            thumb.fill(Rect{outer.x + outer.width - kMenuFrameOutline - kThumbWidth - 1, y, kThumbWidth, h},
                       theme.outline, kThumbWidth / 2);
        }
    }

    // The arrow keys walk the rows; with none of them focused, they start at an end.
    const FocusKeys& keys = kit.focus().keys();
    if ((keys.up || keys.down) && !frame.rows.empty()) {
        const std::optional<WidgetId> f = kit.focus().focused();
        const auto it = f ? std::find(frame.rows.begin(), frame.rows.end(), *f) : frame.rows.end();
        const std::size_t last = frame.rows.size() - 1;
        // If both keys are down at once, down wins here and below.
        std::size_t next = keys.down ? 0 : last;
        if (it != frame.rows.end()) {
            const std::size_t at = std::size_t(it - frame.rows.begin());
            // Stops at the ends without wrapping around; testing at == 0 first keeps the unsigned
            // index from underflowing.
            next = keys.down ? std::min(last, at + 1) : (at == 0 ? 0 : at - 1);
        }
        kit.focus().set_focus(frame.rows[next]);
        // The guard used for drawing has ended, and reveal_in_popup finds its frame only through
        // the current slot.
        CurrentPopup current(kit, &frame);
        reveal_in_popup(kit, frame.row_rects[next]);
        kit.request_frame();
    }
    if (frame.pointer_inside && io.MouseWheel != 0) {
        st->scroll -= io.MouseWheel * kWheelStep;
        kit.request_frame();
    }
    // Covers requests made by the content as well as by the arrow keys. The content is already
    // drawn at the old scroll, hence the request for another frame.
    if (frame.reveal != 0) {
        st->scroll += frame.reveal;
        kit.request_frame();
    }
    // Wheel and reveal may overshoot, and with max_scroll at 0 this cancels them altogether.
    st->scroll = std::clamp(st->scroll, 0.0f, max_scroll);

    // A row's own request is honoured even in the opening frame, unlike the clicks and Escape
    // below.
    bool closing = frame.close;
    if (!fresh) {
        if (key_pressed(ImGuiKey_Escape)) closing = true;
        const bool pressed_anywhere = io.MouseClicked[0] || io.MouseClicked[1] || io.MouseClicked[2];
        if (pressed_anywhere && !frame.pointer_inside) {
            closing = true;
            // Only the left button is recorded, as open_popup compares against that button's press
            // time.
            if (io.MouseClicked[0]) st->closed_by_press = io.MouseClickedTime[0];
        }
        // The content has already run in this frame, so a row under the pointer could act on this
        // release before the popup closes.
        if (io.MouseReleased[0] && frame.pointer_inside && dismiss == PopupDismiss::AnyClick) closing = true;
    }
    if (closing) {
        close(kit, *st, frame);
        kit.request_frame();
    }
    ImGui::End();
    return true;
}

}  // namespace korvel::ui
