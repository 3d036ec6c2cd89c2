#pragma once
// The TCP connection of a link and of an SSH bastion: a host's addresses, tried one by one.
#include <cstdint>
#include <string>
#include <system_error>
#include <vector>

#include <asio.hpp>

#include "korvel/core/result.hpp"

namespace korvel::engine {

// A literal address as it is, a name through Asio's resolver (off the engine thread). The list may be
// empty when the name has no address.
asio::awaitable<core::Result<std::vector<asio::ip::tcp::endpoint>, std::error_code>> resolve_endpoints(
    const std::string& host, std::uint16_t port);

// Whether a connected socket reached itself: a connect to a local port nobody listens on can be given
// that very port as its source, and the kernel then joins the socket to itself.
bool connected_to_itself(const asio::ip::tcp::socket& socket);

// Connects to each endpoint in turn and gives the first socket that connected to another; otherwise the
// error of the last endpoint tried, host_not_found when there is none. A socket that connected to itself
// counts as refused: nothing listens there, and it would hold the port against the peer coming back.
asio::awaitable<core::Result<asio::ip::tcp::socket, std::error_code>> connect_first_endpoint(
    std::vector<asio::ip::tcp::endpoint> endpoints);

}  // namespace korvel::engine
