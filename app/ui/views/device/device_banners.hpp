#pragma once
// The full-width banners between a device tab's header and its body: the map that could not be loaded,
// the failed connection, the unit that does not answer, the device's alarm and the map's note. Each is
// made anew every frame from the published status; only the alarm line is kept, per status revision.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "korvel/core/map.hpp"
#include "korvel/engine/model.hpp"
#include "korvel/engine/shared.hpp"
#include "model/workbench/workspace.hpp"
#include "ui/kit/view_kit.hpp"
#include "ui/views/tab_body.hpp"

namespace korvel::ui {

enum class BannerSeverity : std::uint8_t { Info = 0, Warning = 1, Error = 2 };

// The banners of one frame, in the order they are drawn: the failed link, the closed (or opening)
// link, the unit that backs off, the alarm and the map's note.
enum class DeviceBanner : std::uint8_t { Connection, Closed, Unit, Alarm, MapNote };

// The device's alarm as one line: no title means no alarm; a present title may be empty.
struct AlarmLine {
    std::optional<std::string> title;
    std::string detail;
    bool operator==(const AlarmLine&) const = default;
};

// ---- Pure parts ----

// Which banners show: the connection's while its link has failed, the closed link's while it is
// disconnected or connecting, else the unit's while it backs off after missed replies; the alarm line
// whenever there is an alarm; the map's note on Registers only.
std::vector<DeviceBanner> device_banners(const engine::ConnStatus& conn, const engine::UnitStatus& unit,
                                         const core::Map& map, bool alarm, bool registers_tab);

// "{short title} {endpoint}." from the failure's error text and the transport's endpoint.
std::string conn_problem_title(const engine::link_state::Failed& failure,
                               const engine::TransportProfile& transport);
// "Last try {age}; nothing is polled until it connects." and the failure's second text after a blank.
std::string conn_problem_detail(const engine::link_state::Failed& failure, std::uint64_t now_us);

// The closed link's banner: "The connection is closed." or "Connecting to {endpoint}…", and
// "Values below are the last read, {last read}; nothing is polled until it connects."
std::string closed_banner_title(const engine::LinkState& link, const engine::TransportProfile& transport);
std::string closed_banner_detail(std::string_view last_read);

// Whole seconds to the next try, rounded up; 0 when it is due.
std::uint64_t backoff_seconds(std::uint64_t next_try_us, std::uint64_t now_us);
// The wall-clock time of day of the unit's newest present reading as "HH:MM:SS", from its age on the
// engine clock and the local time now (seconds, the local offset included); "none yet" without one.
std::string last_good_read_text(const engine::UnitStatus& unit, std::uint64_t now_us,
                                std::int64_t local_now_s);
std::string unit_problem_title(std::uint8_t unit);
std::string unit_problem_detail(std::uint32_t timeouts, std::uint32_t timeout_ms, std::uint64_t backoff_s,
                                std::string_view last_read);

// The alarm line of the map's alarm registers ("door_open" and "alarm" bits, an "alarm_code" enum)
// with the room temperature ("temp_room") and its trend. Readings outside the map are skipped.
AlarmLine alarm_line(const core::Map& map, const engine::UnitStatus& unit);

// ---- Widgets ----

// One banner across the available width: the severity's icon in `accent`, the title and the detail,
// and the buttons of `actions` at the right (stacked under the text when narrow). Returns, per action,
// whether it was clicked.
std::vector<bool> show_device_banner(Ui& ui, const ThemeColors& theme, BannerSeverity severity,
                                     Color32 accent, std::string_view title, std::string_view detail,
                                     std::span<const ButtonSpec> actions = {});

// The banner that stands for the whole view when the unit's map is not loaded.
void show_map_failure_banner(Ui& ui, const ThemeColors& theme, const engine::UnitStatus& unit);

// The banners of a frame, with their buttons' effects: Retry and Connect queue Connect, Edit connection sets
// `edit_connection`, Try now queues RetryUnitNow, Bus sets `open_bus`. The alarm line is kept in the
// state's cache.
void show_device_banners(Ui& ui, ViewContext& ctx, app::DeviceViewState& state,
                         const engine::ConnStatus& conn, const engine::UnitStatus& unit, const core::Map& map,
                         bool registers_tab);

}  // namespace korvel::ui
