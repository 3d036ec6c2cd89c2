#include "ui/views/device/device_banners.hpp"

#include <algorithm>
#include <variant>

#include <fmt/format.h>

#include "model/texts/connect_error.hpp"
#include "model/views/device/decode_text.hpp"
#include "model/views/device/register_rows.hpp"
#include "model/workbench/problems.hpp"
#include "model/workbench/rows.hpp"
#include "ui/kit/view_kit.hpp"
#include "ui/views/connect_failure.hpp"
#include "ui/views/device/write_panel.hpp"

namespace korvel::ui {

namespace {

constexpr float kMinContent = 28;
constexpr float kFillShare = 0.09f;

}  // namespace

std::string conn_problem_title(const engine::link_state::Failed& failure,
                               const engine::TransportProfile& transport) {
    const std::optional<std::string> endpoint = connect_endpoint(transport);
    std::optional<std::string_view> ep;
    if (endpoint) ep = *endpoint;
    return app::classify_connect_error(failure.text, ep) + ".";
}

std::string conn_problem_detail(const engine::link_state::Failed& failure,
                                const engine::TransportProfile& transport, std::uint64_t now_us) {
    const std::string reason = app::connect_failure_reason(failure.text, app::endpoint_text(transport));
    std::string out = fmt::format("Last try {}{}{}; nothing is polled until it connects.",
                                  failure_age_text(now_us, failure.at), reason.empty() ? "" : ": ", reason);
    if (failure.hint) {
        out += ' ';
        out += *failure.hint;
    }
    return out;
}

std::string closed_banner_title(const engine::LinkState& link, const engine::TransportProfile& transport) {
    if (!std::holds_alternative<engine::link_state::Connecting>(link)) return "The connection is closed.";
    const std::optional<std::string> endpoint = connect_endpoint(transport);
    return endpoint ? fmt::format("Connecting to {}\u2026", *endpoint) : std::string("Connecting\u2026");
}

std::string closed_banner_detail(std::string_view last_read) {
    return fmt::format("Values below are the last read, {}; nothing is polled until it connects.", last_read);
}

std::uint64_t backoff_seconds(std::uint64_t next_try_us, std::uint64_t now_us) {
    if (next_try_us <= now_us) return 0;
    return (next_try_us - now_us + engine::micros_per_second - 1) / engine::micros_per_second;
}

std::string last_good_read_text(const engine::UnitStatus& unit, std::uint64_t now_us,
                                std::int64_t local_now_s) {
    const std::size_t n = unit.map ? std::min(unit.values.size(), unit.map->registers.size()) : 0;
    std::optional<std::uint64_t> newest;
    for (std::size_t i = 0; i < n; ++i) {
        const engine::ValueSlot& v = unit.values[i];
        if (v.present && (!newest || v.at_us > *newest)) newest = v.at_us;
    }
    if (!newest) return "none yet";
    return app::write_time_of_day(local_now_s, now_us, *newest);
}

std::string unit_problem_title(std::uint8_t unit) {
    return fmt::format("Unit {} is not answering.", unit);
}

std::string unit_problem_detail(std::uint32_t timeouts, std::uint32_t timeout_ms, std::uint64_t backoff_s,
                                std::string_view last_read) {
    return fmt::format(
        "{} timeouts of {} ms in a row; polling backs off and tries again in {} s. Values below are the last "
        "good read, {}.",
        timeouts, timeout_ms, backoff_s, last_read);
}

std::vector<bool> show_device_banner(Ui& ui, const ThemeColors& t, BannerSeverity severity, Color32 accent,
                                     std::string_view title, std::string_view detail,
                                     std::span<const ButtonSpec> actions) {
    return show_error_card(ui, ErrorCard{.text = notice_text_job(title, detail, t),
                                         .glyph = notice_glyph(NoticeKind(severity)),
                                         .glyph_color = accent,
                                         .fill = background_tint(t, accent, kFillShare),
                                         .least_height = kMinContent,
                                         .actions = actions,
                                         .rule = true});
}

void show_map_failure_banner(Ui& ui, const ThemeColors& t, const engine::UnitStatus& unit) {
    const std::string title = fmt::format("{} could not be loaded.", unit.map_file);
    show_device_banner(ui, t, BannerSeverity::Error, t.danger, title, unit.map_error.value_or("not loaded"));
}

void show_device_banners(Ui& ui, const ThemeColors& t, const app::DeviceViewFrame& f,
                         const app::DeviceViewCache& cache, std::uint64_t now, app::DeviceViewInput& in) {
    const engine::ConnStatus& conn = *f.conn;
    const engine::UnitStatus& unit = *f.unit;
    for (const app::DeviceBanner banner : f.banners) {
        switch (banner) {
            case app::DeviceBanner::Connection: {
                const auto& failure = std::get<engine::link_state::Failed>(conn.link);
                const ButtonSpec buttons[] = {
                    {.label = "Edit connection", .icon = std::string(icon::pencil), .compact = true},
                    {.label = "Retry", .icon = std::string(icon::refresh_cw), .compact = true},
                };
                const std::vector<bool> hit =
                    show_device_banner(ui, t, BannerSeverity::Error, t.danger,
                                       conn_problem_title(failure, conn.profile.transport),
                                       conn_problem_detail(failure, conn.profile.transport, now), buttons);
                if (hit[1]) in.banner = app::BannerAction::Retry;
                if (hit[0]) in.banner = app::BannerAction::EditConnection;
                ask_frame_when_age_changes(ui, now, failure.at);
                break;
            }
            case app::DeviceBanner::Closed: {
                const std::string title = closed_banner_title(conn.link, conn.profile.transport);
                const std::string detail =
                    closed_banner_detail(last_good_read_text(unit, now, local_now_seconds()));
                // While it connects there is nothing to ask for.
                if (std::holds_alternative<engine::link_state::Connecting>(conn.link)) {
                    show_device_banner(ui, t, BannerSeverity::Warning, t.warning, title, detail);
                    break;
                }
                const ButtonSpec buttons[] = {
                    {.label = "Connect", .icon = std::string(icon::plug), .compact = true},
                };
                if (show_device_banner(ui, t, BannerSeverity::Warning, t.warning, title, detail, buttons)[0])
                    in.banner = app::BannerAction::Connect;
                break;
            }
            case app::DeviceBanner::Unit: {
                const auto& back_off = std::get<engine::unit_state::BackingOff>(unit.state);
                const ButtonSpec buttons[] = {
                    {.label = "Bus", .compact = true},
                    {.label = "Try now", .icon = std::string(icon::refresh_cw), .compact = true},
                };
                const std::string detail =
                    unit_problem_detail(back_off.failures, conn.profile.timeout_ms,
                                        backoff_seconds(back_off.next_attempt_us, now),
                                        last_good_read_text(unit, now, local_now_seconds()));
                const std::vector<bool> hit = show_device_banner(
                    ui, t, BannerSeverity::Error, t.danger, unit_problem_title(unit.unit), detail, buttons);
                if (hit[1]) in.banner = app::BannerAction::TryNow;
                if (hit[0]) in.banner = app::BannerAction::Bus;
                // The countdown reads differently at each whole second before the next try.
                if (back_off.next_attempt_us > now) {
                    const std::uint64_t left = (back_off.next_attempt_us - now) % engine::micros_per_second;
                    const double s = double(left == 0 ? engine::micros_per_second : left) / 1e6;
                    ui.kit().repaint().request_at(ui.kit().now() + s + 1e-3);
                }
                break;
            }
            case app::DeviceBanner::Alarm:
                show_device_banner(ui, t, BannerSeverity::Warning, t.warning, *cache.alarm_title,
                                   cache.alarm_detail);
                break;
            case app::DeviceBanner::MapNote:
                show_device_banner(ui, t, BannerSeverity::Info, t.link, "", *f.map->note);
                break;
        }
    }
}

}  // namespace korvel::ui
