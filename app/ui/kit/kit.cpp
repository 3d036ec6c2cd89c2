/*
 * Turns the toolkit's raw input into per-item responses, keyboard focus, tips and animations, and
 * decides when the next frame is drawn. A frame runs begin_frame, then the widgets, which call
 * interact in drawing order, then end_frame. Presses settle late: interact just notes a candidate,
 * and end_frame makes the last one the active item, which interact tracks from the next frame on.
 * Tab moves along the order of the previous frame, since the current one is still being built.
 * Whatever needs a later frame leaves a time in the repaint schedule, and end_frame hands the
 * earliest to the shell.
 */
#include "ui/kit/kit.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "ui/kit/input.hpp"
#include "ui/kit/toolkit_keys.hpp"

namespace korvel::ui {
namespace {

// How far the pointer may drift before a pending tip starts its delay again.
constexpr float kTipRestDistance = 4.0f;

// Whether anything but the clock changed in the toolkit's input since the last frame; the pointer's place
// is compared by the caller, since the toolkit forgets the last one at the start of a frame.
bool input_changed(const ImGuiIO& io) {
    for (int b = 0; b < IM_ARRAYSIZE(io.MouseDown); ++b)
        if (io.MouseClicked[b] || io.MouseReleased[b]) return true;
    if (io.MouseWheel != 0 || io.MouseWheelH != 0) return true;
    if (io.MouseDelta.x != 0 || io.MouseDelta.y != 0) return true;
    if (!io.InputQueueCharacters.empty()) return true;
    for (int k = 0; k < IM_ARRAYSIZE(io.KeysDown); ++k) {
        // The duration is 0 only in the frame a key goes down, and the previous duration is
        // negative for a key that was up, so a key that is merely held does not count as a change.
        const bool went_down = io.KeysDown[k] && io.KeysDownDuration[k] == 0.0f;
        const bool went_up = !io.KeysDown[k] && io.KeysDownDurationPrev[k] >= 0.0f;
        if (went_down || went_up) return true;
    }
    return false;
}

}  // namespace

bool key_pressed(int key, bool repeat) {
    const int index = ImGui::GetKeyIndex(key);
    // A key the platform layer has not mapped has a negative index and counts as not pressed.
    return index >= 0 && ImGui::IsKeyPressed(index, repeat);
}

// ---- Focus ----

void FocusManager::begin_frame(const FocusKeys& keys) {
    // Last frame's order becomes the one Tab walks, and the swapped buffer is emptied and filled
    // again by add.
    previous_.swap(order_);
    order_.clear();
    keys_ = keys;
    activate_ = keys.enter || keys.space;
    tabbed_ = false;
    if (!keys.tab || previous_.empty()) return;
    // Enter or Space arriving together with Tab must not activate the item the focus is just
    // moving to.
    activate_ = false;
    step(keys.shift);
}

void FocusManager::tab_from(WidgetId from, bool back) {
    if (previous_.empty()) return;
    // The focus is put on `from` first because step starts at the focused item.
    focused_ = from;
    step(back);
}

void FocusManager::step(bool back) {
    tabbed_ = true;
    const auto it = focused_ ? std::find(previous_.begin(), previous_.end(), *focused_) : previous_.end();
    const std::size_t n = previous_.size();
    // Without a focus, or with one that was not drawn last frame, Tab enters at the first item and
    // Shift-Tab at the last.
    if (it == previous_.end()) {
        focused_ = back ? previous_.back() : previous_.front();
        return;
    }
    const std::size_t at = std::size_t(it - previous_.begin());
    // Wraps at both ends. Adding n before subtracting keeps the unsigned index from going below
    // zero: with 3 items, back from 0 gives (0 + 3 - 1) % 3 = 2.
    focused_ = previous_[back ? (at + n - 1) % n : (at + 1) % n];
}

bool FocusManager::add(WidgetId id) {
    order_.push_back(id);
    return focused_ == id;
}

void FocusManager::pointer_pressed(std::optional<WidgetId> id) {
    focused_ = id;
}

void FocusManager::end_frame() {
    // This also drops a focus given through set_focus to an item that is not added in the same
    // frame.
    if (focused_ && std::find(order_.begin(), order_.end(), *focused_) == order_.end()) focused_.reset();
}

// ---- Easing ----

float ease_linear(float t) {
    return std::clamp(t, 0.0f, 1.0f);
}

float ease_out_cubic(float t) {
    const float u = 1.0f - std::clamp(t, 0.0f, 1.0f);
    // Fast at first, then slowing: half the time gives 1 - 0.125 = 0.875.
    return 1.0f - u * u * u;
}

float ease_in_out(float t) {
    const float x = std::clamp(t, 0.0f, 1.0f);
    return x * x * (3.0f - 2.0f * x);
}

// ---- Back-ends ----

// A draw-list back-end that also hands every operation to the kit's recorder when one is set.
struct Kit::Backend final : PaintBackend {
    Backend(ImDrawList* l, std::vector<PaintOp>* const* s) : inner(l), list(l), sink(s) {}
    Rect base_clip() const override { return inner.base_clip(); }
    void paint(const PaintOp& op) override {
        inner.paint(op);
        if (*sink == nullptr) return;
        (*sink)->push_back(op);
        (*sink)->back().list = list;
    }
    void push_clip(const Rect& clip) override { inner.push_clip(clip); }
    void pop_clip() override { inner.pop_clip(); }

    DrawListBackend inner;
    ImDrawList* list;
    // Points at the kit's recorder pointer, not at the recorder, so a call to Kit::record takes
    // effect on back-ends that already exist.
    std::vector<PaintOp>* const* sink;
};

Kit::Kit(ShellServices* shell) : shell_(shell) {}
Kit::~Kit() = default;

// Gives each draw list one back-end per frame. Slots are reused from frame to frame by assigning
// over them, so a returned reference is good for the current frame; the unique_ptr keeps it in
// place while the vector grows.
PaintBackend& Kit::backend(ImDrawList* list) {
    for (std::size_t i = 0; i < backends_used_; ++i)
        if (backends_[i]->list == list) return *backends_[i];
    if (backends_used_ == backends_.size())
        backends_.push_back(std::make_unique<Backend>(list, &record_ops_));
    else
        *backends_[backends_used_] = Backend(list, &record_ops_);
    return *backends_[backends_used_++];
}

Painter& Kit::overlay() {
    if (!overlay_)
        overlay_ = std::make_unique<Painter>(backend(ImGui::GetForegroundDrawList()), pixels_per_point());
    return *overlay_;
}

// ---- Frames ----

void Kit::begin_frame(bool focus_visible) {
    const ImGuiIO& io = ImGui::GetIO();
    now_ = ImGui::GetTime();
    screen_ = Rect{0, 0, io.DisplaySize.x, io.DisplaySize.y};
    focus_visible_ = focus_visible;
    layouts_.begin_frame(io.Fonts);
    // The overlay painter refers to a back-end slot, and the slots are handed out anew from here,
    // so it has to go as well.
    overlay_.reset();
    backends_used_ = 0;
    discard_reason_.reset();
    press_candidate_.reset();
    const bool pointer_inside = ImGui::IsMousePosValid();
    // Compared before pointer_inside_ is overwritten, so that the pointer coming in or leaving
    // counts as input even with no movement reported.
    input_ = input_changed(io) || pointer_inside != pointer_inside_;
    pointer_inside_ = pointer_inside;

    // While a text field edits, its keys are its own.
    FocusKeys keys;
    if (!io.WantTextInput) {
        keys.tab = key_pressed(ImGuiKey_Tab);
        keys.shift = io.KeyShift;
        keys.enter = key_pressed(ImGuiKey_Enter) || key_pressed(ImGuiKey_KeyPadEnter);
        keys.space = key_pressed(ImGuiKey_Space);
        keys.left = key_pressed(ImGuiKey_LeftArrow);
        keys.right = key_pressed(ImGuiKey_RightArrow);
        keys.up = key_pressed(ImGuiKey_UpArrow);
        keys.down = key_pressed(ImGuiKey_DownArrow);
    }
    focus_.begin_frame(keys);
}

void Kit::end_frame() {
    // Hooks run before anything settles, so they can still move the focus or ask for a frame that
    // this call hands on.
    for (auto& [key, fn] : end_hooks_) fn();
    const ImGuiIO& io = ImGui::GetIO();
    // Immediate-mode items are drawn bottom first: the last one under the pointer takes the press.
    if (io.MouseClicked[0]) {
        active_ = press_candidate_;
        dragging_ = false;
        focus_.pointer_pressed(press_on_focusable_ ? press_candidate_ : std::nullopt);
    } else if (!io.MouseDown[0]) {
        // Cleared after the widgets ran, so in the frame of the release the active item still saw
        // itself as active and could report its click or the end of its drag.
        active_.reset();
        dragging_ = false;
    }
    press_candidate_.reset();
    press_on_focusable_ = false;
    focus_.end_frame();
    if (!io.MouseDown[0]) drag_payload_.reset();  // released where no target took it
    if (discard_reason_) request_frame();
    // Taking the time empties the schedule, so anything still moving must ask again in each frame.
    // A time already past becomes a delay of 0; one of 12.5 at 12.2 becomes 0.3 s.
    if (const auto at = repaint_.take(); at && shell_ != nullptr)
        shell_->repaint_after(std::max(0.0, *at - now_));
}

// Builds an item's response from this frame's input and the active item settled by earlier frames.
// Items that sense clicks and are enabled also join the focus order here, so the order of these
// calls is the Tab order.
Response Kit::interact(const Rect& rect, const Rect& hit, bool hoverable, WidgetId id, Sense sense,
                       bool enabled, bool area_enabled, std::string_view label) {
    const ImGuiIO& io = ImGui::GetIO();
    Response r;
    r.id = id;
    r.rect = rect;
    r.kit = this;
    r.area_enabled = area_enabled;
    r.enabled = enabled && area_enabled;
    r.visible = hit.width > 0 && hit.height > 0;
    const Point mouse{io.MousePos.x, io.MousePos.y};
    const bool inside = r.visible && hoverable && ImGui::IsMousePosValid() && contains(hit, mouse);
    // While a press is held on one item, no other item is hovered.
    r.hovered = inside && (!active_ || *active_ == id);

    const bool senses_clicks = sense != Sense::Hover && r.enabled;
    if (senses_clicks) {
        if (inside && io.MouseClicked[0]) {
            // An item drawn later under the pointer overwrites this, so `pressed` may be true for
            // one frame on an item that does not become active.
            press_candidate_ = id;
            press_on_focusable_ = true;
            r.pressed = true;
        }
        if (active_ == id) {
            r.pressed = io.MouseDown[0];
            // The toolkit reports dragging once the pointer has passed its threshold; dragging_
            // then stays set until the release, even if the pointer comes back.
            if (io.MouseDown[0] && !dragging_ && ImGui::IsMouseDragging(ImGuiMouseButton_Left)) {
                dragging_ = true;
                r.drag_started = true;
            }
            r.dragged = dragging_ && io.MouseDown[0];
            if (r.dragged) r.drag_delta = Point{io.MouseDelta.x, io.MouseDelta.y};
            if (io.MouseReleased[0]) {
                r.drag_stopped = dragging_;
                // The release must be over the item. After a drag, an item that senses drags
                // reports no click, while a click item still does.
                r.clicked = inside && !(sense == Sense::Drag && dragging_);
            }
        }
        r.has_focus = focus_.add(id);
        if (focus_.activated(id)) r.clicked = true;
        r.double_clicked = inside && io.MouseDoubleClicked[0];
        // The other buttons have no active item, so the place where the button went down is tested
        // against the item's rect as it is now.
        r.secondary_clicked = inside && io.MouseReleased[1] &&
                              contains(hit, Point{io.MouseClickedPos[1].x, io.MouseClickedPos[1].y});
        r.middle_clicked = inside && io.MouseReleased[2] &&
                           contains(hit, Point{io.MouseClickedPos[2].x, io.MouseClickedPos[2].y});
    } else if (inside && io.MouseClicked[0]) {
        // A press on something that takes no focus still moves the focus away.
        press_candidate_.reset();
        press_on_focusable_ = false;
    }

    if (record_items_ != nullptr)
        record_items_->push_back(
            ItemRecord{id, std::string(label), rect, r.enabled, senses_clicks, r.has_focus, r.visible});
    return r;
}

// Stores the linear progress and applies the curve only to the returned value, so turning round
// midway continues from where it was. An id seen for the first time starts at its target and does
// not animate. With `seconds` 0.2 and 0.05 s passed, the step is 0.25.
float Kit::animate_bool(WidgetId id, bool on, float seconds, Ease ease) {
    struct Animation {
        float value;
        double last;
    };
    const float target = on ? 1.0f : 0.0f;
    Animation& a = memory_.get<Animation>(id, Animation{target, now_});
    const double dt = std::max(0.0, now_ - a.last);
    a.last = now_;
    if (!(seconds > 0)) {
        a.value = target;
    } else {
        const float step = float(dt / seconds);
        // The min and max land exactly on the target, which lets the comparison below stop asking
        // for frames.
        a.value = a.value < target ? std::min(target, a.value + step) : std::max(target, a.value - step);
    }
    if (a.value != target) request_frame();
    return ease(a.value);
}

bool Kit::tip_due(const Response& r) {
    // A measuring pass (a popup's, before it is drawn) draws the item once more, unseen: it leaves the
    // pointer's rest on the item alone.
    if (!r.visible) return false;
    const ImGuiIO& io = ImGui::GetIO();
    const bool button_down = io.MouseDown[0] || io.MouseDown[1] || io.MouseDown[2];
    if (!r.hovered || button_down) {
        // Every item not under the pointer comes through here, so just the one that owns the
        // pending tip may clear it.
        if (tip_id_ == r.id) tip_id_.reset();
        return false;
    }
    const Point mouse{io.MousePos.x, io.MousePos.y};
    if (tip_id_ != r.id) {
        tip_id_ = r.id;
        tip_since_ = now_;
        tip_anchor_ = mouse;
    }
    const bool due = now_ - tip_since_ >= kTipDelay;
    if (!due) {
        // The pointer must come to rest: a pending tip starts over while it moves.
        if (std::hypot(mouse.x - tip_anchor_.x, mouse.y - tip_anchor_.y) > kTipRestDistance) {
            tip_since_ = now_;
            tip_anchor_ = mouse;
        }
        // Without this request an idle window would draw no frame when the delay ends. A rest that
        // began at 10.0 asks for 10.5.
        repaint_.request_at(tip_since_ + kTipDelay);
    }
    return due;
}

void Kit::at_end_of_frame(WidgetId key, std::function<void()> fn) {
    for (auto& [k, f] : end_hooks_)
        if (k == key) {
            // Replaced in place, so the hook keeps its turn among the others.
            f = std::move(fn);
            return;
        }
    end_hooks_.emplace_back(key, std::move(fn));
}

std::optional<Point> Kit::pointer() const {
    if (!ImGui::IsMousePosValid()) return std::nullopt;
    const ImVec2 m = ImGui::GetIO().MousePos;
    return Point{m.x, m.y};
}

bool Kit::primary_released() const {
    return ImGui::GetIO().MouseReleased[0];
}

void Kit::discard_frame(std::string_view reason) {
    // The first reason given in a frame is kept; end_frame sees it and asks for the replacement
    // frame.
    if (!discard_reason_) discard_reason_ = std::string(reason);
}

void Kit::set_hand_cursor() {
    set_cursor(Cursor::Hand);
}

}  // namespace korvel::ui
