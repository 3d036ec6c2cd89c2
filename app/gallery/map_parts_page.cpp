// The map tab's notes row and Diff body, fed with fixed maps: the cold-room sample map and a map with
// findings of every severity; a draft against its committed version, a committed text that is a merge
// conflict, and a map with no change since HEAD.
#include <optional>
#include <string>

#include "gallery/gallery.hpp"
#include "korvel/core/map_json.hpp"
#include "korvel/core/sample_maps.hpp"
#include "model/views/map/map_diff_view.hpp"
#include "model/views/map/map_notes.hpp"
#include "ui/views/map/map_diff_body.hpp"
#include "ui/views/map/map_notes_row.hpp"

namespace korvel::gallery {
namespace {

constexpr float kMapPartsGap = 12;

core::Map map_parts_findings() {
    core::Map m;
    m.title = "Chiller plant";
    m.max_per_read = 200;
    const auto reg = [](std::string name, std::uint16_t address, core::DataType type) {
        core::Register r;
        r.name = std::move(name);
        r.address = address;
        r.type = type;
        return r;
    };
    core::Register flow = reg("flow", 100, core::DataType::of(core::DataTypeKind::Float32));
    flow.scale = {core::ScaleKind::Div, 10};
    flow.unit = "m\u00B3/h";
    core::Register pump = reg("pump_state", 101, core::DataType::of(core::DataTypeKind::Uint16));
    pump.sentinel = {65535};
    core::Register setpoint = reg("setpoint", 110, core::DataType::of(core::DataTypeKind::Int16));
    setpoint.writable = true;
    core::Register serial = reg("serial", 200, core::DataType::ascii(40));
    core::Register alarm = reg("alarm", 0, core::DataType::of(core::DataTypeKind::Bool));
    alarm.kind = core::RegisterKind::Input;
    m.registers = {flow, pump, setpoint, serial, alarm};
    m.note = "Commissioned with firmware 3.1.";
    return m;
}

struct MapDiffPage {
    core::Map draft;
    app::MapDiffState state;
};

MapDiffPage map_parts_diff() {
    const core::Map committed = core::sample_map_cold_room();
    MapDiffPage page;
    page.draft = committed;
    page.draft.title += " (site B)";
    page.draft.note.reset();
    if (!page.draft.registers.empty()) {
        page.draft.registers[0].unit = "K";
        page.draft.registers[0].writable = !page.draft.registers[0].writable;
    }
    if (page.draft.registers.size() > 2) page.draft.registers[2].name += "_b";
    core::Register volts;
    volts.name = "supply_voltage";
    volts.address = 99;
    volts.type = core::DataType::of(core::DataTypeKind::Float32);
    volts.scale = {core::ScaleKind::Div, 10};
    volts.unit = "V";
    volts.writable = true;
    page.draft.registers.push_back(volts);
    page.state.committed = app::committed_text::Text{core::map_to_json(committed)};
    return page;
}

// The committed text is given: nothing is fetched.
void map_parts_diff_body(ui::Ui& area, MapDiffPage& page, std::string_view file) {
    app::refresh_diff_cache(page.state.cache, page.state.committed,
                            app::MapDiffInput{&page.draft, nullptr, true, 1, core::AddressNotation::Modicon});
    ui::show_map_diff_body(area, area.theme(), page.state, file);
}

}  // namespace

void draw_map_notes_page(ui::Ui& page) {
    static const core::Map sample = core::sample_map_cold_room();
    static const core::Map findings = map_parts_findings();
    static std::optional<app::NotesCache> sample_notes, findings_notes;
    page.set_spacing(0, kMapPartsGap);
    app::refresh_map_notes(sample_notes, sample, 1, core::AddressNotation::Modicon);
    app::refresh_map_notes(findings_notes, findings, 1, core::AddressNotation::Protocol);
    ui::show_map_notes_row(page, page.id("notes-sample"), page.theme(), *sample_notes);
    ui::show_map_notes_row(page, page.id("notes-findings"), page.theme(), *findings_notes);
}

void draw_map_diff_page(ui::Ui& page) {
    static MapDiffPage diff = map_parts_diff();
    page.set_spacing(0, 0);
    map_parts_diff_body(page, diff, core::kColdRoomMapFile);
}

void draw_map_diff_states_page(ui::Ui& page) {
    static MapDiffPage conflict = [] {
        MapDiffPage p;
        p.draft = core::sample_map_cold_room();
        p.state.committed = app::committed_text::Text{
            "<<<<<<< HEAD\n{\"title\": \"Cold room\"}\n=======\n{\"title\": \"Cold room B\"}\n>>>>>>> site-b\n"};
        return p;
    }();
    static MapDiffPage same = [] {
        MapDiffPage p;
        p.draft = core::sample_map_cold_room();
        p.state.committed = app::committed_text::Text{core::map_to_json(p.draft)};
        return p;
    }();
    const ui::Rect all = page.max_rect();
    // Each half clips to itself; the first one's clip ends before the second one opens.
    {
        ui::Ui top = page.child(ui::Rect{all.x, all.y, all.width, 180}, ui::Flow::TopDown, 1, true);
        top.set_spacing(0, 0);
        map_parts_diff_body(top, conflict, core::kColdRoomMapFile);
    }
    ui::Ui bottom = page.child(ui::Rect{all.x, all.y + 180, all.width, all.height - 180}, ui::Flow::TopDown, 2, true);
    bottom.set_spacing(0, 0);
    map_parts_diff_body(bottom, same, core::kColdRoomMapFile);
}

}  // namespace korvel::gallery
