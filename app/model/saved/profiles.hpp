#pragma once
// Saved connection profiles: the connections.json file, reading profiles from JSON text or from a
// value tree, and the value-tree builders of the connections export.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "korvel/core/line.hpp"
#include "korvel/core/result.hpp"
#include "korvel/engine/model.hpp"
#include "model/saved/files.hpp"

namespace korvel::app {

using engine::ConnectionProfile;
using engine::DeviceProfile;
using engine::RtuOverTcpTransport;
using engine::RtuTransport;
using engine::SimulatorTransport;
using engine::SshAuth;
using engine::SshAuthKey;
using engine::SshAuthPassword;
using engine::SshProfile;
using engine::TcpTransport;
using engine::TransportProfile;

// The first profile with that id (compared byte for byte), or null.
const ConnectionProfile* find_profile(const std::vector<ConnectionProfile>& profiles, std::string_view id);
ConnectionProfile* find_profile(std::vector<ConnectionProfile>& profiles, std::string_view id);

// ---- Writing --------------------------------------------------------------------------------

// A profile with every setting at its default and no identity, transport or devices yet.
ConnectionProfile default_connection_profile();

// The text of connections.json: a pretty array with two-blank indents, "[]" when empty, members in
// field order with the omissions of the file form, no line feed at the end.
std::string render_connections(const std::vector<ConnectionProfile>& profiles);

// Renders the list, writes it to the sibling "json.tmp" file and renames that over the path.
IoResult save_connections_file(const std::filesystem::path& path,
                               const std::vector<ConnectionProfile>& profiles);

// ---- Value trees (keys kept in ascending byte order) ---------------------------------------

nlohmann::json line_settings_to_value(const core::LineSettings& line);
// Sets the object's member "line".
void line_entry_to_value(nlohmann::json& object, const core::LineSettings& line);
// Sets the object's member "ssh": null when absent, otherwise the tunnel with its "auth" object.
void ssh_to_value(nlohmann::json& object, const std::optional<SshProfile>& ssh);
// The whole profile with the members and omissions of its file form.
nlohmann::json profile_to_value(const ConnectionProfile& profile);

// ---- Reading --------------------------------------------------------------------------------

// The profile list of connections.json; errors end with " at line {} column {}".
core::Result<std::vector<ConnectionProfile>, std::string> parse_connections(std::string_view text);

// One profile from a value tree (an entry of an imported file); errors carry no position.
core::Result<ConnectionProfile, std::string> profile_from_value(const nlohmann::json& value);

}  // namespace korvel::app
