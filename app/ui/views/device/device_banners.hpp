#pragma once
// The full-width banners between a device tab's header and its body: the map that could not be loaded,
// the failed connection, the unit that does not answer, the device's alarm and the map's note. Which of
// them show, and the alarm line kept per unit revision, are the tab's frame's
// (model/views/device/device_step.hpp); their texts are made anew every frame from the published status.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "korvel/core/map.hpp"
#include "korvel/engine/model.hpp"
#include "korvel/engine/shared.hpp"
#include "model/views/device/device_step.hpp"
#include "model/workbench/workspace.hpp"
#include "ui/kit/view_kit.hpp"

namespace korvel::ui {

enum class BannerSeverity : std::uint8_t { Info = 0, Warning = 1, Error = 2 };

// ---- Pure parts ----

// "{short title} {endpoint}." from the failure's error text and the transport's endpoint.
std::string conn_problem_title(const engine::link_state::Failed& failure,
                               const engine::TransportProfile& transport);
// "Last try {age}: {reason}; nothing is polled until it connects." and the failure's second text after a
// blank; the reason is the error text (connect_failure_reason), left out when there is none.
std::string conn_problem_detail(const engine::link_state::Failed& failure,
                                const engine::TransportProfile& transport, std::uint64_t now_us);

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

// ---- Widgets ----

// One banner across the available width: the severity's icon in `accent`, the title and the detail,
// and the buttons of `actions` at the right (stacked under the text when narrow). Returns, per action,
// whether it was clicked.
std::vector<bool> show_device_banner(Ui& ui, const ThemeColors& theme, BannerSeverity severity,
                                     Color32 accent, std::string_view title, std::string_view detail,
                                     std::span<const ButtonSpec> actions = {});

// The banner that stands for the whole view when the unit's map is not loaded.
void show_map_failure_banner(Ui& ui, const ThemeColors& theme, const engine::UnitStatus& unit);

// The frame's banners, the alarm's texts from `cache`; a clicked button goes into `in`. `now_us` is the
// status's last-change time (engine clock).
void show_device_banners(Ui& ui, const ThemeColors& theme, const app::DeviceViewFrame& frame,
                         const app::DeviceViewCache& cache, std::uint64_t now_us, app::DeviceViewInput& in);

}  // namespace korvel::ui
