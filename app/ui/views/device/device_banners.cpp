/*
 * Turns one connection's and unit's published status into an ordered list of banners, then draws
 * each with its buttons. `device_banners` does the choosing, small text functions fill in titles
 * and details, and `show_device_banner` hands the result to the shared error card.
 * `show_device_banners` ties them together each frame: it first refreshes the cached alarm line,
 * because the choice of banners depends on whether that line has a title. Clicks do not act on the
 * engine directly; they push commands onto the context's queue or set flags in the view state for
 * others to pick up.
 */
#include "ui/views/device/device_banners.hpp"

#include <algorithm>
#include <variant>

#include <fmt/format.h>

#include "korvel/core/value.hpp"
#include "model/texts/chart_numbers.hpp"
#include "model/texts/connect_error.hpp"
#include "model/views/device/decode_text.hpp"
#include "model/views/device/register_rows.hpp"
#include "model/workbench/rows.hpp"
#include "ui/kit/view_kit.hpp"
#include "ui/views/connect_failure.hpp"
#include "ui/views/device/write_panel.hpp"

namespace korvel::ui {

namespace {

constexpr float kMinContent = 28;
constexpr float kFillShare = 0.09f;
// In the register's own unit, and exclusive: a change from 21.50 to 21.58 counts as rising, one
// from 21.50 to 21.53 gives no trend word.
constexpr float kTrendThreshold = 0.05f;
constexpr std::size_t kTrendSpan = 10;

// Gives nothing for non-numeric kinds such as Bits or Enum, so a register that merely has the
// room's name adds no text to the alarm line.
std::optional<double> number_of(const core::DisplayValue& v) {
    if (const auto* i = std::get_if<core::display_value::Int>(&v)) return double(i->value);
    if (const auto* f = std::get_if<core::display_value::Float>(&v)) return f->value;
    return std::nullopt;
}

// The trend word of a history: the newest sample against the one ten places before it.
std::string_view trend_word(const engine::History& h) {
    // Eleven samples are the least that work: the newest is then index 10 and the one compared
    // with it index 0. With ten or fewer the index below would wrap around, as it is unsigned.
    if (h.samples.size() <= kTrendSpan) return {};
    const float newest = h.samples.back();
    const float before = h.samples[h.samples.size() - 1 - kTrendSpan];
    const float change = newest - before;
    // The words start with a blank because they are appended straight after the value and unit. A
    // NaN on either side fails both comparisons and yields no word.
    if (change > kTrendThreshold) return " and rising";
    if (change < -kTrendThreshold) return " and falling";
    return {};
}

}  // namespace

std::vector<DeviceBanner> device_banners(const engine::ConnStatus& conn, const engine::UnitStatus& unit,
                                         const core::Map& map, bool alarm, bool registers_tab) {
    std::vector<DeviceBanner> out;
    // The link is tested before the unit and the three cases exclude each other, so a unit that
    // backs off is not reported while its link is down. `show_device_banners` relies on these
    // tests: it takes the Failed and BackingOff alternatives with std::get, which throws if the
    // variant holds something else.
    if (std::holds_alternative<engine::link_state::Failed>(conn.link))
        out.push_back(DeviceBanner::Connection);
    else if (!app::link_carries_readings(conn.link))
        out.push_back(DeviceBanner::Closed);
    else if (std::holds_alternative<engine::unit_state::BackingOff>(unit.state))
        out.push_back(DeviceBanner::Unit);
    if (alarm) out.push_back(DeviceBanner::Alarm);
    if (registers_tab && map.note) out.push_back(DeviceBanner::MapNote);
    return out;
}

std::string conn_problem_title(const engine::link_state::Failed& failure,
                               const engine::TransportProfile& transport) {
    // `ep` is only a view into this string, so the string has to stay alive until the
    // classification below has returned.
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

// Ceiling division, so a wait that is still running never reads as 0 s: 1.5 s left gives 2,
// exactly 2 s gives 2. The early return also keeps the unsigned subtraction from wrapping when the
// time has already passed.
std::uint64_t backoff_seconds(std::uint64_t next_try_us, std::uint64_t now_us) {
    if (next_try_us <= now_us) return 0;
    return (next_try_us - now_us + engine::micros_per_second - 1) / engine::micros_per_second;
}

std::string last_good_read_text(const engine::UnitStatus& unit, std::uint64_t now_us,
                                std::int64_t local_now_s) {
    // Values are paired with registers by index, so only the part both lists share is looked at;
    // without a map nothing is, and the answer is "none yet".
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
    // fmt prints a std::uint8_t as a number, where an iostream would print it as a character.
    return fmt::format("Unit {} is not answering.", unit);
}

std::string unit_problem_detail(std::uint32_t timeouts, std::uint32_t timeout_ms, std::uint64_t backoff_s,
                                std::string_view last_read) {
    return fmt::format(
        "{} timeouts of {} ms in a row; polling backs off and tries again in {} s. Values below are the last "
        "good read, {}.",
        timeouts, timeout_ms, backoff_s, last_read);
}

// One pass over the registers gathers three pieces: the code's text, the set bits and the room
// reading. They are joined only afterwards, so the room comes first in the detail whatever the
// register order. With several non-zero codes the last one wins; with several room readings the
// first one does.
AlarmLine alarm_line(const core::Map& map, const engine::UnitStatus& unit) {
    const std::size_t n = std::min(map.registers.size(), unit.values.size());
    std::optional<std::string> alarm_text;
    std::vector<std::pair<std::size_t, std::string_view>> bits;
    std::string room;
    for (std::size_t i = 0; i < n; ++i) {
        const core::Register& reg = map.registers[i];
        const engine::ValueSlot& slot = unit.values[i];
        if (!slot.present) continue;
        const bool bits_reg = reg.type.kind == core::DataTypeKind::Bits && !reg.bits.empty();
        const bool code_reg = reg.type.kind == core::DataTypeKind::Enum && reg.name == "alarm_code";
        const bool room_reg = reg.name == "temp_room";
        // Tested before decoding, so registers that cannot contribute cost no decode.
        if (!bits_reg && !code_reg && !room_reg) continue;
        const core::DecodedValue d = core::decode_register_value(reg, app::slot_words(slot));
        if (bits_reg) {
            if (const auto* b = std::get_if<core::display_value::Bits>(&d.value)) {
                for (std::size_t bit = 0; bit < reg.bits.size(); ++bit) {
                    const std::string& name = reg.bits[bit];
                    if ((name == "door_open" || name == "alarm") && (b->value >> (bit % 16)) & 1u)
                        bits.emplace_back(bit, name);
                }
            }
        }
        if (code_reg) {
            // Key 0 means no alarm. Any other key raises one even without a label: key 7 missing
            // from the labels gives "alarm_code 7: unknown."
            if (const auto* e = std::get_if<core::display_value::Enum>(&d.value); e && e->key != 0) {
                const auto label = reg.enum_labels.find(e->key);
                alarm_text =
                    fmt::format("{} {}: {}.", reg.name, e->key,
                                label == reg.enum_labels.end() ? std::string("unknown") : label->second);
            }
        }
        if (room_reg && room.empty()) {
            if (const std::optional<double> number = number_of(d.value)) {
                room = "Room at ";
                app::format_grouped_decimal(room, app::register_chart_decimals(reg), *number);
                if (!reg.unit.empty()) {
                    room += ' ';
                    room += reg.unit;
                }
                // Histories are a separate list that may be shorter than the values; a register
                // without one simply gets no trend.
                if (i < unit.histories.size()) room += trend_word(unit.histories[i]);
                room += "; ";
            }
        }
    }
    // The room temperature alone is no alarm, so what was gathered for it is dropped here.
    if (!alarm_text && bits.empty()) return AlarmLine{};
    std::string detail = room;
    for (std::size_t k = 0; k < bits.size(); ++k) {
        if (k > 0) detail += "; ";
        detail += fmt::format("status bit {} {} is set", bits[k].first, bits[k].second);
    }
    // The room text brings its own separator, which is left dangling when a code was found but no
    // bit is set: "Room at 21.5 °C; " becomes "Room at 21.5 °C." With a bit set, it instead joins
    // the two parts.
    if (detail.ends_with("; ")) detail.resize(detail.size() - 2);
    // A code alone leaves nothing to end with a full stop.
    if (!detail.empty()) detail += '.';
    // When only bits are set the title is present but empty. It must not become nullopt, since the
    // caller shows the banner by the title's presence.
    return AlarmLine{alarm_text.value_or(std::string()), std::move(detail)};
}

std::vector<bool> show_device_banner(Ui& ui, const ThemeColors& t, BannerSeverity severity, Color32 accent,
                                     std::string_view title, std::string_view detail,
                                     std::span<const ButtonSpec> actions) {
    // The severity is cast to NoticeKind by number, so the enumerators of the two types must keep
    // matching values.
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

void show_device_banners(Ui& ui, ViewContext& ctx, app::DeviceViewState& state,
                         const engine::ConnStatus& conn, const engine::UnitStatus& unit, const core::Map& map,
                         bool registers_tab) {
    const ThemeColors& t = ctx.theme;
    app::DeviceViewCache& cache = state.cache;
    const std::uint64_t revision = app::unit_revision(ctx.status.revision, unit);
    // The line is rebuilt only when the revision differs, so registers are not decoded on every
    // frame. The separate flag covers the first frame, when no revision has been stored yet.
    if (!cache.alarm_valid || cache.alarm_revision != revision) {
        AlarmLine line = alarm_line(map, unit);
        cache.alarm_title = std::move(line.title);
        cache.alarm_detail = std::move(line.detail);
        cache.alarm_revision = revision;
        cache.alarm_valid = true;
    }
    // The failure's age and the retry countdown are measured from the status's own time stamp, so
    // they stand still until `changed_at` moves.
    const std::uint64_t now = ctx.status.changed_at;
    for (const DeviceBanner banner :
         device_banners(conn, unit, map, cache.alarm_title.has_value(), registers_tab)) {
        switch (banner) {
            case DeviceBanner::Connection: {
                const auto& failure = std::get<engine::link_state::Failed>(conn.link);
                const ButtonSpec buttons[] = {
                    {.label = "Edit connection", .icon = std::string(icon::pencil), .compact = true},
                    {.label = "Retry", .icon = std::string(icon::refresh_cw), .compact = true},
                };
                const std::vector<bool> hit =
                    show_device_banner(ui, t, BannerSeverity::Error, t.danger,
                                       conn_problem_title(failure, conn.profile.transport),
                                       conn_problem_detail(failure, now), buttons);
                // `hit` follows the order of `buttons`: 0 is Edit connection, 1 is Retry.
                // Reordering the buttons means changing these indices too.
                if (hit[1]) ctx.engine_queue.push_back(engine::cmd::Connect{state.connection});
                if (hit[0]) state.edit_connection = true;
                break;
            }
            case DeviceBanner::Closed: {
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
                // Indexing the result directly needs exactly this one button to be passed; the
                // connecting case has none and has already left the switch.
                if (show_device_banner(ui, t, BannerSeverity::Warning, t.warning, title, detail, buttons)[0])
                    ctx.engine_queue.push_back(engine::cmd::Connect{state.connection});
                break;
            }
            case DeviceBanner::Unit: {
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
                // Again by position: 0 is Bus, 1 is Try now. The command names both connection and
                // unit, so the retry is aimed at this unit alone.
                if (hit[1])
                    ctx.engine_queue.push_back(engine::cmd::RetryUnitNow{state.connection, state.unit});
                if (hit[0]) state.open_bus = true;
                break;
            }
            case DeviceBanner::Alarm:
                // The dereference holds because `device_banners` lists Alarm only when the title
                // was present, and the loop leaves the cache unchanged. The map's note below is
                // guarded the same way.
                show_device_banner(ui, t, BannerSeverity::Warning, t.warning, *cache.alarm_title,
                                   cache.alarm_detail);
                break;
            case DeviceBanner::MapNote:
                show_device_banner(ui, t, BannerSeverity::Info, t.link, "", *map.note);
                break;
        }
    }
}

}  // namespace korvel::ui
