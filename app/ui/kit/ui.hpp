#pragma once
// A layout scope: a rect that items are placed into one after another (top to bottom, left to right
// or right to left), the painter they draw with, the theme, and the kit behind them. Widgets take a
// `Ui&`, allocate their rect, interact with it and paint.
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "ui/kit/kit.hpp"
#include "ui/kit/painter.hpp"
#include "ui/kit/theme.hpp"

namespace korvel::ui {

enum class Flow : std::uint8_t { TopDown, LeftToRight, RightToLeft };
// Where items sit across the flow: at its start, or centred (rows: vertically; columns: horizontally).
enum class Cross : std::uint8_t { Start, Center };

class Ui {
  public:
    // The root scope of a window: `max_rect` in `painter`; `hoverable` says whether the pointer is over
    // the window it is drawn in.
    Ui(Kit& kit, Painter& painter, Rect max_rect, bool hoverable, Flow flow = Flow::TopDown,
       WidgetId seed = 0x4b6f7276u);
    // A scope that only measures, from `origin`: its items are placed but sense nothing and take no
    // focus, and it offers no width (rows take their natural width). `used()` then gives the size.
    static Ui sizing_root(Kit& kit, Painter& painter, Point origin, Flow flow, WidgetId seed);
    ~Ui();
    Ui(const Ui&) = delete;
    Ui& operator=(const Ui&) = delete;

    Kit& kit() const { return kit_; }
    Painter& painter() const { return painter_; }
    const ThemeColors& theme() const { return current_theme(); }

    // The whole scope, and what is left of it after the items placed so far.
    Rect max_rect() const { return max_; }
    Rect available() const;
    float available_width() const { return available().width; }
    Point cursor() const { return cursor_; }
    Flow flow() const { return flow_; }
    Rect clip() const { return painter_.clip(); }
    bool is_visible(const Rect& r) const;
    // Whether this scope only measures its items (see `sizing_root`).
    bool sizing() const { return sizing_; }
    // What the items placed so far cover: the union of their rects (empty at the start when none).
    Rect used() const;

    void set_spacing(float x, float y) {
        spacing_x_ = x;
        spacing_y_ = y;
    }
    void set_cross(Cross c) { cross_ = c; }
    void add_space(float px);

    // Items in a disabled area sense hovering only and show no tips.
    bool enabled() const { return enabled_; }
    void set_enabled(bool on) { enabled_ = enabled_ && on; }

    // An id from a stable key, unique within this scope's seed.
    WidgetId id(std::string_view key) const;
    WidgetId id(std::uint64_t key) const;
    // The id of the next item without a key of its own: the scope's seed and the item's place among
    // the scope's unkeyed items, stable while the same items are drawn in the same order.
    WidgetId auto_id();

    // The next item's rect of this size; the cursor moves past it and the scope's spacing.
    Rect allocate_rect(Size size);
    // The same, with hit-testing; `label` names the item for tests (a button's text, a tip's text).
    Response allocate(Size size, WidgetId id, Sense sense, bool enabled = true, std::string_view label = {});
    // Hit-testing of a rect placed by the caller.
    Response interact(const Rect& rect, WidgetId id, Sense sense, bool enabled = true,
                      std::string_view label = {});

    // A nested scope in `r` (clipped to it when `clip` is set), with its own flow; `salt` keeps its
    // ids apart from its siblings'.
    Ui child(const Rect& r, Flow flow, std::uint64_t salt, bool clip = false);

  private:
    Ui(Kit& kit, Painter& painter, Rect max_rect, bool hoverable, Flow flow, WidgetId seed, bool enabled,
       bool clip, bool sizing = false);

    Kit& kit_;
    Painter& painter_;
    Rect max_;
    Point cursor_;
    Flow flow_;
    Cross cross_ = Cross::Start;
    WidgetId seed_;
    bool hoverable_;
    bool enabled_ = true;
    bool sizing_ = false;
    std::optional<Rect> used_;
    std::optional<ClipGuard> clip_;
    float spacing_x_ = 8, spacing_y_ = 8;
    std::uint32_t auto_count_ = 0;
};

// Where a kit window stands among the toolkit's windows: behind everything that opens over it (views),
// or in front of every window drawn so far (popups, the modal backdrop).
enum class WindowLayer : std::uint8_t { Behind, Front };
// Opens a toolkit window over `rect` with no decoration, padding, border or background of its own, for
// the kit to paint into; the caller ends it with ImGui::End(). Returns whether the pointer is over it.
bool begin_kit_window(const char* name, const Rect& rect, WindowLayer layer);

// How a host window stands and what its root scope covers.
struct HostWindowSpec {
    WindowLayer layer = WindowLayer::Behind;  // Front also keeps a modal's window above its backdrop
    bool front_when_appearing = false;        // a window behind that comes in front as it appears
    std::string_view seed = "kit";            // the root scope's ids grow from this key in the window
    std::optional<Rect> scope;                // the root scope's rect; the whole window when none
    Flow flow = Flow::TopDown;
};

// A window of the toolkit that holds a root scope; views are drawn inside one of these.
class [[nodiscard]] HostWindow {
  public:
    HostWindow(Kit& kit, const char* name, const Rect& rect, Flow flow = Flow::TopDown);
    HostWindow(Kit& kit, const char* name, const Rect& rect, const HostWindowSpec& spec);
    ~HostWindow();
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;
    Ui& ui() { return *ui_; }
    Painter& painter() { return *painter_; }
    // Paints over the whole screen rather than within the window: for a shadow that falls outside it.
    // Call it before the scope's own painting, which comes out above it.
    void paint_unclipped(const std::function<void(Painter&)>& paint);

  private:
    Kit& kit_;
    std::unique_ptr<Painter> painter_;
    std::optional<Ui> ui_;
};

}  // namespace korvel::ui
