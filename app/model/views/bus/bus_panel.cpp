// The bus panel's figures, notices and buttons.
#include "model/views/bus/bus_panel.hpp"

#include <algorithm>
#include <cmath>
#include <variant>

#include <fmt/format.h>

#include "korvel/core/overloaded.hpp"
#include "korvel/core/text.hpp"
#include "korvel/core/value.hpp"
#include "model/desktop/serial_ports.hpp"
#include "model/views/bus/bus_inspector.hpp"
#include "model/views/bus/bus_view.hpp"
#include "model/texts/register_text.hpp"

namespace korvel::app {

namespace {

namespace us = engine::unit_state;

// Icon glyphs by code point.
constexpr std::string_view kBusPanelIconUsb = "\xee\x8d\x96";            // U+E356
constexpr std::string_view kBusPanelIconEthernetPort = "\xee\x98\xa0";   // U+E620
constexpr std::string_view kBusPanelIconTimer = "\xee\x87\xa0";          // U+E1E0
constexpr std::string_view kBusPanelIconActivity = "\xee\x80\xb8";       // U+E038
constexpr std::string_view kBusPanelIconWaves = "\xee\x8a\x83";          // U+E283
constexpr std::string_view kBusPanelIconClock = "\xee\x82\x87";          // U+E087
constexpr std::string_view kBusPanelIconCircleX = "\xee\x82\x84";        // U+E084
constexpr std::string_view kBusPanelDash = "\xe2\x80\x94";               // —
constexpr std::string_view kBusPanelDot = " \xc2\xb7 ";                  // " · "

constexpr std::uint32_t kBusPanelSlowTimerMs = 3;  // an FTDI timer from here on delays replies noticeably
// Only a share above this is coloured; exactly 60% is not.
constexpr double kBusPanelBusyWarnPercent = 60.0;
// Least width of a cell: all six figures fit in one row from 816 on.
constexpr float kBusPanelCellWidth = 136;
constexpr float kBusPanelCellHeight = 60;

// Positions in the engine's unit state variant, compared with index(). They must follow the order
// of its alternatives: inserting one before them would shift their meaning without a compile
// error.
constexpr std::size_t kBusPanelStateNoReply = 2;
constexpr std::size_t kBusPanelStateDisabled = 4;

std::string bus_panel_whole(double v) {
    return core::format_fixed_decimals(v, 0);
}

// Starts from the baud rate and framing as the lower text and lets the transport fill in or
// replace the rest. The visitor has no catch-all case, so a new transport type does not compile
// until it gets its own text here.
BusFigure bus_panel_port_figure(const engine::ConnStatus& conn, const BusViewState& state) {
    const core::LineSettings line = bus_panel_line_or_default(conn.profile.transport);
    const std::string framing = fmt::format("{} {}", line.baud, core::format_line_settings(line));
    BusFigure f{std::nullopt, "Port", "", framing, kBusPanelIconUsb};
    std::visit(core::Overloaded{
                   [&](const engine::RtuTransport&) {
                       // Leaves only this lambda: without a port description the figure is still
                       // returned, with an empty value and the framing below it.
                       if (!state.port_description) return;
                       f.value = std::string(port_shown_name(*state.port_description));
                       if (state.port_description->label)
                           f.sub = framing + std::string(kBusPanelDot) + *state.port_description->label;
                   },
                   [&](const engine::TcpTransport& t) { f.value = fmt::format("{}:{}", t.host, t.port); },
                   [&](const engine::RtuOverTcpTransport& t) {
                       f.icon = kBusPanelIconEthernetPort;
                       f.value = fmt::format("{}:{}", t.host, t.port);
                       f.sub = framing + std::string(kBusPanelDot) + "RTU over TCP";
                   },
                   [&](const engine::SimulatorTransport&) {
                       f.value = "pty";
                       f.sub = framing + std::string(kBusPanelDot) + "simulator";
                   },
               },
               conn.profile.transport);
    return f;
}

// Prefers the latency timer read from the adapter, which only a serial port can have, and
// otherwise falls back to the measured latency, or a dash when nothing has been measured. The
// lower text tells the two apart, because the measured value also includes the turnaround time.
BusFigure bus_panel_latency_figure(const engine::ConnStatus& conn, const BusViewState& state) {
    const bool serial = std::holds_alternative<engine::RtuTransport>(conn.profile.transport);
    BusFigure f{std::nullopt, "Adapter latency", "", "", kBusPanelIconClock};
    if (serial && state.port_description && state.port_description->latency_known) {
        const std::uint32_t ms = state.port_description->latency_ms;
        f.value = fmt::format("{} ms", ms);
        f.sub = "FTDI latency timer";
        // Timers of 1 and 2 ms stay neutral. The limit is the one that brings up the latency
        // notice, so the coloured figure and the notice appear together.
        if (ms >= kBusPanelSlowTimerMs) {
            f.sub += " \xc2\xb7 1 ms is safe";
            f.value_tone = Tone::Warning;
        }
        return f;
    }
    // Rounded to whole milliseconds, so 2300 us reads "2 ms".
    f.value = state.adapter_latency_us ? bus_panel_whole(*state.adapter_latency_us / 1000.0) + " ms"
                                       : std::string(kBusPanelDash);
    f.sub = serial ? "adapter + turnaround" : "converter + network + turnaround";
    return f;
}

}  // namespace

core::LineSettings bus_panel_line_or_default(const engine::TransportProfile& transport) {
    if (auto line = transport_line(transport)) return *line;
    return core::LineSettings{19200, 8, core::Parity::Even, 1};
}

std::array<BusFigure, 6> bus_figures(const engine::ConnStatus& conn, const BusViewState& state) {
    const engine::BusStats& stats = conn.statistics;

    // Counts the planned reads of the units that take part in the cycle. With 3 and 2 blocks on
    // two active units and 4 on a disabled one, the figure says 5 reads. Both the flag and the
    // state are tested, so either one is enough to leave a unit out.
    std::size_t reads = 0;
    for (const engine::UnitStatus& u : conn.units)
        if (u.enabled && u.state.index() != kBusPanelStateDisabled)
            reads += bus_reads_of(state, u.unit).size();

    const InterFrameDelay gap = describe_inter_frame_delay(bus_panel_line_or_default(conn.profile.transport), conn.profile.inter_frame_us);
    // The order of the arguments matters: std::max returns its first argument when the comparison
    // is false, so a NaN becomes 0 here, as does a negative sum, before the value is cast to an
    // unsigned type.
    const double lost = std::max(0.0, std::round(double(stats.timed_out_ms)));  // halves away from zero

    return {
        bus_panel_port_figure(conn, state),
        BusFigure{std::nullopt, "Cycle", bus_panel_whole(stats.cycle_ms) + " ms",
                  fmt::format("every {} ms \xc2\xb7 {} reads", conn.profile.interval_ms, reads), kBusPanelIconTimer},
        BusFigure{double(stats.occupancy_percent) > kBusPanelBusyWarnPercent ? std::optional(Tone::Warning)
                                                                        : std::nullopt,
                  "Bus busy", bus_panel_whole(stats.occupancy_percent) + "%", "of the last 10 s", kBusPanelIconActivity},
        BusFigure{std::nullopt, "t3.5", gap.value, gap.explanation, kBusPanelIconWaves},
        bus_panel_latency_figure(conn, state),
        BusFigure{stats.timeouts != 0 ? std::optional(Tone::Danger) : std::nullopt, "Lost to timeouts",
                  format_thousands(core::saturate_cast<std::uint64_t>(lost)) + " ms",
                  fmt::format("{} timeout{} \xc2\xb7 last minute", stats.timeouts, stats.timeouts == 1 ? "" : "s"),
                  kBusPanelIconCircleX},
    };
}

// Fits as many cells of the least width as possible, from one to six per row. A width of 500 gives
// 3 columns, 2 rows and a height of 120.
BusStripGrid bus_strip_grid(float width) {
    // A width that is not finite falls back to one column. This must come before the cast below,
    // since a NaN passes through clamp and converting it to int is undefined.
    const float fit = std::isfinite(width) ? std::floor(width / kBusPanelCellWidth) : 1.0f;
    const int columns = int(std::clamp(fit, 1.0f, 6.0f));
    // Division rounded up: 4 columns give (6 + 3) / 4 = 2 rows, the second one only partly filled.
    const int rows = (6 + columns - 1) / columns;
    return BusStripGrid{columns, rows, float(rows) * kBusPanelCellHeight};
}

std::vector<BusUnitNotice> bus_unit_notices(const engine::ConnStatus& conn, const BusViewState& state,
                                            std::uint64_t now_us) {
    // Counted before the loop, because the text for each silent unit depends on how many there are
    // in total.
    const auto silent = std::count_if(conn.units.begin(), conn.units.end(), [](const engine::UnitStatus& u) {
        return u.state.index() == kBusPanelStateNoReply;
    });
    std::vector<BusUnitNotice> out;
    for (const engine::UnitStatus& u : conn.units) {
        // Goes by the state the engine reports, not by the enabled flag, so the notice appears
        // once the state itself has changed.
        if (u.state.index() == kBusPanelStateDisabled) {
            out.push_back({BusNoticeKind::Disabled, u.unit,
                           fmt::format("Unit {} \xc2\xb7 {} is disabled.", u.unit, u.name),
                           "The scheduler skips it; the other devices get the bus back."});
            continue;
        }
        const auto* off = std::get_if<us::BackingOff>(&u.state);
        // Units that are waiting, polled or answering with an exception get no notice: an
        // exception is still an answer.
        if (off == nullptr) continue;
        // Used when several units are silent and the connection's total cannot be given to one of
        // them. A unit without an entry then counts 0 timeouts.
        const UnitTimeouts* entry = bus_timeouts_of(state.timeouts_per_unit, u.unit);
        // With one silent unit, every timeout of the connection is its own.
        const std::uint32_t count = silent == 1 && conn.statistics.timeouts >= 1 ? conn.statistics.timeouts
                                    : entry != nullptr                           ? entry->count
                                                                                 : 0;
        // The cost is count times timeout, so 3 timeouts of 500 ms make 1500 ms. The product is
        // computed in 64 bits, as two large 32-bit values could overflow.
        out.push_back(
            {BusNoticeKind::NoReply, u.unit,
             fmt::format("Unit {} \xc2\xb7 {} does not answer.", u.unit, u.name),
             fmt::format("{} timeout{} \xc3\x97 {} ms cost the other devices {} ms of bus time in the "
                         "last minute; backing off {} s, next try in {} s.",
                         count, count == 1 ? "" : "s", conn.profile.timeout_ms,
                         format_thousands(std::uint64_t(count) * conn.profile.timeout_ms),
                         bus_backoff_step_s(*off, state.timeouts_per_unit, u.unit),
                         next_try_in_seconds(off->next_attempt_us, now_us))});
    }
    return out;
}

// The arrays are static because the returned span only points to them; a local array would be gone
// when the caller reads it. The Enable button names no glyph and so has none.
std::span<const BusNoticeButton> bus_notice_buttons(BusNoticeKind kind) {
    static constexpr std::array<BusNoticeButton, 2> kSilent{{
        {BusNoticeAction::Disable, "Disable unit", Glyph::Ban},
        {BusNoticeAction::Retry, "Try now", Glyph::RefreshCw},
    }};
    static constexpr std::array<BusNoticeButton, 1> kDisabled{{{BusNoticeAction::Enable, "Enable unit"}}};
    if (kind == BusNoticeKind::NoReply) return kSilent;
    return kDisabled;
}

std::optional<BusLatencyNotice> bus_latency_notice(const engine::ConnStatus& conn,
                                                   const std::optional<PortDescription>& port) {
    // Tested first, so that a port description still held in the tab brings no notice once the
    // connection uses another transport.
    if (!std::holds_alternative<engine::RtuTransport>(conn.profile.transport)) return std::nullopt;
    if (!port || !port->latency_known || port->latency_ms < kBusPanelSlowTimerMs) return std::nullopt;
    // The name goes into a command the user pastes into a shell.
    if (!is_kernel_name(port->kernel_name)) return std::nullopt;
    // The command pipes into tee under sudo because a plain redirection would be opened by the
    // user's own shell, without root rights, and the write would be refused.
    return BusLatencyNotice{
        fmt::format("Adapter latency timer at {} ms.", port->latency_ms),
        fmt::format("The FTDI holds every short reply up to {} ms before the host sees it, about half of each "
                    "read here. Set it to 1 ms:",
                    port->latency_ms),
        fmt::format("echo 1 | sudo tee /sys/bus/usb-serial/devices/{}/latency_timer", port->kernel_name)};
}

// The notices and the timeline get the same `now_us`, so the seconds to the next try and the right
// edge of the 2 s window refer to one moment. The timeline part keeps a pointer to `conn`, so the
// frame must not outlive it.
BusPanelFrame bus_panel_frame(const BusViewState& state, const engine::ConnStatus& conn, std::uint64_t now_us,
                              core::AddressNotation notation) {
    return BusPanelFrame{
        bus_figures(conn, state), bus_unit_notices(conn, state, now_us),
        bus_latency_notice(conn, state.port_description),
        bus_timeline_frame(conn, state.port_description, state.full_cycle, now_us, notation)};
}

}  // namespace korvel::app
