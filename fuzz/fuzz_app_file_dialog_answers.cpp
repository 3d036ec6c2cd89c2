// The file dialog's answers, whatever bytes they are: zenity's standard output and the desktop portal's
// URI. A file taken from either is an absolute path without a NUL byte, so that what is opened or
// written is the file the user chose and no other.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "model/desktop/file_dialog.hpp"

using namespace korvel;

namespace {

void check_file(const std::optional<std::filesystem::path>& file) {
    if (!file) return;
    const std::string& text = file->native();
    if (text.empty() || !file->is_absolute() || text.find('\0') != std::string::npos) std::abort();
}

}  // namespace

// The first byte says whose answer the rest is: even zenity's, odd the portal's.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string_view answer(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] % 2 == 0) {
        const auto file = app::zenity_answer(answer);
        check_file(file);
        if (file && (file->native().ends_with('\n') || file->native().ends_with('\r'))) std::abort();
    } else {
        check_file(app::portal_answer(answer));
    }
    return 0;
}
