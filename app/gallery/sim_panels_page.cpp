// The simulator tab's Faults and Requests panels: the faults of the demo simulator with the delay and the
// silence on, wide and narrow, and the requests list with every kind of result above the hint of a list
// that is still empty.
#include <vector>

#include "gallery/gallery.hpp"
#include "korvel/core/frame.hpp"
#include "model/fixture/fixture.hpp"
#include "ui/kit/painter.hpp"
#include "ui/views/simulator/sim_faults.hpp"
#include "ui/views/simulator/sim_requests.hpp"

namespace korvel::gallery {
namespace {

// Draws two simulator panels from fixture data kept in function statics, so each page builds its
// world on its first frame and keeps its panel state between frames. The faults page syncs its
// state from an edited copy of the first simulator's faults. The requests page pushes six handmade
// records into the "sim" connection's ring, then draws that list above the one of an unedited
// fixture. Both pages take the front simulator, so the fixture must hold at least one.
const engine::SimStatus& sim_page_status(const engine::SharedState& s) {
    return s.simulators.front();
}

void sim_page_faults(ui::Ui& page) {
    static const engine::SharedState status = app::build_fixture();
    static app::SimFaultState state = [] {
        app::SimFaultState s;
        // A copy, since the fixture is const: only the panel's state sees the two switches turned
        // on. The status must be declared before the state, whose initialiser reads it.
        engine::SimFaults published = sim_page_status(status).faults;
        published.delay_on = true;
        published.silence_on = true;
        app::sync_fault_state(s, published);
        return s;
    }();
    // Made anew each frame and not read after the call, so input the panel puts here goes nowhere.
    app::SimFaultsInput dropped;
    ui::SimFaultsPanel panel;
    panel.connection_id = "sim";
    panel.unit = sim_page_status(status).unit;
    panel.line = core::LineSettings{57600, 8, core::Parity::None, 1};
    ui::show_sim_faults(page, state, panel, dropped);
}

// Frames the request and, if there is one, the reply around bare PDUs. The PDU must not be empty,
// as its first byte becomes the function code. The outcome is stored as given and not checked
// against the bytes, so the caller has to pick a matching pair.
engine::FrameRecord sim_page_record(std::vector<std::uint8_t> pdu,
                                    std::optional<std::vector<std::uint8_t>> reply,
                                    engine::FrameOutcome outcome, std::uint64_t at_us, bool tcp = false) {
    engine::FrameRecord r;
    r.origin = engine::ExchangeOrigin::Simulator;
    r.unit = 10;
    r.function = pdu[0];
    r.request = tcp ? core::build_tcp_frame(17, 10, pdu) : core::build_rtu_frame(10, pdu);
    if (reply) r.reply = tcp ? core::build_tcp_frame(17, 10, *reply) : core::build_rtu_frame(10, *reply);
    r.outcome = std::move(outcome);
    r.start_us = r.end_us = at_us;
    // 14:02:31.125 local at the engine's time base: the page shows the same times on every run.
    const std::int64_t day = 20'000LL * 86'400 * 1'000'000;
    // The zone's offset from UTC at that midnight. Taking it off below makes the local clock come
    // out the same everywhere: at UTC+2 the stored time is 12:02:31.125, shown as 14:02:31.125.
    const std::int64_t zone = app::local_wall_us(day) - day;
    // The LL factor widens the product, as 50,551 seconds in microseconds do not fit 32 bits. The
    // record's own offset comes on top, so the first one, at 1,000,000, reads 14:02:32.125.
    r.start_wall_us = day + ((14 * 60 + 2) * 60 + 31) * 1'000'000LL + 125'000 - zone + std::int64_t(at_us);
    return r;
}

engine::SharedState sim_page_requests_status() {
    namespace o = engine::frame_outcome;
    engine::SharedState s = app::build_fixture();
    // The lookup is dereferenced at once, so the fixture must have a connection with the id "sim".
    engine::FrameRing& ring = engine::find_conn_status(s.connections, "sim")->frames;
    ring.push(sim_page_record({3, 0, 0, 0, 4}, std::vector<std::uint8_t>{3, 8, 0, 0xE6, 0, 0x2A, 0, 0, 0, 1},
                              o::Ok{}, 1'000'000));
    ring.push(sim_page_record({6, 0, 2, 0x01, 0x2C}, std::vector<std::uint8_t>{6, 0, 2, 0x01, 0x2C}, o::Ok{},
                              1'420'000, true));
    // Writes 10000 (0x2710) to register 2 and is refused: 0x86 is function 6 with the top bit set,
    // and the 3 after it is the exception code repeated in the outcome.
    ring.push(sim_page_record({6, 0, 2, 0x27, 0x10}, std::vector<std::uint8_t>{0x86, 3}, o::Exception{3},
                              2'050'000));
    ring.push(sim_page_record({3, 0, 0, 0, 4}, std::nullopt, o::Timeout{}, 3'000'000));
    ring.push(sim_page_record({4, 0, 0, 0, 2}, std::vector<std::uint8_t>{4, 4, 0, 0, 0, 0},
                              o::CrcMismatch{0x1234, 0x1A34}, 4'200'000));
    ring.push(
        sim_page_record({5, 0, 1, 0xFF, 0}, std::vector<std::uint8_t>{5, 0, 1, 0xFF, 0}, o::Ok{}, 5'000'000));
    s.revision = 2;
    return s;
}

}  // namespace

void draw_sim_faults_page(ui::Ui& page) {
    sim_page_faults(page);
}

void draw_sim_requests_page(ui::Ui& page) {
    static const engine::SharedState status = sim_page_requests_status();
    static const engine::SharedState empty = app::build_fixture();
    static app::SimRequestsState state;
    static app::SimRequestsState empty_state;
    const ui::Rect r = page.max_rect();
    const ui::Rect list{r.x, r.y, r.width, 220};
    const ui::Rect hint{r.x, r.y + 230, r.width, r.height - 230};
    page.painter().stroke(hint, page.theme().fill_subtle);
    // Each scope clips while it lives.
    const auto list_of = [](const engine::SharedState& s, app::SimRequestsState& into) -> const engine::ConnStatus& {
        // The returned reference points into the status passed in, which therefore has to outlive
        // the drawing call; both callers pass statics.
        const engine::ConnStatus& conn = *engine::find_conn_status(s.connections, "sim");
        app::list_sim_requests(into, s, conn);
        return conn;
    };
    {
        ui::Ui top = page.child(list, ui::Flow::TopDown, 1, true);
        // list_of refreshes the rows while this input is built, so they are filled on every frame
        // before drawing starts.
        ui::show_sim_requests(top, state,
                              ui::SimRequestsInput{list_of(status, state), sim_page_status(status),
                                                   core::AddressNotation::Protocol});
    }
    {
        ui::Ui bottom = page.child(hint, ui::Flow::TopDown, 2, true);
        ui::show_sim_requests(bottom, empty_state,
                              ui::SimRequestsInput{list_of(empty, empty_state), sim_page_status(empty),
                                                   core::AddressNotation::Protocol});
    }
}

}  // namespace korvel::gallery
