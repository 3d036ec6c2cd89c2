#pragma once
// The saved connection types the engine receives whole, and the read-only secret source.
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "korvel/core/address.hpp"
#include "korvel/core/line.hpp"
#include "korvel/core/result.hpp"

namespace korvel::engine {

using core::LineSettings;

using core::AddressNotation;

struct SshAuthPassword {
    bool operator==(const SshAuthPassword&) const = default;
};
struct SshAuthKey {
    std::string path;  // as typed; may begin with "~/"
    bool operator==(const SshAuthKey&) const = default;
};
// Saved under the key "method": "password" or "key".
using SshAuth = std::variant<SshAuthPassword, SshAuthKey>;

struct SshProfile {
    std::string host;  // used exactly as saved
    std::uint16_t port = 22;
    std::string user;
    SshAuth auth;
    bool operator==(const SshProfile&) const = default;
};

struct RtuTransport {
    std::string path;
    LineSettings line;
    bool echo = false;
    bool operator==(const RtuTransport&) const = default;
};
struct TcpTransport {
    std::string host;
    std::uint16_t port = 502;
    std::optional<SshProfile> ssh;
    bool operator==(const TcpTransport&) const = default;
};
struct RtuOverTcpTransport {
    std::string host;
    std::uint16_t port = 502;
    LineSettings line;
    std::optional<SshProfile> ssh;
    bool operator==(const RtuOverTcpTransport&) const = default;
};
struct SimulatorTransport {
    std::string map_file;
    std::uint8_t unit = 1;
    std::string tcp_bind;  // blank after trimming: no TCP side
    bool rtu = true;
    std::optional<LineSettings> line;  // only the baud rate is used
    bool operator==(const SimulatorTransport&) const = default;
};
// Saved under the key "type": "rtu", "tcp", "rtu_over_tcp", "simulator" (in this order).
using TransportProfile = std::variant<RtuTransport, TcpTransport, RtuOverTcpTransport, SimulatorTransport>;

bool is_simulator(const TransportProfile& t);

struct DeviceProfile {
    std::uint8_t unit = 1;
    std::string name;
    std::string map_file;
    std::optional<std::uint32_t> interval_ms;
    bool enabled = true;
    bool operator==(const DeviceProfile&) const = default;
};

struct ConnectionProfile {
    std::string id;
    std::string name;
    std::string site;
    std::string color;
    bool live_plant = false;
    AddressNotation notation = AddressNotation::Protocol;
    TransportProfile transport;
    std::uint32_t timeout_ms = 300;
    std::uint32_t interval_ms = 1000;
    std::optional<std::uint32_t> inter_frame_us;
    bool read_only = false;
    bool readback = true;
    bool allow_broadcast = false;
    std::uint16_t max_per_read = 64;
    std::uint8_t retries = 0;
    std::vector<DeviceProfile> devices;
    bool operator==(const ConnectionProfile&) const = default;
};

// An independent copy of every field.
ConnectionProfile clone_connection_profile(const ConnectionProfile& p);

enum class SecretKind : std::uint8_t { SshPassword, SshKeyPassphrase };
// "ssh-password", "ssh-key-passphrase".
const char* secret_kind_name(SecretKind k);

// The read-only view of the secret store. `get` may block (keychain or file access): the engine calls it
// only on its blocking pool. An absent value means no secret is stored; an error is a ready text.
class SecretSource {
  public:
    virtual ~SecretSource() = default;
    virtual core::Result<std::optional<std::string>, std::string> get(const std::string& connection_id,
                                                                      SecretKind kind) = 0;
};

}  // namespace korvel::engine
