#include "model/views/map/map_editor_step.hpp"

#include <optional>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "model/desktop/git_show.hpp"
#include "model/texts/home_path.hpp"
#include "model/views/map/map_csv.hpp"
#include "model/views/map/map_notes.hpp"
#include "model/views/map/map_table.hpp"

namespace korvel::app {
namespace {

std::string map_shown_path(const Store& store, const std::string& file_name) {
    return shorten_home_path((store.folders.maps / file_name).string());
}

// Git has not answered for the Diff mode yet: nothing true can be shown.
bool map_diff_waiting(const MapDiffState& diff) {
    return diff.fetch.has_value() || std::holds_alternative<committed_text::NotFetched>(diff.committed);
}

// The entry of the tab's file in the cache; a map kept by a re-read keeps its shared pointer.
std::optional<MapFileEntry> map_file_entry(const Store& store, const std::string& file_name) {
    const auto it = store.map_files.find(file_name);
    if (it == store.map_files.end()) return std::nullopt;
    return it->second;
}

}  // namespace

MapEditorFrame map_editor_frame(MapEditorState& s, const MapEditorFacts& facts) {
    MapEditorFrame f;
    f.look = sync_map_draft(s, facts.store.map_files);
    if (f.look.view == MapFileView::NotFound) {
        f.missing_text = fmt::format("{} is not in the maps folder any more.", s.file_name);
        return f;
    }
    if (f.look.view == MapFileView::ParseError || !s.draft) return f;
    f.shown_path = map_shown_path(facts.store, s.file_name);
    f.unsaved = s.dirty;
    f.csv_enabled = !s.pending_dialog;
    refresh_map_notes(s.notes, *s.draft, s.generation, facts.notation);
    switch (s.mode) {
        case MapViewMode::Table:
            f.used_by = &map_used_by(s, facts.connections, facts.revision);
            f.used_by_count = map_used_by_count(f.used_by->size());
            if (s.selected && *s.selected < s.draft->registers.size()) {
                f.selected = &s.draft->registers[*s.selected];
                f.selected_rows = map_inspector_rows(*f.selected, facts.notation);
            }
            f.widest_address = map_widest_address(s, facts.notation);
            break;
        case MapViewMode::Json:
            map_json_cache(s, facts.dark);
            break;
        case MapViewMode::Diff:
            f.diff_waiting = map_diff_waiting(s.diff);
            if (!f.diff_waiting)
                refresh_diff_cache(s.diff.cache, s.diff.committed,
                                   MapDiffInput{&*s.draft, s.base.get(), s.dirty, s.generation, facts.notation});
            break;
    }
    return f;
}

MapEditorStep map_editor_step(MapEditorState& s, const MapEditorPorts& ports, const MapEditorInput& in) {
    MapEditorStep step;
    ViewOutcome& out = step.outcome;
    bool acted = false;
    const auto act = [&](ViewOutcome more) {
        append_outcome(out, std::move(more));
        acted = true;
    };

    // A tab that comes back into view reads the folder again, so that edits made on disk show.
    if (!s.drawn_frame || in.frame != *s.drawn_frame + 1) {
        const std::optional<MapFileEntry> before = map_file_entry(ports.store, s.file_name);
        reread_map_files(ports.store);
        if (map_file_entry(ports.store, s.file_name) != before) {
            sync_map_draft(s, ports.store.map_files);
            acted = true;
        }
    }
    s.drawn_frame = in.frame;

    if (in.mode_picked && *in.mode_picked != s.mode) {
        s.mode = *in.mode_picked;
        acted = true;
    }
    const bool table = in.shown == MapViewMode::Table;
    // The grid has scrolled to the added row.
    if (table) s.scroll_to.reset();

    step.taken.save = in.shown.has_value() && in.keys.save;
    if (in.add_clicked) {
        s.mode = MapViewMode::Table;
        act(apply_map_row_action(s, MapRowAction::Add, 0));
    }
    if ((in.save_clicked || step.taken.save) && s.dirty)
        act(save_map_draft(s, ports.store, map_shown_path(ports.store, s.file_name)));
    if (in.revert_clicked && s.dirty) act(revert_map_draft(s));
    if (!s.pending_dialog && (in.export_clicked || in.import_clicked)) {
        if (in.export_clicked)
            start_csv_export(s.pending_dialog, ports.wake, s.file_name);
        else
            start_csv_import(s.pending_dialog, ports.wake);
        acted = true;
    }
    CsvOutcome csv = poll_csv_dialog(
        s.pending_dialog,
        CsvDialogContext{s.draft ? &*s.draft : nullptr, s.file_name, ports.store.folders.maps,
                         [](const std::filesystem::path& p) { return shorten_home_path(p.string()); }});
    if (csv.registers) apply_csv_import(s, std::move(*csv.registers));
    if (csv.registers || csv.toast) act(ViewOutcome{.toast = std::move(csv.toast)});

    if (table) {
        // The row keys: Ctrl+D duplicates, Delete or Backspace deletes the selected register.
        if (s.selected && !s.cell_edit && !in.text_focused && (in.keys.duplicate || in.delete_key)) {
            step.taken.duplicate = in.keys.duplicate;
            act(apply_map_row_action(s, in.keys.duplicate ? MapRowAction::Duplicate : MapRowAction::Delete,
                                     *s.selected));
        }
        if (in.row_clicked) {
            s.selected = *in.row_clicked;
            acted = true;
        }
        if (in.cell) {
            if (const auto* edited = std::get_if<CellEdited>(&*in.cell))
                act(apply_map_cell_edit(s, edited->row, edited->col, edited->text));
            else if (const auto* picked = std::get_if<CellPicked>(&*in.cell))
                apply_map_cell_pick(s, picked->row, picked->col, picked->index);
            acted = true;
        }
        if (in.row_menu) act(apply_map_row_action(s, in.row_menu->action, in.row_menu->row));
    }

    if (in.shown == MapViewMode::Diff) {
        const bool was_waiting = map_diff_waiting(s.diff);
        update_committed_text(s.diff, ports.start_git ? ports.start_git : CommittedTextStarter([&] {
            return start_committed_text_fetch(ports.store.folders.maps, s.file_name, ports.wake);
        }));
        // Git answered: the frame drew nothing in the place of the lines.
        if (was_waiting && !map_diff_waiting(s.diff)) acted = true;
    }
    step.redraw = acted;
    return step;
}

}  // namespace korvel::app
