#include "model/chrome/status_crumbs.hpp"

#include <gtest/gtest.h>

#include "model/workbench/workspace.hpp"

namespace korvel::app {
namespace {

TEST(StatusCrumbs, CountsWithNoTabOpen) {
    WorkbenchState s;
    s.rows.resize(1);
    s.sites = {"Plant", "Lab"};
    const auto crumbs = status_crumbs(s);
    ASSERT_EQ(crumbs.size(), 1u);
    EXPECT_EQ(crumbs[0], (StatusCrumb{0, 960, "1 connection · 2 sites", false}));
    s.rows.resize(2);
    s.sites = {"Plant"};
    EXPECT_EQ(status_crumbs(s)[0].text, "2 connections · 1 site");
}

// The count and the reply are the device tab's own words: the registers of the kind its table shows
// (as its status strip counts them), and how the unit answers (as the explorer says it).
TEST(StatusCrumbs, DeviceTabCountsTheShownKindAndSaysHowTheUnitAnswers) {
    WorkbenchState s;
    s.rows.resize(1);
    s.sites = {"Plant"};
    UnitRow u;
    u.unit = 1;
    u.name = "Meter";
    u.registers = 15;
    u.kind_counts = {4, 2, 2, 7};  // coils, discrete inputs, input and holding registers
    u.state = UnitRowState::Answering;
    u.response_ms = 0;
    s.rows[0].units.push_back(u);
    const Tab tab{0, tab_kind::Device{1}};
    s.tabs.push_back(tab);
    auto crumbs = status_crumbs(s);
    ASSERT_EQ(crumbs.size(), 3u);
    EXPECT_EQ(crumbs[1].text, "7 registers");  // holding first, never the map's 15
    EXPECT_EQ(crumbs[2].text, "< 1 ms");       // answering in process: not "no reply"
    DeviceViewState view;
    view.kind = core::RegisterKind::Coil;
    s.tab_views.emplace(tab, view);
    EXPECT_EQ(status_crumbs(s)[1].text, "4 coils");
}

TEST(StatusCrumbs, DeviceTabAndSerialLine) {
    WorkbenchState s;
    s.rows.resize(1);
    s.sites = {"Plant"};
    UnitRow u;
    u.unit = 10;
    u.name = "Cold room";
    u.registers = 1;
    u.kind_counts[std::size_t(core::RegisterKind::Holding)] = 1;
    s.rows[0].units.push_back(u);
    s.rows[0].transport = row_transport::Serial{"ttyUSB0", "8N1", "FTDI FT232R", 9600};
    s.tabs.push_back(Tab{0, tab_kind::Device{10}});
    auto crumbs = status_crumbs(s);
    ASSERT_EQ(crumbs.size(), 3u);
    EXPECT_EQ(crumbs[0], (StatusCrumb{0, 960, "unit 10 · Cold room", true}));
    EXPECT_EQ(crumbs[1], (StatusCrumb{1, 960, "1 register", false}));
    EXPECT_EQ(crumbs[2].text, "offline");  // a unit of a connection that is not up
    // A unit without a row: the serial line's port label and adapter.
    s.tabs[0] = Tab{0, tab_kind::Device{11}};
    crumbs = status_crumbs(s);
    ASSERT_EQ(crumbs.size(), 2u);
    EXPECT_EQ(crumbs[0], (StatusCrumb{0, 960, "ttyUSB0", true}));
    EXPECT_EQ(crumbs[1], (StatusCrumb{1, 960, "FTDI FT232R", false}));
    // A tab past the rows: no crumb.
    s.tabs[0] = Tab{5, tab_kind::Bus{}};
    EXPECT_TRUE(status_crumbs(s).empty());
}

}  // namespace
}  // namespace korvel::app
