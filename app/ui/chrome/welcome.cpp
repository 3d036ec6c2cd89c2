/*
 * Lays out and paints the two pages an empty pane can show, rebuilding their layout from the pane
 * on each call and keeping no page state of its own. For the welcome page, measures come first,
 * then the card texts wrapped to those measures, then the needed height, which decides whether
 * drawing goes straight into the pane or through a scroll area. Rectangles come from pure
 * functions, so the height and the layout must add up the same parts. Row clicks are gathered
 * while painting and reduced to at most one request, which the caller receives. The key hints page
 * measures its texts first, then paints them, and returns nothing.
 */
#include "ui/chrome/welcome.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <variant>

#include "model/workbench/rows.hpp"
#include "ui/chrome/logo.hpp"
#include "ui/kit/button.hpp"
#include "ui/kit/drawing.hpp"
#include "ui/kit/fonts.hpp"
#include "ui/kit/lucide_icons.hpp"
#include "ui/kit/paint_text.hpp"
#include "ui/kit/scroll_area.hpp"

namespace korvel::ui {

namespace {

// The program's name at the head of the page.
constexpr TextStyleFont kWordmark{Family::InterSemibold, 22};
constexpr float kMaxContent = 760;
constexpr float kPaneMargin = 48;
constexpr float kColumnGap = 48;
constexpr float kHeaderHeight = 47.25f;
constexpr float kWelcomeHeadingHeight = 25.4f;
// The four Start rows as one block, 4 * 34 = 136 px. The stacked layout puts the Connect heading
// below it, so the factor must match the number of Start rows.
constexpr float kStartRowsHeight = 4 * kWelcomeRowHeight;
constexpr float kCardsGap = 17;
// The page's outer margins together: at exactly the needed height, 40 px stay above the header and
// 40 px below the cards.
constexpr float kBottomSpace = 80;
// Room for a card's icon left of its text. It is taken off before the text is wrapped and added to
// measured text widths, so both sides must use the same value.
constexpr float kCardInset = 18;
// Both gaps between the three cards together, so at least 18 px each.
constexpr float kCardGapMin = 36;
constexpr float kRowReach = 10;
constexpr float kLogoSize = 40;
constexpr float kKeyGap = 4;
// What a key badge adds to the width of its text; used to place or measure a badge before its
// rectangle exists.
constexpr float kKeyExtra = 12;
constexpr float kHintsColumnGap = 20;
constexpr float kHintsRowStep = 28.85f;

constexpr std::string_view kVersionLine = "Version 0.1.0 \xC2\xB7 one client for every Modbus device";
constexpr std::string_view kNoSaved =
    "No saved connections yet. Add a serial port, a Modbus TCP device or a serial-to-Ethernet converter.";

struct Card {
    std::string_view glyph;
    std::string_view text;
};
// The index ties a card to its measured text and its offset in WelcomeCards, so the order here is
// the order on the page.
const std::array<Card, 3> kCards = {{
    {icon::file_braces, "Register maps are files you can keep in git"},
    {icon::activity, "The RS-485 bus, visible"},
    {icon::shield, "Live plants ask before any write"},
}};

struct KeyHint {
    std::string_view label;
    // One entry is painted as plain text, several as a row of key badges.
    std::vector<std::string_view> keys;
};
// Built on the first call and kept from then on, since each hint owns a vector; callers get a
// reference to the same four hints.
const std::array<KeyHint, 4>& key_hints() {
    static const std::array<KeyHint, 4> hints = {{
        {"Go to a device, register or action", {"Ctrl", "K"}},
        {"Open a device's registers", {"click it in the Explorer"}},
        {"New connection", {"Ctrl", "N"}},
        {"Toggle the Explorer", {"Ctrl", "B"}},
    }};
    return hints;
}

float sum(const std::array<float, 3>& v) {
    return v[0] + v[1] + v[2];
}

}  // namespace

float welcome_content_width(float pane_width) {
    return std::clamp(pane_width - kPaneMargin, 0.0f, kMaxContent);
}

// Absorbs tiny float errors before a threshold test: 959.99 * 32 = 30719.68 rounds to 30720, which
// gives 960 and so counts as wide.
float round_to_32nd(float v) {
    return std::round(v * 32.0f) / 32.0f;
}

WelcomeMeasures welcome_measures(float pane_width, float window_width, std::size_t saved) {
    WelcomeMeasures m;
    m.t = welcome_content_width(pane_width);
    m.wide = round_to_32nd(window_width) >= kWelcomeWideFrom;
    m.m = m.wide ? 48.0f : 28.0f;
    // No saved connection still counts as one row, which keeps room for the text shown in place of
    // the list.
    const float n = float(std::max<std::size_t>(saved, 1));
    // Wide, the columns share the height, so the longer one decides: 6 saved give 6 * 34 = 204,
    // while 2 saved give the Start column's 136. Stacked, the lists follow each other, so the
    // second gap and heading are counted too: 2 saved give 6 * 34 + 28 + 25.4 = 257.4.
    m.list = m.wide ? std::max(n, 4.0f) * kWelcomeRowHeight
                    : (n + 4) * kWelcomeRowHeight + m.m + kWelcomeHeadingHeight;
    m.column = m.wide ? (m.t - kColumnGap) / 2 : m.t;
    return m;
}

// Shares the spare width evenly among cards still below their natural width, pass by pass. With t
// = 516, minimums of 80 and naturals of 300, 100 and 200, spare is 516 - 36 - 240 = 240. The first
// pass offers 80 each but the middle card takes only 20, leaving 60; the second gives the outer
// two 30 each. The widths become 190, 100 and 190, the gap 18, the offsets 0, 208 and 326.
CardWidths welcome_card_widths(const std::array<float, 3>& natural, const std::array<float, 3>& minimum,
                               float t) {
    CardWidths c;
    c.width = minimum;
    // Negative when the minimums alone do not fit. The loop is then skipped, the cards keep their
    // minimum widths and the row runs past t.
    float spare = t - kCardGapMin - sum(c.width);
    // Bounded: every pass either brings a card to its natural width or shares out all that is spare.
    for (int pass = 0; pass < 8 && spare > 0.01f; ++pass) {
        int growing = 0;
        for (std::size_t i = 0; i < 3; ++i)
            if (c.width[i] < natural[i]) ++growing;
        if (growing == 0) break;
        // Fixed for the whole pass although spare shrinks inside it, so each growing card is
        // offered the same amount and the pass cannot hand out more than there is.
        const float share = spare / float(growing);
        for (std::size_t i = 0; i < 3; ++i) {
            if (c.width[i] >= natural[i]) continue;
            const float grow = std::min(share, natural[i] - c.width[i]);
            c.width[i] += grow;
            spare -= grow;
        }
    }
    // Width left over once every card has its natural width goes into the two gaps, which puts the
    // last card's right edge at t.
    c.gap = std::max(t - sum(c.width), kCardGapMin) / 2;
    c.offset = {0, c.width[0] + c.gap, c.width[0] + c.gap + c.width[1] + c.gap};
    return c;
}

// The same sum as the block in welcome_layout plus the outer margins. A part added to one must be
// added to the other, or the page scrolls too early or is cut off.
float welcome_needed_height(float cards_extent, const WelcomeMeasures& m) {
    return cards_extent + kHeaderHeight + m.m + kWelcomeHeadingHeight + m.list + m.m + kCardsGap +
           kBottomSpace;
}

WelcomeLayout welcome_layout(const Rect& pane, const WelcomeMeasures& m, std::size_t saved,
                             float cards_extent) {
    WelcomeLayout l;
    const float block = cards_extent + kHeaderHeight + m.m + kWelcomeHeadingHeight + m.list + m.m + kCardsGap;
    l.x0 = pane.x + 0.5f * pane.width - 0.5f * m.t;
    // Centres the block but never starts less than 40 px below the pane's top. In a pane of
    // exactly the needed height, block + 80, centring gives the same 40.
    l.top = std::max(pane.y + 40, pane.y + 0.5f * pane.height - 0.5f * block);
    // 3.625 is half of 47.25 - 40, which centres the logo in the header; rounding puts its top on
    // a whole pixel.
    l.logo_y = std::round(l.top + 3.625f);
    l.start_top = l.top + kHeaderHeight + m.m;
    for (std::size_t i = 0; i < 4; ++i)
        l.start_rows[i] = Rect{l.x0, l.start_top + kWelcomeHeadingHeight + float(i) * kWelcomeRowHeight,
                               m.column, kWelcomeRowHeight};
    l.connect_x = m.wide ? l.x0 + m.column + kColumnGap : l.x0;
    // Stacked, Connect starts one section gap below the last Start row; wide, both headings share
    // one line.
    l.connect_top = m.wide ? l.start_top : l.start_top + kWelcomeHeadingHeight + kStartRowsHeight + m.m;
    const float connect_width = m.wide ? m.t - m.column - kColumnGap : m.t;
    for (std::size_t i = 0; i < saved; ++i)
        l.connect_rows.push_back(Rect{l.connect_x,
                                      l.connect_top + kWelcomeHeadingHeight + float(i) * kWelcomeRowHeight,
                                      connect_width, kWelcomeRowHeight});
    // The list height already holds the second heading and gap when stacked, so one formula puts
    // the divider a section gap below the last row in both forms.
    l.divider_y = l.start_top + kWelcomeHeadingHeight + m.list + m.m;
    l.cards_top = l.divider_y + kCardsGap;
    return l;
}

// Drops the system's error number and all that follows: "Access denied (os error 5)" becomes
// "Access denied". A text without the marker is kept whole.
std::string welcome_failure_text(std::string_view text) {
    const std::size_t at = text.find(" (os error");
    return std::string(at == std::string_view::npos ? text : text.substr(0, at));
}

std::string welcome_endpoint_text(const engine::TransportProfile& transport) {
    struct Visit {
        static std::string host_port(const std::string& host, std::uint16_t port,
                                     const std::optional<engine::SshProfile>& ssh) {
            std::string s = host + ":" + std::to_string(port);
            if (ssh) s += " via " + ssh->host;
            return s;
        }
        std::string operator()(const engine::RtuTransport& t) const {
            // Both separators are tried, so "/dev/ttyUSB0" gives "ttyUSB0", while a plain "COM3"
            // has none and stays as it is.
            const std::size_t cut = t.path.find_last_of("/\\");
            const std::string port = cut == std::string::npos ? t.path : t.path.substr(cut + 1);
            return port + " \xC2\xB7 " + std::to_string(t.line.baud) + " " +
                   core::format_line_settings(t.line);
        }
        std::string operator()(const engine::TcpTransport& t) const {
            return host_port(t.host, t.port, t.ssh);
        }
        std::string operator()(const engine::RtuOverTcpTransport& t) const {
            return host_port(t.host, t.port, t.ssh);
        }
        std::string operator()(const engine::SimulatorTransport& t) const { return "serves " + t.tcp_bind; }
    };
    return std::visit(Visit{}, transport);
}

// At most 55% of the row and 16 px clear of the label, but not under 40 px. On a row at 0 that is
// 356 wide, a label ending at 100 allows 195.8; one ending at 300 leaves 40.
float welcome_detail_limit(const Rect& row, float label_end) {
    return std::max(std::min(0.55f * row.width, row.x + row.width - label_end - 16), 40.0f);
}

KeyHintsLayout key_hints_layout(const Rect& pane, float label_width, float key_width) {
    KeyHintsLayout l;
    l.label_width = label_width;
    l.key_width = key_width;
    const float block = label_width + kHintsColumnGap + key_width;
    l.left = std::round(pane.x + 0.5f * pane.width - 0.5f * block);
    // 52.7 is half the block's height: three steps of 28.85 plus one line of 18.85 make 105.4. The
    // 9.425 below is half a line, from its top to its centre.
    const float top = std::round(pane.y + 0.5f * pane.height - 52.7f);
    for (std::size_t i = 0; i < 4; ++i) l.row_centre[i] = top + float(i) * kHintsRowStep + 9.425f;
    return l;
}

std::optional<app::WelcomeRequest> welcome_choice(const std::array<bool, 4>& start,
                                                  std::optional<std::size_t> saved) {
    // Tests whether a row was clicked, not its index, so the first saved row, index 0, counts as
    // well.
    if (saved) return app::WelcomeRequest{app::welcome::OpenSaved{*saved}};
    if (start[3]) return app::WelcomeRequest{app::welcome::SearchEverything{}};
    if (start[2]) return app::WelcomeRequest{app::welcome::OpenDecoder{}};
    if (start[1]) return app::WelcomeRequest{app::welcome::StartSimulator{}};
    if (start[0]) return app::WelcomeRequest{app::welcome::NewConnection{}};
    return std::nullopt;
}

// The floor of 1 px matters in very narrow panes: with a content width of 0, the stacked cards ask
// for a wrap at -18.
Galley measure_welcome_text(std::string_view text, float wrap) {
    return layout_text(text_job(text, text_style::note, current_theme().text_muted, std::max(wrap, 1.0f)));
}

// Stacked cards take the full width and run down the page; wide ones share it in a row. The
// galleys kept here are the ones painted later, so the extent used for the page height matches
// what is drawn.
WelcomeCards lay_out_welcome_cards(const WelcomeMeasures& m) {
    WelcomeCards c;
    if (!m.wide) {
        float y = 0;
        for (std::size_t i = 0; i < 3; ++i) {
            c.text[i] = measure_welcome_text(kCards[i].text, m.t - kCardInset);
            c.offset[i] = Point{0, y};
            y += c.text[i].height + 12;
        }
        // Takes back the 12 px added after the last card, as that gap only belongs between cards.
        c.extent = y - 12;
        return c;
    }
    std::array<float, 3> natural{}, minimum{};
    for (std::size_t i = 0; i < 3; ++i) {
        natural[i] =
            one_line(kCards[i].text, text_style::note, current_theme().text_muted).width + kCardInset;
        // Wrapping at 1 px asks for the text's narrowest form, and its width is the least the card
        // can be given.
        minimum[i] = measure_welcome_text(kCards[i].text, 1).width + kCardInset;
    }
    const CardWidths w = welcome_card_widths(natural, minimum, m.t);
    for (std::size_t i = 0; i < 3; ++i) {
        c.text[i] = measure_welcome_text(kCards[i].text, w.width[i] - kCardInset);
        c.offset[i] = Point{w.offset[i], 0};
        // Side by side, the tallest text sets the height of the whole row.
        c.extent = std::max(c.extent, c.text[i].height);
    }
    return c;
}

// Registers the click area first and paints only when the row is visible. The mark sits on the
// left, the label after it, and the trailing part is aligned to the right edge. A disabled row is
// faded and never reports a click.
bool show_welcome_row(Ui& ui, const Rect& row, const WelcomeMark& mark, std::string_view label,
                      const WelcomeTrailing& trailing, bool enabled, std::string_view key) {
    const ThemeColors& t = ui.theme();
    // The hover fill and the click area reach 10 px past the row on both sides, while the text
    // stays aligned with the headings.
    const Rect reach{row.x - kRowReach, row.y, row.width + 2 * kRowReach, row.height};
    const Response r = ui.interact(reach, ui.id(key), Sense::Click, enabled, label);
    const bool hot = enabled && r.hovered;
    if (hot) ui.kit().set_hand_cursor();
    if (!r.visible) return enabled && r.clicked;

    Painter& p = ui.painter();
    // Held in an optional so that a disabled row alone gets the guard, and it lives until the
    // function returns, covering everything painted below.
    std::optional<OpacityGuard> faded;
    if (!enabled) faded.emplace(p, 0.45f);
    if (hot) p.fill(reach, t.fill_sunken, 6);

    const float cy = row.y + 0.5f * row.height;
    float label_x = row.x + 26;
    if (!mark.glyph.empty()) {
        paint_glyph(p, Point{row.x + 8, cy}, 16, t.link, mark.glyph);
    } else {
        paint_chip_rect(p, Rect{row.x, std::round(cy - 7), 14, 14}, mark.chip_colour, mark.chip_text, true);
        label_x = row.x + 24;
    }
    const Galley name = one_line(label, text_style::body, t.text);
    paint_galley_centred(p, name, label_x, cy);
    const float right = row.x + row.width;

    switch (trailing.kind) {
        case WelcomeTrailing::Kind::None:
            break;
        case WelcomeTrailing::Kind::Shortcut: {
            const Galley keys = one_line(trailing.first, text_style::badge, t.text_muted);
            const Rect badge = key_badge_rect(right - keys.width - kKeyExtra, cy, keys.width);
            paint_key_badge(p, badge, keys, t.fill_base, t.fill_popup, t.text_muted);
            break;
        }
        case WelcomeTrailing::Kind::Detail: {
            TextJob job;
            job.sections.push_back(text_section(trailing.first, text_style::small, trailing.colour));
            if (!trailing.second.empty())
                job.sections.push_back(text_section(trailing.second, text_style::monospace, trailing.colour));
            // The limit is applied after both sections are in the job, so name and endpoint are
            // shortened as one line. The detail is then placed by its width after the cut.
            cut_to_one_line(job, welcome_detail_limit(row, label_x + name.width));
            const Galley detail = layout_text(job);
            paint_galley_centred(p, detail, right - detail.width, cy);
            break;
        }
        case WelcomeTrailing::Kind::Busy: {
            paint_glyph(p, Point{right - 7, cy}, 14, t.text_faint, icon::loader_circle,
                        busy_turn(ui.kit().now()));
            // The turn depends on the clock, so another frame is asked for to keep the icon
            // moving. Rows out of view have returned earlier and ask for none.
            ui.kit().request_frame();
            break;
        }
    }
    return enabled && r.clicked;
}

namespace {

// Needs the measures and cards computed for this same pane width, since the layout takes its
// column widths and card heights from them. Paints from top to bottom and returns the choice made
// from the clicks collected on the way.
std::optional<app::WelcomeRequest> draw_welcome(Ui& ui, const Rect& pane, const WelcomeMeasures& m,
                                                const WelcomeCards& cards,
                                                const std::vector<engine::ConnectionProfile>& saved,
                                                const std::vector<engine::ConnStatus>& statuses) {
    const ThemeColors& t = ui.theme();
    Painter& p = ui.painter();
    const WelcomeLayout l = welcome_layout(pane, m, saved.size(), cards.extent);

    paint_app_logo(p, t, Rect{l.x0, l.logo_y, kLogoSize, kLogoSize});
    paint_galley_centred(p, one_line("Korvel", kWordmark, t.text), l.x0 + 54, std::round(l.top + 13.2f));
    paint_galley_centred(p, one_line(kVersionLine, text_style::body, t.text_muted), l.x0 + 54,
                         std::round(l.top + 37.825f));

    const Galley start = one_line("Start", text_style::note_semibold, t.text_muted);
    paint_galley_centred(p, start, l.x0, std::round(l.start_top + 8.7f));
    struct StartRow {
        std::string_view glyph;
        std::string_view label;
        std::string_view shortcut;
    };
    // The order is a contract with welcome_choice, which turns each index into a request; moving a
    // row here means moving its test there.
    const std::array<StartRow, 4> rows = {{
        {icon::plus, saved.empty() ? "Add your first connection" : "New connection", "Ctrl N"},
        {icon::flask_conical, "Start the simulator", ""},
        {icon::binary, "Decode a hex blob or frame", ""},
        {icon::search, "Search everything", "Ctrl K"},
    }};
    std::array<bool, 4> start_clicked{};
    for (std::size_t i = 0; i < 4; ++i) {
        WelcomeTrailing trail;
        if (!rows[i].shortcut.empty())
            trail = {WelcomeTrailing::Kind::Shortcut, std::string(rows[i].shortcut), {}, {}};
        start_clicked[i] =
            show_welcome_row(ui, l.start_rows[i], WelcomeMark{std::string(rows[i].glyph), {}, {}},
                             rows[i].label, trail, true, "welcome-start-" + std::to_string(i));
    }

    paint_galley_centred(p, one_line("Connect", text_style::note_semibold, t.text_muted), l.connect_x,
                         std::round(l.connect_top + 8.7f));
    std::optional<std::size_t> saved_clicked;
    for (std::size_t i = 0; i < saved.size(); ++i) {
        const engine::ConnectionProfile& c = saved[i];
        // Matches by id, not by position, so the two lists may differ in order and length. A
        // connection without a status falls through to its site and endpoint.
        const auto status = std::find_if(statuses.begin(), statuses.end(),
                                         [&](const engine::ConnStatus& s) { return s.profile.id == c.id; });
        WelcomeTrailing trail;
        bool enabled = true;
        if (status != statuses.end() &&
            std::holds_alternative<engine::link_state::Connecting>(status->link)) {
            trail.kind = WelcomeTrailing::Kind::Busy;
            // A row that is already connecting takes no click, so it cannot be asked to open again
            // meanwhile. A failed row stays enabled and can be retried.
            enabled = false;
        } else if (const auto* failed = status != statuses.end()
                                            ? std::get_if<engine::link_state::Failed>(&status->link)
                                            : nullptr) {
            trail = {WelcomeTrailing::Kind::Detail, welcome_failure_text(failed->text), {}, t.danger};
        } else {
            trail = {WelcomeTrailing::Kind::Detail, c.site + " \xC2\xB7 ", welcome_endpoint_text(c.transport),
                     t.text_faint};
        }
        const WelcomeMark mark{{}, app::parse_connection_colour(c.color), app::connection_initials(c.name)};
        // Rows are told apart by their connection, so two connections of one name stay two rows.
        const std::string key = "welcome-conn-" + c.id + "-" + std::to_string(i);
        if (show_welcome_row(ui, l.connect_rows[i], mark, c.name, trail, enabled, key)) saved_clicked = i;
    }
    if (saved.empty()) {
        // Wrapped to the column's width and placed where the first saved row would be, 8 px lower.
        const LineHeightLayout empty = layout_with_line_height(
            text_job(kNoSaved, text_style::note, t.text_faint, std::max(m.column, 1.0f)), 17.4f);
        paint_galley(p, empty.galley,
                     Point{l.connect_x, l.connect_top + kWelcomeHeadingHeight + 8 + empty.offset});
    }

    p.line(Point{l.x0, l.divider_y}, Point{l.x0 + m.t, l.divider_y}, t.fill_subtle);
    for (std::size_t i = 0; i < 3; ++i) {
        const Point at = m.wide ? Point{l.x0 + cards.offset[i].x, l.cards_top}
                                : Point{l.x0, l.cards_top + cards.offset[i].y};
        // The 12 px icon is centred 6 px in, which leaves 6 px before the text, and is level with
        // the middle of a text of several lines.
        paint_glyph(p, Point{at.x + 6, at.y + 0.5f * cards.text[i].height}, 12, t.text_muted,
                    kCards[i].glyph);
        paint_galley(p, cards.text[i], Point{at.x + kCardInset, at.y});
    }
    return welcome_choice(start_clicked, saved_clicked);
}

}  // namespace

// Draws directly when the page fits and otherwise through a scroll area. Both ways share the same
// measures and cards, so a page does not change its layout when it starts to scroll.
std::optional<app::WelcomeRequest> show_welcome_start(Ui& ui, const Rect& pane,
                                                      const std::vector<engine::ConnectionProfile>& saved,
                                                      const std::vector<engine::ConnStatus>& statuses,
                                                      float window_width) {
    const WelcomeMeasures m = welcome_measures(pane.width, window_width, saved.size());
    const WelcomeCards cards = lay_out_welcome_cards(m);
    const float needed = welcome_needed_height(cards.extent, m);
    if (pane.height >= needed) return draw_welcome(ui, pane, m, cards, saved, statuses);

    ScrollAreaSpec spec;
    spec.id_salt = 0x77656c636f6d65;
    spec.content = Size{std::max(pane.width, 1.0f), std::max(needed, 1.0f)};
    ScrollArea area(ui, pane, spec);
    // As tall as the needed height, so the layout inside comes out with its 40 px top margin. It
    // starts from the area's content origin, not the pane's.
    const Rect content{area.content_origin().x, area.content_origin().y, spec.content.width,
                       spec.content.height};
    return draw_welcome(area.ui(), content, m, cards, saved, statuses);
}

// Works in two passes, because the block can only be centred once the widest label and the widest
// key group are known.
void show_key_hints(Ui& ui, const Rect& pane) {
    const ThemeColors& t = ui.theme();
    Painter& p = ui.painter();
    const auto& hints = key_hints();
    std::array<Galley, 4> labels;
    std::array<std::vector<Galley>, 4> keys;
    float label_width = 0, key_width = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        labels[i] = one_line(hints[i].label, text_style::body, t.text_muted);
        label_width = std::max(label_width, labels[i].width);
        float w = 0;
        if (hints[i].keys.size() == 1) {
            keys[i].push_back(one_line(hints[i].keys[0], text_style::body, t.text_muted));
            w = keys[i][0].width;
        } else {
            for (std::size_t k = 0; k < hints[i].keys.size(); ++k) {
                keys[i].push_back(one_line(hints[i].keys[k], text_style::badge, t.text_muted));
                // Adds up what the painting loop will advance by: two keys with texts 20 and 8
                // wide need 32 + 20 + 4 = 56 px.
                w += keys[i][k].width + kKeyExtra + (k > 0 ? kKeyGap : 0);
            }
        }
        key_width = std::max(key_width, w);
    }
    const KeyHintsLayout l = key_hints_layout(pane, label_width, key_width);
    for (std::size_t i = 0; i < 4; ++i) {
        const float cy = l.row_centre[i];
        // Labels are aligned right and keys left, so the two meet at the 20 px column gap.
        paint_galley_centred(p, labels[i], l.left + label_width - labels[i].width, cy);
        float x = l.left + label_width + kHintsColumnGap;
        if (keys[i].size() == 1) {
            paint_galley_centred(p, keys[i][0], x, cy);
            continue;
        }
        for (const Galley& k : keys[i]) {
            const Rect badge = key_badge_rect(x, cy, k.width);
            paint_key_badge(p, badge, k, t.fill_base, t.fill_popup, t.text_muted);
            x += badge.width + kKeyGap;
        }
    }
}

}  // namespace korvel::ui
