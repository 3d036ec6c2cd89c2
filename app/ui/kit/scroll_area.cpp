#include "ui/kit/scroll_area.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

namespace korvel::ui {
namespace {

// One axis: the offset that moves [t0, t1] into [v0, v1] the least.
float least_on_axis(float v0, float v1, float t0, float t1, float scroll) {
    if (t0 < v0 || t1 - t0 > v1 - v0) return scroll + (t0 - v0);
    if (t1 > v1) return scroll + (t1 - v1);
    return scroll;
}

float finite_or(float v, float fallback) {
    return std::isfinite(v) ? v : fallback;
}

// The toolkit clips a child window to its parent window's clip rect, which the painter's clips do not
// change: a column wider than its panel must not let the body's scroll area paint past the panel.
class WindowClip {
  public:
    explicit WindowClip(const Rect& r) : window_(ImGui::GetCurrentWindow()), saved_(window_->ClipRect) {
        window_->ClipRect.ClipWithFull(ImRect(r.x, r.y, r.x + r.width, r.y + r.height));
    }
    ~WindowClip() { window_->ClipRect = saved_; }
    WindowClip(const WindowClip&) = delete;
    WindowClip& operator=(const WindowClip&) = delete;

  private:
    ImGuiWindow* window_;
    ImRect saved_;
};

// What the body's content measured in the last frame, so that the scroll area knows its extent.
struct BodyExtent {
    float height = 0;
};

constexpr float kBodyExtentTolerance = 0.5f;

// An animated move, kept under the area's id between frames.
struct ScrollMove {
    Point from, to;
    double start = 0;
    float seconds = 0;
    Point placed;  // the offsets the last step put in place
};

}  // namespace

float scroll_animation_seconds(float distance, const ScrollAnimation& a) {
    const float d = std::isfinite(distance) ? std::abs(distance) : 0.0f;
    return std::clamp(d / a.pixels_per_second, a.min_seconds, a.max_seconds);
}

Point scroll_animation_offset(Point from, Point to, double elapsed, float seconds) {
    if (!(seconds > 0) || !(elapsed < seconds)) return to;
    const float k = ease_in_out(float(std::max(0.0, elapsed) / seconds));
    return Point{std::round(from.x + (to.x - from.x) * k), std::round(from.y + (to.y - from.y) * k)};
}

Point scroll_to_rect_least(const Rect& view, const Rect& target, Point scroll) {
    const float x = least_on_axis(view.x, view.x + view.width, target.x, target.x + target.width, scroll.x);
    const float y = least_on_axis(view.y, view.y + view.height, target.y, target.y + target.height, scroll.y);
    return Point{std::max(0.0f, finite_or(x, scroll.x)), std::max(0.0f, finite_or(y, scroll.y))};
}

float child_extent(float px) {
    return std::isfinite(px) ? std::max(1.0f, px) : 1.0f;
}

float scroll_area_height(float available, float content_height, std::optional<float> max_height) {
    if (!max_height) return child_extent(available);
    return child_extent(std::min({*max_height, std::max(content_height, 0.0f), std::max(available, 0.0f)}));
}

ScrollArea::ScrollArea(Ui& parent, const ScrollAreaSpec& spec) : kit_(parent.kit()) {
    const Rect avail = parent.available();
    float height = scroll_area_height(avail.height, spec.content.height, spec.max_height);
    // A horizontal bar that will show takes its height below content that the area shrinks to.
    if (spec.max_height && spec.horizontal && spec.content.width > avail.width)
        height = std::min(child_extent(avail.height), height + ImGui::GetStyle().ScrollbarSize);
    open(parent, parent.allocate_rect(Size{avail.width, height}), spec);
}

ScrollArea::ScrollArea(Ui& parent, const Rect& rect, const ScrollAreaSpec& spec) : kit_(parent.kit()) {
    open(parent, rect, spec);
}

void ScrollArea::open(Ui& parent, const Rect& rect, const ScrollAreaSpec& spec) {
    spec_ = spec;
    id_ = parent.id(spec.id_salt);
    seed_ = id_;
    enabled_ = parent.enabled();
    outer_ = Rect{rect.x, rect.y, child_extent(rect.width), child_extent(rect.height)};

    // An axis that does not scroll gets content that always fits.
    const float content_w = spec.horizontal ? std::max(1.0f, spec.content.width) : 1.0f;
    const float content_h = spec.vertical ? std::max(1.0f, spec.content.height) : 1.0f;
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoScrollWithMouse | ImGuiWindowFlags_NoNav |
                             ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoSavedSettings;
    if (spec.horizontal) flags |= ImGuiWindowFlags_HorizontalScrollbar;
    if ((!spec.horizontal && !spec.vertical) || !spec.bars) flags |= ImGuiWindowFlags_NoScrollbar;

    ImGui::SetCursorScreenPos(ImVec2(outer_.x, outer_.y));
    ImGui::SetNextWindowContentSize(ImVec2(content_w, content_h));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_ChildBorderSize, 0.0f);
    ImGui::BeginChild(ImGuiID(id_), ImVec2(outer_.width, outer_.height), false, flags);
    ImGui::PopStyleVar(2);

    ImGuiWindow* w = ImGui::GetCurrentWindow();
    viewport_ = Rect{w->InnerRect.Min.x, w->InnerRect.Min.y, std::max(0.0f, w->InnerRect.GetWidth()),
                     std::max(0.0f, w->InnerRect.GetHeight())};
    scroll_ = Point{w->Scroll.x, w->Scroll.y};
    max_scroll_ = Point{w->ScrollMax.x, w->ScrollMax.y};
    hoverable_ = ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
    painter_.emplace(kit_.backend(ImGui::GetWindowDrawList()), kit_.pixels_per_point());

    step_move();
    // The wheel: Shift turns it sideways, and an area that only scrolls sideways takes it that way.
    const ImGuiIO& io = ImGui::GetIO();
    if (ImGui::IsWindowHovered() && (io.MouseWheel != 0 || io.MouseWheelH != 0)) {
        float dx = io.MouseWheelH, dy = io.MouseWheel;
        if ((io.KeyShift || !spec.vertical) && dx == 0) std::swap(dx, dy);
        Point next = scroll_;
        if (spec.horizontal) next.x -= dx * spec.wheel_step;
        if (spec.vertical) next.y -= dy * spec.wheel_step;
        set_scroll(next);
    }
    rebuild_ui();
}

ScrollArea::~ScrollArea() {
    ui_.reset();
    painter_.reset();
    ImGui::EndChild();
}

Ui& ScrollArea::ui() {
    return *ui_;
}

Rect ScrollArea::viewport_in_content() const {
    return Rect{scroll_.x, scroll_.y, viewport_.width, viewport_.height};
}

Point ScrollArea::content_origin() const {
    return Point{viewport_.x - scroll_.x, viewport_.y - scroll_.y};
}

void ScrollArea::set_scroll(Point p) {
    kit_.memory().forget<ScrollMove>(id_);
    place(p);
}

void ScrollArea::place(Point p) {
    const Point clamped{std::clamp(finite_or(p.x, 0.0f), 0.0f, max_scroll_.x),
                        std::clamp(finite_or(p.y, 0.0f), 0.0f, max_scroll_.y)};
    if (clamped == scroll_) return;
    scroll_ = clamped;
    // The offsets take effect in this frame: the content is placed from them below, and the toolkit
    // keeps them for its scroll bars.
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    w->Scroll = ImVec2(scroll_.x, scroll_.y);
    w->ScrollTarget = ImVec2(FLT_MAX, FLT_MAX);
    kit_.request_frame();
    rebuild_ui();
}

void ScrollArea::step_move() {
    ScrollMove* m = kit_.memory().find<ScrollMove>(id_);
    if (m == nullptr) return;
    // Offsets moved by anything else since the last step (the scroll bars, a shorter content): the
    // move gives way to them.
    if (std::abs(scroll_.x - m->placed.x) >= 1 || std::abs(scroll_.y - m->placed.y) >= 1) {
        kit_.memory().forget<ScrollMove>(id_);
        return;
    }
    const double elapsed = kit_.now() - m->start;
    place(scroll_animation_offset(m->from, m->to, elapsed, m->seconds));
    if (elapsed < m->seconds) {
        m->placed = scroll_;
        kit_.request_frame();
    } else {
        kit_.memory().forget<ScrollMove>(id_);
    }
}

void ScrollArea::scroll_to_row(std::optional<std::size_t> row, std::size_t row_count, float row_height) {
    if (!row || *row >= row_count) return;
    const Rect view = viewport_in_content();
    animate_to_rect(Rect{view.x, float(double(*row) * row_height), 1.0f, row_height});
}

void ScrollArea::scroll_to_rect(const Rect& target) {
    const Point o = content_origin();
    set_scroll(scroll_to_rect_least(
        viewport_, Rect{o.x + target.x, o.y + target.y, target.width, target.height}, scroll_));
}

void ScrollArea::animate_to_rect(const Rect& target) {
    const ScrollMove* running = kit_.memory().find<ScrollMove>(id_);
    // Counted from where the view comes to rest, so that a request in the course of a move that will
    // show its target anyway does not turn the view back.
    const Point rest = running ? running->to : scroll_;
    const Point least = scroll_to_rect_least(
        viewport_,
        Rect{viewport_.x - rest.x + target.x, viewport_.y - rest.y + target.y, target.width, target.height},
        rest);
    const Point to{std::clamp(least.x, 0.0f, max_scroll_.x), std::clamp(least.y, 0.0f, max_scroll_.y)};
    if (to == rest) return;
    const float distance = std::max(std::abs(to.x - scroll_.x), std::abs(to.y - scroll_.y));
    kit_.memory().get<ScrollMove>(id_) =
        ScrollMove{scroll_, to, kit_.now(), scroll_animation_seconds(distance), scroll_};
    kit_.request_frame();
}

void ScrollArea::rebuild_ui() {
    const Point o = content_origin();
    const float w = std::max(viewport_.width, spec_.horizontal ? spec_.content.width : viewport_.width);
    const float h = std::max(viewport_.height, spec_.vertical ? spec_.content.height : viewport_.height);
    ui_.reset();
    ui_.emplace(kit_, *painter_, Rect{o.x, o.y, w, h}, hoverable_, Flow::TopDown, seed_);
    ui_->set_enabled(enabled_);
}

void measured_scroll_body(Ui& parent, const Rect& rect, std::uint64_t clip_salt, std::uint64_t scroll_salt,
                          const std::function<void(Ui&)>& body) {
    Ui clip = parent.child(rect, Flow::TopDown, clip_salt, true);
    ScrollAreaSpec spec;
    spec.id_salt = scroll_salt;
    spec.vertical = true;
    spec.horizontal = false;
    Kit& kit = parent.kit();
    const WidgetId extent_id = clip.id(scroll_salt);
    BodyExtent& extent = kit.memory().get<BodyExtent>(extent_id);
    spec.content = Size{rect.width, extent.height};
    const WindowClip window_clip(clip.clip());
    ScrollArea area(clip, rect, spec);
    Ui& content = area.ui();
    content.set_spacing(0, 0);
    body(content);
    const Rect used = content.used();
    const float height = std::max(0.0f, used.y + used.height - content.max_rect().y);
    if (std::abs(height - extent.height) > kBodyExtentTolerance) {
        // Content that grew or shrank gets its scroll extent in the next frame.
        kit.memory().get<BodyExtent>(extent_id).height = height;
        kit.request_frame();
    }
}

}  // namespace korvel::ui
