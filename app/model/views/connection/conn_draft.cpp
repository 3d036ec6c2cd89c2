/*
 * Converts a connection between its saved profile and the draft a form edits. Loading spreads the
 * profile's fields over the draft, with numbers typed by hand turned into text; saving trims that
 * text, parses it and puts a default where it does not read. The copy in `editing` carries what
 * the draft has no fields for through to the save. None of the conversions reports an error, so
 * wrong input has to be caught by validation first.
 */
#include "model/views/connection/conn_draft.hpp"

#include <type_traits>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "korvel/core/overloaded.hpp"
#include "korvel/core/text.hpp"
#include "model/workbench/rows.hpp"

namespace korvel::app {

namespace {

// The line the draft falls back to when its framing code does not read.
constexpr core::LineSettings kDraftFallbackLine{19200, 8, core::Parity::Even, 1};

// Splits the line over two fields: 19200 8E1 becomes baud 19200 and framing "8E1".
// `draft_line_settings` joins them again.
void fill_line(ConnDraft& d, const core::LineSettings& line) {
    d.baud = line.baud;
    d.framing = core::format_line_settings(line);
}

void fill_endpoint(ConnDraft& d, const std::string& host, std::uint16_t port,
                   const std::optional<engine::SshProfile>& ssh) {
    d.host = host;
    d.port = std::to_string(port);
    d.ssh = ssh_draft_from_profile(ssh);
}

// The SSH fields may stay filled in while the tunnel is off; `enabled` alone decides whether they
// reach the profile.
std::optional<engine::SshProfile> draft_tunnel(const ConnDraft& d) {
    if (!d.ssh.enabled) return std::nullopt;
    return ssh_profile_from_draft(d.ssh);
}

engine::TransportProfile draft_transport(const ConnDraft& d) {
    switch (d.transport) {
        case TransportKind::SerialRtu:
            return engine::RtuTransport{d.serial_path, draft_line_settings(d), d.echo};
        case TransportKind::ModbusTcp:
            // Port 502, the standard one for Modbus TCP, stands in for text that is not a port:
            // both "0" and "70000" give 502.
            return engine::TcpTransport{std::string(core::trim(d.host)), read_port_text(d.port).value_or(502),
                                        draft_tunnel(d)};
        case TransportKind::RtuOverTcp:
            return engine::RtuOverTcpTransport{std::string(core::trim(d.host)),
                                               read_port_text(d.port).value_or(502), draft_line_settings(d),
                                               draft_tunnel(d)};
        case TransportKind::Simulator:
            break;
    }
    // Keeps the simulator's saved settings, some of which the draft cannot show, such as its TCP
    // address. The code below therefore serves new connections and those switched over from
    // another transport.
    if (d.editing && engine::is_simulator(d.editing->transport)) return d.editing->transport;
    engine::SimulatorTransport sim;
    sim.map_file = d.map_file;
    // The limit of 255 makes the cast lossless; text that does not read within it, such as "300",
    // gives unit 1.
    sim.unit = static_cast<std::uint8_t>(core::parse_plus_decimal(core::trim(d.unit), 255).value_or(1));
    sim.tcp_bind = "127.0.0.1:5020";
    sim.rtu = true;
    sim.line = draft_line_settings(d);
    return sim;
}

std::vector<engine::DeviceProfile> draft_devices(const ConnDraft& d, std::string_view map_title) {
    // For an edit the draft's unit, device name and map file are ignored.
    if (d.editing) return d.editing->devices;
    const auto unit = core::parse_plus_decimal(core::trim(d.unit), 255);
    // Unit 0 is the Modbus broadcast address and cannot stand for one device. The connection is
    // then made without devices.
    if (!unit || *unit == 0) return {};
    engine::DeviceProfile device;
    device.unit = static_cast<std::uint8_t>(*unit);
    device.name = std::string(core::trim(d.device_name));
    if (device.name.empty())
        device.name = map_title.empty() ? fmt::format("Unit {}", *unit) : std::string(map_title);
    device.map_file = d.map_file;
    return {std::move(device)};
}

}  // namespace

// There is no catch-all case, so a transport type added to the variant fails to compile here until
// it is given a kind.
TransportKind transport_kind(const engine::TransportProfile& transport) {
    return std::visit(core::Overloaded{
                          [](const engine::RtuTransport&) { return TransportKind::SerialRtu; },
                          [](const engine::TcpTransport&) { return TransportKind::ModbusTcp; },
                          [](const engine::RtuOverTcpTransport&) { return TransportKind::RtuOverTcp; },
                          [](const engine::SimulatorTransport&) { return TransportKind::Simulator; },
                      },
                      transport);
}

// The parser checks only the upper limit, so 0 is turned away separately. "+502" reads as 502,
// while "0" and "65536" give none; the limit also keeps the cast from cutting off bits.
std::optional<std::uint16_t> read_port_text(std::string_view text) {
    const auto n = core::parse_plus_decimal(core::trim(text), 65535);
    if (!n || *n == 0) return std::nullopt;
    return static_cast<std::uint16_t>(*n);
}

bool is_network_transport(TransportKind kind) {
    return kind == TransportKind::ModbusTcp || kind == TransportKind::RtuOverTcp;
}

ConnDraft conn_draft_from_profile(const engine::ConnectionProfile& profile) {
    ConnDraft d;
    d.editing = engine::clone_connection_profile(profile);
    d.name = profile.name;
    d.site = profile.site;
    // A saved colour that does not read is shown as the default. A save then writes that default,
    // because the comparison in `profile_from_draft` fails for unreadable text.
    d.color = parse_profile_color(profile.color).value_or(kDraftDefaultColor);
    d.inter_frame_us = profile.inter_frame_us;
    d.timeout_ms = profile.timeout_ms;
    d.interval_ms = profile.interval_ms;
    d.live_plant = profile.live_plant;
    d.read_only = profile.read_only;
    d.readback = profile.readback;
    d.allow_broadcast = profile.allow_broadcast;
    d.notation = profile.notation;
    d.retries = profile.retries;
    d.max_per_read = std::to_string(profile.max_per_read);
    d.transport = transport_kind(profile.transport);
    // Fills only the fields of the saved transport. The others keep the draft's defaults, so a TCP
    // connection switched to serial in the form starts from 19200 and "8E1".
    std::visit(core::Overloaded{
                   [&](const engine::RtuTransport& t) {
                       d.serial_path = t.path;
                       d.echo = t.echo;
                       fill_line(d, t.line);
                   },
                   [&](const engine::TcpTransport& t) { fill_endpoint(d, t.host, t.port, t.ssh); },
                   [&](const engine::RtuOverTcpTransport& t) {
                       fill_endpoint(d, t.host, t.port, t.ssh);
                       fill_line(d, t.line);
                   },
                   [&](const engine::SimulatorTransport& t) {
                       if (t.line) fill_line(d, *t.line);
                   },
               },
               profile.transport);
    return d;
}

SshDraft ssh_draft_from_profile(const std::optional<engine::SshProfile>& ssh) {
    SshDraft d;
    if (!ssh) return d;
    d.host = ssh->host;
    d.user = ssh->user;
    d.port = std::to_string(ssh->port);
    d.enabled = true;
    // Raises the flag of the saved method alone. The save compares it with the method chosen by
    // then to tell which stored secret is out of date.
    if (const auto* key = std::get_if<engine::SshAuthKey>(&ssh->auth)) {
        d.auth = SshMethod::PrivateKey;
        d.key_path = key->path;
        d.passphrase_saved = true;
    } else {
        d.auth = SshMethod::Password;
        d.password_saved = true;
    }
    return d;
}

engine::SshProfile ssh_profile_from_draft(const SshDraft& ssh) {
    engine::SshProfile p;
    p.host = std::string(core::trim(ssh.host));
    // 22 is the standard SSH port.
    p.port = read_port_text(ssh.port).value_or(22);
    p.user = std::string(core::trim(ssh.user));
    if (ssh.auth == SshMethod::PrivateKey)
        p.auth = engine::SshAuthKey{std::string(core::trim(ssh.key_path))};
    else
        p.auth = engine::SshAuthPassword{};
    return p;
}

std::optional<Color32> parse_profile_color(std::string_view text) {
    return read_hash_colour(core::trim(text));
}

// Each channel takes two digits, zero included: a red of 5 is written "05", which keeps the six
// digits `parse_profile_color` expects.
std::string profile_color_text(Color32 color) {
    return fmt::format("#{:02X}{:02X}{:02X}", color.r, color.g, color.b);
}

// The fallback replaces the whole line, baud rate included: an unreadable code at 9600 gives 19200
// 8E1, not 9600 8E1.
core::LineSettings draft_line_settings(const ConnDraft& draft) {
    const auto line = core::parse_line_settings(draft.framing, draft.baud);
    return line ? *line : kDraftFallbackLine;
}

engine::ConnectionProfile profile_from_draft(const ConnDraft& draft, std::string_view new_id,
                                             std::string_view map_title) {
    engine::ConnectionProfile p;
    // Stored SSH secrets are filed under this id, so an edit that changed it would lose them.
    p.id = draft.editing ? draft.editing->id : std::string(new_id);
    p.name = std::string(core::trim(draft.name));
    p.site = std::string(core::trim(draft.site));
    // The draft starts with this site, but the user can clear it; a site of spaces counts as empty
    // after trimming.
    if (p.site.empty()) p.site = "Bench";
    // A saved colour the user left alone keeps its text, letter case included.
    if (draft.editing && parse_profile_color(draft.editing->color) == draft.color)
        p.color = draft.editing->color;
    else
        p.color = profile_color_text(draft.color);
    p.live_plant = draft.live_plant;
    p.notation = draft.notation;
    p.transport = draft_transport(draft);
    p.timeout_ms = draft.timeout_ms;
    p.interval_ms = draft.interval_ms;
    // RTU frames are told apart by the silence between them, while Modbus TCP frames carry their
    // length. A gap left in the draft by another transport is therefore not saved for Modbus TCP.
    if (draft.transport != TransportKind::ModbusTcp) p.inter_frame_us = draft.inter_frame_us;
    p.read_only = draft.read_only;
    p.readback = draft.readback;
    p.allow_broadcast = draft.allow_broadcast;
    // Validation keeps it within 1–125; the profile's default stands in for a draft that skipped it.
    if (const auto n = core::parse_plus_decimal(core::trim(draft.max_per_read), 125); n && *n > 0)
        p.max_per_read = static_cast<std::uint16_t>(*n);
    p.retries = draft.retries;
    p.devices = draft_devices(draft, map_title);
    return p;
}

}  // namespace korvel::app
