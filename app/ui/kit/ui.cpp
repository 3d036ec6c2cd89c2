/*
 * Places items one after another in a rect, gives them ids and hit-testing, and opens the ImGui
 * windows that hold the outermost scopes. A size becomes a rect in `allocate_rect`, which advances
 * the cursor and widens the used area; `interact` then passes that rect and its clipped part to
 * the kit, unless the scope only measures. Nested scopes share the painter and the kit but keep a
 * cursor of their own, so drawing in one does not advance its parent.
 */
#include "ui/kit/ui.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>

namespace korvel::ui {
namespace {

// ImGui takes id 0 as "no item", so a hash that happens to be 0 becomes 1.
WidgetId nonzero(ImGuiID id) {
    return id == 0 ? 1u : id;
}

}  // namespace

Ui::Ui(Kit& kit, Painter& painter, Rect max_rect, bool hoverable, Flow flow, WidgetId seed)
    : Ui(kit, painter, max_rect, hoverable, flow, seed, true, false) {}

Ui::Ui(Kit& kit, Painter& painter, Rect max_rect, bool hoverable, Flow flow, WidgetId seed, bool enabled,
       bool clip, bool sizing)
    : kit_(kit),
      painter_(painter),
      max_(max_rect),
      flow_(flow),
      seed_(seed),
      hoverable_(hoverable),
      enabled_(enabled),
      sizing_(sizing) {
    // Right to left, the cursor holds the right edge of the next item, not its left one.
    cursor_ = flow == Flow::RightToLeft ? Point{max_.x + max_.width, max_.y} : Point{max_.x, max_.y};
    if (clip) clip_.emplace(painter_, max_);
}

Ui::~Ui() = default;

Ui Ui::sizing_root(Kit& kit, Painter& painter, Point origin, Flow flow, WidgetId seed) {
    // Unbounded along the flow, no room across it offered.
    constexpr float kUnbounded = 1e6f;
    // Right to left, items start at the far end of the unbounded rect, so the size of `used()` is
    // meaningful there but its position is not near `origin`.
    const Rect r = flow == Flow::TopDown ? Rect{origin.x, origin.y, 0, kUnbounded}
                                         : Rect{origin.x, origin.y, kUnbounded, 0};
    return Ui(kit, painter, r, false, flow, seed, true, false, true);
}

Rect Ui::used() const {
    return used_.value_or(Rect{max_.x, max_.y, 0, 0});
}

Rect Ui::available() const {
    switch (flow_) {
        case Flow::TopDown:
            // Items that overrun the scope leave a height of 0, not a negative one; the other
            // flows do the same with the width.
            return Rect{max_.x, cursor_.y, max_.width, std::max(0.0f, max_.y + max_.height - cursor_.y)};
        case Flow::LeftToRight:
            return Rect{cursor_.x, max_.y, std::max(0.0f, max_.x + max_.width - cursor_.x), max_.height};
        case Flow::RightToLeft:
            return Rect{max_.x, max_.y, std::max(0.0f, cursor_.x - max_.x), max_.height};
    }
    return max_;
}

bool Ui::is_visible(const Rect& r) const {
    const Rect v = intersect(r, clip());
    return v.width > 0 && v.height > 0;
}

void Ui::add_space(float px) {
    switch (flow_) {
        case Flow::TopDown:
            cursor_.y += px;
            break;
        case Flow::LeftToRight:
            cursor_.x += px;
            break;
        case Flow::RightToLeft:
            cursor_.x -= px;
            break;
    }
}

WidgetId Ui::id(std::string_view key) const {
    return nonzero(ImHashStr(key.data(), key.size(), seed_));
}

WidgetId Ui::id(std::uint64_t key) const {
    return nonzero(ImHashData(&key, sizeof key, seed_));
}

WidgetId Ui::auto_id() {
    const std::uint32_t n = ++auto_count_;
    // The altered seed keeps counted ids apart from those `id` derives from keys; the count starts
    // at 1.
    return nonzero(ImHashData(&n, sizeof n, seed_ ^ 0x9E3779B9u));
}

Rect Ui::allocate_rect(Size size) {
    // The cursor moves past the item and the spacing after it, so what is left starts at the next item.
    Rect r{0, 0, size.width, size.height};
    switch (flow_) {
        case Flow::TopDown:
            r.x = cross_ == Cross::Center ? max_.x + (max_.width - size.width) / 2 : max_.x;
            r.y = cursor_.y;
            cursor_.y += size.height + spacing_y_;
            break;
        case Flow::LeftToRight:
        case Flow::RightToLeft:
            r.y = cross_ == Cross::Center ? max_.y + (max_.height - size.height) / 2 : max_.y;
            // With the cursor at 300, an item 50 wide and a spacing of 8, right to left gives x =
            // 250 and moves the cursor to 242.
            r.x = flow_ == Flow::LeftToRight ? cursor_.x : cursor_.x - size.width;
            cursor_.x += flow_ == Flow::LeftToRight ? size.width + spacing_x_ : -(size.width + spacing_x_);
            break;
    }
    // The first rect is taken as it is, because a union with a zero rect would stretch the area to
    // the origin. Spacing is not counted.
    if (!used_) {
        used_ = r;
    } else {
        const float x0 = std::min(used_->x, r.x), y0 = std::min(used_->y, r.y);
        const float x1 = std::max(used_->x + used_->width, r.x + r.width);
        const float y1 = std::max(used_->y + used_->height, r.y + r.height);
        used_ = Rect{x0, y0, x1 - x0, y1 - y0};
    }
    return r;
}

Response Ui::allocate(Size size, WidgetId id, Sense sense, bool enabled, std::string_view label) {
    return interact(allocate_rect(size), id, sense, enabled, label);
}

Response Ui::interact(const Rect& rect, WidgetId id, Sense sense, bool enabled, std::string_view label) {
    if (sizing_) {
        // Measuring only: nothing is hit, focused or recorded.
        Response r;
        r.id = id;
        r.rect = rect;
        r.kit = &kit_;
        r.area_enabled = enabled_;
        r.enabled = enabled && enabled_;
        r.visible = false;
        return r;
    }
    return kit_.interact(rect, intersect(rect, clip()), hoverable_, id, sense, enabled, enabled_, label);
}

Ui Ui::child(const Rect& r, Flow flow, std::uint64_t salt, bool clip) {
    // Nothing is allocated in this scope, so a caller whose later items must clear `r` has to
    // allocate it. Spacing and cross alignment start from their defaults; the disabled and
    // measuring states carry over.
    return Ui(kit_, painter_, r, hoverable_, flow, id(salt), enabled_, clip, sizing_);
}

bool begin_kit_window(const char* name, const Rect& rect, WindowLayer layer) {
    ImGui::SetNextWindowPos(ImVec2(rect.x, rect.y), ImGuiCond_Always);
    ImGui::SetNextWindowSize(ImVec2(rect.width, rect.height), ImGuiCond_Always);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowMinSize, ImVec2(1, 1));
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                             ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoBackground |
                             ImGuiWindowFlags_NoNav | ImGuiWindowFlags_NoScrollWithMouse;
    flags |= layer == WindowLayer::Behind ? ImGuiWindowFlags_NoBringToFrontOnFocus
                                          : ImGuiWindowFlags_NoFocusOnAppearing;
    ImGui::Begin(name, nullptr, flags);
    // Begin has read these by now, and popping them here keeps them from windows opened inside.
    // The count must match the pushes above.
    ImGui::PopStyleVar(4);
    if (layer == WindowLayer::Front) ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    return ImGui::IsWindowHovered(ImGuiHoveredFlags_AllowWhenBlockedByActiveItem);
}

HostWindow::HostWindow(Kit& kit, const char* name, const Rect& rect, Flow flow)
    : HostWindow(kit, name, rect, HostWindowSpec{.flow = flow}) {}

HostWindow::HostWindow(Kit& kit, const char* name, const Rect& rect, const HostWindowSpec& spec) : kit_(kit) {
    const bool hoverable = begin_kit_window(name, rect, spec.layer);
    // Raised only in the frame it appears, so windows opened later can stand above it, whereas
    // `Front` raises its window on every call.
    if (spec.front_when_appearing && ImGui::IsWindowAppearing())
        ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    painter_ = std::make_unique<Painter>(kit.backend(ImGui::GetWindowDrawList()), kit.pixels_per_point());
    // GetID hashes with the current window's id stack, so it must come after Begin, and one seed
    // gives different ids in different windows.
    const WidgetId seed = ImGui::GetID(spec.seed.data(), spec.seed.data() + spec.seed.size());
    ui_.emplace(kit, *painter_, spec.scope.value_or(rect), hoverable, spec.flow, seed);
}

void HostWindow::paint_unclipped(const std::function<void(Painter&)>& paint) {
    ImDrawList* list = ImGui::GetWindowDrawList();
    list->PushClipRectFullScreen();
    {
        Painter unclipped(kit_.backend(list), kit_.pixels_per_point());
        paint(unclipped);
    }
    list->PopClipRect();
}

// The scope refers to the painter, and the painter draws into the window's list, so they go in
// this order, before the window ends.
HostWindow::~HostWindow() {
    ui_.reset();
    painter_.reset();
    ImGui::End();
}

}  // namespace korvel::ui
