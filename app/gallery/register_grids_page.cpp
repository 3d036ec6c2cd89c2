// The two tables of the registers view over the demo world: the holding registers of a unit that
// answers (the third row selected, with its pencil) and of a unit that backs off (every row stale), and
// the coils of a unit, in Modicon notation.
#include <memory>
#include <optional>

#include "gallery/gallery.hpp"
#include "model/fixture/fixture.hpp"
#include "model/views/device/register_rows.hpp"
#include "ui/views/device/register_grids.hpp"

namespace korvel::gallery {
namespace {

struct Found {
    const engine::ConnStatus* conn = nullptr;
    const engine::UnitStatus* unit = nullptr;
};

// The first unit whose map has a register of the kind, answering or backing off as asked.
Found find_unit(const app::StatusSnapshot& world, core::RegisterKind kind, bool backing_off) {
    for (const engine::ConnStatus& c : world.connections)
        for (const engine::UnitStatus& u : c.units) {
            if (!u.map) continue;
            if (std::holds_alternative<engine::unit_state::BackingOff>(u.state) != backing_off) continue;
            for (const core::Register& r : u.map->registers)
                if (r.kind == kind) return {&c, &u};
        }
    return {};
}

void draw_grid(ui::Ui& page, const ui::Rect& rect, const app::StatusSnapshot& world, const Found& f,
               core::RegisterKind kind, core::AddressNotation notation, app::RegisterRowCache& cache,
               std::optional<std::size_t> selected, int salt) {
    if (!f.unit) return;
    app::rebuild_register_rows(cache, world.revision, notation, kind, *f.unit, f.unit->map, f.conn->link);
    ui::Ui area = page.child(rect, ui::Flow::TopDown, salt);
    const ui::RegisterGridInput in{
        ui::RegisterGridRows{area.theme(), cache.rows, f.unit->map->registers, selected, true},
        kind,
        cache.widest_address,
        f.conn->profile.id,
        f.unit->unit,
        std::nullopt};
    ui::show_register_grid(area, in);
}

}  // namespace

void draw_register_grids_page(ui::Ui& page) {
    static const app::StatusSnapshot world = app::build_fixture();
    static app::RegisterRowCache answering, stale, coils;
    const float w = page.max_rect().width - 40;
    draw_grid(page, ui::Rect{20, 20, w, 30 + 24 * 9}, world,
              find_unit(world, core::RegisterKind::Holding, false), core::RegisterKind::Holding,
              core::AddressNotation::Protocol, answering, 2, 1);
    const float y = 20 + 30 + 24 * 9 + 20;
    draw_grid(page, ui::Rect{20, y, w * 0.6f - 10, 30 + 24 * 6}, world,
              find_unit(world, core::RegisterKind::Holding, true), core::RegisterKind::Holding,
              core::AddressNotation::OneBased, stale, std::nullopt, 2);
    draw_grid(page, ui::Rect{20 + w * 0.6f + 10, y, w * 0.4f - 10, 30 + 24 * 6}, world,
              find_unit(world, core::RegisterKind::Coil, false), core::RegisterKind::Coil,
              core::AddressNotation::Modicon, coils, 0, 3);
}

}  // namespace korvel::gallery
