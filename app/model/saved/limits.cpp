/*
 * Measures the texts of a connection profile, or one SSH secret, and returns a ready message for
 * the first that is too long, or nothing. The profile check goes through the connection's own
 * texts, then those of its transport and SSH part, then each device, and stops at the first hit.
 * Two helpers do the measuring: names, hosts and users count in characters; paths, file names and
 * secrets in bytes. A separate function shortens names for messages.
 */
#include "model/saved/limits.hpp"

#include <fmt/format.h>

#include "korvel/core/text.hpp"

namespace korvel::app {
namespace {

std::optional<std::string> longer_than_chars(std::string_view what, std::string_view text, std::size_t limit) {
    // A code point takes at least one byte, so a text of no more than `limit` bytes fits without
    // counting. With limit 200, 250 bytes holding 125 two-byte letters pass on the second test.
    if (text.size() <= limit || core::code_point_count(text) <= limit) return std::nullopt;
    return fmt::format("{} is longer than {} characters", what, limit);
}

std::optional<std::string> longer_than_bytes(std::string_view what, std::string_view text, std::size_t limit) {
    if (text.size() <= limit) return std::nullopt;
    return fmt::format("{} is longer than {} bytes", what, core::fmt_count(std::uint64_t(limit)));
}

std::optional<std::string> ssh_length_problem(const std::optional<engine::SshProfile>& ssh) {
    if (!ssh) return std::nullopt;
    if (auto p = longer_than_chars("the SSH server", ssh->host, kMaxHostChars)) return p;
    if (auto p = longer_than_chars("the SSH user name", ssh->user, kMaxUserChars)) return p;
    // Only the key method has a text to measure; the password method passes.
    if (const auto* key = std::get_if<engine::SshAuthKey>(&ssh->auth))
        return longer_than_bytes("the key file path", key->path, kMaxPathBytes);
    return std::nullopt;
}

std::optional<std::string> transport_length_problem(const engine::TransportProfile& transport) {
    if (const auto* rtu = std::get_if<engine::RtuTransport>(&transport))
        return longer_than_bytes("the serial port path", rtu->path, kMaxPathBytes);
    if (const auto* tcp = std::get_if<engine::TcpTransport>(&transport)) {
        if (auto p = longer_than_chars("the host", tcp->host, kMaxHostChars)) return p;
        return ssh_length_problem(tcp->ssh);
    }
    if (const auto* gateway = std::get_if<engine::RtuOverTcpTransport>(&transport)) {
        if (auto p = longer_than_chars("the host", gateway->host, kMaxHostChars)) return p;
        return ssh_length_problem(gateway->ssh);
    }
    if (const auto* sim = std::get_if<engine::SimulatorTransport>(&transport)) {
        if (auto p = longer_than_bytes("the simulator's map file name", sim->map_file, kMaxFileNameBytes)) return p;
        // The limit is 253 + 6 = 259 characters, enough for a longest host name followed by a
        // colon and a five-digit port.
        return longer_than_chars("the simulator's TCP address", sim->tcp_bind, kMaxHostChars + 6);
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> profile_length_problem(const engine::ConnectionProfile& profile) {
    if (auto p = longer_than_chars("the name", profile.name, kMaxNameChars)) return p;
    if (auto p = longer_than_chars("the site", profile.site, kMaxNameChars)) return p;
    if (auto p = longer_than_chars("the colour", profile.color, 32)) return p;
    if (auto p = transport_length_problem(profile.transport)) return p;
    for (const engine::DeviceProfile& d : profile.devices) {
        if (auto p = longer_than_chars(fmt::format("unit {}'s name", d.unit), d.name, kMaxNameChars)) return p;
        if (auto p = longer_than_bytes(fmt::format("unit {}'s map file name", d.unit), d.map_file, kMaxFileNameBytes))
            return p;
    }
    return std::nullopt;
}

std::optional<std::string> secret_length_problem(engine::SecretKind kind, std::string_view secret) {
    return longer_than_bytes(kind == engine::SecretKind::SshPassword ? "the SSH password" : "the key pass phrase",
                             secret, kMaxSecretBytes);
}

std::string quoted_name(std::string_view name, std::size_t chars) {
    if (name.size() <= chars || core::code_point_count(name) <= chars) return std::string(name);
    std::size_t at = 0;
    // Steps over whole code points, so the cut does not split a UTF-8 sequence; with `chars` 60, a
    // name of 61 characters keeps its first 60 and gets the ellipsis after them.
    for (std::size_t n = 0; n < chars && at < name.size(); ++n) core::next_code_point(name, at);
    return std::string(name.substr(0, at)) + "\xE2\x80\xA6";
}

}  // namespace korvel::app
