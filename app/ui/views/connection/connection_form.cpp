// The connection window's body: the General, Safety and Advanced sections, the SSH tunnel's switch,
// and the banner of a failed save above whichever section is shown.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "ui/views/connection/connection_window.hpp"
#include "ui/views/connection/form_parts.hpp"

namespace korvel::ui {
namespace {

using namespace conn_form;

// The rings are given as distances beyond the swatch's edge: the outer one reaches 4 px out and
// the inner one 2 px, so a chosen swatch shows a 2 px ring with a 2 px gap inside it.
constexpr float kSwatch = 22, kSwatchGap = 6, kSwatchRadius = 5;
constexpr float kRingOuter = 4, kRingOuterRadius = 9, kRingInner = 2, kRingInnerRadius = 7;
constexpr float kSiteZone = 30;  // the chooser's click zone at the right end of the Site field
constexpr float kBannerPadX = 12, kBannerPadY = 8, kBannerRadius = 6, kBannerGlyphCentre = 8,
                kBannerLine = 17.4f;
constexpr float kBannerFill = 0.1f;

// Builds both the id seed and the label of a swatch from its red, green and blue bytes. Alpha is
// left out, so two colours that differ only in alpha would get the same name.
std::string colour_name(Color32 c) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string s = "Colour #";
    // Each byte gives two digits, high half first: 0x3C adds "3" and then "C".
    for (std::uint8_t v : {c.r, c.g, c.b}) {
        s += kHex[v >> 4];
        s += kHex[v & 15];
    }
    return s;
}

// The danger colour serves twice, at full strength for the text and glyph and scaled to a tenth
// for the card's fill. The gap after the card belongs to the banner, so the form starts at its
// usual place when there is no error.
void save_error_banner(Ui& ui, std::string_view text) {
    const ThemeColors& t = ui.theme();
    TextJob job = text_job(text, text_style::note, t.danger);
    job.row_height = kBannerLine;
    show_error_card(ui, ErrorCard{.text = std::move(job),
                                  .glyph = icon::circle_alert,
                                  .glyph_color = t.danger,
                                  .glyph_centre = kBannerGlyphCentre,
                                  .fill = scale_color(t.danger, kBannerFill),
                                  .radius = kBannerRadius,
                                  .insets = {kBannerPadX, kBannerPadX, kBannerPadY, kBannerPadY}});
    field_gap(ui);
}

// The Site field with its chooser: the chevron beside it opens the list of known sites.
void site_field(Ui& ui, ConnForm& form) {
    app::ConnDialog& d = form.dialog;
    const ThemeColors& t = ui.theme();
    field_label(ui, "Site");
    // The cursor is read before the field is laid out, because the field moves it on and both the
    // chooser's zone and the popup's anchor are computed from the field's own corner.
    const Point at = ui.cursor();
    const float width = std::max(1.0f, ui.available_width());
    const std::optional<std::string_view> message = app::first_message(d.errors, app::ConnFormField::Site);
    // Typing changes the draft in place; the edit is also reported, so that the window's step
    // knows which field was touched.
    if (form_text_field_with_end(ui, d.draft.site, "Bench", width, kSiteZone, message.has_value(), kFormFieldFocus)
            .changed)
        form.in.edited.push_back(app::ConnFormField::Site);
    const WidgetId list = ui.id("site-list");
    // The zone covers the last 30 px of the field: with a width of 300 it starts 270 px in. The
    // field is told of the same width as its reserved end, so the two values must stay equal.
    const Response zone = ui.interact(Rect{at.x + width - kSiteZone, at.y, kSiteZone, kFormFieldHeight},
                                      ui.id("site-zone"), Sense::Click, true, "Choose a site");
    if (zone.visible) {
        paint_glyph(ui.painter(),
                    Point{zone.rect.x + 0.5f * zone.rect.width, zone.rect.y + 0.5f * zone.rect.height},
                    text_style::icon_small.size, zone.hovered ? t.text : t.text_muted, icon::chevron_down);
        if (zone.hovered && zone.enabled) ui.kit().set_hand_cursor();
    }
    // The zone's id goes along with the list's id, tying the popup to the control that opened it.
    if (zone.clicked) toggle_popup(ui.kit(), list, zone.id);
    const Rect box{at.x, at.y, width, kFormFieldHeight};
    // The popup is anchored to the whole field rather than to the chevron and given the field's
    // width, so the list lines up with the text box. It prefers to open below, with above as the
    // other side.
    show_popup(
        ui, list, anchored_popup(box, Side::Below, Side::Above, 4),
        [&](Ui& body) {
            menu_heading(body, "Sites");
            for (const std::string& s : form.frame.sites)
                if (menu_item(body, MenuItemSpec{.icon = std::string(icon::folder), .label = s}).clicked)
                    form.in.site_picked = s;
        },
        width);
    if (message) {
        ui.add_space(kNoteGap);
        error_note(ui, *message);
    }
}

// Draws the row of colours and reports a click through the input; the draft is only read, to find
// which swatch wears the ring.
void colour_swatches(Ui& ui, const app::ConnDraft& draft, app::ConnWindowInput& in) {
    const ThemeColors& t = ui.theme();
    // The row is 22 + 2 * 4 = 30 px high, and the child below starts 4 px in and down, so the
    // outer ring of a chosen swatch stays inside the space allocated for it.
    const Rect row = ui.allocate_rect(Size{std::max(1.0f, ui.available_width()), kSwatch + 2 * kRingOuter});
    Ui r = ui.child(Rect{row.x + kRingOuter, row.y + kRingOuter, row.width, kSwatch}, Flow::LeftToRight,
                    0x73776174u);
    r.set_spacing(kSwatchGap + 0, 0);
    for (const Color32 c : app::kConnSwatches) {
        // The id comes from the colour and not from its position, so reordering the palette keeps
        // each swatch's identity, while a colour listed twice would clash.
        const Response s =
            r.allocate(Size{kSwatch, kSwatch}, r.id(colour_name(c)), Sense::Click, true, colour_name(c));
        if (s.clicked) in.colour_picked = c;
        // The click is read before this test; skipping an unseen swatch saves only its painting.
        if (!s.visible) continue;
        Painter& p = r.painter();
        // Three fills stacked from large to small make the ring: the colour at 30 px, the window's
        // base at 26 px, then the swatch itself at 22 px. Painting them in another order would
        // hide the ring or the gap.
        if (draft.color == c) {
            const Rect& q = s.rect;
            p.fill(
                Rect{q.x - kRingOuter, q.y - kRingOuter, q.width + 2 * kRingOuter, q.height + 2 * kRingOuter},
                c, kRingOuterRadius);
            p.fill(
                Rect{q.x - kRingInner, q.y - kRingInner, q.width + 2 * kRingInner, q.height + 2 * kRingInner},
                t.fill_base, kRingInnerRadius);
        }
        p.fill(s.rect, c, kSwatchRadius);
        if (s.has_focus && ui.kit().focus_visible()) paint_focus_ring(p, t, s.rect, kSwatchRadius);
        if (s.hovered) ui.kit().set_hand_cursor();
    }
}

// Shows either a fixed note or a picker. A simulator's kind can't be changed here, so that case
// returns before any option is built and leaves the input untouched.
void transport_choice(Ui& ui, const app::ConnDialog& d, app::ConnWindowInput& in) {
    const ThemeColors& t = ui.theme();
    field_label(ui, "Transport");
    if (d.draft.transport == app::TransportKind::Simulator) {
        const Point at = ui.cursor();
        const float width = std::max(1.0f, ui.available_width());
        // The wrap width gives up the 21 px that the glyph's column takes, the same offset at
        // which the text is painted below.
        const TextJob job = text_job(
            "Simulator: serves RTU on a virtual serial pair and TCP on localhost. Its endpoints are set in "
            "the "
            "Simulator tab.",
            text_style::note, t.text_muted, width - 21);
        const Galley g = layout_text(job);
        // At least 16 px are taken even for shorter text, since the glyph is centred 8 px below
        // the top.
        const Rect r = ui.allocate_rect(Size{width, std::max(g.height, 16.0f)});
        if (ui.is_visible(r)) {
            paint_glyph(ui.painter(), Point{at.x + 7, r.y + 8}, text_style::icon.size, t.text_faint,
                        icon::flask_conical);
            paint_galley(ui.painter(), g, Point{at.x + 21, r.y});
        }
        return;
    }
    std::vector<SegOption> options;
    for (std::size_t i = 0; i < std::size(app::kFormTransports); ++i) {
        const app::TransportKind k = app::kFormTransports[i];
        SegOption o;
        o.label = std::string(app::transport_label(k));
        o.icon = std::string(k == app::TransportKind::SerialRtu ? icon::usb : icon::ethernet_port);
        // Options are numbered by their position in kFormTransports, and the picked number is used
        // as an index into that array again after the control returns.
        o.value = std::uint8_t(i);
        options.push_back(std::move(o));
    }
    // The starting selection is the kind's own enum number, so it marks the right option only
    // while kFormTransports lists the kinds in enum order from zero. Keep that in mind when adding
    // or moving a transport.
    std::uint8_t selection = std::uint8_t(d.draft.transport);
    if (chip_segmented_control(ui, options, selection, false, t.text, t.text_faint, ui.available_width()))
        in.transport_picked = app::kFormTransports[selection];
    ui.add_space(kNoteGap);
    show_field_note(ui, icon::info, app::transport_hint(d.draft.transport));
}

void general_section(Ui& ui, ConnForm& form) {
    app::ConnDialog& d = form.dialog;
    two_columns(
        ui,
        [&](Ui& col) {
            field_label(col, "Name");
            const std::optional<std::string_view> message =
                app::first_message(d.errors, app::ConnFormField::Name);
            FieldFocus focus = kFormFieldFocus;
            // The dialog state can ask for the Name field to take the keyboard focus; whether the
            // field holds it is reported back in the input two lines on.
            focus.take = d.focus_name;
            const Response r = form_text_field(col, d.draft.name, "Cold rooms, line B", false,
                                               col.available_width(), false, message.has_value(), focus);
            form.in.name_focused = r.has_focus;
            if (r.changed) form.in.edited.push_back(app::ConnFormField::Name);
            if (message) {
                col.add_space(kNoteGap);
                error_note(col, *message);
            }
        },
        [&](Ui& col) { site_field(col, form); });
    // The columns are finished before the colour row starts, so an error note under Name or Site
    // pushes everything below it down instead of overlapping it.
    field_gap(ui);
    field_label(ui, "Color");
    colour_swatches(ui, d.draft, form.in);
    ui.add_space(kNoteGap);
    show_field_note(
        ui, icon::info,
        "Tints the toolbar, the tab underline and the status bar, so a live plant never looks like "
        "the bench.");
    field_gap(ui);
    transport_choice(ui, d, form.in);
}

void ssh_tunnel_section(Ui& ui, ConnForm& form) {
    // The switch works on a local copy, because only the fact that it was flipped is reported. The
    // draft keeps its old value during this call, and the section below is drawn from that draft.
    bool on = form.dialog.draft.ssh.enabled;
    form.in.ssh_flipped =
        toggle_switch(ui, on, "Connect through an SSH tunnel", "For servers only reachable from a bastion host.")
            .changed;
    field_gap(ui);
    show_ssh_section(ui, form);
}

void safety_section(Ui& ui, const app::ConnDraft& draft, app::ConnWindowInput& in) {
    show_form_subheading(ui, "Guards for this connection");
    ui.add_space(8);
    // One row per guard ties the switch's id in the model to its present value and its texts, so a
    // new guard needs one more row here and no further drawing code.
    const struct {
        app::SafetySwitch which;
        bool value;
        const char* label;
        const char* hint;
    } switches[] = {
        {app::SafetySwitch::LivePlant, draft.live_plant, "Live plant",
         "Writes ask you to type the register name, show the raw value that goes on the wire, and read "
         "back."},
        {app::SafetySwitch::ReadOnly, draft.read_only, "Read-only",
         "Hide every write: no write buttons, no FC05, FC06, FC15 or FC16 from this profile."},
        {app::SafetySwitch::Readback, draft.readback, "Read back after every write",
         "Read the register again and show what the device kept; devices may clamp or ignore a write and "
         "still "
         "answer OK."},
        {app::SafetySwitch::AllowBroadcast, draft.allow_broadcast, "Allow broadcast (unit 0)",
         "Broadcast never gets a reply, so nothing confirms it arrived. Even when allowed, a missing unit "
         "field "
         "never becomes unit 0; you type 0 on purpose."},
    };
    for (const auto& s : switches) {
        bool on = s.value;
        // Which switch was flipped is reported, not its new value; the copy in `on` is thrown away
        // at the end of the turn.
        if (toggle_switch(ui, on, s.label, s.hint).changed) in.safety_flipped = s.which;
        field_gap(ui);
    }
}

// A labelled choice field with its hint; a pick puts the value the picked label stands for into `picked`.
template <typename T>
void choice_block(Ui& ui, std::string_view label, const app::Choices<T>& choices, std::optional<T>& picked,
                  std::string_view hint) {
    field_label(ui, label);
    // The field returns a position in `texts`, which is used directly as a position in `values`,
    // so the two lists must have the same length and order. Without a pick, `picked` keeps what it
    // held.
    if (const std::optional<std::size_t> i = choice_field(ui, label, choices.shown, false, choices.texts))
        picked = choices.values[*i];
    ui.add_space(kNoteGap);
    show_field_note(ui, icon::info, hint);
}

void advanced_section(Ui& ui, ConnForm& form) {
    app::ConnDialog& d = form.dialog;
    app::ConnDraft& draft = d.draft;
    app::ConnWindowInput& in = form.in;
    // The registers limit is edited as text right in the draft and reported as an edit, while the
    // three choice fields only report the value picked. Its error message comes from the same list
    // that the other text fields read.
    two_columns(
        ui,
        [&](Ui& col) {
            if (text_field_block(
                    col, draft.max_per_read,
                    {.label = "Max registers per read",
                     .placeholder = "64",
                     .monospace = true,
                     .message = app::first_message(d.errors, app::ConnFormField::MaxPerRead),
                     .hint = "Protocol max is 125 for FC03/FC04 (2000 bits for coils). Longer reads are "
                             "split into blocks; some devices need fewer."})
                    .changed)
                in.edited.push_back(app::ConnFormField::MaxPerRead);
        },
        [&](Ui& col) {
            choice_block(col, "Polling interval", app::interval_choices(draft.interval_ms), in.interval_picked,
                         "One cycle reads every device on the connection once.");
        });
    field_gap(ui);
    // A second call makes a second row, so Address notation and Retries start level with each
    // other however tall the hints above them have wrapped.
    two_columns(
        ui,
        [&](Ui& col) {
            choice_block(col, "Address notation", app::notation_choices(draft.notation), in.notation_picked,
                         "Default for new tabs. On the wire every address is 0-based.");
        },
        [&](Ui& col) {
            choice_block(col, "Retries", app::retries_choices(draft.retries), in.retries_picked,
                         "Each retry on a silent unit costs another full timeout of bus time.");
        });
}

}  // namespace

// Chooses the section from the frame prepared before drawing and not from the dialog's state. The
// banner comes first, so a failed save is visible in whichever section the user is in.
void show_new_conn_form(Ui& ui, ConnForm& form) {
    const app::ConnDialog& d = form.dialog;
    if (d.save_error) save_error_banner(ui, *d.save_error);
    switch (form.frame.body) {
        case app::ConnSection::General:
            general_section(ui, form);
            break;
        case app::ConnSection::Transport:
            show_transport_section(ui, form);
            break;
        case app::ConnSection::SshTunnel:
            ssh_tunnel_section(ui, form);
            break;
        case app::ConnSection::Safety:
            safety_section(ui, d.draft, form.in);
            break;
        case app::ConnSection::Advanced:
            advanced_section(ui, form);
            break;
    }
}

}  // namespace korvel::ui
