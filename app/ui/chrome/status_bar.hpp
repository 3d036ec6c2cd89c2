#pragma once
// The status bar across the bottom of the window: the active connection, the connected count, the
// polling state with its pulse, the bus load, the problem count, the write-safety badge, the active
// tab's context items and the address notation; and the popups of two of them. It reads the
// application state and only queues actions.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "korvel/core/address.hpp"
#include "model/actions/actions.hpp"
#include "model/chrome/status_crumbs.hpp"
#include "model/texts/register_text.hpp"
#include "model/workbench/app_state.hpp"
#include "model/workbench/rows.hpp"
#include "ui/kit/text_layout.hpp"
#include "ui/kit/ui.hpp"

namespace korvel::ui {

// ---- Pure parts ----

inline constexpr float kStatusBarHeight = 26.0f;
inline constexpr std::size_t kStatusBarMaxItems = 16;

enum class StatusItemKind : std::uint8_t {
    Connection,
    Connected,
    Polling,
    Bus,
    Problems,
    Safety,
    Spacer,
    Context,
    Notation
};

using SafetyBadge = app::SafetyMark;

// Seconds from milliseconds as the shortest decimal: 1000 gives "1", 250 "0.25", 1500 "1.5".
std::string interval_seconds_text(std::uint32_t interval_ms);
// "Paused", "Polling · on" (no active connection) or "Polling · {}s".
std::string polling_text(bool polling, std::optional<std::uint32_t> active_interval_ms);
std::string polling_hover_text(bool polling, std::optional<std::uint32_t> active_interval_ms);
std::string connected_text(std::size_t connected, std::size_t rows);
std::string problems_text(std::size_t count);
std::string problems_hover_text(std::size_t count);
std::string bus_text(std::uint8_t percent);
std::string_view bus_hover_text();
using app::notation_text;
std::string_view safety_text(SafetyBadge badge);
std::string_view safety_hover_text(SafetyBadge badge);
// The popup's bottom item: "Disconnect {name}" for one connected row, else "Disconnect all {n}".
std::string disconnect_all_text(std::span<const std::string> connected_names);
std::string disconnect_hover_text(std::string_view name);

// One item of the bar before it is measured.
struct StatusItemText {
    StatusItemKind kind = StatusItemKind::Spacer;
    std::string text;        // Connection: the name or "Workspace"
    std::string detail;      // Connection: the transport line of an active connection
    bool monospace = false;  // Context
    bool operator==(const StatusItemText&) const = default;
};

// What the bar shows for the application state at window width `window_width`.
struct StatusBarModel {
    std::vector<StatusItemText> items;   // in the bar's order, at most kStatusBarMaxItems
    std::optional<std::size_t> active;   // the active tab's connection row
    std::vector<std::size_t> connected;  // the connected rows, in row order
    std::size_t problems = 0;
    Tone problems_tone = Tone::Muted;  // of the problems glyph: Muted, Warning or Danger
    std::optional<SafetyBadge> badge;
    std::optional<std::uint32_t> interval_ms;  // how often the active tab's connection or unit polls
};
StatusBarModel status_bar_model(const app::WorkbenchState& app, std::span<const app::StatusCrumb> crumbs,
                                float window_width);

// The unit of the active tab, when it is a device tab.
std::optional<std::uint8_t> active_unit(const app::WorkbenchState& app);

// The row of the active tab's connection, when it has one within the rows.
std::optional<std::size_t> active_connection(const app::WorkbenchState& app);

// An item's width from its measured text (and, for a connection, its transport line).
float status_item_width(StatusItemKind kind, float text_width, float detail_width, bool has_connection);

// Where each item goes along the bar, from the bar's left edge.
struct StatusSlot {
    float x = 0;
    float width = 0;
    bool operator==(const StatusSlot&) const = default;
};
// Fits the measured items into a bar `bar_width` wide: the spacer takes the room left over; when
// there is none, the connection (only when `connection_shrinks`) and the first context item shrink by
// one factor. The slots of the items that start past the bar's right edge are left out.
std::vector<StatusSlot> fit_status_bar(std::span<const StatusItemKind> kinds, std::span<const float> widths,
                                       bool connection_shrinks, float bar_width);

// The polling pulse: the poll-cycle total and polling flag of the last frame and when the last pulse
// began (toolkit seconds).
struct PulseRecord {
    std::uint64_t total = 0;
    double start = -std::numeric_limits<double>::infinity();
    bool polling = false;
    bool operator==(const PulseRecord&) const = default;
};
inline constexpr double kPulseSeconds = 0.7;
inline constexpr double kPulseSpacing = 2.25;
struct PulseStep {
    PulseRecord record;
    std::optional<double> remaining;  // seconds the halo still shows; none when it does not
};
PulseStep pulse_step(const std::optional<PulseRecord>& last, std::uint64_t total, bool polling, double now);

// ---- Widgets ----

// What the bar reads each frame.
struct StatusBarContext {
    const app::WorkbenchState& app;
    std::span<const app::StatusCrumb> items;  // the active tab's context items
    std::uint64_t poll_total = 0;             // answered polls over every unit of every connection
    std::vector<app::AppAction>& actions;
};

struct StatusItemIcon {
    std::string_view glyph;
    Color32 color;
};
// One item's content in `rect`: the glyph centred 13 px from the left and the text from 25 px, or the
// text alone from 7 px; centred vertically and drawn in `color`.
void status_bar_item(Ui& ui, const Rect& rect, const std::optional<StatusItemIcon>& icon, const Galley& text,
                     Color32 color);

// Draws the bar in `ui`'s rect (26 px high across the window) and queues what its items are asked for.
void show_status_bar(Ui& ui, StatusBarContext& ctx);

}  // namespace korvel::ui
