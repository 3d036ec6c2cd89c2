/*
 * Derives what the import list shows and how its selection behaves. Rows are built one per entry
 * in the same order, so an index in the selection names both a row and its entry. The selection
 * functions rely on the set holding only indices of selectable rows, and they keep it that way
 * themselves. The remaining functions turn profiles, counts and outcomes into texts, and a row's
 * filled fields into its height.
 */
#include "model/views/transfer/transfer_rows.hpp"

#include <algorithm>
#include <variant>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "korvel/core/line.hpp"
#include "korvel/core/overloaded.hpp"

namespace korvel::app {
namespace {

constexpr float kImportRowTall = 52.85f, kImportRowShort = 30.85f, kImportRowLine = 17.95f;

// The leading space is part of the text, so a connection without a tunnel adds nothing after its
// port.
std::string import_tunnel_text(const std::optional<SshProfile>& ssh) {
    return ssh ? fmt::format(" via {}", ssh->host) : std::string();
}

const char* import_plural(std::uint64_t n) {
    return n == 1 ? "" : "s";
}

}  // namespace

// Each transport type needs its own lambda: a type added to the variant without one does not
// compile. A tunnelled TCP profile reads like "TCP · plc:502 via gate".
std::string import_row_summary(const ConnectionProfile& profile) {
    return std::visit(
        core::Overloaded{
            [](const RtuTransport& t) {
                return fmt::format("RTU · {} · {} {}", t.path, t.line.baud, core::format_line_settings(t.line));
            },
            [](const TcpTransport& t) {
                return fmt::format("TCP · {}:{}{}", t.host, t.port, import_tunnel_text(t.ssh));
            },
            [](const RtuOverTcpTransport& t) {
                return fmt::format("RTU over TCP · {}:{}{}", t.host, t.port, import_tunnel_text(t.ssh));
            },
            [](const SimulatorTransport& t) { return fmt::format("Simulator · serves {}", t.tcp_bind); },
        },
        profile.transport);
}

// Gathers names from the devices and, for a simulator, from the transport's own map. An empty name
// means no map was chosen and is no reason for a note.
std::optional<std::string> import_map_note(const ConnectionProfile& profile, const MapFiles& maps) {
    std::vector<std::string> missing;
    auto consider = [&](const std::string& name) {
        if (!name.empty() && !maps.contains(name)) missing.push_back(name);
    };
    for (const DeviceProfile& d : profile.devices) consider(d.map_file);
    if (const auto* sim = std::get_if<SimulatorTransport>(&profile.transport)) consider(sim->map_file);
    // `unique` drops only neighbouring duplicates, so the sort has to come first. Missing maps b,
    // a, b become a, b and are named once each, in the plural form.
    std::sort(missing.begin(), missing.end());
    missing.erase(std::unique(missing.begin(), missing.end()), missing.end());
    if (missing.empty()) return std::nullopt;
    if (missing.size() == 1) return fmt::format("Map {} is not in the maps folder", missing[0]);
    return fmt::format("Maps {} are not in the maps folder", fmt::join(missing, ", "));
}

// A refused entry yields a row with only its error set and is never selected. Names are compared
// exactly, and with the saved profiles only: two entries of the file that share a new name both
// start selected. A name already saved just leaves the row unselected at first; the user can still
// choose it.
std::pair<std::vector<ImportRow>, std::set<std::size_t>> build_import_rows(const std::vector<ImportEntry>& entries,
                                                                           const std::vector<ConnectionProfile>& saved,
                                                                           const MapFiles& maps) {
    std::vector<ImportRow> rows;
    std::set<std::size_t> selection;
    rows.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        ImportRow row;
        if (const auto* error = std::get_if<std::string>(&entries[i])) {
            row.error = *error;
        } else {
            const ConnectionProfile& p = std::get<ImportedConnection>(entries[i]).profile;
            row.label = p.name;
            row.summary = import_row_summary(p);
            row.already_saved = std::any_of(saved.begin(), saved.end(),
                                            [&](const ConnectionProfile& s) { return s.name == p.name; });
            row.map_note = import_map_note(p, maps);
            if (!row.already_saved) selection.insert(i);
        }
        rows.push_back(std::move(row));
    }
    return {std::move(rows), std::move(selection)};
}

// Comparing sizes is enough because the selection holds selectable rows only. With five rows, two
// of them errors, three chosen rows tick the box; with no selectable row it is neither enabled nor
// ticked.
SelectAllState select_all_state(const ImportCandidates& c) {
    const auto selectable =
        static_cast<std::size_t>(std::count_if(c.rows.begin(), c.rows.end(), [](const ImportRow& r) { return r.selectable(); }));
    SelectAllState s;
    s.enabled = selectable > 0;
    s.ticked = selectable > 0 && c.selection.size() == selectable;
    return s;
}

// A partial selection is filled up, not cleared; the set ignores rows that are already in it.
void press_select_all(ImportCandidates& c) {
    if (!select_all_state(c).enabled) return;
    if (select_all_state(c).ticked) {
        c.selection.clear();
        return;
    }
    for (std::size_t i = 0; i < c.rows.size(); ++i)
        if (c.rows[i].selectable()) c.selection.insert(i);
}

// The range test must come before the row is read. `erase` returns 0 when the row was not chosen,
// and only then is it inserted.
void toggle_import_row(ImportCandidates& c, std::size_t row) {
    if (row >= c.rows.size() || !c.rows[row].selectable()) return;
    if (!c.selection.erase(row)) c.selection.insert(row);
}

// The total counts rows with errors too, so a full selection can read "3 of 5 selected".
std::string selection_count_text(const ImportCandidates& c) {
    return fmt::format("{} of {} selected", c.selection.size(), c.rows.size());
}

std::string import_button_label(std::size_t selected) {
    return fmt::format("Import {} connection{}", selected, import_plural(selected));
}

std::string exported_text(std::uint64_t count) {
    return fmt::format("Exported {} connection{}.", count, import_plural(count));
}

// The skipped part brings its own leading space, giving "Imported 1 connection. 2 skipped." or,
// with none skipped, no trailing blank.
std::string imported_text(const ImportOutcome& o) {
    const std::string skipped = o.skipped > 0 ? fmt::format(" {} skipped.", o.skipped) : std::string();
    return fmt::format("Imported {} connection{}.{}", o.imported, import_plural(o.imported), skipped);
}

// Must agree with the lines drawn for a row. A summary with a map note takes 52.85 + 17.95 =
// 70.80; an error row, which has no summary, takes 30.85 + 17.95 = 48.80.
float import_row_height(const ImportRow& row) {
    float h = row.summary.empty() ? kImportRowShort : kImportRowTall;
    if (row.map_note) h += kImportRowLine;
    if (row.error) h += kImportRowLine;
    return h;
}

}  // namespace korvel::app
