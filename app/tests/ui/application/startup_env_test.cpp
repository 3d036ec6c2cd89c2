#include <gtest/gtest.h>

#include "ui/application/workbench_app.hpp"

namespace korvel::ui {
namespace {

using app::Tab;
namespace k = app::tab_kind;

TEST(StartupTab, KorvelAppTabValues) {
    struct Case {
        const char* value;
        std::optional<Tab> want;
    };
    const Case cases[] = {
        {"map", std::nullopt},
        {"map:", Tab{std::nullopt, k::Map{""}}},
        {"map:pump.korvelmap.json:extra", Tab{std::nullopt, k::Map{"pump.korvelmap.json"}}},
        {"bus:+2", Tab{2, k::Bus{}}},
        {"bus:-1", std::nullopt},
        {"bus:", std::nullopt},
        {"bus:2x", std::nullopt},
        {"bus:++2", std::nullopt},
        {"bus: 2", std::nullopt},
        {"bus:18446744073709551615", Tab{std::size_t(18446744073709551615ull), k::Bus{}}},
        {"bus:18446744073709551616", std::nullopt},
        {"traffic:0", Tab{0, k::Traffic{}}},
        {"scan:1", Tab{1, k::Scan{}}},
        {"sim:3", Tab{3, k::Simulator{}}},
        {"device:2", std::nullopt},
        {"device:0:256", std::nullopt},
        {"device:0:255", Tab{0, k::Device{255}}},
        {"device:1:+7:x", Tab{1, k::Device{7}}},
        {"decoder:x", Tab{std::nullopt, k::Decoder{}}},
        {"recordings", Tab{std::nullopt, k::Recordings{}}},
        {"Bus:1", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(tab_from_env(c.value), c.want) << c.value;
}

}  // namespace
}  // namespace korvel::ui

namespace korvel::ui {
namespace {

TEST(StatusCrumbs, CountsWithNoTabOpen) {
    app::WorkbenchState s;
    s.rows.resize(1);
    s.sites = {"Plant", "Lab"};
    const auto crumbs = status_crumbs(s);
    ASSERT_EQ(crumbs.size(), 1u);
    EXPECT_EQ(crumbs[0], (StatusCrumb{0, 960, "1 connection · 2 sites", false}));
    s.rows.resize(2);
    s.sites = {"Plant"};
    EXPECT_EQ(status_crumbs(s)[0].text, "2 connections · 1 site");
}

TEST(StatusCrumbs, DeviceTabAndSerialLine) {
    app::WorkbenchState s;
    s.rows.resize(1);
    s.sites = {"Plant"};
    app::UnitRow u;
    u.unit = 10;
    u.name = "Cold room";
    u.registers = 1;
    s.rows[0].units.push_back(u);
    s.rows[0].transport = app::row_transport::Serial{"ttyUSB0", "8N1", "FTDI FT232R", 9600};
    s.tabs.push_back(app::Tab{0, app::tab_kind::Device{10}});
    auto crumbs = status_crumbs(s);
    ASSERT_EQ(crumbs.size(), 3u);
    EXPECT_EQ(crumbs[0], (StatusCrumb{0, 960, "unit 10 · Cold room", true}));
    EXPECT_EQ(crumbs[1], (StatusCrumb{1, 960, "1 register", false}));
    EXPECT_EQ(crumbs[2].text, "no reply");
    // A unit without a row: the serial line's port label and adapter.
    s.tabs[0] = app::Tab{0, app::tab_kind::Device{11}};
    crumbs = status_crumbs(s);
    ASSERT_EQ(crumbs.size(), 2u);
    EXPECT_EQ(crumbs[0], (StatusCrumb{0, 960, "ttyUSB0", true}));
    EXPECT_EQ(crumbs[1], (StatusCrumb{1, 960, "FTDI FT232R", false}));
    // A tab past the rows: no crumb.
    s.tabs[0] = app::Tab{5, app::tab_kind::Bus{}};
    EXPECT_TRUE(status_crumbs(s).empty());
}

}  // namespace
}  // namespace korvel::ui
