/*
 * Runs a table of strings through tab_from_env, which reads a tab kind and then, after colons, a
 * map name or a connection index, with a unit number for devices. A value that does not name a
 * complete tab gives nullopt.
 */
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
    // An index may have one leading plus, but no minus, blank or trailing letter. The largest
    // 64-bit value is accepted and the next one refused; units stop at 255, and surplus fields are
    // ignored.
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
