// A recordings folder's file names, whatever bytes they hold: the connection a name is given to is one
// of the known ids whose file-name form begins the name, and a start time read from it is a date of the
// four-digit years the name can spell, shown without a fault.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "korvel/engine/recording_name.hpp"
#include "model/saved/folder_listing.hpp"
#include "model/views/recordings/recordings_scan.hpp"

using namespace korvel;

namespace {

// Seconds of 0000-01-01 and of 9999-12-31 23:59:59 from 1970-01-01.
constexpr std::int64_t kFirstSecond = -62'167'219'200;
constexpr std::int64_t kLastSecond = 253'402'300'799;

}  // namespace

// The first line holds the known connection ids, separated by tabs; the rest is the file name.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::size_t line_end = input.find('\n');
    const std::string_view id_line = line_end == std::string_view::npos ? std::string_view() : input.substr(0, line_end);
    const std::string_view name = line_end == std::string_view::npos ? input : input.substr(line_end + 1);
    std::vector<std::string> ids;
    for (std::size_t at = 0; at <= id_line.size();) {
        const std::size_t tab = std::min(id_line.find('\t', at), id_line.size());
        ids.emplace_back(id_line.substr(at, tab - at));
        at = tab + 1;
    }

    const std::optional<std::string_view> stem = app::recording_stem(name);
    if (!stem) return 0;
    if (stem->size() > name.size() || name.substr(0, stem->size()) != *stem) std::abort();
    (void)app::is_readings_file(name);

    if (const std::optional<std::string> connection = app::recording_connection_of(*stem, ids)) {
        bool known = false;
        for (const std::string& id : ids) known = known || id == *connection;
        if (!known || connection->empty()) std::abort();
        const std::string slug = engine::recording_slug(*connection);
        if (stem->substr(0, slug.size()) != slug) std::abort();
        if (stem->size() > slug.size() && (*stem)[slug.size()] != '-' && (*stem)[slug.size()] != '_') std::abort();
    }

    app::RecordingEntry entry;
    entry.name = std::string(*stem);
    entry.started = app::recording_start_of(*stem);
    if (entry.started) {
        if (*entry.started < kFirstSecond || *entry.started > kLastSecond) std::abort();
        if (app::format_calendar_minute(*entry.started).empty()) std::abort();
        const auto shown = app::format_file_time(entry);
        if (!shown || shown->text.empty()) std::abort();
    }
    return 0;
}
