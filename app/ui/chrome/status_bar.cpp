/*
 * Builds and draws the status bar anew in each frame from the workbench state. status_bar_model
 * turns that state into an ordered list of texts, status_item_width and fit_status_bar give them
 * places, and show_status_bar paints the ones that fit and senses the pointer. The list, the
 * widths and the slots share one index, so their order must stay the same from model to paint.
 * Clicks are queued in ctx.actions and the workbench state is not written here. The pulse record
 * lives in the kit's memory between frames, and the two popups are shown after the items that
 * anchor them.
 */
#include "ui/chrome/status_bar.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <memory>

#include "model/workbench/rows.hpp"
#include "model/workbench/workspace.hpp"
#include "ui/chrome/connection_marks.hpp"
#include "ui/kit/drawing.hpp"
#include "ui/kit/fonts.hpp"
#include "ui/kit/hover_tip.hpp"
#include "ui/kit/input.hpp"
#include "ui/kit/inspector.hpp"
#include "ui/kit/lucide_icons.hpp"
#include "ui/kit/menu.hpp"
#include "ui/kit/paint_text.hpp"
#include "ui/kit/popup.hpp"

namespace korvel::ui {
namespace {

// Padding is added to a text width when the item is measured and subtracted again when it is
// painted. Float rounding can leave the result a hair under the text, and without this slack a
// text with enough room would get an ellipsis.
constexpr float kFitSlack = 0.01f;
constexpr float kMargin = 8.0f;  // from the bar's ends to the first and last item
constexpr float kBarItemGap = 2.0f;
constexpr float kItemHalfHeight = 11.0f;
constexpr float kHoverRadius = 4.0f;
// Where an item's text starts without a glyph, and a glyph's centre and the text after it.
constexpr float kTextInset = 7.0f;
constexpr float kItemIconCentre = 13.0f;
// The glyph spans 13 ± 6, so it ends at 19 and the text starts 6 px later.
constexpr float kIconTextInset = 25.0f;
constexpr float kItemIconSize = 12.0f;
// The live-plant badge needs this much window.
constexpr float kBadgeMinWidth = 1100.0f;

// The connection item: its colour square, the name after it and the transport line after the name.
constexpr float kSquareInset = 7.0f;
// The square's inset of 7 plus 14 for the square and the gap after it.
constexpr float kNameInset = 21.0f;
constexpr float kDetailGap = 6.0f;
// An item's width past its text: both insets of a plain text, the room around a transport line, the
// room of a glyph, and the polling dot's.
constexpr float kTextPad = 14.0f;
// Together with kTextPad this makes 34: the name's inset of 21, the gap of 6 before the transport
// line, and 7 at the right end. A change to one of these insets needs the same change here.
constexpr float kDetailPad = 20.0f;
// The text inset of 25 after a glyph plus 7 at the right end.
constexpr float kIconPad = 32.0f;
// The text inset of 19 after the dot plus 7 at the right end.
constexpr float kPollingPad = 26.0f;

// The polling dot and the halo of its pulse.
constexpr float kPollingDotCentre = 10.0f;
constexpr float kPollingDotRadius = 3.0f;
constexpr float kPausedDotOpacity = 0.6f;
constexpr float kHaloRadius = 5.5f;
constexpr float kHaloOpacity = 0.35f;
constexpr float kPollingTextInset = 19.0f;

// The open connections popup.
constexpr float kConnectionsPopupGap = 4.0f;
constexpr float kStatusRowHeight = 28.0f;
constexpr float kRowMinWidth = 210.0f;
constexpr float kRowNameInset = 30.0f;
constexpr float kRowNameEnd = 16.0f;  // room after the name, before the reserve at the right end
constexpr float kConnectionRowRadius = 5.0f;
// Reaches the left edge of the check mark, whose centre is 40 px from the row's right edge and
// whose half size is 8. The disconnect button lies inside this reserve too.
constexpr float kRowReserveActive = 48.0f;
// The disconnect button alone: 20 px plus its inset of 4.
constexpr float kRowReserve = 24.0f;
constexpr float kChipInset = 8.0f;
constexpr float kCheckCentre = 40.0f;  // from the row's right edge
constexpr float kCheckSize = 16.0f;
constexpr float kButtonSize = 20.0f;
constexpr float kButtonInset = 4.0f;  // from the row's right edge
constexpr float kButtonRadius = 4.0f;
constexpr float kButtonHoverOpacity = 0.1f;

// The choices of the notation popup, in the order shown; a notation that is not in this array
// cannot be picked there.
constexpr core::AddressNotation kNotations[] = {
    core::AddressNotation::Protocol, core::AddressNotation::OneBased, core::AddressNotation::Modicon};

// The text on one line, cut with "…" at `limit` only when it is wider: a text measured to fit its
// width is not cut by rounding in the wrapping sum.
Galley fit_line(std::string_view text, TextStyleFont style, Color32 color, float limit) {
    // Laid out uncut first to learn the true width; the second layout with a limit is made just
    // for a text that is too wide.
    Galley whole = one_line(text, style, color);
    if (whole.width <= limit + kFitSlack) return whole;
    return one_line(text, style, color, limit);
}

// The same with layouts kept in `layouts`, for the bar drawn every frame.
std::shared_ptr<const Galley> fit_line(TextLayoutCache& layouts, std::string_view text, TextStyleFont style,
                                       Color32 color, float limit) {
    std::shared_ptr<const Galley> whole = one_line(layouts, text, style, color);
    if (whole->width <= limit + kFitSlack) return whole;
    return one_line(layouts, text, style, color, limit);
}

// True also for a galley without sections, since all_of holds for an empty range.
bool empty_text(const Galley& g) {
    return std::all_of(g.job.sections.begin(), g.job.sections.end(),
                       [](const TextSection& s) { return s.text.empty(); });
}

// The row of the open connections popup for connection `conn`.
void connection_row(Ui& m, StatusBarContext& ctx, std::size_t conn, bool is_active_tab) {
    // Takes its space first, then handles input, then paints, with a return between the steps. The
    // measuring pass therefore gets the row's size without acting on a click, and a row that is
    // out of view still reacts to its keys.
    Kit& kit = m.kit();
    const ThemeColors& t = m.theme();
    const app::ConnRow& row = ctx.app.rows[conn];
    const Galley name = one_line(row.name, text_style::body, t.text);
    const float reserve = is_active_tab ? kRowReserveActive : kRowReserve;
    // Wide enough for the whole name: a 200 px name on the active tab asks for 200 + 30 + 16 + 48
    // = 294. The available width wins when it is larger, so that the highlight fills the popup.
    const float width = std::max(m.available_width(),
                                 std::max(kRowMinWidth, name.width + kRowNameInset + kRowNameEnd + reserve));
    // The id comes from the connection's own id and not from its index, so it stays with the
    // connection when rows before it come or go.
    const Response r = m.allocate(Size{width, kStatusRowHeight}, m.id(row.id), Sense::Click, true, row.name);
    if (m.sizing()) return;
    add_popup_row(kit, r.id, r.rect);

    const float x0 = r.rect.x, x1 = r.rect.x + r.rect.width;
    const float cy = r.rect.y + 0.5f * r.rect.height;
    const Rect button{x1 - kButtonInset - kButtonSize, cy - 0.5f * kButtonSize, kButtonSize, kButtonSize};
    const std::string tip = disconnect_hover_text(row.name);
    // The button lies within the row and has an id of its own, derived from the row's, so the two
    // report hover and clicks separately.
    const Response b =
        show_hover_tip(m.interact(button, m.id(row.id + "/disconnect"), Sense::Click, true, tip), tip);

    // Disconnecting is tested before opening, so one click can never queue both. It leaves the
    // popup open for further rows, while opening a connection closes it.
    if (b.clicked || (r.has_focus && key_pressed(Key::Delete))) {
        ctx.actions.push_back(app::action::Disconnect{conn});
    } else if (r.clicked) {
        ctx.actions.push_back(app::action::OpenConnection{conn});
        if (PopupFrame* popup = current_popup(kit)) popup->close = true;
    }
    if (!r.visible) return;

    // The pointer over the button keeps the row highlighted even if the row itself does not report
    // the hover.
    const bool active = menu_row_active(m, r) || b.hovered;
    if (active && r.hovered) kit.set_hand_cursor();
    Painter& p = m.painter();
    if (active) p.fill(r.rect, t.primary, kConnectionRowRadius);
    paint_chip_rect(
        p, Rect{x0 + kChipInset, cy - 0.5f * kConnectionChipSize, kConnectionChipSize, kConnectionChipSize},
        row.colour, row.initials, true);
    const float name_x = x0 + kRowNameInset;
    // In a row 210 px wide the name gets 210 - 24 - 16 - 30 = 140 px, or 116 px with the check
    // mark's larger reserve.
    const Galley cut = fit_line(row.name, text_style::body, t.text, (x1 - reserve - kRowNameEnd) - name_x);
    paint_galley_centred(p, recoloured(cut, active ? t.text_on_primary : t.text), name_x, cy);
    if (is_active_tab)
        paint_glyph(p, Point{x1 - kCheckCentre, cy}, kCheckSize, active ? t.text_on_primary : t.text_muted,
                    icon::check);
    if (b.hovered) {
        // The guard's scope ends with this block, so the button's glyph below is painted at full
        // opacity over the faint background.
        OpacityGuard faint(p, kButtonHoverOpacity);
        p.fill(button, t.text, kButtonRadius);
    }
    p.icon(Point{button.x, button.y}, kButtonSize, font(text_style::icon), text_style::icon.size,
           b.hovered ? t.text : t.text_faint, icon::unplug);
}

void connections_popup(Ui& ui, StatusBarContext& ctx, const StatusBarModel& model, WidgetId id,
                       const Rect& anchor) {
    // The names follow the order of model.connected, whose entries are valid indices into
    // ctx.app.rows because the model was built from the same rows in this frame.
    std::vector<std::string> names;
    for (std::size_t conn : model.connected) names.push_back(ctx.app.rows[conn].name);
    show_popup(
        ui, id, anchored_popup(anchor, Side::Above, Side::Below, kConnectionsPopupGap),
        [&](Ui& m) {
            menu_heading(m, "Open connections");
            // With no active connection model.active is empty and equals no index, so no row gets
            // the check mark.
            for (std::size_t conn : model.connected) connection_row(m, ctx, conn, model.active == conn);
            const Response all = menu_item(
                m, MenuItemSpec{.icon = std::string(icon::unplug), .label = disconnect_all_text(names)});
            if (all.clicked)
                for (std::size_t conn : model.connected) ctx.actions.push_back(app::action::Disconnect{conn});
        },
        0, PopupDismiss::OutsideClick);
}

void notation_popup(Ui& ui, StatusBarContext& ctx, WidgetId id, const Rect& anchor) {
    show_popup(ui, id, anchored_popup(anchor, Side::Below, Side::Above, kConnectionsPopupGap), [&](Ui& m) {
        menu_heading(m, "Address notation");
        for (core::AddressNotation n : kNotations) {
            MenuItemSpec spec{.label = std::string(notation_text(n))};
            // The check takes the place of the icon, so the current notation is the one entry that
            // has an icon.
            if (n == ctx.app.notation) spec.icon = std::string(icon::check);
            if (menu_item(m, spec).clicked) ctx.actions.push_back(app::action::SetNotation{n});
        }
    });
}

}  // namespace

// ---- Texts ----

std::string interval_seconds_text(std::uint32_t interval_ms) {
    // Works on integers, so no float rounding shows: 1500 gives "1.5", 250 gives "0.25", 1005
    // gives "1.005" and 2000 gives "2".
    std::string out = std::to_string(interval_ms / 1000);
    std::uint32_t frac = interval_ms % 1000;
    // Returning here also guarantees a nonzero digit below, which is where the loop that strips
    // zeros stops.
    if (frac == 0) return out;
    // Padding to three digits keeps the leading zeros: 50 ms is "050" and becomes "05" after the
    // strip, not "5".
    std::string digits = fmt::format("{:03}", frac);
    while (digits.back() == '0') digits.pop_back();
    return out + "." + digits;
}

std::string polling_text(bool polling, std::optional<std::uint32_t> active_interval_ms) {
    if (!polling) return "Paused";
    // The two escapes are the UTF-8 bytes of a middle dot. The space after them matters: a hex
    // escape takes in all hex digits that follow it.
    if (!active_interval_ms) return "Polling \xC2\xB7 on";
    return fmt::format("Polling \xC2\xB7 {}s", interval_seconds_text(*active_interval_ms));
}

std::string polling_hover_text(bool polling, std::optional<std::uint32_t> active_interval_ms) {
    if (!polling) return "Polling is paused. Click to resume.";
    if (!active_interval_ms) return "Polling is on. Click to pause.";
    return fmt::format("Polls every {} s. Click to pause.", interval_seconds_text(*active_interval_ms));
}

std::string connected_text(std::size_t connected, std::size_t rows) {
    return fmt::format("{} of {} connected", connected, rows);
}

std::string problems_text(std::size_t count) {
    return fmt::format("{} {}", count, count == 1 ? "problem" : "problems");
}

std::string problems_hover_text(std::size_t count) {
    if (count == 0) return "No problems. Click to show the Problems panel.";
    return fmt::format("{} in the Problems panel. Click to show it.", problems_text(count));
}

std::string_view bus_hover_text() {
    return "Share of the line's time that the traffic takes";
}

std::string bus_text(std::uint8_t percent) {
    return fmt::format("Bus {}% busy", unsigned(percent));
}

std::string_view safety_text(SafetyBadge badge) {
    return app::safety_words(badge);
}

std::string_view safety_hover_text(SafetyBadge badge) {
    return app::safety_tip(badge);
}

std::string disconnect_all_text(std::span<const std::string> connected_names) {
    // A single connection is called by its name; other counts, zero included, take the line below,
    // so front() is never called on an empty span.
    if (connected_names.size() == 1) return fmt::format("Disconnect {}", connected_names.front());
    return fmt::format("Disconnect all {}", connected_names.size());
}

std::string disconnect_hover_text(std::string_view name) {
    return fmt::format("Disconnect {} (Delete)", name);
}

// ---- The item list ----

std::optional<std::size_t> active_connection(const app::WorkbenchState& app) {
    const std::optional<app::Tab> tab = app::current_tab(app);
    // A tab can hold an index past the end of the rows. Dropping it here lets status_bar_model and
    // show_status_bar index rows with the result without a check of their own.
    if (!tab || !tab->connection || *tab->connection >= app.rows.size()) return std::nullopt;
    return tab->connection;
}

std::optional<std::uint8_t> active_unit(const app::WorkbenchState& app) {
    const std::optional<app::Tab> tab = app::current_tab(app);
    if (!tab) return std::nullopt;
    // Just a device tab names a unit; for other kinds of tab the poll interval is asked for
    // without one.
    if (const auto* device = std::get_if<app::tab_kind::Device>(&tab->kind)) return device->unit;
    return std::nullopt;
}

StatusBarModel status_bar_model(const app::WorkbenchState& app, std::span<const app::StatusCrumb> crumbs,
                                float window_width) {
    // The order of the add calls is the order on the bar: the connection's items, the spacer that
    // pushes the rest to the right end, the crumbs and the notation.
    StatusBarModel m;
    m.active = active_connection(app);
    const app::ConnRow* active = m.active ? &app.rows[*m.active] : nullptr;
    // The count is the Problems panel's: its errors, alarms and hints.
    bool failed = false, alarmed = false;
    for (std::size_t i = 0; i < app.rows.size(); ++i) {
        const app::ConnRow& row = app.rows[i];
        if (row.live) m.connected.push_back(i);
        // A row with 1 problem, 2 alarms and 3 hints adds 6 to the count. The tone goes by the
        // worst kind found in any row, so a single problem turns the icon to Danger however many
        // hints there are.
        m.problems += row.problems + row.alarms + row.hints;
        failed = failed || row.problems > 0;
        alarmed = alarmed || row.alarms > 0;
    }
    m.problems_tone = failed ? Tone::Danger : alarmed ? Tone::Warning : Tone::Muted;
    const std::optional<app::SafetyMark> mark = active ? app::safety_mark(*active) : std::nullopt;
    // The read-only mark shows at any width; other marks give way on a narrow window. At 1000 px a
    // read-only connection keeps its badge and another mark is left out.
    if (mark == app::SafetyMark::ReadOnly || (mark && window_width >= kBadgeMinWidth)) m.badge = mark;

    auto add = [&m](StatusItemKind kind, std::string text, std::string detail = {}, bool mono = false) {
        m.items.push_back(StatusItemText{kind, std::move(text), std::move(detail), mono});
    };
    if (active)
        add(StatusItemKind::Connection, active->name, app::transport_summary(*active));
    else
        add(StatusItemKind::Connection, "Workspace");
    if (!app.rows.empty())
        add(StatusItemKind::Connected, connected_text(m.connected.size(), app.rows.size()));
    // Left empty without an active connection; the polling item then says that polling is on
    // without naming an interval.
    m.interval_ms = active ? app::poll_interval_of(*active, active_unit(app)) : std::nullopt;
    add(StatusItemKind::Polling, polling_text(app.polling, m.interval_ms));
    if (active && active->bus_busy) add(StatusItemKind::Bus, bus_text(*active->bus_busy));
    add(StatusItemKind::Problems, problems_text(m.problems));
    if (m.badge) add(StatusItemKind::Safety, std::string(safety_text(*m.badge)));
    add(StatusItemKind::Spacer, {});
    for (const app::StatusCrumb& c : crumbs) {
        // Stops while two places are free, one of which the notation takes, so crumbs never push
        // the list past the maximum.
        if (m.items.size() + 1 >= kStatusBarMaxItems) break;  // the notation keeps its place
        // The first crumb always shows; the later ones need a window as wide as their minimum.
        if (c.separator != 0 && window_width < c.max_width) continue;
        // An emphasised crumb becomes monospace, a flag that show_status_bar reads both when it
        // measures and when it paints.
        add(StatusItemKind::Context, c.text, {}, c.emphasised);
    }
    add(StatusItemKind::Notation, std::string(notation_text(app.notation)));
    return m;
}

float status_item_width(StatusItemKind kind, float text_width, float detail_width, bool has_connection) {
    switch (kind) {
        case StatusItemKind::Connection:
            // A 60 px name with an 80 px transport line needs 60 + 14 + 80 + 20 = 174. Without a
            // connection the detail and its padding do not count.
            return text_width + kTextPad + (has_connection ? detail_width + kDetailPad : 0);
        case StatusItemKind::Polling:
            return text_width + kPollingPad;
        case StatusItemKind::Spacer:
            return 0;
        case StatusItemKind::Context:
            return text_width + kTextPad;
        case StatusItemKind::Connected:
        case StatusItemKind::Bus:
        case StatusItemKind::Problems:
        case StatusItemKind::Safety:
        case StatusItemKind::Notation:
            return text_width + kIconPad;
    }
    return 0;
}

// Returns slots for a leading run of the items, so the result may be shorter than the input but
// slot i still belongs to item i. Spare room goes to the first spacer; a shortage is taken from
// the connection and the first crumb, in proportion to their widths, and the other items keep
// theirs.
std::vector<StatusSlot> fit_status_bar(std::span<const StatusItemKind> kinds, std::span<const float> widths,
                                       bool connection_shrinks, float bar_width) {
    const std::size_t n = std::min(kinds.size(), widths.size());
    std::vector<float> w(widths.begin(), widths.begin() + std::ptrdiff_t(n));
    // Must come before the gaps are counted: n is unsigned, and n - 1 would wrap round for an
    // empty list.
    if (n == 0) return {};
    const float available = bar_width - 2 * kMargin;
    float total = kBarItemGap * float(n - 1);
    for (float x : w) total += x;
    std::optional<std::size_t> spacer, connection, first_context;
    for (std::size_t i = 0; i < n; ++i) {
        if (kinds[i] == StatusItemKind::Spacer && !spacer) spacer = i;
        if (kinds[i] == StatusItemKind::Connection && connection_shrinks && !connection) connection = i;
        if (kinds[i] == StatusItemKind::Context && !first_context) first_context = i;
    }
    if (total <= available) {
        if (spacer) w[*spacer] += available - total;
    } else {
        const float s = (connection ? w[*connection] : 0) + (first_context ? w[*first_context] : 0);
        if (s > 0) {
            // With 984 px available and a total of 1100, the excess is 116. A connection of 200
            // and a crumb of 90 give s = 290 and a factor of 174 / 290 = 0.6, so they become 120
            // and 54 and the total fits exactly. An excess larger than s stops at factor 0, and
            // the items then run on past the end.
            const float factor = std::max(0.0f, (s - (total - available)) / s);
            if (connection) w[*connection] *= factor;
            if (first_context) w[*first_context] *= factor;
        }
    }
    std::vector<StatusSlot> out;
    float x = kMargin;
    for (std::size_t i = 0; i < n; ++i) {
        // Goes by where an item starts: the first one that would start beyond the bar ends the
        // list.
        if (x > bar_width) break;
        out.push_back(StatusSlot{x, w[i]});
        x += w[i] + kBarItemGap;
    }
    return out;
}

PulseStep pulse_step(const std::optional<PulseRecord>& last, std::uint64_t total, bool polling, double now) {
    // Minus infinity means that no pulse has started yet. It passes the spacing test below at once
    // and gives a remaining time that is never positive.
    double start = last ? last->start : -std::numeric_limits<double>::infinity();
    // The first call has no earlier total to compare with, so a count that is already high does
    // not pulse. A total that falls, as after a reset, does not either.
    const bool grown = last && total > last->total;
    const bool was_polling = last ? last->polling : polling;
    // Growth within kPulseSpacing of the last start does not restart the pulse. The new total is
    // recorded all the same, so that growth is not made up for later.
    if (grown && !(now - start < kPulseSpacing)) start = now;
    // Resuming shows a pulse at once, but not before a first one has started.
    if (std::isfinite(start) && !was_polling && polling) start = now;
    PulseStep step;
    step.record = PulseRecord{total, start, polling};
    // For a start of 10.0 and a time of 10.2 this is kPulseSeconds - 0.2. While paused nothing is
    // reported, even if growth has just moved the start.
    const double left = start + kPulseSeconds - now;
    if (polling && left > 0) step.remaining = left;
    return step;
}

// ---- Widgets ----

void status_bar_item(Ui& ui, const Rect& rect, const std::optional<StatusItemIcon>& icon, const Galley& text,
                     Color32 color) {
    Painter& p = ui.painter();
    const float cy = rect.y + 0.5f * rect.height;
    if (icon) paint_glyph(p, Point{rect.x + kItemIconCentre, cy}, kItemIconSize, icon->color, icon->glyph);
    // An item may be a glyph alone; nothing is laid out or painted for its missing text.
    if (empty_text(text)) return;
    const float x = rect.x + (icon ? kIconTextInset : kTextInset);
    // A galley that already has the wanted colour in all its sections is painted as it is, which
    // spares the recoloured copy.
    const bool same = std::all_of(text.job.sections.begin(), text.job.sections.end(),
                                  [&](const TextSection& s) { return s.color == color; });
    if (same)
        paint_galley_centred(p, text, x, cy);
    else
        paint_galley_centred(p, *recoloured(ui.kit().layouts(), text, color), x, cy);
}

void show_status_bar(Ui& ui, StatusBarContext& ctx) {
    Kit& kit = ui.kit();
    const ThemeColors& t = ui.theme();
    Painter& p = ui.painter();
    const app::WorkbenchState& app = ctx.app;

    Rect bar = ui.max_rect();
    // A bar with no extent still gets 1 px each way, so the rectangles and clips below are never
    // empty.
    bar.width = std::max(bar.width, 1.0f);
    bar.height = std::max(bar.height, 1.0f);
    const float x0 = bar.x, x1 = bar.x + bar.width, y0 = bar.y, y1 = bar.y + bar.height;
    p.fill(bar, t.fill_panel);
    // The middle of the first row of physical pixels: at 2 pixels per point this is 0.25 below the
    // top edge.
    const float line_y = y0 + 0.5f / p.pixels_per_point();
    p.line(Point{x0, line_y}, Point{x1, line_y}, t.fill_chrome);
    // Holds for the rest of the function, so that no item's hover background covers the line just
    // drawn.
    ClipGuard below_line(p, Rect{x0, y0 + 1, bar.width, std::max(bar.height - 1, 1.0f)});

    // The badge and the crumbs are chosen by the window's usable width, whereas the slots are
    // fitted to the bar's own width.
    const float window_width = inspector_usable_width(kit.screen());
    const StatusBarModel model = status_bar_model(app, ctx.items, window_width);
    const bool has_connection = model.active.has_value();
    const app::ConnRow* active = has_connection ? &app.rows[*model.active] : nullptr;

    // Measure. The bar is drawn every frame and its texts seldom change: their layouts are kept.
    TextLayoutCache& layouts = kit.layouts();
    std::vector<std::shared_ptr<const Galley>> texts, details;
    std::vector<StatusItemKind> kinds;
    std::vector<float> widths;
    for (const StatusItemText& it : model.items) {
        // The styles here must match those given to fit_line in the drawing switch; otherwise a
        // text would be cut to a width measured in another font.
        TextStyleFont style = text_style::small;
        if (it.kind == StatusItemKind::Connection) style = text_style::caption;
        if (it.kind == StatusItemKind::Context && it.monospace) style = text_style::mono_note;
        texts.push_back(one_line(layouts, it.text, style, t.text_muted));
        // Laid out even when the detail is empty, so that details keeps the same index as the
        // items.
        details.push_back(one_line(layouts, it.detail, text_style::small, t.text_muted));
        kinds.push_back(it.kind);
        widths.push_back(
            status_item_width(it.kind, texts.back()->width, details.back()->width, has_connection));
    }
    const std::vector<StatusSlot> slots = fit_status_bar(kinds, widths, has_connection, bar.width);

    // The pulse runs whether or not the polling item fits.
    const WidgetId pulse_id = ui.id("status-pulse");
    const PulseRecord* kept = kit.memory().find<PulseRecord>(pulse_id);
    const PulseStep pulse =
        pulse_step(kept ? std::optional(*kept) : std::nullopt, ctx.poll_total, app.polling, kit.now());
    // Written after pulse_step has worked on a copy of the old record; the growth test of the next
    // frame depends on it.
    kit.memory().get<PulseRecord>(pulse_id) = pulse.record;
    // Asks for a frame at the moment the pulse ends, since without other activity the halo would
    // otherwise stay on screen.
    if (pulse.remaining) kit.repaint().request_at(kit.now() + *pulse.remaining);

    const WidgetId connections_id = ui.id("status-connections");
    const WidgetId notation_id = ui.id("status-notation");
    // Covers the last connection going away while its popup is open.
    if (model.connected.empty()) close_popup(kit, connections_id);
    std::optional<Rect> connections_anchor, notation_anchor;

    // The added half px centres the items in the area below the 1 px line rather than in the whole
    // bar.
    const float cy = 0.5f * (y0 + y1) + 0.5f;
    for (std::size_t i = 0; i < slots.size(); ++i) {
        const StatusItemText& it = model.items[i];
        const Rect rect{x0 + slots[i].x, cy - kItemHalfHeight, slots[i].width, 2 * kItemHalfHeight};
        // A shrunken item's text must not spill over its neighbour. The clip ends with the loop's
        // step.
        ClipGuard clip(p, rect);
        const Galley& text = *texts[i];

        // The clickable items: a hover background, and their text from muted to full.
        auto clickable = [&](std::string_view key, bool open) {
            // Call this before painting the item's text: it fills the hover background, which
            // would otherwise cover the text. An open popup keeps its item lit without the
            // pointer.
            const Response r = ui.interact(rect, ui.id(key), Sense::Click, true, it.text);
            const bool lit = r.hovered || open;
            if (lit) p.fill(rect, t.fill_hover, kHoverRadius);
            return std::pair{r, lit ? t.text : t.text_muted};
        };

        switch (it.kind) {
            case StatusItemKind::Connection: {
                if (!active) {
                    paint_galley_centred(p, *recoloured(layouts, text, t.text), rect.x + kTextInset, cy);
                    break;
                }
                paint_connection_square(p, rect.x + kSquareInset, cy, active->colour);
                const Galley& detail = *details[i];
                // Undoes the sum of status_item_width to find what is left for the name, which
                // gives way before the transport line. A slot of 200 with a 60 px detail leaves
                // 200 - 14 - 80 = 106; a slot of 80 would leave less than nothing and is held at
                // 0.
                const float limit = std::max(rect.width - kTextPad - (detail.width + kDetailPad), 0.0f);
                const std::shared_ptr<const Galley> name =
                    fit_line(layouts, it.text, text_style::caption, t.text, limit);
                paint_galley_centred(p, *name, rect.x + kNameInset, cy);
                // Placed after the name as cut, not as measured, so the gap between them stays 6
                // px when the name shrinks.
                paint_galley(p, detail,
                             Point{rect.x + kNameInset + name->width + kDetailGap,
                                   std::round(cy - 0.5f * detail.height)});
                break;
            }
            case StatusItemKind::Connected: {
                const bool open = popup_open(kit, connections_id);
                const auto [r, color] = clickable("status-connected", open);
                show_hover_tip(r, "Manage open connections");
                if (r.clicked && !model.connected.empty()) toggle_popup(kit, connections_id, r.id);
                connections_anchor = rect;
                status_bar_item(ui, rect, StatusItemIcon{icon::plug, color}, text, color);
                break;
            }
            case StatusItemKind::Polling: {
                const auto [r, color] = clickable("status-polling", false);
                show_hover_tip_when_due(r,
                                        [&] { return polling_hover_text(app.polling, model.interval_ms); });
                if (r.clicked) ctx.actions.push_back(app::action::TogglePolling{});
                const Point dot{rect.x + kPollingDotCentre, cy};
                // Set only while polling, so a paused dot never has a halo. The halo goes first
                // and its opacity ends with the block, which leaves the dot on top at full
                // strength.
                if (pulse.remaining) {
                    OpacityGuard halo(p, kHaloOpacity);
                    p.fill_circle(dot, kHaloRadius, t.success);
                }
                if (app.polling) {
                    p.fill_circle(dot, kPollingDotRadius, t.success);
                } else {
                    OpacityGuard faint(p, kPausedDotOpacity);
                    p.fill_circle(dot, kPollingDotRadius, t.text_faint);
                }
                paint_galley_centred(p, *recoloured(layouts, text, color), rect.x + kPollingTextInset, cy);
                break;
            }
            case StatusItemKind::Bus: {
                // Lit under the pointer like its neighbours, though a click does nothing.
                const auto [r, color] = clickable("status-bus", false);
                show_hover_tip(r, bus_hover_text());
                status_bar_item(ui, rect, StatusItemIcon{icon::activity, color}, text, color);
                break;
            }
            case StatusItemKind::Problems: {
                const auto [r, color] = clickable("status-problems", false);
                show_hover_tip_when_due(r, [&] { return problems_hover_text(model.problems); });
                if (r.clicked)
                    ctx.actions.push_back(app::action::ToggleSidePanel{app::ExplorerPanel::Problems});
                // The glyph keeps the tone of the worst problem; just the text follows the hover.
                status_bar_item(ui, rect,
                                StatusItemIcon{icon::triangle_alert, tone_color(t, model.problems_tone)},
                                text, color);
                break;
            }
            case StatusItemKind::Safety: {
                // The model adds this item only when it has a badge, so the optional holds a value
                // here.
                const SafetyBadge badge = *model.badge;
                const Response r = ui.interact(rect, ui.id("status-safety"), Sense::Hover, true, it.text);
                show_hover_tip(r, safety_hover_text(badge));
                const Color32 color = badge == SafetyBadge::ReadOnly ? t.warning : t.text_muted;
                status_bar_item(ui, rect, StatusItemIcon{glyph_text(app::safety_glyph(badge)), color}, text,
                                color);
                break;
            }
            case StatusItemKind::Spacer:
                break;
            case StatusItemKind::Context: {
                const bool mono = it.monospace;
                // Cut again to the slot, since the first crumb may have been shrunk. For a crumb
                // at its full width this gives back the measured text width up to rounding, which
                // the slack in fit_line absorbs.
                const std::shared_ptr<const Galley> cut =
                    fit_line(layouts, it.text, mono ? text_style::mono_note : text_style::small, t.text_muted,
                             rect.width - kTextPad);
                status_bar_item(ui, rect, std::nullopt, *cut, t.text_muted);
                break;
            }
            case StatusItemKind::Notation: {
                const bool open = popup_open(kit, notation_id);
                // The item's id differs from the popup's, because the popup is opened and closed
                // under notation_id while the item senses clicks under its own.
                const auto [r, color] = clickable("status-notation-item", open);
                if (r.clicked) toggle_popup(kit, notation_id, r.id);
                notation_anchor = rect;
                status_bar_item(ui, rect, StatusItemIcon{icon::hash, color}, text, color);
                break;
            }
        }
    }

    // A popup whose item did not fit has nothing to stand by.
    if (!connections_anchor) close_popup(kit, connections_id);
    if (!notation_anchor) close_popup(kit, notation_id);
    // Shown after the loop, when the clip of the item it belongs to has ended.
    if (connections_anchor) connections_popup(ui, ctx, model, connections_id, *connections_anchor);
    if (notation_anchor) notation_popup(ui, ctx, notation_id, *notation_anchor);
}

}  // namespace korvel::ui
