// The inspector bodies of the registers view on the demo world, each in a 380 px column: registers of
// several types with their decode sections and a write typed, the writes of this session, a coil with
// its switch and a write under way, and the notes of read-only and simulated connections.
#include <memory>

#include "gallery/gallery.hpp"
#include "model/fixture/fixture.hpp"
#include "model/views/device/register_rows.hpp"
#include "model/views/device/registers_step.hpp"
#include "ui/kit/painter.hpp"
#include "ui/views/device/register_inspector.hpp"

namespace korvel::gallery {
namespace {

// Column i starts 16 + i * 396 px from the page's left edge, so the fourth column spans 1204 to
// 1584 and the page must be at least that wide to show it.
constexpr float kInspectorColumn = 380;
constexpr float kColumnGap = 16;
// Noon, local time.
constexpr std::int64_t kLocalNow = std::int64_t{20000} * 86400 + 12 * 3600;

// The demo world with write outcomes and a sentinel reading added by the constructor. Connections,
// units and values are picked by position, so reordering the fixture would put these additions on
// other devices than the ones the pages draw.
struct InspectorWorld {
    app::StatusSnapshot status = app::build_fixture();
    engine::ConnStatus writable_irr;  // the irrigation PLC with writes allowed
    InspectorWorld() {
        auto& bench = status.connections[0];
        auto add = [&](std::uint16_t address, std::vector<std::uint16_t> words, engine::WriteOutcome o,
                       std::uint64_t age_s) {
            engine::WriteOutcomeEntry e;
            e.unit = 10;
            e.address = address;
            // Modbus function 6 writes a single register and 16 writes several. The size must be
            // read before the words are moved into the entry on the next line.
            e.function_code = words.size() == 1 ? 6 : 16;
            e.words = std::move(words);
            e.outcome = std::move(o);
            // Ages count back from the snapshot's own time, not the clock: 300 s puts the write
            // five minutes before changed_at.
            e.at_us = status.changed_at - age_s * 1'000'000;
            bench.write_outcomes.push_back(std::move(e));
        };
        using namespace engine::write_outcome;
        // Four writes to one register, oldest first, one for each case the list has to show.
        // 0xFFFE is -2 as int16 and comes back the same; the next sends 4 but its outcome carries
        // 3; then one is refused and one is still pending.
        add(3, {0xFFFE}, Written{std::vector<std::uint16_t>{0xFFFE}, 28'000}, 300);
        add(3, {0x0004}, Written{std::vector<std::uint16_t>{0x0003}, 31'000}, 120);
        add(3, {0x0005}, NotWritten{"exception 03 (illegal data value)"}, 60);
        add(3, {0x0006}, Pending{}, 0);
        // Cold room 3's auxiliary probe reads its "no reading" value.
        auto& aux = status.connections[2].units[2].values[2];
        aux.present = true;
        aux.count = 1;
        // 0x7FFF is 32767, the largest int16. With count at 1 only this first word belongs to the
        // value.
        aux.words[0] = 0x7FFF;
        // A copy, so allowing writes here leaves connections[3] in the snapshot as it was; the
        // notes page draws the two side by side.
        writable_irr = status.connections[3];
        writable_irr.profile.read_only = false;
        engine::WriteOutcomeEntry coil;
        coil.unit = 1;
        coil.address = 0;
        coil.function_code = 5;
        coil.request_id = 7;
        coil.words = {1};
        coil.at_us = status.changed_at - 4'000'000;
        coil.outcome = Written{std::vector<std::uint16_t>{1}, 9'000};
        writable_irr.write_outcomes.push_back(coil);
    }
};

// Built on first use and shared by both pages. body() also takes the snapshot time from here,
// whichever connection it is given.
InspectorWorld& inspector_world() {
    static InspectorWorld w;
    return w;
}

ui::Ui column(ui::Ui& page, int i, float top, float height) {
    const ui::Rect r{page.max_rect().x + kColumnGap + static_cast<float>(i) * (kInspectorColumn + kColumnGap),
                     page.max_rect().y + top, kInspectorColumn, height};
    page.painter().fill(r, page.theme().fill_panel);
    // The last argument has to differ between the columns of a page. With top at 16 the sums are
    // 116, 126, 136 and 146; a column 0 at top 26 would collide with column 1 at top 16.
    return page.child(r, ui::Flow::TopDown,
                      100 + static_cast<std::uint64_t>(i) * 10 + static_cast<std::uint64_t>(top));
}

// The row the registers view hands the inspector for this register.
app::RegisterRow row_of(const engine::ConnStatus& conn, const engine::UnitStatus& unit, std::size_t index,
                        core::RegisterKind kind) {
    app::RegisterRowCache cache;
    app::rebuild_register_rows(cache, 0, core::AddressNotation::OneBased, kind, unit, unit.map, conn.link);
    // The cache is built for one kind, so a row's position need not equal the register's index in
    // the map; the stored index is compared instead. The row is returned by value because the
    // cache ends with this call. With no match the result is a default row.
    for (const app::RegisterRow& r : cache.rows)
        if (r.register_index == index) return r;
    return {};
}

// Draws one register's inspector. index counts into unit.map->registers and is not a Modbus
// address; the unit must have a map and index must lie inside it. The editor state is prepared
// from the row first, then the same row and state go to the drawing call.
void body(ui::Ui& col, const engine::ConnStatus& conn, std::size_t unit_index, std::size_t index,
          core::RegisterKind kind, app::DeviceViewState& state) {
    const engine::UnitStatus& unit = conn.units[unit_index];
    const app::RegisterRow row = row_of(conn, unit, index, kind);
    app::begin_value_editor(state, conn, unit.map->registers[index], index, row);
    const ui::InspectorInput in{ui::current_theme(),
                                conn,
                                unit,
                                *unit.map,
                                index,
                                kind,
                                core::AddressNotation::OneBased,
                                row,
                                inspector_world().status.changed_at,
                                kLocalNow};
    // The single-bit kinds take a different entry point from the 16-bit registers.
    if (kind == core::RegisterKind::Coil || kind == core::RegisterKind::Discrete) {
        ui::show_register_read_with(col, in, state);
    } else {
        ui::register_inspector_body(col, in, state);
    }
}

}  // namespace

void draw_register_inspector_page(ui::Ui& page) {
    page.painter().fill(page.max_rect(), page.theme().fill_base);
    InspectorWorld& w = inspector_world();
    const auto& bench = w.status.connections[0];
    static app::DeviceViewState setpoint, energy, status_bits, aux;
    static bool typed = false;
    // The states are static and outlive a draw. Without this guard the text would be put back on
    // every frame, over anything typed since.
    if (!typed) {
        // A value typed that does not fit the register.
        setpoint.value_texts[3] = "-5";
        // The text and the edited mark share the key 3, the register index that body() receives
        // for this column.
        setpoint.edited_values.insert(3);
        typed = true;
    }
    {
        ui::Ui col = column(page, 0, 16, 1100);
        body(col, bench, 0, 3, core::RegisterKind::Holding, setpoint);  // int16 setpoint, writes
    }
    {
        ui::Ui col = column(page, 1, 16, 1100);
        body(col, bench, 0, 11, core::RegisterKind::Holding, energy);  // float32 energy
    }
    {
        ui::Ui col = column(page, 2, 16, 1100);
        body(col, bench, 0, 5, core::RegisterKind::Holding, status_bits);  // bits
    }
    {
        ui::Ui col = column(page, 3, 16, 1100);
        body(col, w.status.connections[2], 2, 2, core::RegisterKind::Holding, aux);  // sentinel 32767
    }
}

void draw_register_inspector_notes_page(ui::Ui& page) {
    page.painter().fill(page.max_rect(), page.theme().fill_base);
    InspectorWorld& w = inspector_world();
    static app::DeviceViewState coil, read_only, sim, sim_coil;
    // Assigned on every draw, unlike the typed value above, so the write stays under way however
    // long the page is shown.
    coil.coil_write = app::CoilWrite{7, 7, 1, app::CoilWrite::Status::Sent};
    {
        ui::Ui col = column(page, 0, 16, 720);
        body(col, w.writable_irr, 0, 7, core::RegisterKind::Coil, coil);
    }
    {
        ui::Ui col = column(page, 1, 16, 720);
        // The same coil as in the first column, taken from the unchanged snapshot, so the two
        // differ by the write permission and the write under way.
        body(col, w.status.connections[3], 0, 7, core::RegisterKind::Coil, read_only);
    }
    {
        ui::Ui col = column(page, 2, 16, 720);
        body(col, w.status.connections[1], 0, 3, core::RegisterKind::Holding, sim);
    }
}

}  // namespace korvel::gallery
