#pragma once
// The widget kit's state for one GUI context: per-widget memory, animations, the repaint schedule,
// pointer hit-testing with its responses, and keyboard focus. Widgets reach it through their `Ui`.
// The toolkit's own keyboard navigation stays off: Tab, Enter, Space and the arrows go to our focus.
#include <any>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <utility>
#include <vector>

#include <imgui.h>

#include "ui/kit/painter.hpp"
#include "ui/kit/services.hpp"
#include "ui/kit/text_layout.hpp"

namespace korvel::ui {

using WidgetId = std::uint32_t;

// What an item reacts to. Hover-only items never take the pointer press or the keyboard focus.
enum class Sense : std::uint8_t { Hover, Click, Drag };

class Kit;

// The outcome of one item in one frame.
struct Response {
    WidgetId id = 0;
    Rect rect;
    bool enabled = true;       // senses clicks and focus (false: hovering only)
    bool area_enabled = true;  // false inside an area its caller disabled as a whole
    bool visible = true;       // some of it lies inside the clip
    bool hovered = false;
    bool pressed = false;  // the primary button went down on it and is still held
    bool clicked = false;  // released on it after pressing it, or Enter/Space while it has focus
    bool double_clicked = false;
    bool secondary_clicked = false;
    bool middle_clicked = false;
    bool drag_started = false;
    bool dragged = false;  // pressed and moved past the drag threshold
    bool drag_stopped = false;
    Point drag_delta;  // pointer movement since the last frame while dragged
    bool has_focus = false;
    bool changed = false;  // set by widgets that edit a value
    Kit* kit = nullptr;
};

// What a frame showed of each interactive item, for tests that find items by their label.
struct ItemRecord {
    WidgetId id = 0;
    std::string label;
    Rect rect;
    bool enabled = true;
    bool focusable = false;
    bool focused = false;
    bool visible = true;  // some of it lies inside the clip
};

// Typed state kept across frames under a widget id. Cleared by the owner, never by a theme switch.
class WidgetMemory {
  public:
    // The value of type T under `id`, created from `init` when absent.
    template <typename T>
    T& get(WidgetId id, T init = T{}) {
        auto [it, fresh] = values_.try_emplace(Key{id, std::type_index(typeid(T))});
        if (fresh) it->second = std::move(init);
        return std::any_cast<T&>(it->second);
    }
    template <typename T>
    T* find(WidgetId id) {
        auto it = values_.find(Key{id, std::type_index(typeid(T))});
        return it == values_.end() ? nullptr : std::any_cast<T>(&it->second);
    }
    template <typename T>
    void forget(WidgetId id) {
        values_.erase(Key{id, std::type_index(typeid(T))});
    }
    void clear() { values_.clear(); }
    std::size_t size() const { return values_.size(); }

  private:
    struct Key {
        WidgetId id;
        std::type_index type;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& k) const noexcept {
            return std::hash<std::uint64_t>{}((std::uint64_t(k.id) << 32) ^ k.type.hash_code());
        }
    };
    std::unordered_map<Key, std::any, KeyHash> values_;
};

// The earliest time (toolkit seconds) a frame is wanted by anything that moves on its own. An idle
// window asks for nothing and therefore draws nothing.
class RepaintScheduler {
  public:
    void request_at(double t) {
        if (!next_ || t < *next_) next_ = t;
    }
    std::optional<double> next() const { return next_; }
    std::optional<double> take() { return std::exchange(next_, std::nullopt); }

  private:
    std::optional<double> next_;
};

// The keys the kit's focus handling reads in a frame.
struct FocusKeys {
    bool tab = false, shift = false, enter = false, space = false;
    bool left = false, right = false, up = false, down = false;
};

// Keyboard focus over the focusable items of the frames, in the order they were drawn.
class FocusManager {
  public:
    // Moves the focus for Tab / Shift-Tab along the order of the previous frame and latches the
    // activation and arrow keys for the focused item.
    void begin_frame(const FocusKeys& keys);
    // An item drawn this frame; returns whether it has the focus.
    bool add(WidgetId id);
    // A pointer press landed on this item (or, with 0, on no focusable item).
    void pointer_pressed(std::optional<WidgetId> id);
    // Drops a focus whose item was not drawn this frame.
    void end_frame();

    std::optional<WidgetId> focused() const { return focused_; }
    void set_focus(std::optional<WidgetId> id) { focused_ = id; }
    // Tab or Shift-Tab moved the focus onto this item in this frame.
    bool arrived_by_tab(WidgetId id) const { return focused_ == id && tabbed_; }
    // Moves the focus on from `from` along the previous frame's order, as Tab (Shift-Tab with `back`)
    // does: for an item that reads Tab itself, such as a text field while it edits.
    void tab_from(WidgetId from, bool back);
    // Enter or Space this frame, for the focused item.
    bool activated(WidgetId id) const { return focused_ == id && activate_; }
    // Hides this frame's Enter from every item after the call (it was used already).
    void drop_enter() {
        keys_.enter = false;
        activate_ = activate_ && keys_.space;
    }
    // This frame's keys, whoever has the focus (for a group that moves the focus among its items).
    const FocusKeys& keys() const { return keys_; }
    const FocusKeys& keys_for(WidgetId id) const {
        static const FocusKeys none;
        return focused_ == id ? keys_ : none;
    }

  private:
    // One step along the previous frame's order from the focused item (from an end without one).
    void step(bool back);

    std::vector<WidgetId> order_, previous_;
    std::optional<WidgetId> focused_;
    FocusKeys keys_;
    bool activate_ = false;
    bool seen_ = false;
    bool tabbed_ = false;
};

// An easing curve over 0 … 1.
using Ease = float (*)(float);
float ease_linear(float t);
float ease_out_cubic(float t);
// Slow to start and slow to stop.
float ease_in_out(float t);

class Kit {
  public:
    // Hover-tip delay: how long the pointer rests on an item before its tip shows.
    static constexpr double kTipDelay = 0.5;

    explicit Kit(ShellServices* shell = nullptr);
    ~Kit();
    Kit(const Kit&) = delete;
    Kit& operator=(const Kit&) = delete;

    // Before any widget of the frame: the clock, the pointer and the keys from the toolkit's input.
    // `focus_visible` is the application's keyboard-navigation flag.
    void begin_frame(bool focus_visible);
    // After the last widget: settles pointer presses and focus, and hands the earliest wanted frame to
    // the shell.
    void end_frame();

    double now() const { return now_; }
    bool focus_visible() const { return focus_visible_; }
    // Whether input reached this frame: a button or key went down or up, a character was typed, the
    // wheel turned, or the pointer moved, came in or left.
    bool input() const { return input_; }
    WidgetMemory& memory() { return memory_; }
    RepaintScheduler& repaint() { return repaint_; }
    // The next frame at once: what this one drew is already out of date.
    void request_frame() { repaint_.request_at(now_); }
    FocusManager& focus() { return focus_; }
    // Layouts kept between frames: texts drawn every frame but seldom changed are laid out once.
    TextLayoutCache& layouts() { return layouts_; }

    // Hit-testing of one item against the pointer; `hit` is the item's rect within the clip, `hoverable`
    // whether the window it is drawn in is the one the pointer is over.
    Response interact(const Rect& rect, const Rect& hit, bool hoverable, WidgetId id, Sense sense,
                      bool enabled, bool area_enabled, std::string_view label);

    // 0 … 1 towards `on`, taking `seconds` for the whole way; frames are asked for while it moves.
    float animate_bool(WidgetId id, bool on, float seconds, Ease ease = ease_linear);

    // Whether the pointer has rested on `id` long enough for its tip; asks for the frame when it will be.
    bool tip_due(const Response& r);

    // The pointing-hand cursor for this frame.
    void set_hand_cursor();

    // Runs `fn` in every end_frame, before the focus settles; a second hook under the same key
    // replaces the first.
    void at_end_of_frame(WidgetId key, std::function<void()> fn);

    // Draw lists are painted through back-ends made here, so that tests can keep what was drawn.
    PaintBackend& backend(ImDrawList* list);
    // The layer above every window, for tips.
    Painter& overlay();
    // The screen the kit lays popups out in.
    Rect screen() const { return screen_; }
    float pixels_per_point() const { return shell_ ? shell_->pixels_per_point() : 1.0f; }

    // Drag and drop: one payload at a time, put by a drag source and taken by a drop target. A payload
    // nobody takes is dropped at the end of the frame in which the primary button goes up.
    void set_drag_payload(std::any payload) { drag_payload_ = std::move(payload); }
    bool has_drag_payload() const { return drag_payload_.has_value(); }
    template <typename T>
    const T* drag_payload() const {
        return std::any_cast<T>(&drag_payload_);
    }
    template <typename T>
    std::optional<T> take_drag_payload() {
        const T* p = std::any_cast<T>(&drag_payload_);
        if (p == nullptr) return std::nullopt;
        std::optional<T> v(*p);
        drag_payload_.reset();
        return v;
    }
    // The pointer this frame (none when it is outside the window), and whether the primary button went
    // up this frame.
    std::optional<Point> pointer() const;
    bool primary_released() const;

    // Throws this frame away: the shell does not show it and draws the next one at once. For a layout
    // that learns only while drawing that its frame came out wrong.
    void discard_frame(std::string_view reason);
    bool frame_discarded() const { return discard_reason_.has_value(); }
    const std::optional<std::string>& discard_reason() const { return discard_reason_; }

    // Test hooks: keep every paint operation and every interactive item of the following frames.
    void record(std::vector<PaintOp>* ops, std::vector<ItemRecord>* items) {
        record_ops_ = ops;
        record_items_ = items;
    }
    bool recording() const { return record_ops_ != nullptr; }
    // Keeps an operation that the toolkit paints itself (a text editor's text) with the recorded ones;
    // its `list` says where the toolkit paints it.
    void note(PaintOp op) {
        if (record_ops_ != nullptr) record_ops_->push_back(std::move(op));
    }

  private:
    struct Backend;
    ShellServices* shell_;
    WidgetMemory memory_;
    RepaintScheduler repaint_;
    FocusManager focus_;
    TextLayoutCache layouts_;
    double now_ = 0;
    bool focus_visible_ = false;
    bool input_ = false;
    bool pointer_inside_ = false;  // the pointer's place was known in the last frame
    Rect screen_;

    // Pointer state.
    std::optional<WidgetId> active_;  // the item the primary button went down on
    std::optional<WidgetId> press_candidate_;
    bool press_on_focusable_ = false;
    bool dragging_ = false;
    std::optional<WidgetId> tip_id_;  // the item the pointer rests on, and since when
    double tip_since_ = 0;
    Point tip_anchor_;
    bool tip_seen_ = false;

    std::vector<std::pair<WidgetId, std::function<void()>>> end_hooks_;
    std::any drag_payload_;
    std::optional<std::string> discard_reason_;

    std::vector<std::unique_ptr<Backend>> backends_;
    std::size_t backends_used_ = 0;
    std::unique_ptr<Painter> overlay_;
    std::vector<PaintOp>* record_ops_ = nullptr;
    std::vector<ItemRecord>* record_items_ = nullptr;
};

}  // namespace korvel::ui
