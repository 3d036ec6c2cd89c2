// The write review frame by frame over the demo world: what it shows, what Enter, Write, Escape and
// the backdrop do, and how it follows the engine's outcome of the write.
#include "ui/views/device/write_review.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <string>
#include <vector>

#include "model/actions/modal_step.hpp"
#include "model/fixture/fixture.hpp"
#include "model/texts/register_text.hpp"
#include "support/fixture_status.hpp"
#include "ui/application/modal_host.hpp"
#include "ui/kit/theme.hpp"
#include "ui/support/kit_harness.hpp"
#include "ui/views/device/live_plant.hpp"

namespace korvel::ui {
namespace {

using testing::KitHarness;

// Holds what the modal host reads and writes between frames, in the role of the application around
// it. No engine runs here: commands pile up in the queue, and a test publishes an answer itself
// through outcome().
struct ReviewScene {
    app::StatusSnapshot status = app::build_fixture();
    std::vector<engine::EngineCommand> queue;
    std::optional<app::PendingToast> toast;
    std::uint64_t last_request_id = 0;
    std::optional<app::ModalRequest> slot;
    std::vector<app::AppAction> actions;
    // Lets a test schedule the opening for the same frame as a key press. Setting the slot
    // directly would do the same but would bypass the order in which draw() fills the slot and
    // runs the host.
    std::optional<app::ModalRequest> open_next;  // put into the slot in the next frame, before the host runs

    void draw(Ui& ui) {
        // The exchange empties open_next, so a review closed in this frame does not come back in
        // the next one. Whatever the slot held before is replaced.
        if (open_next) slot = std::exchange(open_next, std::nullopt);
        ModalContext ctx{ui.kit(), status, queue, actions, toast, last_request_id};
        app::run_modal_step(slot, actions, [&](app::ModalRequest& m) { return show_modals(ctx, m); });
    }

    engine::ConnStatus& conn(std::string_view id) { return app::testing::fixture_conn(status, id); }
    engine::UnitStatus& unit(std::string_view id, std::uint8_t u) {
        return app::testing::fixture_unit(status, id, u);
    }
    // The position in the unit's register list, not the Modbus address. The review's
    // register_index and the queued command's reg both carry this number.
    std::uint64_t index_of(std::string_view id, std::uint8_t u, std::string_view name) {
        return app::testing::fixture_register_index(unit(id, u), name);
    }
    // The reference points into the unit's current map, so it must not be kept once a test
    // replaces that map.
    const core::Register& reg(std::string_view id, std::uint8_t u, std::string_view name) {
        return unit(id, u).map->registers[index_of(id, u, name)];
    }
    // Leaves request and confirm_text at their defaults, which is the state of a review that has
    // not been sent or confirmed yet.
    app::WriteReview review(std::string_view id, std::uint8_t u, std::string_view name, std::string value) {
        app::WriteReview r;
        r.connection = std::string(id);
        r.value_text = std::move(value);
        r.register_index = index_of(id, u, name);
        r.unit = u;
        return r;
    }
    // Null when the slot is empty and also when it holds another kind of modal. The pointer leads
    // into the slot, so fetch it again after a frame, which may have emptied it.
    const app::WriteReview* shown() const { return slot ? std::get_if<app::WriteReview>(&*slot) : nullptr; }
    // The scene does not drain the queue, so the result covers the whole test so far. A size that
    // stays at 1 therefore proves that later input sent no second write.
    std::vector<engine::cmd::WriteRegister> writes() const {
        std::vector<engine::cmd::WriteRegister> out;
        for (const auto& c : queue)
            if (const auto* w = std::get_if<engine::cmd::WriteRegister>(&c)) out.push_back(*w);
        return out;
    }
    // Publishes an answer as a new snapshot. The review notes the revision at which it sent its
    // write, and raising the revision here makes the status newer than that. The request must be
    // the id of the queued write, which is 1 for the first write of a scene.
    void outcome(std::string_view id, std::uint64_t request, engine::WriteOutcome o) {
        engine::WriteOutcomeEntry e;
        e.request_id = request;
        e.outcome = std::move(o);
        conn(id).push_write_outcome(std::move(e));
        ++status.revision;
    }
};

// Opens the review in the frame in which Enter goes down, as the inspector's field does.
void open_with_enter(KitHarness& h, ReviewScene& s, app::WriteReview r) {
    // Set before the key press, so the frame that sees Enter go down is also the one that opens
    // the review. That one press must not count as the confirmation too.
    s.open_next = app::ModalRequest{std::move(r)};
    h.key(ImGuiKey_Enter);
}

// Clicks into the live-plant confirmation's field, the last 32 px of its box above the box's margin.
void click_confirmation_field(KitHarness& h) {
    // The box has no label to look up, so it is found by its danger fill colour. A theme change is
    // followed, but a second danger fill painted earlier would be taken instead.
    const Color32 fill = current_theme().fill_danger;
    for (const PaintOp& op : h.ops_of(PaintKind::Fill)) {
        if (!(op.color == fill)) continue;
        // Aims at the middle of the field: 10 px of margin and half of its 32 px up from the
        // bottom. For a box at y 100 with height 120 the field spans 178 to 210 and the click
        // lands at 194.
        h.move_to(Point{op.rect.x + 40, op.rect.y + op.rect.height - 10 - 16});
        h.press();
        h.release();
        return;
    }
    // Marks the test as failed but does not stop it, so the caller's later checks still run and
    // may fail as well.
    ADD_FAILURE() << "no confirmation box";
}

// False for a missing button as well as for a disabled one. Where the difference matters, check
// h.item() against nullptr.
bool enabled(const KitHarness& h, std::string_view label) {
    const ItemRecord* it = h.item(label);
    return it != nullptr && it->enabled;
}

TEST(WriteReview, OneEnterOpensTheReviewAndASecondQueuesOneWrite) {
    KitHarness h;
    ReviewScene s;
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.frame();
    open_with_enter(h, s, s.review("bench", 10, "setpoint", "4"));
    ASSERT_NE(s.shown(), nullptr);
    EXPECT_TRUE(s.queue.empty());
    EXPECT_FALSE(s.shown()->request.has_value());
    EXPECT_TRUE(enabled(h, "Write setpoint"));
    EXPECT_FALSE(h.texts("Then").empty());
    EXPECT_FALSE(h.texts("Read back with FC03 and compare").empty());

    h.key(ImGuiKey_Enter);
    const auto writes = s.writes();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].conn, "bench");
    EXPECT_EQ(writes[0].unit, 10);
    EXPECT_EQ(writes[0].reg, s.index_of("bench", 10, "setpoint"));
    // Ids count up from last_request_id, which starts at 0 in a new scene.
    EXPECT_EQ(writes[0].request_id, 1u);
    // The register stores tenths of a degree, so the typed 4 goes out as the raw value 40.
    EXPECT_EQ(writes[0].words, (std::vector<std::uint16_t>{40}));
    EXPECT_EQ(s.last_request_id, 1u);
    ASSERT_NE(s.shown(), nullptr);
    EXPECT_EQ(s.shown()->request, 1u);
    // The revision of the snapshot the write was sent from. An outcome published later carries a
    // higher one, which tells a fresh answer from an old status.
    EXPECT_EQ(s.shown()->sent_revision, s.status.revision);
    EXPECT_FALSE(enabled(h, "Write setpoint"));
    EXPECT_FALSE(h.texts("Sending FC06 to unit 10…").empty());

    // Pressing Enter again while the write is pending sends nothing more.
    h.key(ImGuiKey_Enter);
    EXPECT_EQ(s.writes().size(), 1u);
    EXPECT_EQ(s.last_request_id, 1u);
}

// The Frame row in the connection's framing: over Modbus TCP the MBAP header with the transaction id
// left to the engine, on a serial line the unit, PDU and CRC.
TEST(WriteReview, TheFrameIsDrawnInTheConnectionsFraming) {
    // The placeholder is two middle dots in UTF-8, drawn for a byte whose value is not known yet.
    // The transaction id has two bytes, hence two of them over TCP.
    const std::string_view at_send = "transaction id assigned at send", placeholder = "\xC2\xB7\xC2\xB7";
    for (const bool tcp : {true, false}) {
        KitHarness h;
        ReviewScene s;
        // The other pass keeps the transport from the fixture, which is drawn as an RTU frame. The
        // MBAP length of 6 in the TCP pass counts the unit byte and the five bytes of the FC06
        // PDU.
        if (tcp) s.conn("bench").profile.transport = engine::TcpTransport{"127.0.0.1", 502, std::nullopt};
        h.scene([&](Ui& ui) { s.draw(ui); });
        h.frame();
        open_with_enter(h, s, s.review("bench", 10, "setpoint", "4"));
        h.frame();
        EXPECT_EQ(h.texts(at_send).size(), tcp ? 1u : 0u) << tcp;
        EXPECT_EQ(h.texts(placeholder).size(), tcp ? 2u : 0u) << tcp;
        // The MBAP length (6) and the PDU's own bytes; the RTU frame's CRC.
        EXPECT_EQ(h.texts("06").size(), tcp ? 2u : 1u) << tcp;
        EXPECT_EQ(h.texts("AF").size(), tcp ? 0u : 1u) << tcp;
    }
}

TEST(WriteReview, ALivePlantWritesOnlyOnceTheNameIsTyped) {
    KitHarness h;
    ReviewScene s;
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.frame();
    open_with_enter(h, s, s.review("linea", 1, "setpoint", "-20"));
    h.frame();
    EXPECT_FALSE(enabled(h, "Write setpoint"));
    EXPECT_FALSE(h.texts(" is a live plant. Type ").empty());

    // The field has the focus: the typed text goes into the review's confirmation.
    h.type("Setpoint");
    ASSERT_NE(s.shown(), nullptr);
    EXPECT_EQ(s.shown()->confirm_text, "Setpoint");
    EXPECT_FALSE(enabled(h, "Write setpoint"));
    h.key(ImGuiKey_Enter);  // a wrong letter case never matches
    EXPECT_TRUE(s.queue.empty());
    // The disabled button must hold against the mouse as well as against Enter, since the two
    // reach the write by different input.
    h.click("Write setpoint");
    EXPECT_TRUE(s.queue.empty());

    // A fresh review: the first one is closed, so its field's editing ends with it.
    h.key(ImGuiKey_Escape);
    ASSERT_EQ(s.shown(), nullptr);
    s.open_next = app::ModalRequest{s.review("linea", 1, "setpoint", "-20")};
    h.frames(3);  // the confirmation field takes the focus
    // Blanks around the name are ignored, while the letter case checked above is not.
    h.type("  setpoint ");
    EXPECT_TRUE(enabled(h, "Write setpoint"));
    h.key(ImGuiKey_Enter);
    const auto writes = s.writes();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].conn, "linea");
    EXPECT_EQ(writes[0].unit, 1);
    // -20 in tenths is -200, which as a 16-bit word is 65536 - 200 = 65336, or 0xFF38.
    EXPECT_EQ(writes[0].words, (std::vector<std::uint16_t>{std::uint16_t(-200)}));
    // Once queued, the confirmation is gone.
    EXPECT_TRUE(h.texts(" is a live plant. Type ").empty());
}

TEST(WriteReview, ACoilOnALivePlantQueuesNothingUntilTheNameIsTyped) {
    KitHarness h;
    ReviewScene s;
    // With the read-only flag cleared, the missing confirmation is what holds the write back in
    // this test.
    s.conn("irr").profile.read_only = false;
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.frame();
    open_with_enter(h, s, s.review("irr", 1, "valve_1", "1"));
    h.frame();
    EXPECT_FALSE(h.texts("Read back with FC01 and compare").empty());
    EXPECT_FALSE(h.texts("05").empty());  // the function code in the frame
    EXPECT_FALSE(enabled(h, "Write valve_1"));
    h.key(ImGuiKey_Enter);
    h.click("Write valve_1");
    EXPECT_TRUE(s.queue.empty());

    // Enter and the click took the keyboard from the field: a click gives it back.
    click_confirmation_field(h);
    h.type("valve_1");
    EXPECT_TRUE(enabled(h, "Write valve_1"));
    h.click("Write valve_1");
    const auto writes = s.writes();
    ASSERT_EQ(writes.size(), 1u);
    // The expected words come from the application's own parser. This proves that the review
    // queues what the parser returns, not that the coil encoding itself is right.
    const auto want = app::parse_write_value(s.reg("irr", 1, "valve_1"), 1, "1");
    ASSERT_TRUE(want.ok());
    EXPECT_EQ(writes[0].words, want.value().words);
    h.frame();
    EXPECT_FALSE(h.texts("Sending FC05 to unit 1…").empty());
}

TEST(WriteReview, EscapeAndTheBackdropCloseWithoutWriting) {
    KitHarness h;
    ReviewScene s;
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.frame();
    s.open_next = app::ModalRequest{s.review("bench", 10, "setpoint", "4")};
    h.frame();
    ASSERT_NE(s.shown(), nullptr);
    h.key(ImGuiKey_Escape);
    EXPECT_EQ(s.shown(), nullptr);

    s.open_next = app::ModalRequest{s.review("bench", 10, "setpoint", "4")};
    h.frame();
    h.frame();
    ASSERT_NE(s.shown(), nullptr);
    // A point near the window's corner, outside the dialog, so the press and the release both fall
    // on the backdrop.
    h.move_to(Point{10, 10});
    h.press();
    h.release();
    EXPECT_EQ(s.shown(), nullptr);

    s.open_next = app::ModalRequest{s.review("bench", 10, "setpoint", "4")};
    h.frame();
    h.frame();
    h.click("Cancel");
    EXPECT_EQ(s.shown(), nullptr);
    s.open_next = app::ModalRequest{s.review("bench", 10, "setpoint", "4")};
    h.frame();
    h.frame();
    h.click("Close");
    EXPECT_EQ(s.shown(), nullptr);
    // One check at the end covers all four ways of closing, because the queue and the toast live
    // as long as the scene.
    EXPECT_TRUE(s.queue.empty());
    EXPECT_FALSE(s.toast.has_value());
}

TEST(WriteReview, AWriteWithoutReadBackWordsIsNotVerified) {
    KitHarness h;
    ReviewScene s;
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.frame();
    open_with_enter(h, s, s.review("bench", 10, "setpoint", "4"));
    h.click("Write setpoint");
    ASSERT_EQ(s.writes().size(), 1u);
    // No read-back words, and a round trip in microseconds: 11'500 is 11.5 ms, which the dialog
    // rounds up to 12 ms.
    s.outcome("bench", 1, engine::write_outcome::Written{std::nullopt, 11'500});
    h.frame();
    EXPECT_FALSE(h.texts("Unit 10 echoed the request · 12 ms").empty());
    EXPECT_FALSE(h.texts("Not verified: the read-back got no valid reply").empty());
    ASSERT_TRUE(s.toast.has_value());
    EXPECT_EQ(s.toast->title, "setpoint written, not verified");
    EXPECT_EQ(s.toast->body, "unit 10 · Bench RS-485");
    // The toast is shown once; Enter now closes.
    s.toast.reset();
    // The outcome is still in the status during this frame, so a toast raised by its mere presence
    // would appear again here.
    h.frame();
    EXPECT_FALSE(s.toast.has_value());
    EXPECT_TRUE(h.item("Done") != nullptr);
    // After the outcome, Enter stands for Done. The count below shows that it did not send the
    // write a second time.
    h.key(ImGuiKey_Enter);
    EXPECT_EQ(s.shown(), nullptr);
    EXPECT_EQ(s.writes().size(), 1u);
}

TEST(WriteReview, AVerifiedWriteAndAClampedOne) {
    for (const bool clamped : {false, true}) {
        KitHarness h;
        ReviewScene s;
        h.scene([&](Ui& ui) { s.draw(ui); });
        h.frame();
        open_with_enter(h, s, s.review("bench", 10, "setpoint", "40"));
        h.click("Write setpoint");
        ASSERT_EQ(s.writes().size(), 1u);
        // 40 °C is sent as raw 400. The clamped device answers 100, that is 10.0 °C, so the
        // read-back is valid but differs from what was sent.
        const std::vector<std::uint16_t> back{std::uint16_t(clamped ? 100 : 400)};
        s.outcome("bench", 1, engine::write_outcome::Written{back, 3'000});
        h.frame();
        ASSERT_TRUE(s.toast.has_value());
        EXPECT_EQ(s.toast->title,
                  clamped ? "setpoint written, read back diverges" : "setpoint written and verified");
        // Holds in both passes: a diverging read-back is still a reply, and must not be reported
        // as a missing one.
        EXPECT_EQ(h.texts("Not verified: the read-back got no valid reply").empty(), true);
        // The first row of the read-back line.
        const std::string start =
            clamped ? "Read back 0x0064 = 10.0 °C · diverges" : "Read back 0x0190 = 40.0 °C · matches";
        bool found = false;
        // Searching backwards from position 0 can match at the start of the text and nowhere else,
        // so this is a prefix test. An exact comparison would fail when the row goes on after the
        // words looked for.
        for (const PaintOp& op : h.ops_of(PaintKind::Text)) found = found || op.text.rfind(start, 0) == 0;
        EXPECT_TRUE(found) << start;
    }
}

TEST(WriteReview, AFailedWriteSaysWhyAndEndsWithDone) {
    KitHarness h;
    ReviewScene s;
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.frame();
    open_with_enter(h, s, s.review("bench", 10, "setpoint", "4"));
    h.key(ImGuiKey_Enter);
    ASSERT_EQ(s.writes().size(), 1u);
    s.outcome("bench", 1, engine::write_outcome::NotWritten{"exception 3 (illegal data value)"});
    h.frame();
    EXPECT_FALSE(h.texts("Write failed: exception 3 (illegal data value)").empty());
    ASSERT_TRUE(s.toast.has_value());
    EXPECT_EQ(s.toast->title, "setpoint not written");
    // The button is gone, not just disabled, so a failed write cannot be repeated from this
    // dialog.
    EXPECT_EQ(h.item("Write setpoint"), nullptr);
    h.click("Done");
    EXPECT_EQ(s.shown(), nullptr);
}

TEST(WriteReview, ADownLinkOffersConnectWhichReArmsTheReview) {
    KitHarness h;
    ReviewScene s;
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.frame();
    // The link is down before the review opens, yet Enter still queues the write. The dialog
    // reports the missing connection once the outcome arrives, not from the link state alone.
    s.conn("bench").link = engine::link_state::Disconnected{};
    open_with_enter(h, s, s.review("bench", 10, "setpoint", "4"));
    h.key(ImGuiKey_Enter);
    ASSERT_EQ(s.writes().size(), 1u);
    h.frame();
    EXPECT_TRUE(h.texts("Not connected: connect first").empty());  // nothing published yet
    s.outcome("bench", 1, engine::write_outcome::NotWritten{"not connected"});
    h.frame();
    EXPECT_FALSE(h.texts("Not connected: connect first").empty());
    // The dialog stays open and offers a way on, so this failure raises no toast, unlike the
    // exception in the test before.
    EXPECT_FALSE(s.toast.has_value());
    h.frame();  // the dialog settles at its new height
    h.click("Connect");
    ASSERT_NE(s.shown(), nullptr);
    // Connecting clears the request, which puts the review back into its unsent state with the
    // typed value kept for another attempt.
    EXPECT_FALSE(s.shown()->request.has_value());
    bool connect = false;
    // The first write is still in the queue, so the Connect command is searched for instead of
    // being expected alone.
    for (const auto& c : s.queue)
        if (const auto* k = std::get_if<engine::cmd::Connect>(&c)) connect = connect || k->conn == "bench";
    EXPECT_TRUE(connect);
    h.frame();
    // Nothing in the test has brought the link up, so the button depends on the review being
    // unsent and not on the connection.
    EXPECT_TRUE(enabled(h, "Write setpoint"));
}

TEST(WriteReview, ABroadcastShowsNoEcho) {
    KitHarness h;
    ReviewScene s;
    s.conn("bench").profile.allow_broadcast = true;
    // Renumbers the existing unit, so the lookups for unit 0 find it together with its map. From
    // here on the scene has no unit 10 on this connection.
    s.unit("bench", 10).unit = 0;
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.frame();
    open_with_enter(h, s, s.review("bench", 0, "setpoint", "4"));
    h.key(ImGuiKey_Enter);
    ASSERT_EQ(s.writes().size(), 1u);
    // The same empty read-back as in the unverified case. For unit 0 it is the expected result,
    // since no device answers a broadcast, so neither an echo nor a warning may appear.
    s.outcome("bench", 1, engine::write_outcome::Written{std::nullopt, 0});
    h.frame();
    EXPECT_FALSE(h.texts("Broadcast sent · no reply expected").empty());
    EXPECT_TRUE(h.texts("Unit 0 echoed the request · 0 ms").empty());
    EXPECT_TRUE(h.texts("Not verified: the read-back got no valid reply").empty());
    ASSERT_TRUE(s.toast.has_value());
    EXPECT_EQ(s.toast->title, "setpoint written");
}

TEST(WriteReview, ClosesSilentlyWhenTheRegisterIsGone) {
    KitHarness h;
    ReviewScene s;
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.frame();
    s.open_next = app::ModalRequest{s.review("bench", 10, "setpoint", "4")};
    h.frame();
    ASSERT_NE(s.shown(), nullptr);
    // In the empty map the review's register_index points past the end. The dialog has to notice
    // this before it reads the register, and the next frame empties the slot.
    s.unit("bench", 10).map = std::make_shared<const core::Map>();
    h.frame();
    EXPECT_EQ(s.shown(), nullptr);
    EXPECT_FALSE(s.toast.has_value());
}

TEST(WriteReview, AValueThatDoesNotParseShowsWhyAndCannotBeWritten) {
    KitHarness h;
    ReviewScene s;
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.frame();
    open_with_enter(h, s, s.review("bench", 10, "setpoint", "99"));
    EXPECT_FALSE(h.texts("Above the map maximum 50 °C").empty());
    // A rejected value gives no words to send, so there is no frame to draw.
    EXPECT_TRUE(h.texts("Frame").empty());
    EXPECT_FALSE(enabled(h, "Write setpoint"));
    h.key(ImGuiKey_Enter);
    EXPECT_TRUE(s.queue.empty());
}

TEST(WriteReview, NegativeValuesShowTheirTwosComplement) {
    KitHarness h;
    ReviewScene s;
    h.scene([&](Ui& ui) { s.draw(ui); });
    h.frame();
    // -0.2 in tenths is -2, and 65536 - 2 = 65534 is 0xFFFE.
    open_with_enter(h, s, s.review("bench", 10, "setpoint", "-0.2"));
    EXPECT_FALSE(h.texts("-2 → 0xFFFE").empty());
    EXPECT_FALSE(h.texts(" (two's complement, 65534)").empty());
}

}  // namespace
}  // namespace korvel::ui
