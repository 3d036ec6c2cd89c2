// The map tab over the cold-room sample: the table with a register selected in the inspector, the
// table in a narrow pane, the JSON text, the two empty states of a file that is gone or broken, the
// notice of a file changed on disk under unsaved edits (wide and narrow), and a CSV file being imported.
#include <memory>
#include <optional>
#include <string>

#include "gallery/gallery.hpp"
#include "korvel/core/sample_maps.hpp"
#include "model/fixture/fixture.hpp"
#include "model/views/map/map_csv.hpp"
#include "ui/views/map/map_editor.hpp"

namespace korvel::gallery {
namespace {

constexpr const char* kMapPageFile = "cold-room-controller.korvelmap.json";

app::Store& map_page_store() {
    static app::Store store = [] {
        app::Store s;
        s.folders.maps = "/home/user/.local/share/korvel/maps";
        for (auto& [name, map] : core::sample_maps())
            s.map_files.emplace(name, std::make_shared<const core::Map>(map));
        s.map_files.emplace("broken.korvelmap.json",
                            std::string("map JSON: expected ',' or '}' after an object member at line 14 column 5"));
        return s;
    }();
    return store;
}

void draw_map_page(ui::Ui& page, app::MapEditorState& state) {
    static engine::SharedState status = app::build_fixture();
    PageSinks sinks;
    ui::ViewContext ctx = sinks.context(page, status, map_page_store());
    ui::show_map_editor(page, ctx, state);
}

app::MapEditorState map_page_state(std::string file, app::MapViewMode mode) {
    app::MapEditorState s;
    s.file_name = std::move(file);
    s.mode = mode;
    s.selected = 2;
    return s;
}

}  // namespace

void draw_map_table_page(ui::Ui& page) {
    static app::MapEditorState state = [] {
        app::MapEditorState s = map_page_state(kMapPageFile, app::MapViewMode::Table);
        s.dirty = true;  // the unsaved-edits mark; the draft is taken from the cache as it stands
        return s;
    }();
    draw_map_page(page, state);
}

void draw_map_json_page(ui::Ui& page) {
    static app::MapEditorState state = map_page_state(kMapPageFile, app::MapViewMode::Json);
    draw_map_page(page, state);
}

void draw_map_parse_error_page(ui::Ui& page) {
    static app::MapEditorState state = map_page_state("broken.korvelmap.json", app::MapViewMode::Table);
    draw_map_page(page, state);
}

void draw_map_not_found_page(ui::Ui& page) {
    static app::MapEditorState state = map_page_state("moved-away.korvelmap.json", app::MapViewMode::Table);
    draw_map_page(page, state);
}

void draw_map_changed_page(ui::Ui& page) {
    // The draft was taken from a version of the file without its last register and edited; the cache
    // holds what another writer saved since.
    static app::MapEditorState state = [] {
        app::MapEditorState s = map_page_state(kMapPageFile, app::MapViewMode::Table);
        core::Map before = *std::get<std::shared_ptr<const core::Map>>(map_page_store().map_files.at(kMapPageFile));
        before.registers.pop_back();
        s.base = std::make_shared<const core::Map>(before);
        s.draft = before;
        s.draft->registers.front().label = "Room air";
        s.dirty = true;
        return s;
    }();
    draw_map_page(page, state);
}

void draw_map_importing_page(ui::Ui& page) {
    static auto channel = app::make_report_channel<app::CsvImportReport>();  // the worker never answers
    static app::MapEditorState state = [] {
        app::MapEditorState s = map_page_state(kMapPageFile, app::MapViewMode::Table);
        s.importing.emplace(app::CsvImportJob{"cold-room-controller.csv", std::move(channel.second)});
        return s;
    }();
    draw_map_page(page, state);
}

}  // namespace korvel::gallery
