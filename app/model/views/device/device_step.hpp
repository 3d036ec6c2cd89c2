#pragma once
// The device tab's decisions around its sub-tabs, apart from its drawing. Before drawing,
// `device_view_frame` finds the tab's connection, unit and map in the published status, settles the
// register kind and the sub-tab, and brings its caches in step (the mbpoll command, the alarm line, the
// traffic sub-tab's state); the draw file fills one input record with what the user did in the header,
// its More menu and the banners, and `device_view_step` decides what that does: the sub-tab picked, the
// command copied, the map, scan, bus and connection asked for, polling switched, a connect or a retry
// queued, and the readings export followed. The sub-tabs have steps of their own. Nothing here needs a
// frame.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "korvel/core/map.hpp"
#include "korvel/engine/model.hpp"
#include "korvel/engine/shared.hpp"
#include "model/actions/view_outcome.hpp"
#include "model/workbench/workspace.hpp"
#include "vocab/types.hpp"

namespace korvel::app {

// ---- The sub-tabs and the register kind ----

// The kind the register table shows: the stored one while the map has it, else the first of holding,
// input, coil and discrete that the map has; holding for an empty map.
core::RegisterKind resolve_register_kind(const core::Map& map, std::optional<core::RegisterKind> stored);

// Block write is offered on a writable, non-simulator connection whose map has a writable group.
bool block_write_offered(const engine::ConnectionProfile& profile, const core::Map& map);
bool block_write_offered(const engine::ConnectionProfile& profile, bool writable_group);

// The tab's summary of `map`, worked out again only when the unit's map is another one.
const DeviceMapSummary& device_map_summary(DeviceViewCache& cache, const std::shared_ptr<const core::Map>& map);

// The stored sub-tab, Registers while none is chosen or when Block write is not offered.
DeviceView resolve_sub_tab(std::optional<DeviceView> stored, bool block_write);

// One chip of the header.
struct DeviceSubTab {
    DeviceView view = DeviceView::Registers;
    std::string label;
    Glyph glyph = Glyph::Rows3;
    bool operator==(const DeviceSubTab&) const = default;
};
// "Registers" ("Coils" for a map of coils with no input or holding register), "Chart", "Traffic", and
// "Block write" when offered.
std::vector<DeviceSubTab> device_sub_tabs(const core::Map& map, bool block_write);
std::vector<DeviceSubTab> device_sub_tabs(const KindCounts& kinds, bool block_write);

// The mbpoll command that reads the first planned block of the kind, on Serial RTU and Modbus TCP
// only; none otherwise or when nothing of the kind is read.
std::optional<std::string> device_mbpoll_command(const engine::ConnectionProfile& profile, std::uint8_t unit,
                                                 const core::Map& map, core::RegisterKind kind);

// ---- The banners ----

// The banners of one frame, in the order they are drawn: the failed link, the closed (or opening)
// link, the unit that backs off, the alarm and the map's note.
enum class DeviceBanner : std::uint8_t { Connection, Closed, Unit, Alarm, MapNote };

// Which banners show: the connection's while its link has failed, the closed link's while it is
// disconnected or connecting, else the unit's while it backs off after missed replies; the alarm line
// whenever there is an alarm; the map's note on Registers only.
std::vector<DeviceBanner> device_banners(const engine::ConnStatus& conn, const engine::UnitStatus& unit,
                                         const core::Map& map, bool alarm, bool registers_tab);

// The device's alarm as one line: no title means no alarm; a present title may be empty.
struct AlarmLine {
    std::optional<std::string> title;
    std::string detail;
    bool operator==(const AlarmLine&) const = default;
};
// The alarm line of the map's alarm registers ("door_open" and "alarm" bits, an "alarm_code" enum)
// with the room temperature ("temp_room") and its trend. Readings outside the map are skipped.
AlarmLine alarm_line(const core::Map& map, const engine::UnitStatus& unit);

// ---- One frame ----

// What the tab can show: a label for a connection or unit the status lacks, the map's failure, or the
// header, the banners and the sub-tab.
enum class DeviceLook : std::uint8_t { NotLoaded, NoUnit, MapFailed, Ready };

// What the frame draws. Pointers point into the published status, read-locked for the frame.
struct DeviceViewFrame {
    DeviceLook look = DeviceLook::NotLoaded;
    const engine::ConnStatus* conn = nullptr;
    const engine::UnitStatus* unit = nullptr;
    const core::Map* map = nullptr;  // the unit's, while it is loaded
    core::RegisterKind kind = core::RegisterKind::Holding;
    DeviceView view = DeviceView::Registers;  // the sub-tab shown
    std::vector<DeviceSubTab> sub_tabs;
    std::optional<std::string> mbpoll_command;  // none: nothing to copy
    std::vector<DeviceBanner> banners;          // the alarm's texts are in the state's cache
};

// Finds the tab's unit and, with its map loaded, settles the kind and the sub-tab in the state, keeps
// the mbpoll command per connection revision and kind and the alarm line per unit revision, and makes
// the traffic sub-tab's state when it shows.
DeviceViewFrame device_view_frame(DeviceViewState& state, const engine::SharedState& status);

// A button of a banner.
enum class BannerAction : std::uint8_t { Retry, EditConnection, Connect, TryNow, Bus };

// What the user did in one frame, as the draw file saw it.
struct DeviceViewInput {
    std::optional<DeviceView> sub_tab_picked;  // a chip or the More menu
    bool copy_clicked = false;                 // "Copy as mbpoll"
    bool edit_map_clicked = false;
    bool scan_clicked = false;     // "Scan address ranges"
    bool polling_clicked = false;  // "Disable polling" or "Enable polling"
    std::optional<BannerAction> banner;
};

// What one frame's input comes to, besides the changes to the tab's state.
struct DeviceViewStep {
    ViewOutcome outcome;
    std::optional<std::string> clipboard;
    // The step changed what the frame drew: it is better not shown, and the next one drawn at once.
    bool redraw = false;
};

// The end of a frame: the readings export under way followed (it ends whichever sub-tab shows), then,
// with the unit's map loaded, the input: the sub-tab picked, the command copied with the toast "Copied
// as mbpoll", the map, the scan, the bus and the connection's window asked of the pane host, the unit's
// polling switched, Retry and Connect queueing a connect, Try now a retry of the unit.
DeviceViewStep device_view_step(DeviceViewState& state, const DeviceViewFrame& frame,
                                const DeviceViewInput& input);

}  // namespace korvel::app
