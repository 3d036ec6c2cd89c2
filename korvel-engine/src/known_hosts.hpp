#pragma once
// The text of the known-hosts file of SSH bastions, apart from reading, writing and checking it (no
// Asio, no SSH library).
#include <map>
#include <string>
#include <string_view>

#include "korvel/core/result.hpp"

namespace korvel::engine {

// Bastion name → "SHA256:…" fingerprint, ordered by the names' bytes.
using KnownHosts = std::map<std::string, std::string>;

// The file's text: a JSON object of bastion names to fingerprint strings (a repeated name: the later
// value counts); the reader's first problem otherwise.
core::Result<KnownHosts, std::string> parse_known_hosts(std::string_view text);
// The written layout: sorted members, one per line after two spaces, no final line feed.
std::string known_hosts_text(const KnownHosts& hosts);

}  // namespace korvel::engine
