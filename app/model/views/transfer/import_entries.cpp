/*
 * Turns the elements of a connection list into import entries, each either a profile with its
 * secrets or a text of refusal. An element is labelled, its secrets are split off, the rest is
 * read as a profile, and then limits are checked; the first problem found decides the text. A
 * refused element keeps its place in the result, so entry i always belongs to element i.
 */
#include "model/views/transfer/import_entries.hpp"

#include <fmt/format.h>

#include "korvel/core/text.hpp"
#include "korvel/core/wipe.hpp"
#include "model/saved/limits.hpp"
#include "model/views/transfer/export_file.hpp"

namespace korvel::app {
namespace {

// The trimmed "name" of an object when it is a non-empty string, else "Connection {n}".
std::string import_entry_label(std::size_t position, const nlohmann::ordered_json& element) {
    if (element.is_object()) {
        const auto it = element.find("name");
        if (it != element.end() && it->is_string()) {
            const std::string_view trimmed = core::trim(it->get_ref<const std::string&>());
            if (!trimmed.empty()) return quoted_name(trimmed);
        }
    }
    return fmt::format("Connection {}", position + 1);
}

// The first problem of a profile that was read, if any.
std::optional<std::string> import_profile_problem(const ConnectionProfile& p) {
    if (core::trim(p.name).empty()) return std::string("no name");
    if (p.max_per_read == 0 || p.max_per_read > 125)
        return fmt::format("{} registers per read (the protocol allows 1 to 125)", p.max_per_read);
    // The range is checked before duplicates, and each unit is compared with the earlier ones
    // only. Units 5, 7, 5 fail at the third device with "unit ID 5 appears twice".
    for (std::size_t i = 0; i < p.devices.size(); ++i) {
        const unsigned unit = p.devices[i].unit;
        if (unit == 0 || unit > 247) return fmt::format("unit ID {} (devices use 1 to 247)", unit);
        for (std::size_t j = 0; j < i; ++j)
            if (p.devices[j].unit == p.devices[i].unit) return fmt::format("unit ID {} appears twice", unit);
    }
    return profile_length_problem(p);
}

}  // namespace

ImportEntry import_connection_entry(std::size_t position, const nlohmann::ordered_json& element) {
    const std::string label = import_entry_label(position, element);
    if (!element.is_object()) return fmt::format("Entry {} is not a connection", position + 1);
    // Sorted, as the profile reader visits the members of a value tree.
    nlohmann::json object = element;
    ImportedConnection out;
    // The keys are taken out before the profile is read, so the reader gets the profile's members
    // alone. The fixed key order sets the order of `secrets`, whatever the file's order. A value
    // that is not a string is dropped without refusing the entry.
    for (std::string_view key : {kExportPasswordKey, kExportPassphraseKey}) {
        const auto it = object.find(key);
        if (it == object.end()) continue;
        if (it->is_string()) out.secrets.emplace_back(std::string(key), std::move(it->get_ref<std::string&>()));
        object.erase(it);
    }
    // A refused entry's secrets go no further than this.
    const auto refuse = [&out](std::string text) -> ImportEntry {
        for (auto& secret : out.secrets) core::wipe_string(secret.second);
        return text;
    };
    // An export has no id, and one that a file does carry is overwritten here, so it can't reach
    // the imported profile.
    object["id"] = "";
    auto profile = profile_from_value(object);
    if (!profile) return refuse(fmt::format("\"{}\" can't be read: {}", label, profile.error()));
    if (auto problem = import_profile_problem(*profile)) return refuse(fmt::format("\"{}\": {}", label, *problem));
    // Lengths are checked after the profile's own problems, so a bad unit ID is reported before an
    // overlong secret. The loop above stores two keys only, hence anything but the password key is
    // the passphrase.
    for (const auto& [key, value] : out.secrets) {
        const auto kind = key == kExportPasswordKey ? SecretKind::SshPassword : SecretKind::SshKeyPassphrase;
        if (auto problem = secret_length_problem(kind, value)) return refuse(fmt::format("\"{}\": {}", label, *problem));
    }
    out.profile = std::move(*profile);
    return out;
}

// A value that is not an array gives an empty list. One bad element doesn't stop the others.
std::vector<ImportEntry> collect_import_entries(const nlohmann::ordered_json& connections) {
    std::vector<ImportEntry> out;
    if (!connections.is_array()) return out;
    out.reserve(connections.size());
    for (std::size_t i = 0; i < connections.size(); ++i) out.push_back(import_connection_entry(i, connections[i]));
    return out;
}

}  // namespace korvel::app
