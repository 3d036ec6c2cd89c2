// A connections export file is outside bytes: the envelope checks and the entry checks take anything
// without a crash, and every connection they accept is exported and imported back unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <variant>
#include <vector>

#include "model/views/transfer/export_file.hpp"
#include "model/views/transfer/import_entries.hpp"

using namespace korvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto list = app::parse_export_document(text);
    if (!list) return 0;
    const std::vector<app::ImportEntry> entries = app::collect_import_entries(*list);
    if (entries.size() != list->size()) std::abort();
    std::vector<app::ConnectionProfile> accepted;
    for (const app::ImportEntry& e : entries)
        if (const auto* c = std::get_if<app::ImportedConnection>(&e)) accepted.push_back(c->profile);
    auto again = app::build_export_document(accepted, nullptr);
    if (!again) return 0;  // a name that is no valid UTF-8 cannot be written
    auto back = app::parse_export_document(*again);
    if (!back) std::abort();
    const std::vector<app::ImportEntry> second = app::collect_import_entries(*back);
    if (second.size() != accepted.size()) std::abort();
    for (std::size_t i = 0; i < second.size(); ++i) {
        const auto* c = std::get_if<app::ImportedConnection>(&second[i]);
        if (c == nullptr || c->profile != accepted[i] || !c->secrets.empty()) std::abort();
    }
    return 0;
}
