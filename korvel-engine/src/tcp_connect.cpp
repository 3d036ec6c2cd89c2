/*
 * Turns a host and port into a list of endpoints and tries them in order until one connects. The
 * list from resolve_endpoints is what connect_first_endpoint takes over. Failed lookups and
 * connects come back as error codes in the result.
 */
#include "tcp_connect.hpp"

#include "runtime.hpp"

namespace korvel::engine {

asio::awaitable<core::Result<std::vector<asio::ip::tcp::endpoint>, std::error_code>> resolve_endpoints(
    const std::string& host, std::uint16_t port) {
    std::vector<asio::ip::tcp::endpoint> endpoints;
    std::error_code ec;
    // An error here only means that the host is not a literal address; it is dropped and the
    // resolver takes the name.
    const auto literal = asio::ip::make_address(host, ec);
    if (!ec) {
        endpoints.emplace_back(literal, port);
        co_return std::move(endpoints);
    }
    asio::ip::tcp::resolver resolver(co_await asio::this_coro::executor);
    auto [rec, results] = co_await resolver.async_resolve(
        host, std::to_string(port), asio::ip::resolver_base::numeric_service, use_tuple);
    if (rec) co_return core::err(rec);
    for (const auto& r : results) endpoints.push_back(r.endpoint());
    co_return std::move(endpoints);
}

bool connected_to_itself(const asio::ip::tcp::socket& socket) {
    std::error_code local_ec, remote_ec;
    const auto local = socket.local_endpoint(local_ec);
    const auto remote = socket.remote_endpoint(remote_ec);
    // When either endpoint can't be read the answer is false, so such a socket is kept.
    return !local_ec && !remote_ec && local == remote;
}

asio::awaitable<core::Result<asio::ip::tcp::socket, std::error_code>> connect_first_endpoint(
    std::vector<asio::ip::tcp::endpoint> endpoints) {
    auto ex = co_await asio::this_coro::executor;
    std::error_code last = asio::error::host_not_found;
    for (const auto& ep : endpoints) {
        // Each attempt gets a fresh socket; a failed one is closed as it leaves the loop body.
        asio::ip::tcp::socket sock(ex);
        auto [ec] = co_await sock.async_connect(ep, use_tuple);
        if (!ec && connected_to_itself(sock)) {
            std::error_code ignored;
            sock.close(ignored);
            ec = asio::error::connection_refused;
        }
        if (!ec) co_return std::move(sock);
        last = ec;
    }
    co_return core::err(last);
}

}  // namespace korvel::engine
