// The write review over the demo world, one state per page: a holding register and a float register
// before the write (the holding register also on Modbus TCP, whose frame is MBAP), a coil on a live
// plant with its name typed, a write pending, one written and read back, one written but not verified,
// and one that failed.
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "gallery/gallery.hpp"
#include "model/actions/modal_step.hpp"
#include "model/fixture/fixture.hpp"
#include "ui/views/device/write_review.hpp"
#include "ui/views/modal_context.hpp"

namespace korvel::gallery {
namespace {

// Builds one write review per enumerator and draws it. A page function names its state, draw_shot
// makes that state's Shot on the first draw, and later frames reuse it. The Shot constructor
// adjusts its own copy of the demo world, fills in the review and, for states after the write,
// records an outcome under the review's request id. The enumerators also index the array in
// draw_shot, so its size must follow their number.
enum class ReviewShot { Holding, HoldingTcp, Float, LiveCoil, Pending, Written, NotVerified, Failed };

// An unknown id yields the first connection instead of an error, so the list must not be empty.
engine::ConnStatus& conn_of(engine::SharedState& s, std::string_view id) {
    if (engine::ConnStatus* c = engine::find_conn_status(s.connections, id)) return *c;
    return s.connections.front();
}

engine::UnitStatus& unit_of(engine::ConnStatus& c, std::uint8_t unit) {
    for (engine::UnitStatus& u : c.units)
        if (u.unit == unit) return u;
    return c.units.front();
}

// Needs a loaded map. A name that is not found also gives 0, the index of the first register.
std::uint64_t index_of(const engine::UnitStatus& u, std::string_view name) {
    for (std::size_t i = 0; i < u.map->registers.size(); ++i)
        if (u.map->registers[i].name == name) return i;
    return 0;
}

// A float register added to the bench's cold-room controller, with a reading.
void add_flow_setpoint(engine::UnitStatus& u) {
    // Works on a copy and then points the unit at it, so other holders of the old map do not see
    // the added register.
    auto map = std::make_shared<core::Map>(*u.map);
    core::Register r;
    r.address = 40;
    r.name = "flow_setpoint";
    r.kind = core::RegisterKind::Holding;
    r.type = core::DataType::of(core::DataTypeKind::Float32);
    r.unit = "m³/h";
    r.writable = true;
    map->registers.push_back(r);
    u.map = map;
    engine::ValueSlot slot;
    slot.present = true;
    // A 32-bit float takes two 16-bit registers, here with the high word first: 0x41480000 is
    // 1.5625 × 8.
    slot.count = 2;
    slot.words[0] = 0x4148;  // 12.5
    slot.words[1] = 0x0000;
    // Values run parallel to the map's registers. The new register was appended last, so after the
    // resize its slot is the last one.
    u.values.resize(map->registers.size());
    u.values.back() = slot;
}

// Owns everything the modal context is built from, so it lasts from frame to frame. Each shot has
// its own world, and a changed transport or read-only flag does not reach the other pages.
struct Shot {
    engine::SharedState status = app::build_fixture();
    std::vector<engine::EngineCommand> queue;
    std::vector<app::AppAction> actions;
    std::optional<app::PendingToast> toast;
    // Matches the request id that `sent` gives the review and its outcome, as if that write were
    // the latest request.
    std::uint64_t last_request_id = 1;
    std::optional<app::ModalRequest> slot;

    explicit Shot(ReviewShot shot) {
        engine::ConnStatus& bench = conn_of(status, "bench");
        engine::UnitStatus& room = unit_of(bench, 10);
        app::WriteReview r;
        r.connection = "bench";
        r.unit = 10;
        r.register_index = index_of(room, "setpoint");
        r.value_text = "-18.5";
        // Puts the review in the state after sending. Request id 1 links it to the outcome entry;
        // for Pending no entry is pushed, and that absence is the state. It changes `r`, so it
        // must run before `r` is moved into the slot.
        auto sent = [&](engine::WriteOutcome o) {
            r.request = 1;
            // Keeps one word, which is enough for the setpoint but not for a two-word register
            // such as the float.
            r.words_before = std::vector<std::uint16_t>{room.values[r.register_index].words[0]};
            if (!std::holds_alternative<engine::write_outcome::Pending>(o)) {
                engine::WriteOutcomeEntry e;
                e.request_id = 1;
                e.outcome = std::move(o);
                bench.push_write_outcome(std::move(e));
            }
        };
        switch (shot) {
            case ReviewShot::Holding:
                break;
            case ReviewShot::HoldingTcp:
                bench.profile.transport = engine::TcpTransport{"192.168.40.12", 502, std::nullopt};
                break;
            case ReviewShot::Float:
                add_flow_setpoint(room);
                // Must follow the call above: the last index is the new register only once it has
                // been appended.
                r.register_index = room.map->registers.size() - 1;
                r.value_text = "14.25";
                break;
            case ReviewShot::LiveCoil: {
                engine::ConnStatus& irr = conn_of(status, "irr");
                irr.profile.read_only = false;
                r.connection = "irr";
                r.unit = 1;
                r.register_index = index_of(unit_of(irr, 1), "valve_1");
                r.value_text = "1";
                r.confirm_text = "valve_1";
                r.focus_done = true;
                break;
            }
            case ReviewShot::Pending:
                sent(engine::write_outcome::Pending{});
                break;
            case ReviewShot::Written:
                // The read-back word for -18.5 in tenths: -185 wraps to 65'351, or 0xFF47.
                sent(engine::write_outcome::Written{std::vector<std::uint16_t>{std::uint16_t(-185)}, 14'200});
                break;
            case ReviewShot::NotVerified:
                // No read-back words: the write went through, but there is nothing to compare.
                sent(engine::write_outcome::Written{std::nullopt, 14'200});
                break;
            case ReviewShot::Failed:
                sent(engine::write_outcome::NotWritten{"exception 3 (illegal data value)"});
                break;
        }
        r.shown = true;
        slot = app::ModalRequest{std::move(r)};
    }

    void draw(ui::Ui& page) {
        ui::ModalContext ctx{page.kit(), status, queue, actions, toast, last_request_id};
        // The page keeps its dialog whatever the frame answers.
        app::ModalRequest modal = *slot;
        // std::get throws for another kind of request; the constructor stores a WriteReview and
        // draw puts the same one back, with what the view changed in it.
        ui::show_write_review_modal(ctx, std::get<app::WriteReview>(modal));
        slot = std::move(modal);
    }
};

void draw_shot(ui::Ui& page, ReviewShot which) {
    // Optional entries let each world be built when its page is first drawn, not all eight at
    // once.
    static std::optional<Shot> shots[8];
    std::optional<Shot>& s = shots[static_cast<int>(which)];
    if (!s) s.emplace(which);
    s->draw(page);
}

}  // namespace

void draw_write_review_holding_page(ui::Ui& ui) {
    draw_shot(ui, ReviewShot::Holding);
}
void draw_write_review_holding_tcp_page(ui::Ui& ui) {
    draw_shot(ui, ReviewShot::HoldingTcp);
}
void draw_write_review_float_page(ui::Ui& ui) {
    draw_shot(ui, ReviewShot::Float);
}
void draw_write_review_live_coil_page(ui::Ui& ui) {
    draw_shot(ui, ReviewShot::LiveCoil);
}
// Stays pending on every frame, since nothing here takes commands from the shot's queue or adds an
// outcome.
void draw_write_review_pending_page(ui::Ui& ui) {
    draw_shot(ui, ReviewShot::Pending);
}
void draw_write_review_written_page(ui::Ui& ui) {
    draw_shot(ui, ReviewShot::Written);
}
void draw_write_review_not_verified_page(ui::Ui& ui) {
    draw_shot(ui, ReviewShot::NotVerified);
}
void draw_write_review_failed_page(ui::Ui& ui) {
    draw_shot(ui, ReviewShot::Failed);
}

}  // namespace korvel::gallery
