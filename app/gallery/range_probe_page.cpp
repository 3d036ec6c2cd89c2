// The address-range probe of a boiler controller: holding registers half described by its map, input
// registers fully described, coils the map lacks and discrete inputs refused with exception 02; and the
// same view narrow, before any probe, with its header on two rows.
#include <memory>
#include <string>

#include "gallery/gallery.hpp"
#include "ui/views/scan/range_probe.hpp"

namespace korvel::gallery {
namespace {

// Both the Boiler unit's map_file and the key in store.map_files use this name. Changing only one
// of them would leave the unit naming a map the store has no entry for, as is the case for the
// Pump unit here.
constexpr const char* kRangeProbePageMap = "boiler-controller.korvelmap.json";

// The addresses are chosen against the ranges the probe reports as answered: holding 0 to 99, of
// which 0 to 49 are described, and input 0 to 39, described in full. No coil is added, so the
// answered coils 0 to 15 have no description.
core::Map range_probe_page_map() {
    core::Map m;
    m.title = "Boiler controller";
    for (std::uint16_t a = 0; a < 50; ++a) {
        core::Register r;
        r.address = a;
        r.name = "h" + std::to_string(a);
        m.registers.push_back(r);
    }
    // A Float32 takes two 16-bit registers, hence the step of two: the entry at 0 covers 0 and 1,
    // the last at 38 covers 38 and 39.
    for (std::uint16_t a = 0; a < 40; a += 2) {
        core::Register r;
        r.kind = core::RegisterKind::Input;
        r.type = core::DataType::of(core::DataTypeKind::Float32);
        r.address = a;
        r.name = "t" + std::to_string(a);
        m.registers.push_back(r);
    }
    return m;
}

struct RangeProbePageWorld {
    engine::SharedState status;
    app::Store store;
    app::ScanViewState state;

    explicit RangeProbePageWorld(bool probed) {
        engine::ConnStatus c;
        c.profile.id = "boiler-line";
        c.profile.timeout_ms = 300;
        engine::UnitStatus boiler;
        boiler.unit = 4;
        boiler.name = "Boiler";
        boiler.map_file = kRangeProbePageMap;
        c.units.push_back(boiler);
        engine::UnitStatus pump;
        pump.unit = 7;
        pump.name = "Pump";
        pump.map_file = "booster-pump.korvelmap.json";
        c.units.push_back(pump);
        status.connections.push_back(std::move(c));
        store.map_files[kRangeProbePageMap] = std::make_shared<const core::Map>(range_probe_page_map());
        // The view state, the profile and the scan below must carry the same connection id to
        // belong together.
        state.connection = "boiler-line";
        state.mode = app::ScanMode::AddressRanges;
        // Everything up to here serves both pages. Returning now leaves status.scan unset, which
        // is the state before any probe.
        if (!probed) return;
        engine::ScanState s;
        s.connection_id = "boiler-line";
        s.params = engine::scan_params::AddressRanges{4, 200, 10};
        using K = core::RegisterKind;
        // Both ends of a range are inclusive, and the rows of each kind cover 0 to 199 without gap
        // or overlap: coils 0 to 15 continue at 16.
        s.range_rows = {
            {K::Coil, 0, 15, engine::RangeAnswered{}},        {K::Coil, 16, 199, engine::ScanException{2}},
            {K::Discrete, 0, 199, engine::ScanException{2}},  {K::Holding, 0, 99, engine::RangeAnswered{}},
            {K::Holding, 100, 199, engine::ScanException{2}}, {K::Input, 0, 39, engine::RangeAnswered{}},
            {K::Input, 40, 199, engine::ScanException{2}},
        };
        status.scan = s;
    }
};

// The probe's body alone, under no header; what is clicked goes nowhere.
void range_probe_page(ui::Ui& page, RangeProbePageWorld& world) {
    const app::RangeProbeFrame f = app::range_probe_frame(
        world.state, world.status.connections[0], world.status, world.store, core::AddressNotation::Protocol);
    app::RangeProbeInput dropped;
    ui::show_range_probe(page, world.state, f, dropped);
}

}  // namespace

void draw_range_probe_page(ui::Ui& page) {
    // Built on the first draw and kept, so changes to the view state last between frames. The
    // narrow page has its own world and does not share them.
    static RangeProbePageWorld world(true);
    range_probe_page(page, world);
}

void draw_range_probe_narrow_page(ui::Ui& page) {
    static RangeProbePageWorld world(false);
    range_probe_page(page, world);
}

}  // namespace korvel::gallery
