#pragma once
// Import candidates: each element of an export file's connection list becomes a profile ready to be
// saved, with the SSH secrets the file carried for it, or the text that says why it cannot be imported.
#include <cstddef>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "model/saved/profiles.hpp"

namespace korvel::app {

// A connection read from the file: its id is empty until it is saved.
struct ImportedConnection {
    ConnectionProfile profile;
    // ("ssh_password" | "ssh_key_passphrase", text), in that order, each only when the file had it.
    std::vector<std::pair<std::string, std::string>> secrets;
    bool operator==(const ImportedConnection&) const = default;
};

// One element of the list: the connection, or the text of why it cannot be imported.
using ImportEntry = std::variant<ImportedConnection, std::string>;

// The element at `position` (from 0; the texts count from 1).
ImportEntry import_connection_entry(std::size_t position, const nlohmann::ordered_json& element);

// One entry per element of the array, in its order.
std::vector<ImportEntry> collect_import_entries(const nlohmann::ordered_json& connections);

}  // namespace korvel::app
