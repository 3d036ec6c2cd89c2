#include "ui/views/device/device_banners.hpp"

#include <algorithm>
#include <variant>

#include <fmt/format.h>

#include "model/texts/connect_error.hpp"
#include "model/views/device/decode_text.hpp"
#include "model/workbench/rows.hpp"
#include "ui/kit/drawing.hpp"
#include "ui/kit/lucide_icons.hpp"
#include "ui/kit/text_layout.hpp"
#include "ui/views/connect_failure.hpp"
#include "ui/views/device/write_panel.hpp"

namespace korvel::ui {

namespace {

constexpr float kPadLeft = 12;
constexpr float kPadRight = 8;
constexpr float kPadY = 4;
constexpr float kMinContent = 28;
constexpr float kButtonGap = 6;
constexpr float kStackGap = 4;
constexpr float kStackRow = 28;
constexpr float kStackIndent = 22;  // past the icon and its gap
constexpr float kBannerIconSize = 14;
constexpr float kIconGap = 8;
constexpr float kFillShare = 0.09f;

}  // namespace

bool banner_stacks(float width) {
    return width < kBannerStackWidth;
}

std::string conn_problem_title(const engine::link_state::Failed& failure,
                               const engine::TransportProfile& transport) {
    const std::optional<std::string> endpoint = connect_endpoint(transport);
    std::optional<std::string_view> ep;
    if (endpoint) ep = *endpoint;
    return app::classify_connect_error(failure.text, ep) + ".";
}

std::string conn_problem_detail(const engine::link_state::Failed& failure, std::uint64_t now_us) {
    std::string out = fmt::format("Last try {}; nothing is polled until it connects.",
                                  failure_age_text(now_us, failure.at));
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
    std::vector<bool> clicked(actions.size(), false);
    const float width = ui.available_width();
    const bool stacked = banner_stacks(width);
    const float content_w = std::max(0.0f, width - kPadLeft - kPadRight);

    float actions_w = 0;
    float actions_h = 0;
    for (const ButtonSpec& spec : actions) {
        const ButtonLayout l = button_layout(ui, spec);
        actions_w += l.width;
        actions_h = std::max(actions_h, l.height);
    }
    if (!actions.empty()) actions_w += kButtonGap * float(actions.size() - 1);

    const float text_w =
        stacked || actions.empty() ? content_w : std::max(0.0f, content_w - actions_w - kButtonGap);
    TextJob job = notice_text_job(title, detail, t);
    job.wrap_width = std::max(text_w - kBannerIconSize - kIconGap, 0.0f);
    const float text_h = std::max(kBannerIconSize, layout_text(job).height);
    float inner_h =
        stacked ? text_h + (actions.empty() ? 0 : kStackGap + kStackRow) : std::max(text_h, actions_h);
    inner_h = std::max(inner_h, kMinContent);

    const Rect frame = ui.allocate_rect(Size{width, inner_h + 2 * kPadY});
    Painter& p = ui.painter();
    if (ui.is_visible(frame)) p.fill(frame, lerp_color(accent, t.fill_base, kFillShare));
    const Rect content{frame.x + kPadLeft, frame.y + kPadY, content_w, inner_h};
    const Notice notice{NoticeKind(severity), accent, title, t, detail};
    const float text_y = stacked ? content.y : content.y + 0.5f * (inner_h - text_h);
    {
        Ui text = ui.child(Rect{content.x, text_y, text_w, text_h}, Flow::TopDown, ui.auto_id());
        show_notice_line(text, notice);
    }
    if (!actions.empty()) {
        const Rect row = stacked ? Rect{content.x + kStackIndent, content.y + text_h + kStackGap,
                                        std::max(0.0f, content_w - kStackIndent), kStackRow}
                                 : content;
        Ui buttons = ui.child(row, stacked ? Flow::LeftToRight : Flow::RightToLeft, ui.auto_id());
        buttons.set_spacing(kButtonGap, 0);
        buttons.set_cross(Cross::Center);
        for (std::size_t i = 0; i < actions.size(); ++i)
            clicked[i] = show_button(buttons, actions[i]).clicked;
    }
    const float line_y = frame.y + frame.height - 0.5f;
    if (ui.is_visible(frame))
        p.line(Point{frame.x, line_y}, Point{frame.x + frame.width, line_y}, t.fill_popup);
    return clicked;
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
                                       conn_problem_detail(failure, now), buttons);
                if (hit[1]) in.banner = app::BannerAction::Retry;
                if (hit[0]) in.banner = app::BannerAction::EditConnection;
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
