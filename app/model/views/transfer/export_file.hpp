#pragma once
// The connections export file: the whole saved list as one JSON document, with or without the SSH
// secrets of tunnelled connections, and the envelope checks a reader makes before any element.
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "korvel/core/result.hpp"
#include "model/desktop/secrets.hpp"
#include "model/saved/profiles.hpp"

namespace korvel::app {

inline constexpr std::string_view kExportFileType = "Korvel Connections";
inline constexpr std::uint64_t kExportFileVersion = 1;
// The element keys that carry secrets.
inline constexpr std::string_view kExportPasswordKey = "ssh_password";
inline constexpr std::string_view kExportPassphraseKey = "ssh_key_passphrase";

// The file's text: "type", "version" and "connections" with one element per profile in saved order,
// each the profile's value tree without "id", keys in byte order. With `secrets`, a tunnelled TCP or
// RTU-over-TCP connection also carries its stored SSH password and key passphrase. The error: a secret
// that could not be read ('"{name}": could not read its SSH secret: {error}') or the writer's message.
// The text may hold secrets: the caller wipes it once written.
core::Result<std::string, std::string> build_export_document(const std::vector<ConnectionProfile>& profiles,
                                                             SecretStore* secrets);

// The array under "connections" of an export file, its elements untouched, or the message that says why
// the text is no such file.
core::Result<nlohmann::ordered_json, std::string> parse_export_document(std::string_view text);

}  // namespace korvel::app
