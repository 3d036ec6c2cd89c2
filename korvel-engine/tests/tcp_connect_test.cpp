// The addresses of a host tried one by one, as a TCP link and an SSH bastion connect.
#include <gtest/gtest.h>

#include <optional>

#include "engine_fixture.hpp"
#include "runtime.hpp"
#include "tcp_connect.hpp"

using namespace korvel::engine;
using korvel::engine::testing::run_until;

namespace {

using ConnectResult = korvel::core::Result<asio::ip::tcp::socket, std::error_code>;

std::optional<ConnectResult> connect(asio::io_context& io, std::vector<asio::ip::tcp::endpoint> endpoints) {
    std::optional<ConnectResult> out;
    asio::co_spawn(
        io,
        [&]() -> asio::awaitable<void> {
            out.emplace(co_await connect_first_endpoint(std::move(endpoints)));
        },
        asio::detached);
    EXPECT_TRUE(run_until(io, [&] { return out.has_value(); }));
    return out;
}

// A socket bound to a port of 127.0.0.1 that does not listen: a connection to it is refused, and the
// port stays this process's own for the test.
asio::ip::tcp::socket refusing_socket(asio::io_context& io) {
    asio::ip::tcp::socket s(io);
    s.open(asio::ip::tcp::v4());
    s.bind({asio::ip::make_address("127.0.0.1"), 0});
    return s;
}

}  // namespace

TEST(ConnectFirstEndpoint, SkipsARefusingAddressForTheNextThatListens) {
    asio::io_context io;
    auto refusing = refusing_socket(io);
    asio::ip::tcp::acceptor listening(io, {asio::ip::make_address("127.0.0.1"), 0});
    auto got = connect(io, {refusing.local_endpoint(), listening.local_endpoint()});
    ASSERT_TRUE(got && got->ok()) << (got ? got->error().message() : "no result");
    EXPECT_EQ(got->value().remote_endpoint(), listening.local_endpoint());
}

TEST(ConnectFirstEndpoint, GivesTheLastErrorOrHostNotFoundForNoAddress) {
    asio::io_context io;
    auto refusing = refusing_socket(io);
    auto got = connect(io, {refusing.local_endpoint(), refusing.local_endpoint()});
    ASSERT_TRUE(got && !got->ok());
    EXPECT_EQ(got->error(), asio::error::connection_refused);
    got = connect(io, {});
    ASSERT_TRUE(got && !got->ok());
    EXPECT_EQ(got->error(), asio::error::host_not_found);
}

// A socket connected to its own address, as a connect to a port nobody listens on can end when the
// kernel picks that port as the source.
TEST(ConnectFirstEndpoint, ASocketJoinedToItselfIsNoConnection) {
    asio::io_context io;
    asio::ip::tcp::socket self = refusing_socket(io);
    std::error_code ec;
    self.connect(self.local_endpoint(), ec);
    ASSERT_FALSE(ec) << ec.message();
    EXPECT_TRUE(connected_to_itself(self));

    asio::ip::tcp::acceptor listening(io, {asio::ip::make_address("127.0.0.1"), 0});
    asio::ip::tcp::socket other(io);
    other.connect(listening.local_endpoint());
    EXPECT_FALSE(connected_to_itself(other));
    asio::ip::tcp::socket unconnected(io);
    EXPECT_FALSE(connected_to_itself(unconnected));
}

TEST(ResolveEndpoints, ALiteralAddressIsTakenAsItIs) {
    asio::io_context io;
    std::optional<korvel::core::Result<std::vector<asio::ip::tcp::endpoint>, std::error_code>> got;
    asio::co_spawn(
        io, [&]() -> asio::awaitable<void> { got.emplace(co_await resolve_endpoints("::1", 1502)); },
        asio::detached);
    ASSERT_TRUE(run_until(io, [&] { return got.has_value(); }));
    ASSERT_TRUE(got->ok());
    ASSERT_EQ(got->value().size(), 1u);
    EXPECT_EQ(got->value()[0], asio::ip::tcp::endpoint(asio::ip::make_address("::1"), 1502));
}
