// The maps folder's .git/HEAD, whatever bytes it holds: the reader names a branch or a short commit that
// stands in the text as it is, or nothing; and the file read through the capped reader gives the same.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "korvel/core/text.hpp"
#include "model/chrome/side_lists.hpp"

using namespace korvel;

namespace {

// A repository folder of this process's own, made once and removed at the end.
struct Repository {
    std::filesystem::path root =
        std::filesystem::temp_directory_path() / ("korvel-fuzz-git-head-" + std::to_string(::getpid()));
    Repository() { std::filesystem::create_directories(root / ".git"); }
    ~Repository() {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
};

const std::filesystem::path& repository() {
    static const Repository repo;
    return repo.root;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto head = app::git_head_from_text(text);
    if (head && text.find(*head) == std::string_view::npos) std::abort();

    {
        std::ofstream out(repository() / ".git" / "HEAD", std::ios::binary | std::ios::trunc);
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    }
    const auto read = app::read_git_head(repository());
    const bool readable = size <= app::kGitHeadLimit && core::is_valid_utf8(text);
    if (read != (readable ? head : std::nullopt)) std::abort();
    return 0;
}
