/*
 * Checks that run_modal_step takes the request out of its slot before calling the step, puts it
 * back only if the step keeps it open and the slot is still empty, and adds the step's actions to
 * the caller's list.
 */
#include "model/actions/modal_step.hpp"

#include <gtest/gtest.h>

namespace korvel::app {
namespace {

const ModalRequest rename{modal::SiteRename{"Plant", "Plant"}};
const ModalRequest transfer{modal::Transfer{TransferMode::Export}};

TEST(ModalStep, EmptySlotRunsNothing) {
    std::optional<ModalRequest> slot;
    std::vector<AppAction> actions;
    bool ran = false;
    run_modal_step(slot, actions, [&](ModalRequest&) {
        ran = true;
        return ModalOutcome{true, {}};
    });
    EXPECT_FALSE(ran);
    EXPECT_FALSE(slot.has_value());
}

TEST(ModalStep, OpenClosedOrReplaced) {
    struct Case {
        const char* what;
        bool stays_open;
        std::optional<ModalRequest> put_meanwhile;
        std::optional<ModalRequest> want;
    };
    const Case cases[] = {
        {"closes", false, std::nullopt, std::nullopt},
        {"stays open", true, std::nullopt, rename},
        {"stays open but another modal came", true, transfer, transfer},
        {"closes and another modal came", false, transfer, transfer},
    };
    for (const Case& c : cases) {
        std::optional<ModalRequest> slot = rename;
        std::vector<AppAction> actions{action::ToggleTheme{}};
        run_modal_step(slot, actions, [&](ModalRequest& m) {
            EXPECT_FALSE(slot.has_value()) << c.what;  // taken out while it runs
            EXPECT_EQ(m, rename) << c.what;
            // Plays a step that opens another modal while it runs. What it puts in the slot must
            // survive, even when the step also asks to stay open.
            slot = c.put_meanwhile;
            return ModalOutcome{c.stays_open, {action::NewConnection{}}};
        });
        EXPECT_EQ(slot, c.want) << c.what;
        // ToggleTheme was in the list beforehand and must stay first, which shows that the step's
        // actions are appended and don't replace the list.
        EXPECT_EQ(actions, (std::vector<AppAction>{action::ToggleTheme{}, action::NewConnection{}}))
            << c.what;
    }
}

}  // namespace
}  // namespace korvel::app
