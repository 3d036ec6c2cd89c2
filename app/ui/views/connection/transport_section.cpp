// The transport section of the connection window: the serial port and its line, the network endpoint
// (with the line behind an RTU-over-TCP converter), the simulator's endpoints, then the devices.
#include <algorithm>
#include <string>
#include <variant>
#include <vector>

#include "korvel/core/text.hpp"
#include "model/views/connection/inter_frame_choices.hpp"
#include "model/views/connection/line_choices.hpp"
#include "ui/views/connection/connection_window.hpp"
#include "ui/views/connection/form_parts.hpp"
#include "ui/views/connection/serial_port_picker.hpp"

namespace korvel::ui {
namespace {

using namespace conn_form;

// Host and port side by side.
void endpoint_row(Ui& ui, ConnForm& form) {
    app::ConnDialog& d = form.dialog;
    // The transport changes only the example texts here; the fields, their messages and the
    // reported edits are the same for both network kinds.
    const bool converter = d.draft.transport == app::TransportKind::RtuOverTcp;
    const float width = ui.available_width();
    columns(
        ui, width - kPortColumn - kColumnGap, kColumnGap, kPortColumn,
        [&](Ui& col) {
            if (text_field_block(col, d.draft.host,
                                 {.label = "Host",
                                  .placeholder = converter ? "10.20.4.15" : "192.168.50.10",
                                  .monospace = true,
                                  .message = app::first_message(d.errors, app::ConnFormField::Host)})
                    .changed)
                form.in.edited.push_back(app::ConnFormField::Host);
        },
        [&](Ui& col) {
            if (text_field_block(col, d.draft.port,
                                 {.label = "Port",
                                  .placeholder = converter ? "4001" : "502",
                                  .monospace = true,
                                  .message = app::first_message(d.errors, app::ConnFormField::Port)})
                    .changed)
                form.in.edited.push_back(app::ConnFormField::Port);
        });
}

// Baud rate and framing; a saved framing outside the four codes shows as a fifth chip, selected.
void line_settings(Ui& ui, const app::ConnDraft& draft, bool converter, app::ConnWindowInput& in) {
    const ThemeColors& t = ui.theme();
    two_columns(
        ui,
        [&](Ui& col) {
            field_label(col, "Baud rate");
            // The texts and values run parallel, so the index picked from the texts finds the
            // number. The draft is const here, and the pick reaches it through the input.
            const app::Choices<std::uint32_t> bauds = app::baud_choices(draft.baud);
            if (const std::optional<std::size_t> i =
                    choice_field(col, "Baud rate", bauds.shown, false, bauds.texts))
                in.baud_picked = bauds.values[*i];
            if (converter) {
                col.add_space(kNoteGap);
                show_field_note(col, icon::info,
                                "The converter's RS-485 side; used for timing and the expected reply time.");
            }
        },
        [&](Ui& col) {
            field_label(col, "Framing");
            const app::Choices<std::string> codes = app::framing_choices(draft.framing);
            // Each chip's value is its index in the codes, so a fifth chip for a saved framing has
            // the value 4.
            std::vector<SegOption> options;
            for (std::size_t i = 0; i < codes.values.size(); ++i) {
                SegOption o;
                o.label = codes.texts[i];
                o.value = std::uint8_t(i);
                o.tip = app::framing_description(codes.values[i]);
                options.push_back(std::move(o));
            }
            // None selected when the draft holds no readable code.
            std::uint8_t selection = codes.current ? std::uint8_t(*codes.current) : std::uint8_t(255);
            if (chip_segmented_control(col, options, selection, false, t.text, t.text_faint))
                in.framing_picked = codes.values[selection];
            // The line describes the framing in the draft, so a new pick shows here only once the
            // draft has taken it. Without a description the column is simply shorter.
            if (const std::optional<std::string> d = app::framing_description(draft.framing)) {
                col.add_space(kNoteGap);
                label(col, *d, text_style::small, t.text_faint, {.limit = col.available_width()});
            }
        });
}

void timeout_block(Ui& ui, const app::ConnDraft& draft, bool network, std::string_view hint,
                   app::ConnWindowInput& in) {
    field_label(ui, "Response timeout");
    // The choices depend on the current timeout and on whether the link is a network one, so the
    // list can differ between transports.
    const app::Choices<std::uint32_t> c = app::response_timeout_choices(draft.timeout_ms, network);
    if (const std::optional<std::size_t> i = choice_field(ui, "Response timeout", c.shown, false, c.texts))
        in.timeout_picked = c.values[*i];
    ui.add_space(kNoteGap);
    show_field_note(ui, icon::info, hint);
}

void inter_frame_block(Ui& ui, const app::ConnDraft& draft, std::string_view hint, app::ConnWindowInput& in) {
    field_label(ui, "Inter-frame delay");
    // The values are themselves optional, so an entry without a number can be picked like the
    // others. When nothing is picked, the input is left untouched.
    const app::Choices<std::optional<std::uint32_t>> c = app::inter_frame_choices(draft);
    if (const std::optional<std::size_t> i = choice_field(ui, "Inter-frame delay", c.shown, false, c.texts))
        in.inter_frame_picked = c.values[*i];
    ui.add_space(kNoteGap);
    show_field_note(ui, icon::info, hint);
}

void devices_section(Ui& ui, ConnForm& form, bool network) {
    const ThemeColors& t = ui.theme();
    app::ConnDialog& d = form.dialog;
    app::ConnDraft& draft = d.draft;
    // With a summary the section is only text, and the early return keeps the fields of a first
    // device from being drawn.
    if (form.frame.devices_summary) {
        show_form_subheading(ui, "Devices");
        ui.add_space(8);
        const float w = std::max(1.0f, ui.available_width());
        // Plain and marked spans get the same colour, so bold and code parts differ by their font
        // alone.
        const Galley g = layout_text(marked_text_job(*form.frame.devices_summary, 12, t.text_muted, t.text_muted, w));
        const Rect r = ui.allocate_rect(Size{w, g.height});
        if (ui.is_visible(r)) paint_galley(ui.painter(), g, Point{r.x, r.y});
        return;
    }
    show_form_subheading(ui, network ? "Unit ID" : "First device", "optional");
    ui.add_space(8);
    two_columns(
        ui,
        [&](Ui& col) {
            if (text_field_block(col, draft.unit,
                                 {.label = network ? "Default unit ID" : "Unit ID",
                                  .placeholder = network ? "1\u2013247, or 255" : "1\u2013247",
                                  .monospace = true,
                                  .message = app::first_message(d.errors, app::ConnFormField::Unit)})
                    .changed)
                form.in.edited.push_back(app::ConnFormField::Unit);
        },
        [&](Ui& col) {
            field_label(col, "Register map");
            const std::vector<std::string>& maps = form.frame.maps;
            const std::string shown = draft.map_file.empty() ? std::string("No map files") : draft.map_file;
            // The file names are both the texts shown and the values, so the index leads straight
            // back into the same list.
            if (const std::optional<std::size_t> i = choice_field(col, "Register map", shown, true, maps))
                form.in.map_picked = maps[*i];
        });
    field_gap(ui);
    field_label(ui, "Device name");
    // The name is edited in place and, unlike the unit, is neither added to the edited list nor
    // given a message.
    form_text_field(ui, draft.device_name, form.frame.device_placeholder, false, ui.available_width(), false, false,
                    kFormFieldFocus);
    ui.add_space(kNoteGap);
    // This default serves the serial line, and the two network kinds replace it below. The view
    // may be reassigned freely because it points only at string literals, which outlive the call.
    std::string_view note = "Leave it empty to add devices later or find them with Scan.";
    if (draft.transport == app::TransportKind::ModbusTcp)
        note =
            "Goes in the MBAP header. A device on its own IP usually ignores it (1 or 255 are common); a "
            "gateway "
            "routes by it to the serial device with that address.";
    else if (draft.transport == app::TransportKind::RtuOverTcp)
        note =
            "Unit IDs are real RS-485 addresses behind the converter: 1\u2013247. Test connection opens the "
            "socket; the engine probes this unit once connected.";
    show_field_note(ui, icon::info, note);
}

void network_transport(Ui& ui, ConnForm& form) {
    const app::ConnDraft& draft = form.dialog.draft;
    app::ConnWindowInput& in = form.in;
    // Both network kinds share this function. A converter adds the callout, the settings of the
    // line behind it and the inter-frame delay; plain Modbus TCP has just the endpoint, the
    // timeout and the devices.
    const bool converter = draft.transport == app::TransportKind::RtuOverTcp;
    if (converter) {
        show_form_callout(
            ui,
            {.glyph = icon::info,
             .title = "RTU over TCP",
             .body = "Korvel sends RTU frames, unit ID and CRC included, over a plain TCP socket; the "
                     "serial-to-Ethernet converter puts them on its RS-485 line unchanged. Set the "
                     "converter to raw TCP server mode, not Modbus TCP gateway mode."},
            in);
        field_gap(ui);
    }
    endpoint_row(ui, form);
    field_gap(ui);
    // The gap belongs to the block inside the condition, so leaving the block out does not leave a
    // double space.
    if (converter) {
        show_form_subheading(ui, "Line behind the converter");
        ui.add_space(8);
        line_settings(ui, draft, true, in);
        field_gap(ui);
    }
    // Without a converter the right column stays empty and adds no height, while the timeout keeps
    // its half width instead of stretching.
    two_columns(
        ui,
        [&](Ui& col) {
            timeout_block(col, draft, true,
                          converter ? "Includes the network hop and the serial reply behind the converter."
                                    : "Time to wait for the reply on an open socket.",
                          in);
        },
        [&](Ui& col) {
            if (converter)
                inter_frame_block(col, draft, "Silence the converter keeps between frames on its RS-485 side.", in);
        });
    field_gap(ui);
    devices_section(ui, form, true);
}

// A path the listing does not show, such as a pseudo-terminal or a serial bridge's device: typed, then
// taken with "Use" or Enter once it names a character device.
void other_port_path(Ui& ui, ConnForm& form) {
    app::PortPickerState& ports = form.dialog.ports;
    // Blanks alone do not enable the button, as the text is trimmed before the test.
    const ButtonSpec use{.label = "Use", .enabled = !core::trim(ports.typed).empty()};
    // The button is measured first and the field takes the rest: 600 px with a 60 px button leaves
    // 600 - 60 - 14 = 526. The same 14 px is the row's spacing, so the parts add up to the full
    // width.
    const float button = button_layout(ui, use).width;
    const float field = std::max(1.0f, ui.available_width() - button - kColumnGap);
    field_label(ui, "Other path");
    const Point at = ui.cursor();
    Ui row = ui.child(Rect{at.x, at.y, ui.available_width(), kFormFieldHeight}, Flow::LeftToRight, 0x6f74686572u);
    row.set_spacing(kColumnGap, 0);
    row.set_cross(Cross::Center);
    // Enter is meant to leave the focus in the field, because the key is taken below only while
    // the field has it.
    FieldFocus focus = kFormFieldFocus;
    focus.keep_on_enter = true;
    const Response r = form_text_field(row, ports.typed, "/dev/pts/3, or the link a serial bridge made", true,
                                       field, false, ports.typed_error.has_value(), focus);
    form.in.ports.typed_edited = r.changed;
    // The focus is tested first, so an Enter pressed elsewhere in the window is not consumed here.
    const bool entered = r.has_focus && take_enter_key(ui.kit());
    // The button stands first in the condition so that it is always drawn; the other way round,
    // the short circuit would skip it in the frame in which Enter is pressed.
    form.in.ports.use_typed = show_button(row, use).clicked || entered;
    // The row was drawn in a child scope, so its height is taken here before the note below it.
    ui.allocate_rect(Size{ui.available_width(), kFormFieldHeight});
    ui.add_space(kNoteGap);
    // The error comes from the picker's state and was there before this frame, so text typed now
    // is not judged here.
    if (ports.typed_error)
        error_note(ui, *ports.typed_error);
    else
        show_field_note(ui, icon::info,
                        "For a port the list does not show. Test opens it; only a character device is taken.");
}

void serial_transport(Ui& ui, ConnForm& form) {
    const app::ConnDraft& draft = form.dialog.draft;
    app::ConnWindowInput& in = form.in;
    // Without a picker view neither the list nor the field for another path is drawn, since that
    // field is passed in as the block below the list. Both write to the same picker input, the
    // list its clicks and the field its text events.
    if (form.frame.ports)
        show_serial_port_picker(
            ui, *form.frame.ports, in.ports,
            [](Ui& u, std::string_view glyph, std::string_view text) { show_field_note(u, glyph, text); },
            [&](Ui& u) { other_port_path(u, form); });
    field_gap(ui);
    // The warning stands directly under the picker it concerns, and it brings its own gap, so the
    // spacing is the same when it is absent.
    if (const std::optional<app::PortCallout>& c = form.frame.permission_callout) {
        show_form_callout(ui,
                          {.danger = true,
                           .glyph = icon::circle_x,
                           .title = c->title,
                           .body = c->body,
                           .command = c->command,
                           .note = c->note},
                          in);
        field_gap(ui);
    }
    show_form_subheading(ui, "Line settings");
    ui.add_space(8);
    line_settings(ui, draft, false, in);
    field_gap(ui);
    two_columns(
        ui,
        [&](Ui& col) {
            timeout_block(col, draft, false, "A silent unit costs this much bus time on every try.", in);
        },
        [&](Ui& col) {
            inter_frame_block(col, draft, "Older controllers sometimes need a longer gap than t3.5.", in);
        });
    field_gap(ui);
    // The switch works on a copy because the draft is const here. Only the fact of a flip is
    // reported, not the new value.
    bool echo = draft.echo;
    in.echo_flipped =
        toggle_switch(
            ui, echo, "Discard echo",
            "For half-duplex adapters that hear their own request: drop the bytes we just sent before reading "
            "the reply.")
            .changed;
    field_gap(ui);
    // This callout follows the same pattern as the permission one but is drawn as information, not
    // as danger.
    if (const std::optional<app::PortCallout>& c = form.frame.latency_callout) {
        show_form_callout(
            ui, {.glyph = icon::info, .title = c->title, .body = c->body, .command = c->command, .note = c->note},
            in);
        field_gap(ui);
    }
    // The last argument selects the serial wording: "First device", a unit ID of 1 to 247, and the
    // note about Scan.
    devices_section(ui, form, false);
}

}  // namespace

void show_transport_section(Ui& ui, ConnForm& form) {
    // The switch has no default, so compilers that check enum switches can point here when a
    // transport kind is added.
    switch (form.dialog.draft.transport) {
        case app::TransportKind::SerialRtu:
            serial_transport(ui, form);
            break;
        case app::TransportKind::ModbusTcp:
        case app::TransportKind::RtuOverTcp:
            network_transport(ui, form);
            break;
        // The simulator has no fields to fill in, so its section is a single callout with the
        // frame's text and no devices.
        case app::TransportKind::Simulator:
            show_form_callout(
                ui, {.glyph = icon::flask_conical, .title = "Simulator endpoints", .body = form.frame.simulator_text},
                form.in);
            break;
    }
}

}  // namespace korvel::ui
