// The Block write sub-tab over the demo world on a live plant: before the send, with the clock's month
// typed and the confirmation half typed (also on Modbus TCP, whose frames are MBAP); with the extra
// unit-0 block refused; and after a send, each block with its result (one written, one refused by the
// device with exception 02).
#include <optional>
#include <string>

#include "gallery/gallery.hpp"
#include "model/fixture/fixture.hpp"
#include "model/views/device/block_write.hpp"
#include "ui/views/device/block_write_view.hpp"
#include "ui/views/tab_body.hpp"

namespace korvel::gallery {

namespace {

engine::ConnStatus& block_page_conn(engine::SharedState& s) {
    return *engine::find_conn_status(s.connections, "linea");
}

engine::UnitStatus& block_page_unit(engine::SharedState& s) {
    for (engine::UnitStatus& u : block_page_conn(s).units)
        if (u.unit == 1) return u;
    return block_page_conn(s).units.front();
}

enum class BlockShot { Typed, TypedTcp, Refused, Sent };

struct BlockPage {
    engine::SharedState status = app::build_fixture();
    app::Store store;
    app::DeviceViewState state;

    explicit BlockPage(BlockShot shot) {
        state.connection = "linea";
        state.unit = 1;
        const bool typed = shot == BlockShot::Typed || shot == BlockShot::TypedTcp;
        state.block_write.extra_block = !typed;
        if (shot == BlockShot::TypedTcp)
            block_page_conn(status).profile.transport = engine::TcpTransport{"192.168.40.20", 502, std::nullopt};
        engine::UnitStatus& u = block_page_unit(status);
        app::BlockWriteDialog& d = app::ensure_block_write_dialog(state.block_write, u, *u.map);
        d.blocks[0].values[1] = "11";
        if (typed) d.confirm_text = "clo";
        if (shot != BlockShot::Sent) return;
        // Sent with broadcasts allowed: the clock written, the defrost block refused by the device.
        block_page_conn(status).profile.allow_broadcast = true;
        d.request = 7;
        const auto outcome = [&](std::uint16_t start, std::uint8_t unit, engine::WriteOutcome o) {
            engine::WriteOutcomeEntry e;
            e.request_id = 7;
            e.address = start;
            e.unit = unit;
            e.outcome = std::move(o);
            block_page_conn(status).push_write_outcome(std::move(e));
        };
        outcome(15, 1, engine::write_outcome::Written{std::nullopt, 18'400});
        outcome(7, 0, engine::write_outcome::NotWritten{"exception 02 (illegal data address)"});
    }
    void draw(ui::Ui& page) {
        PageSinks sinks;
        ui::ViewContext ctx = sinks.context(page, status, store);
        engine::UnitStatus& u = block_page_unit(status);
        ui::show_block_write(page, ctx, state, block_page_conn(status), u, *u.map);
    }
};

}  // namespace

void draw_block_write_page(ui::Ui& page) {
    static BlockPage p(BlockShot::Typed);
    p.draw(page);
}

void draw_block_write_refused_page(ui::Ui& page) {
    static BlockPage p(BlockShot::Refused);
    p.draw(page);
}

void draw_block_write_sent_page(ui::Ui& page) {
    static BlockPage p(BlockShot::Sent);
    p.draw(page);
}

void draw_block_write_tcp_page(ui::Ui& page) {
    static BlockPage p(BlockShot::TypedTcp);
    p.draw(page);
}

}  // namespace korvel::gallery
