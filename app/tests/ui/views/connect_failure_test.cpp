// The not-connected panel's pure parts: endpoint, age, detail text and column geometry.
#include "ui/views/connect_failure.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvel::ui {
namespace {

// The age drops the remainder and never rounds up: 59.9 s is still 59 s, and 119.999999 s is 1
// min. Hours are the largest unit, so 49 h does not become days.
TEST(ConnectFailure, AgeIsCutToWholeUnits) {
    struct Case {
        std::uint64_t now_us;
        std::uint64_t at_us;
        const char* text;
    };
    // Not zero, so that both times of a case are ordinary clock values. In the case 10 s ahead of
    // it, a plain unsigned subtraction would wrap to some five billion hours. The case with the
    // largest value wraps to 1 µs and would read 0 s even so.
    const std::uint64_t t0 = 5 * engine::micros_per_second;
    const std::vector<Case> cases = {
        {t0, t0, "0 s ago"},
        {t0 + 999'999, t0, "0 s ago"},
        {t0 + 59'900'000, t0, "59 s ago"},
        {t0 + 60 * engine::micros_per_second, t0, "1 min ago"},
        {t0 + 119'999'999, t0, "1 min ago"},
        {t0 + 3599 * engine::micros_per_second, t0, "59 min ago"},
        {t0 + 3600 * engine::micros_per_second, t0, "1 h ago"},
        {t0 + (2 * 3600 + 59 * 60) * engine::micros_per_second, t0, "2 h ago"},
        {t0 + 49 * 3600 * engine::micros_per_second, t0, "49 h ago"},
        // The engine's last change before the failure time reads as no time at all.
        {t0, t0 + 10 * engine::micros_per_second, "0 s ago"},
        {0, ~std::uint64_t{0}, "0 s ago"},
    };
    for (const Case& c : cases) EXPECT_EQ(failure_age_text(c.now_us, c.at_us), c.text) << c.now_us;
}

TEST(ConnectFailure, EndpointByTransport) {
    engine::SimulatorTransport sim;
    sim.tcp_bind = "127.0.0.1:1502";
    engine::SimulatorTransport no_tcp;
    // Blanks alone count as no address, just as a serial port has none: the result is then an
    // empty optional, not an empty string.
    no_tcp.tcp_bind = "  ";
    EXPECT_EQ(connect_endpoint(engine::TcpTransport{"10.0.0.5", 502, std::nullopt}), "10.0.0.5:502");
    EXPECT_EQ(connect_endpoint(engine::RtuOverTcpTransport{"gw", 4001, {}, std::nullopt}), "gw:4001");
    EXPECT_EQ(connect_endpoint(engine::RtuTransport{"/dev/ttyUSB0", {}, false}), std::nullopt);
    EXPECT_EQ(connect_endpoint(sim), "127.0.0.1:1502");
    EXPECT_EQ(connect_endpoint(no_tcp), std::nullopt);
}

TEST(ConnectFailure, DetailText) {
    // Starts with the blank that parts it from the sentence before, so the expected texts are
    // plain joins.
    const std::string slots =
        " Check that it is powered and that no other client holds its Modbus TCP slots.";
    // Whether the simulator has line settings decides its text: without them it gets the slots
    // sentence like Modbus TCP, with them it reads like a serial line. RTU over TCP goes without
    // the sentence too, although it connects over a socket.
    engine::SimulatorTransport sim_tcp_only;
    sim_tcp_only.line = std::nullopt;
    engine::SimulatorTransport sim_with_line;
    sim_with_line.line = engine::LineSettings{};
    const engine::TransportProfile tcp = engine::TcpTransport{"h", 502, std::nullopt};
    const engine::TransportProfile rtu = engine::RtuTransport{"/dev/ttyS0", {}, false};
    const engine::TransportProfile rot = engine::RtuOverTcpTransport{"gw", 4001, {}, std::nullopt};
    const engine::link_state::Failed plain{"Connection refused", std::nullopt, 0};
    const engine::link_state::Failed hinted{"Connection refused", "Is the gateway up?", 0};
    struct Case {
        engine::TransportProfile transport;
        engine::link_state::Failed failure;
        std::string text;
    };
    // The full stop is added after the error's text, so an empty error leaves ": ." in the last
    // case.
    const std::string head = "The last connect failed 3 s ago: Connection refused.";
    const std::vector<Case> cases = {
        {tcp, plain, head + slots},
        {sim_tcp_only, plain, head + slots},
        {sim_with_line, plain, head},
        {rtu, plain, head},
        {rot, plain, head},
        // A second text comes after one blank, and the slots sentence never with it.
        {tcp, hinted, head + " Is the gateway up?"},
        {rtu, hinted, head + " Is the gateway up?"},
        {tcp, engine::link_state::Failed{"", std::nullopt, 0}, "The last connect failed 3 s ago: ." + slots},
    };
    // A failure prints the index of the transport's alternative in the variant, since the cases
    // have no names.
    for (const Case& c : cases)
        EXPECT_EQ(failure_detail_text("3 s ago", c.failure, c.transport), c.text) << c.transport.index();
}

TEST(ConnectFailure, ColumnWidthAndButtonIndent) {
    struct Case {
        float available;
        ConnectFailureLayout layout;
    };
    // The width is the available space less 40, held between 200 and 440; the indent is half of
    // what remains beside 190. So 300 gives 260 and (260 - 190) / 2 = 35. Below 240, and for a
    // negative space, the lower limit holds.
    const std::vector<Case> cases = {
        {0, {200, 5}},    {100, {200, 5}},   {239, {200, 5}},    {240, {200, 5}},
        {300, {260, 35}}, {480, {440, 125}}, {1000, {440, 125}}, {-50, {200, 5}},
    };
    for (const Case& c : cases) EXPECT_EQ(connect_failure_layout(c.available), c.layout) << c.available;
}

TEST(ConnectFailure, BoxReachesAHundredPixelsAboutTheCentre) {
    // The body's centre is (400, 250): half of 440 to the left gives 180, and 100 up gives 150.
    // The parentheses round the expected Rect keep the macro from splitting it at its commas.
    EXPECT_EQ(connect_failure_box(Rect{100, 50, 600, 400}, 440), (Rect{180, 150, 440, 200}));
    // A body lower than the box: the box still stands about the centre; the clip is the body's.
    EXPECT_EQ(connect_failure_box(Rect{0, 0, 220, 40}, 200), (Rect{10, -80, 200, 200}));
}

}  // namespace
}  // namespace korvel::ui
