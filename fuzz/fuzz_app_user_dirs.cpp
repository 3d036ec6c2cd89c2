// The desktop's user-dirs.dirs, whatever bytes it holds: the documents folder found is the home folder,
// a folder below it, or an absolute path, never a relative one.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string_view>

#include "model/desktop/file_dialog.hpp"

using namespace korvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::filesystem::path home = "/home/fuzz";
    const auto found = app::documents_folder_in(text, home);
    if (found && !found->is_absolute()) std::abort();
    return 0;
}
