// The map tab's model: the draft following the cache, saving and reverting, the toolbar's fit, the
// path below HOME, and the runs of the JSON text.
#include "model/views/map/map_editor.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <variant>

#include "korvel/core/map_json.hpp"
#include "support/scoped_env.hpp"
#include "support/temp_dir.hpp"

namespace korvel::app {
namespace {

// One register is enough here: the save test edits it, and the revert test clears the list and
// expects it back. The title is the parameter because the tests tell one version of the map from
// another by it.
core::Map map_editor_sample(std::string title = "Room") {
    core::Map m;
    m.title = std::move(title);
    core::Register r;
    r.address = 100;
    r.name = "temp_room";
    r.label = "Room temperature";
    m.registers.push_back(r);
    return m;
}

// Each call makes a new shared map even for equal content, which is how a test imitates a file
// that was read again. Passing the old MapFiles instead stands for a frame in which nothing was
// reloaded.
MapFiles map_editor_files(const core::Map& m) {
    MapFiles f;
    f.emplace("a.korvelmap.json", std::make_shared<const core::Map>(m));
    return f;
}

// The generation counts how often the draft was replaced. It goes to 1 on the first load and to 2
// on a clean reload, and stays at 2 once the draft is dirty.
TEST(MapDraft, FollowsACleanDraftAndKeepsADirtyOne) {
    MapEditorState s;
    s.file_name = "a.korvelmap.json";
    MapFiles files = map_editor_files(map_editor_sample());
    EXPECT_EQ(sync_map_draft(s, files).view, MapFileView::Draft);
    EXPECT_EQ(s.generation, 1u);
    EXPECT_EQ(s.draft->title, "Room");
    EXPECT_EQ(sync_map_draft(s, files).view, MapFileView::Draft);
    EXPECT_EQ(s.generation, 1u);  // the same shared map: nothing to do

    // The same content read again comes back as a new shared map: a clean draft follows it.
    files = map_editor_files(map_editor_sample());
    // The title is the same as before, so only the identity of the shared map can have caused the
    // step from 1 to 2.
    sync_map_draft(s, files);
    EXPECT_EQ(s.generation, 2u);

    // A dirty draft survives any reload.
    s.draft->title = "Edited";
    // The edit is made by hand, so the flag has to be set by hand too; it is what tells the sync
    // to hold on to the draft.
    s.dirty = true;
    files = map_editor_files(map_editor_sample("Other"));
    sync_map_draft(s, files);
    EXPECT_EQ(s.draft->title, "Edited");
    EXPECT_EQ(s.generation, 2u);

    // An unreadable file keeps the draft; gone from the folder, the tab says so and keeps it too.
    files["a.korvelmap.json"] = std::string("map JSON: broken");
    // The entry now holds the error string instead of a map, yet the view stays Draft because
    // there is still a draft to show.
    EXPECT_EQ(sync_map_draft(s, files).view, MapFileView::Draft);
    files.clear();
    EXPECT_EQ(sync_map_draft(s, files).view, MapFileView::NotFound);
    EXPECT_EQ(s.draft->title, "Edited");

    // Without a draft, the parse error shows, or "unknown error" when there is no text.
    MapEditorState fresh;
    fresh.file_name = "a.korvelmap.json";
    files["a.korvelmap.json"] = std::string("map JSON: broken");
    EXPECT_EQ(sync_map_draft(fresh, files).error, "map JSON: broken");
    // The failed sync above left this state without a draft, so the same state can be used again
    // for the empty error.
    files["a.korvelmap.json"] = std::string();
    EXPECT_EQ(sync_map_draft(fresh, files).error, "unknown error");
}

TEST(MapDraft, SaveWritesTheWritersBytesAndRevertGoesBack) {
    testing::TempDir dir;
    Store store;
    store.folders.maps = dir.path();
    MapEditorState s;
    s.file_name = "a.korvelmap.json";
    store.map_files = map_editor_files(map_editor_sample());
    sync_map_draft(s, store.map_files);

    // Nothing to save: nothing happens.
    EXPECT_FALSE(save_map_draft(s, store, "~/maps/a.korvelmap.json").toast);

    // Stands in for an edit in the table: change the draft, mark it dirty and raise the
    // generation, here from 1 to 2. The degree sign also takes a character outside ASCII through
    // the writer.
    s.draft->registers[0].unit = "°C";
    s.dirty = true;
    ++s.generation;
    // Copied before the save, so that the bytes on disk are compared with what was edited and not
    // with whatever the save leaves in the draft.
    const core::Map edited = *s.draft;
    const ViewOutcome out = save_map_draft(s, store, "~/maps/a.korvelmap.json");
    ASSERT_TRUE(out.toast);
    EXPECT_EQ(out.toast->title, "Map saved");
    EXPECT_EQ(out.toast->body, "~/maps/a.korvelmap.json \xC2\xB7 commit when ready");
    ASSERT_EQ(out.commands.size(), 1u);
    // The command carries the bare file name, while the path given to the save appears only in the
    // toast. The file itself lands in the store's maps folder.
    EXPECT_EQ(std::get<engine::cmd::ReloadMap>(out.commands[0]).map_file, "a.korvelmap.json");
    EXPECT_FALSE(s.dirty);
    // The save raises the generation once itself, from 2 to 3.
    EXPECT_EQ(s.generation, 3u);
    // Binary mode keeps line ends as they are on disk, since the comparison is byte for byte.
    std::ifstream in(dir / "a.korvelmap.json", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes, core::map_to_json(edited));
    // The base is the cache's new map: the next frame leaves the draft alone.
    EXPECT_EQ(s.base, std::get<std::shared_ptr<const core::Map>>(store.map_files.at("a.korvelmap.json")));
    sync_map_draft(s, store.map_files);
    EXPECT_EQ(s.generation, 3u);

    // Revert: back to the base, the editor closed.
    s.draft->registers.clear();
    s.dirty = true;
    s.cell_edit = ui::CellEdit{0, 1, "x", true, false};
    const ViewOutcome reverted = revert_map_draft(s);
    // The register comes from the base, which since the save is the edited map and no longer the
    // one first loaded.
    EXPECT_EQ(s.draft->registers.size(), 1u);
    EXPECT_FALSE(s.dirty);
    EXPECT_FALSE(s.cell_edit);
    ASSERT_TRUE(reverted.toast);
    EXPECT_EQ(reverted.toast->title, "Edits reverted");
    EXPECT_EQ(reverted.toast->body, "a.korvelmap.json");
}

TEST(MapDraft, AFailedSaveKeepsTheDraftDirtyAndSaysWhy) {
    testing::TempDir dir;
    Store store;
    // The folder is never created, so opening a file in it for writing fails.
    store.folders.maps = dir / "missing-folder";
    MapEditorState s;
    s.file_name = "a.korvelmap.json";
    store.map_files = map_editor_files(map_editor_sample());
    sync_map_draft(s, store.map_files);
    // A copy of the shared pointer, so the check at the end compares identity: a failed save must
    // not swap the base.
    const auto base = s.base;
    s.dirty = true;
    const ViewOutcome out = save_map_draft(s, store, "p");
    ASSERT_TRUE(out.toast);
    EXPECT_EQ(out.toast->title, "Could not save the map");
    EXPECT_FALSE(out.toast->body.empty());
    EXPECT_EQ(out.toast->icon, ui::Glyph::CircleX);
    EXPECT_TRUE(out.commands.empty());
    EXPECT_TRUE(s.dirty);
    EXPECT_EQ(s.base, base);
}

TEST(MapDraft, RereadingTheFolderGivesNewMapsOnlyForChangedFiles) {
    testing::TempDir dir;
    Store store;
    store.folders.maps = dir.path();
    // The stream is a temporary, destroyed at the end of the statement, so the file is flushed and
    // closed before the folder is read again.
    const auto write = [&](const std::string& name, const std::string& text) {
        std::ofstream(dir / name, std::ios::binary) << text;
    };
    write("a.korvelmap.json", core::map_to_json(map_editor_sample()));
    // A lone brace is not complete JSON, so this entry must come back as an error string beside
    // the good map.
    write("b.korvelmap.json", "{");
    reread_map_files(store);
    ASSERT_EQ(store.map_files.size(), 2u);
    // Holding this pointer keeps the first map alive, so a newly read map cannot get the same
    // address and the comparisons below mean what they say.
    const auto a = std::get<std::shared_ptr<const core::Map>>(store.map_files.at("a.korvelmap.json"));
    EXPECT_TRUE(std::holds_alternative<std::string>(store.map_files.at("b.korvelmap.json")));

    write("b.korvelmap.json", core::map_to_json(map_editor_sample("B")));
    reread_map_files(store);
    // The same pointer, not just an equal map: a new one would make a clean draft reload and raise
    // its generation for nothing.
    EXPECT_EQ(std::get<std::shared_ptr<const core::Map>>(store.map_files.at("a.korvelmap.json")), a);
    EXPECT_EQ(std::get<std::shared_ptr<const core::Map>>(store.map_files.at("b.korvelmap.json"))->title, "B");

    write("a.korvelmap.json", core::map_to_json(map_editor_sample("A2")));
    std::filesystem::remove(dir / "b.korvelmap.json");
    reread_map_files(store);
    EXPECT_NE(std::get<std::shared_ptr<const core::Map>>(store.map_files.at("a.korvelmap.json")), a);
    EXPECT_FALSE(store.map_files.contains("b.korvelmap.json"));

    // A folder that cannot be listed leaves the cache.
    store.folders.maps = dir / "gone";
    reread_map_files(store);
    // What remains is a's entry from the reread before; b had already gone with its file.
    EXPECT_EQ(store.map_files.size(), 1u);
}

TEST(MapPath, BelowHomeComponentByComponent) {
    struct Case {
        const char* path;
        const char* home;
        const char* shown;
    };
    // HOME must match whole components, so /home/u does not shorten /home/u2. A trailing slash on
    // HOME changes nothing, HOME itself shows as "~/", and an empty HOME leaves the path alone.
    const Case cases[] = {
        {"/home/u/maps/a.json", "/home/u", "~/maps/a.json"},
        {"/home/u2/maps/a.json", "/home/u", "/home/u2/maps/a.json"},
        {"/home/u", "/home/u", "~/"},
        {"/home/u/", "/home/u/", "~/"},
        {"/home/u/x", "/home/u/", "~/x"},
        {"/srv/maps/a.json", "/home/u", "/srv/maps/a.json"},
        {"/home/u/a", "", "/home/u/a"},
        {"/home/ana/.local/share/korvel-app/maps", "/home/ana", "~/.local/share/korvel-app/maps"},
    };
    for (const Case& c : cases) EXPECT_EQ(shorten_home_path_under(c.path, c.home), c.shown) << c.path;
    testing::ScopedEnv home("HOME", "/home/u");
    EXPECT_EQ(shorten_home_path("/home/u/m"), "~/m");
    testing::ScopedEnv none("HOME", "");
    EXPECT_EQ(shorten_home_path("/home/u/m"), "/home/u/m");
}

TEST(MapToolbar, FitsFullThenIconButtonsThenCompact) {
    ToolbarWidths w;
    // Three modes of 60 make 180, and 8 more for gaps gives 188, which is part of the fixed 302.
    w.modes[0] = w.modes[1] = w.modes[2] = 60;  // modes 188, fixed 302
    w.buttons[0] = 70;
    w.buttons[1] = 80;
    w.buttons[2] = 100;
    w.buttons[3] = 100;
    w.buttons[4] = 110;  // 460 + 16
    EXPECT_FLOAT_EQ(toolbar_buttons_width(w), 476);
    struct Case {
        float width;
        ToolbarFit fit;
    };
    // Each limit is tried exactly and half a unit below. Full needs 18 + 302 + 476 = 796, so 795.5
    // drops to icon buttons; those need 18 + 302 + 156 = 476, so 475.5 drops to compact.
    const Case cases[] = {{18 + 302 + 476, ToolbarFit::Full},          {18 + 302 + 475.5f, ToolbarFit::IconButtons},
                          {18 + 302 + 156, ToolbarFit::IconButtons},   {18 + 302 + 155.5f, ToolbarFit::Compact},
                          {100, ToolbarFit::Compact}};
    for (const Case& c : cases) EXPECT_EQ(toolbar_fit(c.width, w), c.fit) << c.width;
    // Buttons of no width count no gap.
    ToolbarWidths none;
    EXPECT_FLOAT_EQ(toolbar_buttons_width(none), 0);
    // The path's room: B is the buttons in Full, 156 and 124 otherwise, and 30 more.
    EXPECT_FLOAT_EQ(toolbar_path_room(1000, ToolbarFit::Full, w), 1000 - 476 - 30);
    // The buttons' measured widths no longer count here: 400 - 156 - 30 leaves 214 for the path.
    EXPECT_FLOAT_EQ(toolbar_path_room(400, ToolbarFit::IconButtons, w), 400 - 156 - 30);
    EXPECT_FLOAT_EQ(toolbar_path_room(300, ToolbarFit::Compact, w), 300 - 124 - 30);
}

// Runs are offsets into the text, with the end exclusive. Copying out the pieces lets a case spell
// the expected text instead of positions.
std::vector<std::pair<JsonTokenKind, std::string>> map_json_runs(std::string_view text) {
    std::vector<std::pair<JsonTokenKind, std::string>> out;
    for (const JsonRun& r : tokenize_map_json(text))
        out.emplace_back(r.kind, std::string(text.substr(r.begin, r.end - r.begin)));
    return out;
}

TEST(MapJson, TokenizerRuns) {
    using K = JsonTokenKind;
    using Runs = std::vector<std::pair<JsonTokenKind, std::string>>;
    struct Case {
        std::string text;
        Runs runs;
    };
    // A string is a key when a colon follows, even after a space. Neighbouring punctuation joins
    // into one run, as does white space across line ends. An unclosed string runs to the end of
    // the text, and bytes that fit no other kind count as punctuation, so both bytes of a UTF-8
    // character stay together.
    const Case cases[] = {
        {R"("name": "a")", {{K::Key, R"("name")"}, {K::Punctuation, ":"}, {K::Space, " "}, {K::String, R"("a")"}}},
        // An escaped quotation mark stays inside its string.
        {R"("say \"hi\"")", {{K::String, R"("say \"hi\"")"}}},
        {R"("k" :1)", {{K::Key, R"("k")"}, {K::Space, " "}, {K::Punctuation, ":"}, {K::Number, "1"}}},
        {"-1.5e+3,true", {{K::Number, "-1.5e+3"}, {K::Punctuation, ","}, {K::Word, "true"}}},
        {"[{}]\n  \r\n", {{K::Punctuation, "[{}]"}, {K::Space, "\n  \r\n"}}},
        {"\"open", {{K::String, "\"open"}}},
        {"\xC3\x97:", {{K::Punctuation, "\xC3\x97:"}}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(map_json_runs(c.text), c.runs) << c.text;
}

TEST(MapJson, CacheFollowsTheGenerationAndTheTheme) {
    MapEditorState s;
    // Without a draft there is nothing to write out, so callers must be ready for null.
    EXPECT_EQ(map_json_cache(s, true), nullptr);
    s.draft = map_editor_sample();
    s.generation = 4;
    const JsonCache* c = map_json_cache(s, true);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->text, core::map_to_json(*s.draft));
    // Lines hold no line feed, and joined back with them give the text.
    std::string joined;
    for (const JsonLine& line : c->lines) {
        for (const JsonRun& r : line.runs) {
            const std::string_view piece = std::string_view(c->text).substr(r.begin, r.end - r.begin);
            EXPECT_EQ(piece.find('\n'), std::string_view::npos);
        }
        // An empty line has no runs, and front() or back() on an empty vector is undefined, hence
        // the guard. Such a line still adds its line feed below.
        if (!line.runs.empty()) joined += c->text.substr(line.runs.front().begin, line.runs.back().end - line.runs.front().begin);
        joined += '\n';
    }
    EXPECT_EQ(joined, c->text);
    const std::string* text = &c->text;
    EXPECT_EQ(&map_json_cache(s, true)->text, text);  // unchanged key: the same cache
    // Only the theme differs from the call before, and that alone must give a cache for the new
    // theme.
    EXPECT_FALSE(map_json_cache(s, false)->dark);
    s.draft->title = "New";
    // The generation is part of the cache's key, so an edit to the draft goes together with a step
    // of the generation.
    ++s.generation;
    EXPECT_NE(map_json_cache(s, false)->text.find("New"), std::string::npos);
}

}  // namespace
}  // namespace korvel::app
