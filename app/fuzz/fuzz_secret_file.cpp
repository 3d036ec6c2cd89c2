// secrets.enc.json and its members are outside bytes: the reader, the strict Base64 decoder and
// the decryption must take anything without a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "korvel/core/base64.hpp"
#include "model/desktop/secrets.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);

    // Strict Base64 is canonical: whatever decodes encodes back to the same text.
    auto bytes = korvel::app::base64_decode_strict(text);
    if (bytes.ok() && korvel::core::base64_encode(*bytes) != text) std::abort();

    static korvel::app::FileSecretStore store(std::array<unsigned char, 32>{},
                                              "/nonexistent/secrets.enc.json");
    (void)store.open(text);

    auto map = korvel::app::parse_secret_file(text);
    if (map.ok()) {
        auto again = korvel::app::parse_secret_file(korvel::app::render_secret_file(*map));
        if (!again.ok() || *again != *map) std::abort();
        for (const auto& [name, member] : *map) (void)store.open(member);
    }
    return 0;
}
