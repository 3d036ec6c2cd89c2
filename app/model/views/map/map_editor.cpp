/*
 * Keeps a map tab's draft in step with the cached map files, saves, reloads and reverts it, fits
 * the toolbar to its width, and splits the draft's JSON into runs for drawing. sync_map_draft
 * takes the draft from the cache; `base` is the map object it came from, and `dirty` keeps it from
 * being replaced. Save and reload go through that sync, while revert returns to `base`. Whatever
 * changes the draft or its base for good raises `generation`, which the JSON and diff caches are
 * keyed by.
 */
#include "model/views/map/map_editor.hpp"

#include <filesystem>
#include <utility>
#include <variant>

#include <fmt/format.h>

#include "korvel/core/map_json.hpp"
#include "korvel/core/text.hpp"
#include "model/views/map/map_diff_view.hpp"

namespace korvel::app {

MapFileLook sync_map_draft(MapEditorState& s, const MapFiles& files) {
    const auto it = files.find(s.file_name);
    if (it == files.end()) return {MapFileView::NotFound, {}};
    if (const auto* map = std::get_if<std::shared_ptr<const core::Map>>(&it->second); map && *map) {
        // Compared by pointer: a clean draft follows whenever the cache holds another map object,
        // a dirty one stays.
        if (!s.draft || (!s.dirty && s.base != *map)) {
            s.draft = **map;
            s.base = *map;
            ++s.generation;
        }
        MapFileLook look{MapFileView::Draft, {}};
        // Only a dirty draft gets here with another pointer. Contents are compared once per map
        // object: equal ones move `base` to the new pointer, different ones are remembered in
        // `changed_on_disk`, so later calls skip the comparison.
        if (s.base != *map && s.base) {
            // The same content saved or read again is no change.
            if (s.changed_on_disk != *map && *s.base == **map)
                s.base = *map;
            else
                s.changed_on_disk = *map;
            look.changed_on_disk = s.base != *map;
        }
        return look;
    }
    const auto* text = std::get_if<std::string>(&it->second);
    std::string error = text && !text->empty() ? *text : std::string("unknown error");
    // An unreadable file does not take the draft away. Its error is passed on only beside unsaved
    // edits; ParseError is for a tab with no draft.
    if (s.draft) {
        MapFileLook look{MapFileView::Draft, {}};
        if (s.dirty && s.base) {
            look.changed_on_disk = look.unreadable = true;
            look.error = std::move(error);
        }
        return look;
    }
    return {MapFileView::ParseError, std::move(error)};
}

float toolbar_buttons_width(const ToolbarWidths& w) {
    float sum = 0;
    int n = 0;
    // A width of 0 takes no gap: 60, 0 and 80 give 140 + 4 * 1 = 144.
    for (float b : w.buttons) {
        sum += b;
        if (b > 0) ++n;
    }
    return sum + (n > 0 ? 4.0f * float(n - 1) : 0.0f);
}

ToolbarFit toolbar_fit(float width, const ToolbarWidths& w) {
    const float room = width - 18;
    const float modes = w.modes[0] + w.modes[1] + w.modes[2] + 8;
    const float fixed = modes + 114;
    // With modes of 50, 60 and 70, `fixed` is 188 + 114 = 302. A width of 500 leaves a room of
    // 482: too little for buttons of 200 (502), enough for IconButtons (458). Below a width of 476
    // it is Compact.
    if (room >= fixed + toolbar_buttons_width(w)) return ToolbarFit::Full;
    if (room >= fixed + 156) return ToolbarFit::IconButtons;
    return ToolbarFit::Compact;
}

float toolbar_path_room(float width, ToolbarFit fit, const ToolbarWidths& w) {
    // The 156 is the same width toolbar_fit reserves for IconButtons, so the two change together;
    // a width of 500 then leaves 500 - 156 - 30 = 314.
    const float b = fit == ToolbarFit::Compact ? 124 : fit == ToolbarFit::IconButtons ? 156 : toolbar_buttons_width(w);
    return width - b - 30;
}

ViewOutcome save_map_draft(MapEditorState& s, Store& store, std::string_view shown_path, MapSaveOver over) {
    ViewOutcome out;
    if (!s.dirty || !s.draft) return out;
    if (over == MapSaveOver::Unchanged) {
        // What the cache holds is what the draft was made on unless the tab was told otherwise already;
        // the file itself is read once more, so that a change on disk that went unnoticed is not lost.
        const bool known = sync_map_draft(s, store.map_files).changed_on_disk;
        // A change already known skips reading the file. The draft is dirty here, so neither sync
        // can replace it.
        if (known || recheck_map_file(store, s.file_name) == MapOnDisk::Changed) {
            sync_map_draft(s, store.map_files);
            out.toast = failed_toast("Not saved", std::string(kMapChangedOnDiskBody));
            return out;
        }
    }
    // A failed write returns with the draft still dirty, so the save can be tried again.
    if (auto saved = save_map_file(store, s.file_name, *s.draft); !saved) {
        out.toast = failed_toast("Could not save the map", saved.error().text);
        return out;
    }
    // `base` becomes the cache's map object, so the next sync sees no change. If the cache holds
    // no map, `base` stays empty and a later sync takes the one that turns up.
    s.base.reset();
    if (const auto it = store.map_files.find(s.file_name); it != store.map_files.end())
        if (const auto* map = std::get_if<std::shared_ptr<const core::Map>>(&it->second)) s.base = *map;
    s.dirty = false;
    s.disk_stamp = file_stamp(store.folders.maps / s.file_name);
    reset_committed_text(s.diff);  // the Diff mode asks git again
    // The draft reads the same but its base does not, so lines built against the old base have to
    // go.
    ++s.generation;
    out.commands.emplace_back(engine::cmd::ReloadMap{s.file_name});
    out.toast = PendingToast{"Map saved", fmt::format("{} \xC2\xB7 commit when ready", shown_path), Glyph::Save};
    return out;
}

ViewOutcome reload_map_draft(MapEditorState& s, const Store& store) {
    ViewOutcome out;
    // Unsaved edits end here; without a draft the sync below takes whatever map the cache holds.
    s.draft.reset();
    s.base.reset();
    s.dirty = false;
    s.cell_edit.reset();
    // Taken from the cache as a missing draft is; a file that does not load shows why.
    sync_map_draft(s, store.map_files);
    ++s.generation;
    out.toast = PendingToast{"Map reloaded", s.file_name, Glyph::RefreshCw};
    return out;
}

ViewOutcome revert_map_draft(MapEditorState& s) {
    ViewOutcome out;
    // This is the map the draft was made from, even if the cache has a newer one; the draft being
    // clean again, the next sync moves on to that. Without a base, the sync supplies the draft.
    if (s.base)
        s.draft = *s.base;
    else
        s.draft.reset();
    s.dirty = false;
    ++s.generation;
    s.cell_edit.reset();
    out.toast = PendingToast{"Edits reverted", s.file_name, Glyph::Undo2};
    return out;
}

namespace {

bool json_space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}
bool json_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
// Loose on purpose of colouring, not checking: "1-2" passes as one number.
bool json_number_part(char c) {
    return core::is_ascii_digit(c) || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E';
}

}  // namespace

// The runs cover the text in order and without gaps, malformed input included. `{"a": -1.5}` gives
// Punctuation, Key, Punctuation, Space, Number, Punctuation.
std::vector<JsonRun> tokenize_map_json(std::string_view t) {
    std::vector<JsonRun> runs;
    const std::size_t n = t.size();
    std::size_t i = 0;
    const auto push_merged = [&](JsonTokenKind kind, std::size_t begin, std::size_t end) {
        if (!runs.empty() && runs.back().kind == kind && runs.back().end == begin)
            runs.back().end = end;
        else
            runs.push_back(JsonRun{kind, begin, end});
    };
    while (i < n) {
        const char c = t[i];
        const std::size_t start = i;
        if (c == '"') {
            ++i;
            while (i < n && t[i] != '"') i += t[i] == '\\' ? 2 : 1;
            // An escape as the last byte moves `i` past the end, and an unterminated string has no
            // closing quote to step over; both are clamped to `n`.
            i = std::min(n, i + 1);
            // A string is a Key when a colon follows on the same line, after blanks or tabs at
            // most.
            std::size_t k = i;
            while (k < n && (t[k] == ' ' || t[k] == '\t')) ++k;
            runs.push_back(JsonRun{k < n && t[k] == ':' ? JsonTokenKind::Key : JsonTokenKind::String, start, i});
        } else if (c == '-' || core::is_ascii_digit(c)) {
            ++i;
            while (i < n && json_number_part(t[i])) ++i;
            runs.push_back(JsonRun{JsonTokenKind::Number, start, i});
        } else if (json_letter(c)) {
            while (i < n && json_letter(t[i])) ++i;
            runs.push_back(JsonRun{JsonTokenKind::Word, start, i});
        } else if (json_space(c)) {
            while (i < n && json_space(t[i])) ++i;
            push_merged(JsonTokenKind::Space, start, i);
        } else {
            // UTF-8 continuation bytes stay with their lead byte, so no run cuts a character in
            // two.
            ++i;
            while (i < n && (static_cast<unsigned char>(t[i]) & 0xC0) == 0x80) ++i;
            push_merged(JsonTokenKind::Punctuation, start, i);
        }
    }
    return runs;
}

// The pointer leads into `s.json` and holds until the next rebuild; without a draft it is null.
const JsonCache* map_json_cache(MapEditorState& s, bool dark) {
    if (!s.draft) return nullptr;
    if (s.json && s.json->generation == s.generation && s.json->dark == dark) return &*s.json;
    JsonCache c;
    c.generation = s.generation;
    c.dark = dark;
    c.text = core::map_to_json(*s.draft);
    c.lines.emplace_back();
    // Runs are split at line feeds, so that a line draws on its own.
    for (const JsonRun& run : tokenize_map_json(c.text)) {
        std::size_t at = run.begin;
        while (at < run.end) {
            const std::size_t nl = c.text.find('\n', at);
            // The search can find a line feed beyond this run, which then ends at its own end. A
            // Space run "\n  " closes the current line and puts two blanks on the next.
            const std::size_t end = nl == std::string::npos || nl >= run.end ? run.end : nl;
            if (end > at) {
                c.lines.back().runs.push_back(JsonRun{run.kind, at, end});
                c.lines.back().chars += core::code_point_count(std::string_view(c.text).substr(at, end - at));
            }
            if (end == run.end) break;
            c.widest_chars = std::max(c.widest_chars, c.lines.back().chars);
            c.lines.emplace_back();
            at = end + 1;
        }
    }
    c.widest_chars = std::max(c.widest_chars, c.lines.back().chars);
    if (c.lines.back().runs.empty()) c.lines.pop_back();  // the final line feed
    // Runs hold byte offsets into `text`, not views, so they stay valid when the cache is moved.
    s.json = std::move(c);
    return &*s.json;
}

}  // namespace korvel::app
