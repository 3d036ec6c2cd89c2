/*
 * Runs the map tab's frame in two halves that share `MapEditorState`. The first half brings the
 * draft in step with the cached maps, then fills the record the frame is drawn from, refreshing
 * the notes and the caches of the open mode. The second half looks for changes on disk, then
 * applies what the user did in a fixed order and gathers toasts and other results in one outcome.
 * If the disk check replaces the draft, the generation moves and the input is dropped, because its
 * row numbers belong to the old draft.
 */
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

// Git has not answered for the Diff mode yet: nothing true can be shown. (While it is asked again, what
// it said last is shown.)
bool map_diff_waiting(const MapDiffState& diff) {
    return std::holds_alternative<committed_text::NotFetched>(diff.committed);
}

std::filesystem::path map_file_path(const Store& store, const std::string& file_name) {
    return store.folders.maps / file_name;
}

// The entry of the tab's file in the cache; a map kept by a re-read keeps its shared pointer.
std::optional<MapFileEntry> map_file_entry(const Store& store, const std::string& file_name) {
    // The entry is returned by value, so a copy taken before a re-read can still be compared with
    // the cache afterwards.
    const auto it = store.map_files.find(file_name);
    if (it == store.map_files.end()) return std::nullopt;
    return it->second;
}

}  // namespace

// The sync comes first because everything below reads the draft it may replace. Without a draft to
// show, the function returns early and leaves the remaining fields at their defaults, so the
// drawing must look at `look` first.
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
    f.csv_enabled = !s.pending_dialog && !s.importing;
    if (f.look.changed_on_disk) {
        f.changed_title = f.look.unreadable ? fmt::format("{} changed on disk and does not load.", s.file_name)
                                            : fmt::format("{} changed on disk.", s.file_name);
        f.changed_detail = "Reload it and lose your edits, or save your version over it.";
    }
    if (s.importing) f.importing = fmt::format("Importing {}\u2026", s.importing->file_name);
    // The notes are refreshed in every mode, while the caches in the switch are refreshed just for
    // the mode that is open.
    refresh_map_notes(s.notes, *s.draft, s.generation, facts.notation);
    switch (s.mode) {
        case MapViewMode::Table:
            f.used_by = &map_used_by(s, facts.connections, facts.revision);
            f.used_by_count = map_used_by_count(f.used_by->size());
            // The selection is an index that can lie past the end of a shorter draft, for example
            // 7 when 5 registers are left. In that case no register is shown and the index itself
            // stays as it was.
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

// The order of the steps matters: disk check, mode and notice choices, toolbar, CSV answers, table
// input, git. Each part sees the state the earlier ones left, so a save that cleans the draft
// makes a revert in the same frame do nothing.
MapEditorStep map_editor_step(MapEditorState& s, const MapEditorPorts& ports, const MapEditorInput& in) {
    MapEditorStep step;
    ViewOutcome& out = step.outcome;
    bool acted = false;
    // Merges an action's result into the step's outcome and marks the frame as out of date.
    // Changes that yield no outcome have to set `acted` themselves.
    const auto act = [&](ViewOutcome more) {
        append_outcome(out, std::move(more));
        acted = true;
    };

    // A tab that comes back into view reads the folder again, so that edits made on disk show; one in
    // view compares its own file again whenever its stamp moved.
    const std::uint64_t generation = s.generation;
    const std::filesystem::path path = map_file_path(ports.store, s.file_name);
    // After frame 41, frame 42 continues the view and takes the cheap stamp check below. Frame 43
    // would mean the tab was away for a frame, so the whole folder is read again, as it is the
    // first time the tab is drawn.
    if (!s.drawn_frame || in.frame != *s.drawn_frame + 1) {
        const std::optional<MapFileEntry> before = map_file_entry(ports.store, s.file_name);
        s.disk_stamp = file_stamp(path);  // before the read: a write after it moves the stamp again
        reread_map_files(ports.store);
        // The draft is synced only when this file's entry differs, so changes to other maps in the
        // folder do not cause a redraw here.
        if (map_file_entry(ports.store, s.file_name) != before) {
            sync_map_draft(s, ports.store.map_files);
            acted = true;
        }
        if (s.mode == MapViewMode::Diff) refresh_committed_text(s.diff);
    } else if (const FileStamp now = file_stamp(path); !s.disk_stamp || now != *s.disk_stamp) {
        // The new stamp is stored before the contents are compared, so a write during the
        // comparison moves the stamp again and is noticed next time. A moved stamp over equal
        // content changes nothing on screen.
        s.disk_stamp = now;
        if (recheck_map_file(ports.store, s.file_name) == MapOnDisk::Changed) {
            sync_map_draft(s, ports.store.map_files);
            acted = true;
        }
    }
    s.drawn_frame = in.frame;
    // Set before the early return below: Ctrl+S counts as taken by this tab even when the frame's
    // input is dropped or there is nothing to save.
    step.taken.save = in.shown.has_value() && in.keys.save;
    if (s.generation != generation) {
        // The frame drew a draft that is gone: what was done to it is dropped.
        step.redraw = true;
        return step;
    }

    if (in.mode_picked && *in.mode_picked != s.mode) {
        s.mode = *in.mode_picked;
        if (s.mode == MapViewMode::Diff) refresh_committed_text(s.diff);
        acted = true;
    }
    if (in.reload_clicked) act(reload_map_draft(s, ports.store));
    if (in.overwrite_clicked)
        act(save_map_draft(s, ports.store, map_shown_path(ports.store, s.file_name), MapSaveOver::Changes));
    // The body that was drawn decides, not `s.mode`, which the lines above may already have
    // changed. The table input below belongs to the table the user saw.
    const bool table = in.shown == MapViewMode::Table;
    // The grid has scrolled to the added row.
    if (table) s.scroll_to.reset();

    // Add switches to the table because the new row can be seen only there. It runs after the
    // scroll target is cleared, so a target set from here on lasts until the next frame.
    if (in.add_clicked) {
        s.mode = MapViewMode::Table;
        act(apply_map_row_action(s, MapRowAction::Add, 0));
    }
    if ((in.save_clicked || step.taken.save) && s.dirty)
        act(save_map_draft(s, ports.store, map_shown_path(ports.store, s.file_name)));
    if (in.revert_clicked && s.dirty) act(revert_map_draft(s));
    // One dialog or import runs at a time. Export wins if both clicks arrive in one frame.
    if (!s.pending_dialog && !s.importing && (in.export_clicked || in.import_clicked)) {
        if (in.export_clicked)
            start_csv_export(s.pending_dialog, ports.wake, s.file_name);
        else
            start_csv_import(s.pending_dialog, ports.wake);
        acted = true;
    }
    // Polled on each step that gets this far, not just after a click, since the dialog answers
    // some frames after it was opened.
    CsvOutcome csv = poll_csv_dialog(
        s.pending_dialog,
        CsvDialogContext{s.draft ? &*s.draft : nullptr, s.file_name, ports.store.folders.maps,
                         [](const std::filesystem::path& p) { return shorten_home_path(p.string()); }});
    if (csv.import) {
        const CsvImportStarter start =
            ports.start_import ? ports.start_import : CsvImportStarter([&](CsvImportRequest request) {
                return start_csv_import_read(std::move(request), ports.wake);
            });
        act(ViewOutcome{.toast = begin_csv_import(s, std::move(*csv.import), start)});
    }
    if (csv.toast) act(ViewOutcome{.toast = std::move(csv.toast)});
    if (auto imported = poll_csv_import(s)) act(ViewOutcome{.toast = std::move(imported)});

    if (table) {
        // The row keys: Ctrl+D duplicates, Delete or Backspace deletes the selected register.
        if (s.selected && !s.cell_edit && !in.text_focused && (in.keys.duplicate || in.delete_key)) {
            // Duplicate wins when both keys arrive together, and only Ctrl+D is reported as taken.
            // The keys act before a row click is applied, so they hit the row that was selected
            // when the frame was drawn.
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
            // A pick returns no outcome, so the redraw is requested here for both kinds of cell
            // result.
            acted = true;
        }
        if (in.row_menu) act(apply_map_row_action(s, in.row_menu->action, in.row_menu->row));
    }

    if (in.shown == MapViewMode::Diff) {
        // The answer count is compared around the update, so a redraw follows only when git has
        // answered and not while the tab is still waiting.
        const std::uint64_t answers = s.diff.answers;
        update_committed_text(s.diff, ports.start_git ? ports.start_git : CommittedTextStarter([&] {
            return start_committed_text_fetch(ports.store.folders.maps, s.file_name, ports.wake);
        }));
        // Git answered: the frame drew nothing in the place of the lines, or lines it may have changed.
        if (s.diff.answers != answers) acted = true;
    }
    step.redraw = acted;
    return step;
}

}  // namespace korvel::app
