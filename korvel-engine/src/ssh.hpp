#pragma once
// SSH tunnels through a bastion with pinned host keys (trust on first use), on libssh.
//
// Set-up: the private key is loaded and the SSH handshake, host-key check, pin, authentication and
// channel open run as blocking libssh calls on the blocking pool; the bastion's TCP connection is made
// on the caller's io_context. The open tunnel is then driven non-blocking from that io_context only.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <variant>

#include <asio.hpp>

#include "korvel/core/result.hpp"
#include "korvel/engine/model.hpp"

#include "conn.hpp"
#include "known_hosts.hpp"
#include "link.hpp"
#include "runtime.hpp"

namespace korvel::engine {

// ---- bastion host keys ----

// "{host}:{port}" with the host exactly as saved (an IPv6 literal without brackets).
std::string bastion_name(const SshProfile& p);
// "{user}@{host}:{port}".
std::string login_name(const SshProfile& p);

// "SHA256:" and the unpadded standard Base64 of the SHA-256 digest of a public-key blob (OpenSSH's form).
std::string fingerprint_of_digest(const unsigned char* digest, std::size_t len);

// A missing file is no pins; an unreadable one "{path}: {error}", an invalid one "{path} is not valid:
// {error}".
core::Result<KnownHosts, std::string> load_known_hosts(const std::filesystem::path& path);

// The bastion already has an entry that differs from the fingerprint being pinned.
struct PinConflict {
    std::string expected;
    bool operator==(const PinConflict&) const = default;
};
using PinError = std::variant<std::string, PinConflict>;

// Pins the fingerprint under the process-wide known-hosts lock. An existing equal entry is success
// without writing; an existing different one is a PinConflict (the first pin stands). The file is
// replaced through a sibling temporary file, so a crash never leaves a half-written file.
core::Result<std::monostate, PinError> record_known_host(const std::filesystem::path& path,
                                                         const std::string& bastion,
                                                         const std::string& fingerprint);

namespace host_key_verdict {
struct NotChecked {
    bool operator==(const NotChecked&) const = default;
};
struct Accepted {
    std::string fingerprint;
    bool is_new = false;
    bool operator==(const Accepted&) const = default;
};
struct Mismatch {
    std::string expected;
    std::string got;
    bool operator==(const Mismatch&) const = default;
};
struct Refused {
    std::string reason;
    bool operator==(const Refused&) const = default;
};
}  // namespace host_key_verdict
using HostKeyVerdict = std::variant<host_key_verdict::NotChecked, host_key_verdict::Accepted,
                                    host_key_verdict::Mismatch, host_key_verdict::Refused>;

// One set-up's verdict, shared between the set-up and its handler.
struct SharedVerdict {
    std::mutex mu;
    HostKeyVerdict verdict;
    HostKeyVerdict get() {
        std::lock_guard lock(mu);
        return verdict;
    }
};

struct BastionHandler {
    std::filesystem::path known_hosts;
    std::string bastion;
    std::shared_ptr<SharedVerdict> verdict = std::make_shared<SharedVerdict>();
};

// The host key as the SSH client offers it.
struct OfferedHostKey {
    bool certificate = false;
    std::string fingerprint;  // empty for a certificate
};

// Compares the offered key with the bastion's pin and sets the verdict; true means accept.
bool ssh_check_host_key(const BastionHandler& handler, const OfferedHostKey& key);

// Called once per newly pinned bastion (bastion name, fingerprint); the application logs it at Info.
// Nothing is called when no hook is installed.
void set_ssh_pin_log(std::function<void(const std::string&, const std::string&)> hook);

// ---- tunnel ----

// "~/x" or "~\x" joined to a non-empty HOME; every other path as written.
std::filesystem::path expand_key_path(const std::string& path, const char* home);

namespace detail {
struct BastionSession;
}

// An SSH connection to a bastion with one direct-tcpip channel, as a byte stream on one io_context.
// All calls must come from that io_context's thread. At most one read and one write at a time.
class SshTunnel {
  public:
    SshTunnel(asio::any_io_executor ex, std::unique_ptr<detail::BastionSession> session);
    ~SshTunnel();
    SshTunnel(const SshTunnel&) = delete;
    SshTunnel& operator=(const SshTunnel&) = delete;

    // Bytes the device sent (at least one), or asio::error::eof once the channel or connection ended,
    // or another error when the SSH connection failed. Cancellable.
    asio::awaitable<std::pair<std::error_code, std::size_t>> read_some(asio::mutable_buffer buf);
    // The same, given up when `deadline` passes first: none then.
    asio::awaitable<std::optional<std::pair<std::error_code, std::size_t>>> read_some_until(
        asio::mutable_buffer buf, std::chrono::steady_clock::time_point deadline);
    // What is there without waiting: asio::error::would_block when nothing is, 0 bytes at the end.
    std::pair<std::error_code, std::size_t> try_read(asio::mutable_buffer buf);
    // Sends every byte within the channel's window. An empty write is refused (invalid_argument).
    asio::awaitable<std::error_code> write_all(asio::const_buffer buf);
    // Sends end of data on the channel.
    void shutdown();
    // Closes the channel and the SSH connection; later reads end, later writes fail. Idempotent.
    void release();

    // The fingerprint this set-up pinned (a bastion met for the first time), if any.
    const std::optional<std::string>& pinned() const { return pinned_; }
    void set_pinned(std::optional<std::string> fp) { pinned_ = std::move(fp); }

  private:
    enum class Side { Reader, Writer };
    // What the channel has now: bytes, eof, an error, or would_block when nothing is there yet.
    std::pair<std::error_code, std::size_t> read_now(asio::mutable_buffer buf);
    // Waits until the socket can move bytes, or the other side of the tunnel has work for this one.
    asio::awaitable<std::error_code> wait_io(Side side);
    // Whether the writer parked in wait_io can go on now (nothing here touches the socket).
    bool writer_can_proceed() const;
    void wake_writer_if_ready();
    void wake_reader();

    std::unique_ptr<detail::BastionSession> s_;
    asio::posix::stream_descriptor sd_;
    // Each side may take bytes off the socket the other one waits for, so each can wake the other.
    asio::steady_timer reader_wake_;
    asio::steady_timer writer_wake_;
    bool reader_waiting_ = false;
    bool writer_waiting_ = false;
    bool writer_needs_window_ = false;
    int ready_rounds_ = 0;
    std::optional<std::string> pinned_;
};

inline constexpr std::chrono::seconds ssh_setup_limit{10};

// The inputs of one set-up. The secret (password, or the key's pass phrase) is wiped when the set-up ends.
struct SshTunnelRequest {
    SshProfile profile;
    std::optional<std::string> secret;
    std::string device_host;
    std::uint16_t device_port = 0;
    std::filesystem::path known_hosts;
};

using SshOpenResult = core::Result<std::unique_ptr<SshTunnel>, LinkOpenError>;

// The whole set-up under one 10 s deadline; runs on the calling coroutine's io_context and uses the
// pool for the blocking parts.
asio::awaitable<SshOpenResult> ssh_open_tunnel(SshTunnelRequest req, std::shared_ptr<BlockingPool> pool);
// The same set-up without a deadline of its own.
asio::awaitable<SshOpenResult> ssh_connect_bastion(SshTunnelRequest req, std::shared_ptr<BlockingPool> pool);

// A connection test: opens a tunnel and releases it at once. On success, the fingerprint it pinned
// when the bastion was met for the first time.
using SshProbeResult = core::Result<std::optional<std::string>, LinkOpenError>;
asio::awaitable<SshProbeResult> ssh_probe_tunnel(SshTunnelRequest req, std::shared_ptr<BlockingPool> pool);

}  // namespace korvel::engine
