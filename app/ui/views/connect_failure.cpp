/*
 * Fills a view's body with an explanation when the connection's link is in the failed state, and
 * reports the two ways out of it, retry and edit. `show_connect_failure` is the entry: it takes
 * the failure from the status, builds the title and detail through the text helpers, then centres
 * icon, texts and buttons in one column. The helpers for endpoint, age, detail and layout work
 * from their arguments alone and keep no state.
 */
#include "ui/views/connect_failure.hpp"

#include <algorithm>
#include <variant>

#include <fmt/format.h>

#include "korvel/core/text.hpp"
#include "model/texts/connect_error.hpp"
#include "ui/kit/view_kit.hpp"

namespace korvel::ui {

namespace {

constexpr float kColumnMargin = 40;  // available width less the column's
constexpr float kMinColumn = 200;
constexpr float kMaxColumn = 440;
constexpr float kButtonRow = 190;  // the two buttons' usual width together
// Half the height of the column's box, which is therefore 200 high and centred on the body.
constexpr float kHalfBox = 100;
constexpr float kSpacingX = 6;
constexpr float kSpacingY = 8;
constexpr float kFailureIconSize = 28;
constexpr float kButtonIconSize = 14;

constexpr std::string_view kSlotsHint =
    " Check that it is powered and that no other client holds its Modbus TCP slots.";

// The hint speaks of Modbus TCP slots, so it applies to TCP and to a simulator without a line. RTU
// over TCP gets none, although it has a host and a port too.
bool has_slots_hint(const engine::TransportProfile& transport) {
    if (std::holds_alternative<engine::TcpTransport>(transport)) return true;
    if (const auto* sim = std::get_if<engine::SimulatorTransport>(&transport)) return !sim->line.has_value();
    return false;
}

}  // namespace

std::optional<std::string> connect_endpoint(const engine::TransportProfile& transport) {
    if (const auto* tcp = std::get_if<engine::TcpTransport>(&transport))
        return fmt::format("{}:{}", tcp->host, tcp->port);
    if (const auto* rot = std::get_if<engine::RtuOverTcpTransport>(&transport))
        return fmt::format("{}:{}", rot->host, rot->port);
    if (const auto* sim = std::get_if<engine::SimulatorTransport>(&transport)) {
        // A blank bind address means the simulator has no TCP side to name.
        if (core::trim(sim->tcp_bind).empty()) return std::nullopt;
        // Trimming only decides whether the address is blank; the text is returned as it was
        // entered.
        return sim->tcp_bind;
    }
    return std::nullopt;
}

// Whole units, rounded down: 59 s gives "59 s ago", 90 s gives "1 min ago" and 7199 s gives "1 h
// ago". The times are unsigned, so a failure stamped later than `now_us` counts as 0 s; a plain
// subtraction would wrap to a huge age.
std::string failure_age_text(std::uint64_t now_us, std::uint64_t failed_at_us) {
    const std::uint64_t seconds =
        now_us > failed_at_us ? (now_us - failed_at_us) / engine::micros_per_second : 0;
    if (seconds < 60) return fmt::format("{} s ago", seconds);
    if (seconds < 3600) return fmt::format("{} min ago", seconds / 60);
    return fmt::format("{} h ago", seconds / 3600);
}

std::string failure_detail_text(std::string_view age, const engine::link_state::Failed& failure,
                                const engine::TransportProfile& transport) {
    std::string out = fmt::format("The last connect failed {}: {}.", age, failure.text);
    // The failure's own hint wins; the general slots hint only fills in when there is none.
    if (failure.hint) {
        out += ' ';
        out += *failure.hint;
    } else if (has_slots_hint(transport)) {
        out += kSlotsHint;
    }
    return out;
}

ConnectFailureLayout connect_failure_layout(float available_width) {
    ConnectFailureLayout l;
    // A body 400 wide gives a column of 360 and an indent of (360 - 190) / 2 = 85; one 1000 wide
    // stops at 440 with an indent of 125. Under 240 the column stays at 200 and can be wider than
    // the body.
    l.column_width = std::clamp(available_width - kColumnMargin, kMinColumn, kMaxColumn);
    l.button_indent = std::max(0.0f, (l.column_width - kButtonRow) / 2);
    return l;
}

Rect connect_failure_box(const Rect& body, float column_width) {
    const float cx = body.x + body.width / 2;
    const float cy = body.y + body.height / 2;
    return Rect{cx - column_width / 2, cy - kHalfBox, column_width, 2 * kHalfBox};
}

bool show_connect_failure(Ui& ui, const ViewContext& ctx, const engine::ConnStatus& status,
                          app::ConnectFailureInput& in) {
    const auto* failure = std::get_if<engine::link_state::Failed>(&status.link);
    // For any other link state nothing is drawn and `in` stays untouched; the false result tells
    // the caller that the body is still free.
    if (!failure) return false;
    const ThemeColors& theme = ctx.theme;
    const engine::TransportProfile& transport = status.profile.transport;

    const std::optional<std::string> endpoint = connect_endpoint(transport);
    // The view points into the local `endpoint`, which therefore has to live until the call
    // returns.
    const std::string title = app::classify_connect_error(
        failure->text, endpoint ? std::optional<std::string_view>(*endpoint) : std::nullopt);
    const std::string detail =
        failure_detail_text(failure_age_text(ctx.status.changed_at, failure->at), *failure, transport);

    const Rect body = ui.available();
    // Claims the whole body in the parent, at least 1 by 1; the column drawn over it is a child
    // with its own rectangle.
    ui.allocate(Size{std::max(body.width, 1.0f), std::max(body.height, 1.0f)}, ui.id("connect-failure"),
                Sense::Hover, true, title);
    const ConnectFailureLayout layout = connect_failure_layout(body.width);
    const float w = layout.column_width;
    // The column's least width and fixed box height can exceed a small body, so painting is
    // clipped to it until the function returns.
    ClipGuard clip(ui.painter(), body);
    Ui column = ui.child(connect_failure_box(body, w), Flow::TopDown, ui.id("connect-failure-column"));
    column.set_cross(Cross::Center);
    column.set_spacing(kSpacingX, kSpacingY);

    paint_icon(column, icon::unplug, theme.text_faint, kFailureIconSize);

    // A long host name wraps rather than being cut.
    TextJob title_job = text_job(title, text_style::body, theme.text, w);
    title_job.align = TextAlign::Center;
    const Galley t = layout_text(title_job);
    // The title is allocated at its measured width and centred by the column's cross alignment.
    // The detail below takes the full column width instead, and is centred by hand when painted.
    const Rect tr = column.allocate_rect(Size{t.width, t.height});
    if (column.is_visible(tr)) paint_galley(column.painter(), t, Point{tr.x, tr.y});

    const Galley d = layout_muted_text(detail, theme.text_muted, w);
    const Rect dr = column.allocate_rect(Size{w, d.height});
    if (column.is_visible(dr)) paint_galley(column.painter(), d, Point{dr.x + (w - d.width) / 2, dr.y});

    ButtonSpec retry;
    retry.label = "Retry";
    retry.icon = std::string(icon::refresh_cw);
    retry.icon_size = kButtonIconSize;
    retry.kind = ButtonKind::Primary;
    ButtonSpec edit;
    edit.label = "Edit connection";
    edit.icon = std::string(icon::pencil);
    edit.icon_size = kButtonIconSize;
    edit.kind = ButtonKind::Secondary;
    // The taller button sets the row's height, so neither is cut.
    const float row_height =
        std::max(button_layout(column, retry).height, button_layout(column, edit).height);

    const Rect row_rect = column.allocate_rect(Size{w, row_height});
    // The indent centres a button pair of the usual 190 width; the row keeps the rest of the
    // column, so slightly wider labels still fit.
    Ui row = column.child(Rect{row_rect.x + layout.button_indent, row_rect.y,
                               std::max(1.0f, w - layout.button_indent), row_height},
                          Flow::LeftToRight, column.id("connect-failure-buttons"));
    row.set_spacing(kSpacingX, 0);
    // Both flags are written in each frame that shows the failure, so a click from an earlier
    // frame does not linger.
    in.retry = show_button(row, retry).clicked;
    in.edit = show_button(row, edit).clicked;
    return true;
}

}  // namespace korvel::ui
