// The modal host: the confirmation and rename dialogs, the connection window and the transfer window.
#include "ui/application/modal_host.hpp"

#include <gtest/gtest.h>
#include <imgui.h>

#include <string>
#include <string_view>

#include "model/actions/modal_step.hpp"
#include "ui/chrome/modals.hpp"
#include "ui/kit/theme.hpp"
#include "ui/support/kit_harness.hpp"
#include "ui/support/modal_scene.hpp"

namespace korvel::ui {
namespace {

using testing::KitHarness;

// The host drawn by a harness, with a modal opened and drawn for a number of frames.
struct HostedModal {
    KitHarness h;
    testing::ModalScene s;
    // The draw callback captures this object's address, so a HostedModal must stay where it was
    // built. Tests therefore bind its members with auto&, since a copy would still draw the first
    // object's scene.
    explicit HostedModal(bool topmost = true) {
        s.topmost = topmost;
        h.scene([this](Ui& ui) { s.draw(ui); });
    }
    // The request is taken by value, so a shared constant such as delete_confirm can be opened
    // again and again. The frames drawn here give the harness items and texts to look up
    // afterwards.
    void open(app::ModalRequest modal, int frames = 2) {
        s.modal = std::move(modal);
        h.frames(frames);
    }
};

// The action carries the connection's id, "bench", while the text shows its name, "Bench".
const app::ModalRequest delete_confirm{app::modal::Confirm{"Delete connection",
                                                           app::delete_connection_text("Bench"), "Delete",
                                                           app::action::DeleteConnection{"bench"}}};

TEST(ModalHost, OnlyTheDangerButtonQueuesTheConfirmedAction) {
    // Each gesture needs a host of its own, because dismissing empties the modal.
    for (const char* how : {"Delete", "Cancel", "Close", "escape", "backdrop"}) {
        HostedModal m;
        auto& [h, s] = m;
        m.open(delete_confirm);
        // The dialog must survive its opening frames, or the check after the gesture would pass
        // without the gesture having closed anything.
        ASSERT_TRUE(s.modal.has_value()) << how;
        const ItemRecord& close = h.require("Close");
        EXPECT_EQ(close.rect.width, 28);
        h.dismiss(how);
        EXPECT_FALSE(s.modal.has_value()) << how;
        if (std::string_view(how) == "Delete") {
            ASSERT_EQ(s.actions.size(), 1u);
            EXPECT_EQ(s.actions[0], app::AppAction{app::action::DeleteConnection{"bench"}});
        } else {
            EXPECT_TRUE(s.actions.empty()) << how;
        }
    }
}

TEST(ModalHost, ConfirmationIs448WideWithTheSharedFrame) {
    for (const ThemeColors* theme : {&dark_theme, &light_theme}) {
        // The theme is set before the host draws, since the fills are compared with this theme's
        // colours.
        set_dark_mode(theme->dark);
        HostedModal m;
        auto& h = m.h;
        m.open(delete_confirm);
        bool card = false, scrim = false;
        // Other fills are painted too, so the loop only asks that one matches the card and one the
        // scrim, which has to cover the whole 1440 by 900 window.
        for (const PaintOp& op : h.ops_of(PaintKind::Fill)) {
            card = card || (op.color == theme->fill_base && op.rect.width == 448 && op.radius == 10);
            scrim = scrim || (op.color == theme->scrim && op.rect == (Rect{0, 0, 1440, 900}));
        }
        EXPECT_TRUE(card);
        EXPECT_TRUE(scrim);
        EXPECT_FALSE(h.texts("Delete connection").empty());
    }
    // The theme is global state; later tests start from dark again.
    set_dark_mode(true);
}

TEST(ModalHost, EscapeIsLeftAloneWhileAnotherLayerIsOnTop) {
    // With topmost false the host is told that something else lies above it, so Escape belongs to
    // that layer and the confirmation stays open.
    HostedModal m(false);
    auto& [h, s] = m;
    m.open(delete_confirm, 1);
    h.key(ImGuiKey_Escape);
    EXPECT_TRUE(s.modal.has_value());
}

TEST(ModalHost, RenameNeedsAChangedTrimmedName) {
    HostedModal m;
    auto& [h, s] = m;
    m.open(app::ModalRequest{app::modal::SiteRename{"North", "North"}});
    EXPECT_FALSE(h.require("Rename").enabled);
    h.key(ImGuiKey_Enter);  // unchanged: nothing happens and the dialog stays
    ASSERT_TRUE(s.modal.has_value());
    EXPECT_TRUE(s.actions.empty());

    // Blanks around the old name do not make a new one.
    m.open(app::ModalRequest{app::modal::SiteRename{"North", "  North "}});
    EXPECT_FALSE(h.require("Rename").enabled);
    h.key(ImGuiKey_Escape);
    ASSERT_FALSE(s.modal.has_value());

    m.open(app::ModalRequest{app::modal::SiteRename{"North", ""}}, 3);  // the field takes the focus
    EXPECT_FALSE(h.require("Rename").enabled);
    h.type("  North yard ");  // into the field, which has the focus
    ASSERT_TRUE(s.modal.has_value());
    // The modal keeps the text exactly as typed, blanks included; trimming happens only when the
    // action is built, so "  North yard " is queued as "North yard".
    EXPECT_EQ(std::get<app::modal::SiteRename>(*s.modal).text, "  North yard ");
    EXPECT_TRUE(h.require("Rename").enabled);
    h.key(ImGuiKey_Enter);
    EXPECT_FALSE(s.modal.has_value());
    ASSERT_EQ(s.actions.size(), 1u);
    EXPECT_EQ(s.actions[0], app::AppAction{(app::action::RenameSite{"North", "North yard"})});
}

TEST(ModalHost, RenameClosesOnEscapeWithoutRenaming) {
    HostedModal m;
    auto& [h, s] = m;
    // "South" would be a valid new name, so the empty action list shows that Escape drops a rename
    // that was ready to go.
    m.open(app::ModalRequest{app::modal::SiteRename{"North", "South"}}, 1);
    h.key(ImGuiKey_Escape);
    EXPECT_FALSE(s.modal.has_value());
    EXPECT_TRUE(s.actions.empty());
}

TEST(ModalHost, TransferWindowClosesOnEveryGestureWithoutActing) {
    const char* title = "Import and export connections";
    for (const std::string_view how : {"footer", "Close", "escape", "backdrop"}) {
        HostedModal m;
        auto& [h, s] = m;
        m.open(app::modal::Transfer{app::TransferMode::ImportAndExport}, 3);
        ASSERT_TRUE(s.modal.has_value());
        EXPECT_EQ(h.texts(title).size(), 1u);
        // Two items share the label "Close", so a lookup by label cannot reach both. They are
        // collected in drawing order and the footer's is pressed through its rectangle.
        std::vector<ItemRecord> closes;
        for (const ItemRecord& it : h.items())
            if (it.label == "Close") closes.push_back(it);
        ASSERT_EQ(closes.size(), 2u);  // the header's icon button, then the footer's
        if (how == "footer") {
            h.move_to(testing::FrameDriver::centre(closes[1].rect));
            h.press();
            h.release();
        } else {
            h.dismiss(how);  // "Close" is the header's, drawn first
        }
        EXPECT_FALSE(s.modal.has_value()) << how;
        EXPECT_TRUE(s.actions.empty()) << how;
        // The scene keeps a queue beside its list of actions; closing must leave both empty.
        EXPECT_TRUE(s.queue.empty()) << how;
    }
}

TEST(ModalHost, NewAndEditConnectionOpenTheConnectionWindow) {
    engine::ConnectionProfile bench;
    bench.id = "bench";
    bench.name = "Bench";
    // The first field decides the title: without a profile the window is for a new connection,
    // with or without a site given, and with one it reads "Edit " and the profile's name.
    const struct {
        app::ModalRequest modal;
        const char* title;
    } windows[] = {
        {app::modal::ConnectionWindow{std::nullopt, std::nullopt, app::ConnSection::General},
         "New connection"},
        {app::modal::ConnectionWindow{std::nullopt, std::string("North"), app::ConnSection::General},
         "New connection"},
        {app::modal::ConnectionWindow{bench, std::nullopt, app::ConnSection::General}, "Edit Bench"},
    };
    for (const auto& w : windows) {
        // Three windows and four gestures make twelve hosts, each opened from a fresh copy of the
        // request.
        for (const std::string_view how : {"Cancel", "Close", "escape", "backdrop"}) {
            HostedModal m;
            auto& [h, s] = m;
            m.open(w.modal, 3);
            ASSERT_TRUE(s.modal.has_value()) << w.title;
            EXPECT_EQ(h.texts(w.title).size(), 1u) << w.title;
            EXPECT_NE(h.item("General"), nullptr) << w.title;  // the navigation's first row
            h.dismiss(how);
            EXPECT_FALSE(s.modal.has_value()) << w.title << " " << how;
            EXPECT_TRUE(s.actions.empty()) << w.title << " " << how;
            EXPECT_TRUE(s.queue.empty()) << w.title << " " << how;
        }
    }
}

}  // namespace
}  // namespace korvel::ui
