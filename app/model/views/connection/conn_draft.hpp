#pragma once
// What the connection window edits: a draft that keeps every field as typed, filled from a saved
// profile for an edit and turned back into a profile for a save. Nothing of a draft is written
// anywhere until a save makes a profile of it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "korvel/core/address.hpp"
#include "korvel/core/line.hpp"
#include "korvel/engine/model.hpp"
#include "model/views/connection/secret_text.hpp"
#include "vocab/types.hpp"

namespace korvel::app {

// The four ways a connection reaches its bus, in the order of the form.
enum class TransportKind : std::uint8_t { SerialRtu, ModbusTcp, RtuOverTcp, Simulator };
// How the tunnel authenticates: 0 password, 1 private key.
enum class SshMethod : std::uint8_t { Password, PrivateKey };

// The colour of a new connection.
inline constexpr Color32 kDraftDefaultColor = Color32::rgb(0x35, 0x74, 0xF0);

struct SshDraft {
    std::string host;
    std::string port = "22";
    std::string user;
    std::string key_path;
    SecretText password;    // typed in this window; a stored secret is never read back into it
    SecretText passphrase;  // the same for the key's pass phrase
    bool enabled = false;
    SshMethod auth = SshMethod::Password;
    // The edited connection was saved with this method: a secret of that kind is taken to be stored,
    // and an empty field keeps it.
    bool password_saved = false;
    bool passphrase_saved = false;
    bool operator==(const SshDraft&) const = default;
};

struct ConnDraft {
    std::string name;
    std::string site = "Bench";
    std::string serial_path;
    std::string host;
    std::string port;
    // The first device of a new connection; an edited connection keeps the devices of `editing`.
    std::string unit = "10";
    std::string device_name;
    std::string map_file;
    std::string max_per_read = "64";
    SshDraft ssh;
    // A whole copy of the saved profile being edited (id, devices, simulator settings); none for a new
    // connection.
    std::optional<engine::ConnectionProfile> editing;
    std::optional<std::uint32_t> inter_frame_us;  // none: the automatic t3.5 gap
    // Data bits, parity letter and stop bits ("8E1"). One of the form's four codes, or the code of a
    // saved line that is none of them ("7E1"), kept as it was until another framing is picked.
    std::string framing = "8E1";
    Color32 color = kDraftDefaultColor;
    std::uint32_t baud = 19200;
    std::uint32_t timeout_ms = 300;
    std::uint32_t interval_ms = 1000;
    bool echo = false;
    bool live_plant = false;
    bool read_only = false;
    bool readback = true;
    bool allow_broadcast = false;
    core::AddressNotation notation = core::AddressNotation::Protocol;
    TransportKind transport = TransportKind::SerialRtu;
    std::uint8_t retries = 1;
    bool operator==(const ConnDraft&) const = default;
};

// The transport kind of a saved transport.
TransportKind transport_kind(const engine::TransportProfile& transport);
// Modbus TCP and RTU over TCP: the transports with a host, a port and a tunnel.
bool is_network_transport(TransportKind kind);

// A port as typed: trimmed, a whole number from 1 to 65535 (one leading "+" allowed); none otherwise.
std::optional<std::uint16_t> read_port_text(std::string_view text);

// The draft of an edit: every field from the profile, `editing` a whole copy of it. The serial line's
// framing is the saved one, also when it is not among the form's choices; a simulator without a saved
// line shows 19200 Bd and 8E1.
ConnDraft conn_draft_from_profile(const engine::ConnectionProfile& profile);

// The tunnel part of a draft: the defaults (tunnel off) without a profile; otherwise on, with the saved
// method's flag set and both secret fields empty.
SshDraft ssh_draft_from_profile(const std::optional<engine::SshProfile>& ssh);
// The tunnel of a save or a test: trimmed host, user and key path, and the port as a whole number
// (22 when it is not one within 1–65535). The secrets are not part of it.
engine::SshProfile ssh_profile_from_draft(const SshDraft& ssh);

// A saved colour text read as "#" and six hex digits (either case) after trimming; none for any other.
std::optional<Color32> parse_profile_color(std::string_view text);
// "#3574F0": "#" and the red, green and blue bytes in upper-case hex.
std::string profile_color_text(Color32 color);

// What a draft makes of the line: its framing code with its baud rate, 19200 8E1 when the code does
// not read as one.
core::LineSettings draft_line_settings(const ConnDraft& draft);

// The profile a save writes, from a draft that passed validation. An edited connection keeps its id,
// its devices and, for a simulator, its transport; a colour the user left alone keeps its saved text.
// A new connection takes `new_id`, and its first device from the unit field when that reads as a unit
// other than 0, named by the device name, else `map_title` when not empty, else "Unit {}".
engine::ConnectionProfile profile_from_draft(const ConnDraft& draft, std::string_view new_id,
                                             std::string_view map_title);

}  // namespace korvel::app
