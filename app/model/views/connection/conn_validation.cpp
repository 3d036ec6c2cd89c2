/*
 * Checks a connection draft by running it through small checks that append to one message list, so
 * the order of the calls is the order in which problems are listed. Host and user names, the SSH
 * tunnel and the unit have helpers of their own, and a helper that finds nothing wrong leaves the
 * list alone. The tests of one field exclude one another, so a field gets at most one message.
 * Names, the key path, the unit and the read limit are judged trimmed, while the SSH password and
 * passphrase are measured as typed. The mapping from field to section stands apart and reads no
 * draft.
 */
#include "model/views/connection/conn_validation.hpp"

#include <optional>

#include <fmt/format.h>

#include "korvel/core/text.hpp"
#include "model/saved/limits.hpp"

namespace korvel::app {

namespace {

constexpr std::string_view kFormPortRange = "Port is 1\u201365535.";

// A whole number: decimal digits after at most one "+", within 32 bits.
std::optional<std::uint32_t> form_whole_number(std::string_view trimmed) {
    // The upper bound passed here is the largest 32-bit value, which is what makes the narrowing
    // cast below lossless.
    const auto n = core::parse_plus_decimal(trimmed, 0xFFFF'FFFFu);
    if (!n) return std::nullopt;
    return static_cast<std::uint32_t>(*n);
}

// Covers U+0000 to U+001F, then U+007F to U+009F, as code points and not as bytes: a UTF-8
// continuation byte such as 0x85 must not be tested here by itself.
bool is_control_char(char32_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// What is wrong with a host or user name, already trimmed and not empty: white space first, then an
// "@" or a control character, which would change where or as whom an SSH session logs in.
enum class FormNameFault { None, Space, Refused };

// White space ends the scan at once, while a refused character is only remembered, so "a@b c"
// reports Space although the "@" comes first.
FormNameFault form_name_fault(std::string_view trimmed) {
    FormNameFault fault = FormNameFault::None;
    for (std::size_t i = 0; i < trimmed.size();) {
        // Moves `i` past the code point it reads, which is why the loop header has no increment.
        const char32_t c = core::next_code_point(trimmed, i);
        if (core::is_unicode_space(c)) return FormNameFault::Space;
        if (c == U'@' || is_control_char(c)) fault = FormNameFault::Refused;
    }
    return fault;
}

// Views, not copies: the callers fill them from string literals, and a text becomes an owned
// string when its message is pushed.
struct FormNameTexts {
    std::string_view empty;
    std::string_view space;
    std::string_view refused;
};

constexpr std::string_view kFormHostSpace = "No spaces in a host name.";
constexpr std::string_view kFormHostRefused = "No \"@\" or control characters in a host name.";

// A message when the text is longer than `limit` characters (or bytes, for paths and secrets).
bool check_form_length(ConnFormMessages& out, ConnFormField field, std::string_view text, std::size_t limit,
                       bool bytes = false) {
    // A text never has more characters than bytes, so one within the limit by bytes passes without
    // being counted. With a limit of 3, "äöü" is 6 bytes but 3 characters: it passes as a name and
    // fails when `bytes` is set.
    if (text.size() <= limit || (!bytes && core::code_point_count(text) <= limit)) return false;
    out.push_back({field, fmt::format("At most {} {}.", core::fmt_count(std::uint64_t(limit)),
                                      bytes ? "bytes" : "characters")});
    return true;
}

// Reports the first problem it meets: empty, then too long, then a bad character. Blanks around
// the name are not a fault.
void check_form_name(ConnFormMessages& out, ConnFormField field, std::string_view text,
                     const FormNameTexts& texts, std::size_t limit) {
    const std::string_view trimmed = core::trim(text);
    if (trimmed.empty()) {
        out.push_back({field, std::string(texts.empty)});
        return;
    }
    if (check_form_length(out, field, trimmed, limit)) return;
    switch (form_name_fault(trimmed)) {
        case FormNameFault::None:
            return;
        case FormNameFault::Space:
            out.push_back({field, std::string(texts.space)});
            return;
        case FormNameFault::Refused:
            out.push_back({field, std::string(texts.refused)});
            return;
    }
}

// Only the fields of the chosen login method are checked, so text left in the other method's
// fields can't block a save.
void check_form_tunnel(ConnFormMessages& out, const SshDraft& ssh) {
    check_form_name(out, ConnFormField::SshHost, ssh.host,
                    {"Enter the SSH server's address.", kFormHostSpace, kFormHostRefused}, kMaxHostChars);
    if (!read_port_text(ssh.port)) out.push_back({ConnFormField::SshPort, std::string(kFormPortRange)});
    check_form_name(out, ConnFormField::SshUser, ssh.user,
                    {"Enter the SSH user name.", "No spaces in a user name.",
                     "No \"@\" or control characters in a user name."},
                    kMaxUserChars);
    if (ssh.auth == SshMethod::PrivateKey) {
        if (core::trim(ssh.key_path).empty())
            out.push_back({ConnFormField::SshKeyPath, "Enter the path of the private key file."});
        else
            check_form_length(out, ConnFormField::SshKeyPath, core::trim(ssh.key_path), kMaxPathBytes, true);
        // An empty passphrase passes, as a key may have none.
        check_form_length(out, ConnFormField::SshPassphrase, ssh.passphrase.text(), kMaxSecretBytes, true);
    } else if (ssh.password.empty() && !ssh.password_saved) {
        // Not trimmed: a password of blanks is a password.
        out.push_back({ConnFormField::SshPassword, "Enter the SSH password."});
    } else {
        // Also reached with an empty password when one is already saved; its length of 0 passes.
        check_form_length(out, ConnFormField::SshPassword, ssh.password.text(), kMaxSecretBytes, true);
    }
}

void check_form_unit(ConnFormMessages& out, const ConnDraft& d) {
    const std::string_view trimmed = core::trim(d.unit);
    // An edited connection has no first device to set up here, and a blank unit of a new one is
    // accepted.
    if (d.editing || trimmed.empty()) return;
    const auto unit = form_whole_number(trimmed);
    if (!unit) {
        out.push_back({ConnFormField::Unit, "A unit ID is a whole number, 1\u2013247."});
    } else if (*unit == 0) {
        out.push_back(
            {ConnFormField::Unit, "0 is broadcast: it never replies, so it can't be polled as a device."});
    } else if (*unit > 247 && !(*unit == 255 && d.transport == TransportKind::ModbusTcp)) {
        // Reached from 248 upwards, except for 255 over Modbus TCP: 247 passes, 248 is refused,
        // and 255 is refused on the other transports.
        out.push_back({ConnFormField::Unit, "248\u2013255 are reserved; device addresses are 1\u2013247."});
    }
}

}  // namespace

// The switch names every field and has no default, so a compiler can warn when a new field is left
// out. The return after it serves values outside the enumeration.
ConnSection form_field_section(ConnFormField field) {
    switch (field) {
        case ConnFormField::Name:
        case ConnFormField::Site:
            return ConnSection::General;
        case ConnFormField::Host:
        case ConnFormField::Port:
        case ConnFormField::Unit:
            return ConnSection::Transport;
        case ConnFormField::MaxPerRead:
            return ConnSection::Advanced;
        case ConnFormField::SshHost:
        case ConnFormField::SshPort:
        case ConnFormField::SshUser:
        case ConnFormField::SshPassword:
        case ConnFormField::SshKeyPath:
        case ConnFormField::SshPassphrase:
            return ConnSection::SshTunnel;
    }
    return ConnSection::General;
}

ConnFormMessages validate_conn_draft(const ConnDraft& d) {
    ConnFormMessages out;
    if (core::trim(d.name).empty())
        out.push_back({ConnFormField::Name, "Give the connection a name."});
    else
        check_form_length(out, ConnFormField::Name, core::trim(d.name), kMaxNameChars);
    // The site is optional: an empty one has length 0 and passes.
    check_form_length(out, ConnFormField::Site, core::trim(d.site), kMaxNameChars);
    // On the other transports the host, port and tunnel are skipped whatever they hold, even with
    // the tunnel still switched on.
    if (is_network_transport(d.transport)) {
        check_form_name(out, ConnFormField::Host, d.host,
                        {"Enter the device's or converter's address.", kFormHostSpace, kFormHostRefused},
                        kMaxHostChars);
        if (!read_port_text(d.port)) out.push_back({ConnFormField::Port, std::string(kFormPortRange)});
        if (d.ssh.enabled) check_form_tunnel(out, d.ssh);
    }
    // Runs for every transport, since the rule for 255 depends on which one is chosen.
    check_form_unit(out, d);
    // Needed for new and edited connections alike. The null test comes first in the condition
    // below, so the value is not read when the text is no number.
    const auto max_per_read = form_whole_number(core::trim(d.max_per_read));
    if (!max_per_read || *max_per_read < 1 || *max_per_read > 125)
        out.push_back({ConnFormField::MaxPerRead,
                       "1\u2013125: a single FC03/FC04 read can't return more than 125 registers."});
    return out;
}

}  // namespace korvel::app
