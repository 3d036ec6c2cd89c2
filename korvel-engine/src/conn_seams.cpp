// The place where the SSH tunnel plugs into the connection task; until it does, SSH links fail to open.
// The bus scan's seams are in scanner.cpp, the recorder's in recorder.cpp.
#include "korvel/engine/conn.hpp"

namespace korvel::engine {

asio::awaitable<core::Result<std::shared_ptr<ByteStream>, LinkOpenError>> ssh_open_tunnel(
    const SshProfile& ssh, std::optional<std::string> secret, const std::string& host, std::uint16_t port,
    const std::filesystem::path& known_hosts) {
    (void)ssh;
    (void)secret;
    (void)host;
    (void)port;
    (void)known_hosts;
    co_return core::err(LinkOpenError{"SSH tunnels are not available yet in this build",
                                      "Connect to the device directly, without the SSH tunnel."});
}

}  // namespace korvel::engine
