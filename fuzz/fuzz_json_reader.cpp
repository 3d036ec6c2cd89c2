// The strict JSON reader on arbitrary bytes: no crash, skipping and tree reading agree, and a tree
// that was read reads back equal from its own dump.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "korvel/core/json_reader.hpp"

using namespace korvel::core;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto tree = parse_json_strict(text);

    JsonReader skip(text);
    skip.skip_value();
    const bool skipped = skip.finish();

    if (tree.ok()) {
        if (!skipped) std::abort();
        const std::string dumped = tree.value().dump();
        const auto again = parse_json_strict(dumped);
        if (!again.ok() || again.value() != tree.value()) std::abort();
    } else {
        // Skipping accepts repeated keys and numbers beyond a double's range (both well-formed JSON);
        // anything else it must refuse the same way.
        const std::string& m = tree.error().message;
        const bool tree_only = m.rfind("duplicate key", 0) == 0 || m == "number out of range";
        if (skipped ? !tree_only : (!tree_only && !(*skip.error() == tree.error()))) std::abort();
        if (tree.error().pos.line == 0 || tree.error().pos.column == 0) std::abort();
    }
    return 0;
}
