#include "model/chrome/side_lists.hpp"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <system_error>
#include <type_traits>
#include <variant>

#include <unicode/ustring.h>

#include "korvel/core/file_io.hpp"
#include "korvel/core/map.hpp"
#include "korvel/core/text.hpp"
#include "korvel/core/value.hpp"
#include "korvel/engine/recording_name.hpp"
#include "model/workbench/rows.hpp"

namespace korvel::app {
namespace {

namespace ls = engine::link_state;
namespace us = engine::unit_state;

constexpr std::string_view readings_suffix = "-readings.csv";
constexpr std::string_view frames_suffix = "-frames.txt";

std::string_view trim(std::string_view s) {
    constexpr std::string_view blanks = " \t\r\n\f\v";
    const auto b = s.find_first_not_of(blanks);
    if (b == std::string_view::npos) return {};
    const auto e = s.find_last_not_of(blanks);
    return s.substr(b, e - b + 1);
}

bool is_hex_digit(char c) {
    return core::hex_digit_value(c).has_value();
}

std::string failure_title(std::string_view text) {
    const std::string lower = core::to_ascii_lower(text);
    if (lower.find("host key mismatch") != std::string::npos) return "SSH host key changed";
    if (lower.find("permission denied") != std::string::npos) return "Permission denied";
    if (lower.find("refused") != std::string::npos) return "Connection refused";
    return "Connection failed";
}

std::string ssh_suffix(const std::optional<engine::SshProfile>& ssh) {
    return ssh ? fmt::format(" via SSH {}:{}", ssh->host, ssh->port) : std::string();
}

std::optional<WallTime> wall_time(const struct stat& st) {
    if (st.st_mtim.tv_nsec < 0 || st.st_mtim.tv_nsec >= 1'000'000'000) return std::nullopt;
    const auto since_epoch =
        std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec);
    return WallTime(std::chrono::duration_cast<WallTime::duration>(since_epoch));
}

// The sizes of the regular files directly inside `folder`; what cannot be read adds nothing.
std::uint64_t direct_files_size(const std::filesystem::path& folder) {
    std::uint64_t total = 0;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) return 0;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) != 0) continue;
        if (S_ISREG(st.st_mode)) total += static_cast<std::uint64_t>(st.st_size);
    }
    return total;
}

bool ends_with(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

std::string_view stem_of(std::string_view name) {
    if (ends_with(name, readings_suffix)) return name.substr(0, name.size() - readings_suffix.size());
    if (ends_with(name, frames_suffix)) return name.substr(0, name.size() - frames_suffix.size());
    return name;
}

// The value as an integer: signed, unsigned up to the largest signed value, or a bit set.
std::optional<std::int64_t> integer_value(const core::Value& v) {
    namespace rv = core::raw_value;
    if (const auto* i = std::get_if<rv::Int>(&v)) return i->value;
    if (const auto* u = std::get_if<rv::UInt>(&v)) {
        if (u->value <= static_cast<std::uint64_t>(INT64_MAX)) return static_cast<std::int64_t>(u->value);
        return std::nullopt;
    }
    if (const auto* b = std::get_if<rv::Bits>(&v)) return b->value;
    return std::nullopt;
}

// The text with its first character upper-cased (full Unicode mapping), the rest unchanged.
std::string capitalise_first(std::string_view text) {
    if (text.empty()) return {};
    std::size_t i = 0;
    const char32_t first = core::next_code_point(text, i);
    std::u16string one;
    if (first > 0xFFFF) {
        one.push_back(static_cast<char16_t>(0xD800 + ((first - 0x10000) >> 10)));
        one.push_back(static_cast<char16_t>(0xDC00 + ((first - 0x10000) & 0x3FF)));
    } else {
        one.push_back(static_cast<char16_t>(first));
    }
    std::u16string upper(8, u'\0');
    UErrorCode err = U_ZERO_ERROR;
    const int32_t n =
        u_strToUpper(reinterpret_cast<UChar*>(upper.data()), static_cast<int32_t>(upper.size()),
                     reinterpret_cast<const UChar*>(one.data()), static_cast<int32_t>(one.size()), "", &err);
    if (U_FAILURE(err)) return std::string(text);
    std::string out;
    for (int32_t k = 0; k < n; ++k) {
        char32_t c = upper[static_cast<std::size_t>(k)];
        if (c >= 0xD800 && c < 0xDC00 && k + 1 < n) {
            c = 0x10000 + ((c - 0xD800) << 10) + (upper[static_cast<std::size_t>(k + 1)] - 0xDC00);
            ++k;
        }
        core::append_utf8(out, c);
    }
    out.append(text.substr(i));
    return out;
}

// The alarm and sentinel problems of one answering unit's readings, in map order.
void register_problems(const engine::UnitStatus& unit, const Problem& base, std::vector<Problem>& out) {
    if (!unit.map) return;
    const auto& regs = unit.map->registers;
    for (std::size_t index = 0; index < regs.size() && index < unit.values.size(); ++index) {
        const core::Register& reg = regs[index];
        const engine::ValueSlot& slot = unit.values[index];
        if (!slot.present || slot.count == 0) continue;
        const std::span<const std::uint16_t> words(slot.words.data(), slot.count);
        const auto value = integer_value(core::decode_raw_value(words, reg.type, reg.order));
        Problem p = base;
        p.target.unit = unit.unit;
        p.target.reg = index;
        if (reg.name == "alarm_code" && reg.type.kind == core::DataTypeKind::Enum && value && *value != 0) {
            const auto label = reg.enum_labels.find(*value);
            p.title = label != reg.enum_labels.end() ? capitalise_first(label->second)
                                                     : fmt::format("Alarm {}", *value);
            p.subject = fmt::format("unit {} \xC2\xB7 {}", unit.unit, unit.name);
            p.detail = fmt::format("alarm_code {}", *value);
            p.severity = ProblemSeverity::Warning;
            out.push_back(std::move(p));
            continue;
        }
        for (const std::int64_t sentinel : reg.sentinel) {
            const bool matches =
                (value && *value == sentinel) || (slot.count == 1 && sentinel == slot.words[0]);
            if (!matches) continue;
            p.title = "Sentinel value";
            p.subject = fmt::format("unit {} \xC2\xB7 {}", unit.unit, reg.name);
            p.detail =
                fmt::format("reads {}: {}", sentinel, reg.note ? *reg.note : std::string("no valid reading"));
            p.severity = ProblemSeverity::Info;
            out.push_back(std::move(p));
            break;
        }
    }
}

}  // namespace

std::string endpoint_text(const engine::TransportProfile& transport) {
    return std::visit(
        [](const auto& t) -> std::string {
            using T = std::decay_t<decltype(t)>;
            if constexpr (std::is_same_v<T, engine::RtuTransport>) {
                return t.path;
            } else if constexpr (std::is_same_v<T, engine::SimulatorTransport>) {
                return t.tcp_bind;
            } else {
                return fmt::format("{}:{}", t.host, t.port) + ssh_suffix(t.ssh);
            }
        },
        transport);
}

std::vector<Problem> collect_problems(const engine::SharedState& status) {
    const std::uint64_t now = status.changed_at;
    std::vector<Problem> out;
    for (const engine::ConnStatus& conn : status.connections) {
        const engine::ConnectionProfile& profile = conn.profile;
        Problem base;
        base.target.conn_id = profile.id;
        base.connection_id = profile.id;
        base.connection_name = profile.name;
        base.colour = parse_connection_colour(profile.color);

        if (const auto* failed = std::get_if<ls::Failed>(&conn.link)) {
            Problem p = base;
            p.title = failure_title(failed->text);
            p.subject = endpoint_text(profile.transport);
            const std::uint64_t elapsed = now > failed->at ? now - failed->at : 0;
            if (failed->hint) {
                p.detail = *failed->hint;
            } else if (elapsed > 59'999'999) {
                p.detail = fmt::format("No answer for {} min", elapsed / 60'000'000);
            } else {
                p.detail = failed->text;
            }
            p.severity = ProblemSeverity::Error;
            out.push_back(std::move(p));
            continue;
        }

        for (const engine::UnitStatus& unit : conn.units) {
            if (!unit.enabled) continue;
            if (const auto* off = std::get_if<us::BackingOff>(&unit.state)) {
                Problem p = base;
                p.title = "Unit not answering";
                p.subject = fmt::format("unit {} \xC2\xB7 {}", unit.unit, unit.name);
                const std::uint64_t wait_us = off->next_attempt_us > now ? off->next_attempt_us - now : 0;
                p.detail = fmt::format("{} consecutive timeouts; backing off, next try in {} s",
                                       off->failures, (wait_us + 999'999) / 1'000'000);
                p.severity = ProblemSeverity::Error;
                out.push_back(std::move(p));
            } else {
                register_problems(unit, base, out);
            }
        }

        if (const auto* rtu = std::get_if<engine::RtuTransport>(&profile.transport);
            rtu && rtu->path.find("FTDI") != std::string::npos) {
            Problem p = base;
            p.title = "Adapter latency timer";
            const auto slash = rtu->path.rfind('/');
            p.subject = slash == std::string::npos ? rtu->path : rtu->path.substr(slash + 1);
            p.detail = "The 16 ms default adds ~15 ms to every request; 1 ms is safe on FTDI";
            p.severity = ProblemSeverity::Info;
            out.push_back(std::move(p));
        }
    }
    std::stable_sort(out.begin(), out.end(),
                     [](const Problem& a, const Problem& b) { return a.severity < b.severity; });
    return out;
}

std::vector<MapUse> count_maps_in_use(const engine::SharedState& status) {
    std::vector<MapUse> out;
    for (const engine::ConnStatus& conn : status.connections) {
        for (const engine::DeviceProfile& device : conn.profile.devices) {
            auto it = std::find_if(out.begin(), out.end(),
                                   [&](const MapUse& u) { return u.first == device.map_file; });
            if (it == out.end()) {
                out.emplace_back(device.map_file, 1);
            } else {
                ++it->second;
            }
        }
    }
    return out;
}

std::uint64_t maps_in_use_count(const std::vector<MapUse>& uses, std::string_view file) {
    for (const MapUse& u : uses) {
        if (u.first == file) return u.second;
    }
    return 0;
}

std::optional<std::string> home_for_shortening() {
    const char* home = std::getenv("HOME");
    if (home == nullptr) home = std::getenv("USERPROFILE");
    if (home == nullptr || *home == '\0') return std::nullopt;
    return std::string(home);
}

std::string home_shortened(std::string_view path, const std::optional<std::string>& home) {
    if (home && !home->empty() && path.substr(0, home->size()) == *home) {
        return "~" + std::string(path.substr(home->size()));
    }
    return std::string(path);
}

std::optional<std::string> git_head_from_text(std::string_view text) {
    const std::string_view t = trim(text);
    if (t.size() < 4) return std::nullopt;
    if (t.substr(0, 4) == "ref:") {
        const std::string_view ref = trim(t.substr(4));
        constexpr std::string_view heads = "refs/heads/";
        const auto at = ref.rfind(heads);
        return std::string(at == std::string_view::npos ? ref : ref.substr(at + heads.size()));
    }
    if (t.size() >= 7 && std::all_of(t.begin(), t.end(), is_hex_digit)) return std::string(t.substr(0, 7));
    return std::nullopt;
}

std::optional<std::string> read_git_head(const std::filesystem::path& folder) {
    // Only a small regular file is read, so a FIFO, a device or a runaway file in its place can neither
    // hold the worker nor fill the memory.
    auto text = core::read_regular_file(folder / ".git" / "HEAD", kGitHeadLimit);
    if (!text || !core::is_valid_utf8(*text)) return std::nullopt;
    return git_head_from_text(*text);
}

std::vector<FolderEntry> list_folder(const std::filesystem::path& folder) {
    std::vector<FolderEntry> out;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) return out;
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const std::string name = it->path().filename().string();
        if (name.empty() || name.front() == '.' || !core::is_valid_utf8(name)) continue;
        struct stat st {};
        if (::lstat(it->path().c_str(), &st) != 0) continue;
        FolderEntry e;
        e.name = name;
        e.path = (folder / name).string();
        e.modified = wall_time(st);
        e.size = st.st_size > 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
        if (S_ISDIR(st.st_mode)) e.size += direct_files_size(it->path());
        out.push_back(std::move(e));
    }
    return out;
}

std::vector<PanelRecording> group_recordings(const std::vector<FolderEntry>& entries) {
    std::vector<PanelRecording> groups;
    for (const FolderEntry& e : entries) {
        const std::string_view stem = stem_of(e.name);
        auto it = std::find_if(groups.begin(), groups.end(),
                               [&](const PanelRecording& g) { return g.stem == stem; });
        if (it == groups.end()) {
            groups.push_back(PanelRecording{std::string(stem), e.path, e.modified, e.size});
            continue;
        }
        it->size += e.size;
        if (e.modified && (!it->modified || *e.modified > *it->modified)) it->modified = e.modified;
        if (ends_with(e.name, readings_suffix)) it->path = e.path;
    }
    std::stable_sort(groups.begin(), groups.end(), [](const PanelRecording& a, const PanelRecording& b) {
        if (a.modified.has_value() != b.modified.has_value()) return a.modified.has_value();
        if (a.modified && *a.modified != *b.modified) return *a.modified > *b.modified;
        return a.stem < b.stem;
    });
    return groups;
}

SideFolderScan scan_folders(const std::filesystem::path& maps, const std::filesystem::path& recordings) {
    SideFolderScan scan;
    scan.git_head = read_git_head(maps);
    scan.recordings = group_recordings(list_folder(recordings));
    return scan;
}

std::optional<std::size_t> recording_connection(std::string_view stem, const std::vector<std::string>& ids) {
    std::optional<std::size_t> best;
    std::size_t best_length = 0;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const std::string prefix = engine::recording_slug(ids[i]) + "-";
        if (stem.substr(0, prefix.size()) != prefix) continue;
        if (!best || prefix.size() >= best_length) {
            best = i;
            best_length = prefix.size();
        }
    }
    return best;
}

std::string recording_age_text(const std::optional<WallTime>& modified, WallTime now) {
    if (!modified || *modified > now) return {};
    const auto secs = std::chrono::duration_cast<std::chrono::seconds>(now - *modified).count();
    if (secs < 60) return "just now";
    if (secs < 3600) return fmt::format("{} min ago", secs / 60);
    if (secs < 86400) return fmt::format("{} h ago", secs / 3600);
    return fmt::format("{} d ago", secs / 86400);
}

std::string recording_size_text(std::uint64_t bytes) {
    if (bytes < 1'000'000) return fmt::format("{} KB", (bytes + 999) / 1000);
    return fmt::format("{:.1f} MB", static_cast<double>(bytes) / 1'000'000.0);
}

std::string live_recording_text(std::uint64_t seconds) {
    return fmt::format("{:02}:{:02} \xC2\xB7 stop to save", seconds / 60, seconds % 60);
}

}  // namespace korvel::app
