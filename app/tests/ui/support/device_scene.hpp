#pragma once
// The device view of one unit of the demo world in a pane `width` wide, drawn once, with the steps
// its tests take on it.
#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "model/fixture/fixture.hpp"
#include "ui/support/kit_harness.hpp"
#include "ui/support/view_world.hpp"
#include "ui/views/device/device_view.hpp"

namespace korvel::ui::testing {

struct DeviceScene {
    Views v;
    app::DeviceViewState state;
    KitHarness h;
    float width;
    DeviceScene(std::string conn, std::uint8_t unit, float w = 1200) : width(w) {
        v.status = app::build_fixture();
        state.connection = std::move(conn);
        state.unit = unit;
        h.scene([this](Ui& ui) {
            Ui pane = ui.child(Rect{0, 0, width, 800}, Flow::TopDown, 3);
            ViewContext ctx = v.context();
            show_device_view(pane, ctx, state);
        });
        h.frame();
    }
    engine::UnitStatus& unit() {
        for (engine::UnitStatus& u : engine::find_conn_status(v.status.connections, state.connection)->units)
            if (u.unit == state.unit) return u;
        throw std::runtime_error("no unit");
    }
    void open_more() {
        h.click("More");
        h.frame();
    }
    // The menu is drawn after the header, so its row is the last item of a label the header shares.
    void click_row(std::string_view label) {
        const ItemRecord* last = nullptr;
        for (const ItemRecord& item : h.items())
            if (item.label == label) last = &item;
        ASSERT_NE(last, nullptr) << label;
        h.move_to(KitHarness::centre(last->rect));
        h.press();
        h.release();
    }
};

}  // namespace korvel::ui::testing
