/*
 * Turns saved profiles into a JSON export document and checks the envelope of such a document when
 * it is read. Building makes a value tree of each profile, adds its SSH secrets when a store is
 * given, and dumps the array of trees under a type and a version. Parsing hands back just that
 * array and leaves its elements to the caller. Secrets pass through several trees while building,
 * so each profile's tree is wiped after it is copied, and scope guards wipe the array and then the
 * document.
 */
#include "model/views/transfer/export_file.hpp"

#include <utility>
#include <variant>

#include <fmt/format.h>

#include "korvel/core/json_reader.hpp"
#include "korvel/core/wipe.hpp"

namespace korvel::app {
namespace {

// Null means the transport has no tunnel setting at all; a pointer to an empty optional means it
// could have a tunnel but uses none. The caller has to test both. The pointer leads into `t` and
// is valid only as long as `t` is.
const std::optional<SshProfile>* export_tunnel(const TransportProfile& t) {
    if (const auto* tcp = std::get_if<TcpTransport>(&t)) return &tcp->ssh;
    if (const auto* rot = std::get_if<RtuOverTcpTransport>(&t)) return &rot->ssh;
    return nullptr;
}

// Zeros the secret strings of the built elements before the trees are freed.
void export_wipe_secrets(nlohmann::ordered_json& elements) {
    for (auto& e : elements) {
        for (std::string_view key : {kExportPasswordKey, kExportPassphraseKey}) {
            auto it = e.find(key);
            if (it != e.end() && it->is_string()) core::wipe_string(it->get_ref<std::string&>());
        }
    }
}

}  // namespace

core::Result<std::string, std::string> build_export_document(const std::vector<ConnectionProfile>& profiles,
                                                             SecretStore* secrets) {
    nlohmann::ordered_json elements = nlohmann::ordered_json::array();
    // The guard covers each way out of the loop, so the elements finished before a later profile's
    // secret fails to read are wiped as well.
    struct Wiper {
        nlohmann::ordered_json& e;
        ~Wiper() { export_wipe_secrets(e); }
    } wiper{elements};
    for (const ConnectionProfile& p : profiles) {
        // A sorted tree: the members, the added secret keys among them, come out in byte order.
        nlohmann::json element = profile_to_value(p);
        // The stored id has no place in the file; the secret lookups below therefore take it from
        // `p`, not from `element`.
        element.erase("id");
        const std::optional<SshProfile>* tunnel = export_tunnel(p.transport);
        if (secrets != nullptr && tunnel != nullptr && tunnel->has_value()) {
            for (auto [kind, key] : {std::pair{SecretKind::SshPassword, kExportPasswordKey},
                                     std::pair{SecretKind::SshKeyPassphrase, kExportPassphraseKey}}) {
                // A failed read ends the whole export, while a secret that is simply not stored
                // just leaves its key out.
                SecretValue v = secrets->get(p.id, kind);
                if (!v.ok()) {
                    // The secrets already in `element` are wiped with it.
                    for (std::string_view k : {kExportPasswordKey, kExportPassphraseKey}) {
                        auto it = element.find(k);
                        if (it != element.end()) core::wipe_string(it->get_ref<std::string&>());
                    }
                    return core::err(fmt::format("\"{}\": could not read its SSH secret: {}", p.name, v.error()));
                }
                if (v->has_value()) {
                    element[std::string(key)] = std::move(**v);
                    core::wipe_string(**v);
                }
            }
        }
        // This copies the sorted tree into an ordered one and keeps its byte order. The copy has
        // its own secret strings, which is why those in `element` are wiped separately below.
        elements.push_back(nlohmann::ordered_json(element));
        for (std::string_view k : {kExportPasswordKey, kExportPassphraseKey}) {
            auto it = element.find(k);
            if (it != element.end()) core::wipe_string(it->get_ref<std::string&>());
        }
    }
    nlohmann::ordered_json doc = nlohmann::ordered_json::object();
    doc["type"] = kExportFileType;
    doc["version"] = kExportFileVersion;
    // The move leaves `elements` null, so its guard finds nothing to visit. From here the secrets
    // belong to `doc`, and the second guard takes over.
    doc["connections"] = std::move(elements);
    struct DocWiper {
        nlohmann::ordered_json& d;
        ~DocWiper() { export_wipe_secrets(d["connections"]); }
    } doc_wiper{doc};
    try {
        // Strict handling makes the dump throw on invalid UTF-8 in a string instead of replacing
        // or dropping bytes; the catch turns that into the error result. The text is complete
        // before the guards run.
        return doc.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::strict);
    } catch (const nlohmann::json::exception& e) {
        return core::err(std::string(e.what()));
    }
}

core::Result<nlohmann::ordered_json, std::string> parse_export_document(std::string_view text) {
    auto parsed = core::parse_json_strict(text);
    if (!parsed) return core::err(fmt::format("Not a recognized connections file: {}", parsed.error().text()));
    nlohmann::ordered_json& doc = *parsed;
    if (!doc.is_object()) return core::err(std::string("Unrecognized file (expected an Korvel connections export)"));
    const auto type = doc.find("type");
    if (type == doc.end() || !type->is_string() || type->get_ref<const std::string&>() != kExportFileType)
        return core::err(std::string("Unrecognized file (expected an Korvel connections export)"));
    const auto version = doc.find("version");
    // Non-negative integer tokens read as unsigned numbers; fractions, exponents and integers past 64
    // bits as floats.
    if (version == doc.end() || !version->is_number_unsigned() || version->get<std::uint64_t>() == 0)
        return core::err(std::string("Not a recognized connections file: no valid version"));
    // Zero was refused above, so a version that differs from 1 is at least 2: a file with version
    // 2 gets the "newer" message, one with 0 or 1.0 the "no valid version" message.
    if (const std::uint64_t v = version->get<std::uint64_t>(); v != kExportFileVersion)
        return core::err(fmt::format("This file is version {}, from a newer Korvel: update to import it", v));
    const auto list = doc.find("connections");
    if (list == doc.end() || !list->is_array())
        return core::err(std::string("Not a recognized connections file: no connections list"));
    // `*list` is a reference into `doc`, so the explicit move takes the array out without copying
    // it.
    return std::move(*list);
}

}  // namespace korvel::app
