// SSH tunnels through a bastion, and the pinned host keys of the bastions.
#include "ssh.hpp"

#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>

#include <fmt/format.h>
#include <libssh/libssh.h>

#include "korvel/core/base64.hpp"
#include "korvel/core/file_io.hpp"
#include "korvel/core/log.hpp"
#include "korvel/core/text.hpp"
#include "korvel/core/wipe.hpp"
#include "tcp_connect.hpp"

namespace korvel::engine {

using core::err;

// ---------------------------------------------------------------------------------------------
// Names and fingerprints

std::string bastion_name(const SshProfile& p) {
    return fmt::format("{}:{}", p.host, p.port);
}

std::string login_name(const SshProfile& p) {
    return fmt::format("{}@{}:{}", p.user, p.host, p.port);
}

std::string fingerprint_of_digest(const unsigned char* d, std::size_t len) {
    std::string b64 = core::base64_encode(std::string_view(reinterpret_cast<const char*>(d), len));
    while (!b64.empty() && b64.back() == '=') b64.pop_back();
    return "SHA256:" + b64;
}

// ---------------------------------------------------------------------------------------------
// The known-hosts file

namespace {

std::mutex& known_hosts_lock() {
    static std::mutex mu;
    return mu;
}

std::mutex pin_log_mu;
std::function<void(const std::string&, const std::string&)>& pin_log_hook() {
    static std::function<void(const std::string&, const std::string&)> hook;
    return hook;
}

// Far above any real list of pinned bastions.
constexpr std::size_t max_known_hosts_bytes = 1u << 20;

// The whole file; none when it does not exist.
core::Result<std::optional<std::string>, std::string> read_whole(const std::filesystem::path& path) {
    auto r = core::read_regular_file(path, max_known_hosts_bytes);
    if (r) return std::optional<std::string>(std::move(r).value());
    if (r.error() == ENOENT) return std::optional<std::string>();
    return err(fmt::format("{}: {}", path.string(), core::file_error_text(r.error())));
}

core::Result<std::monostate, std::string> write_replacing(const std::filesystem::path& path,
                                                          const std::string& text) {
    auto target = core::resolve_save_path(path);
    if (!target) return err(fmt::format("{}: {}", path.string(), core::file_error_text(target.error())));
    std::filesystem::path tmp = *target;
    tmp += fmt::format(".tmp-{}", ::getpid());
    auto r = core::replace_file(*target, tmp, text, 0600);
    if (!r) return err(fmt::format("{}: {}", path.string(), core::file_error_text(r.error())));
    return std::monostate{};
}

}  // namespace

core::Result<KnownHosts, std::string> load_known_hosts(const std::filesystem::path& path) {
    auto file = read_whole(path);
    if (!file.ok()) return err(file.error());
    if (!file.value()) return KnownHosts{};
    auto hosts = parse_known_hosts(*file.value());
    if (!hosts.ok()) return err(fmt::format("{} is not valid: {}", path.string(), hosts.error()));
    return hosts;
}

core::Result<std::monostate, PinError> record_known_host(const std::filesystem::path& path,
                                                         const std::string& bastion,
                                                         const std::string& fingerprint) {
    std::lock_guard lock(known_hosts_lock());
    auto loaded = load_known_hosts(path);
    if (!loaded.ok()) return err(PinError(loaded.error()));
    KnownHosts hosts = std::move(loaded).value();
    if (auto it = hosts.find(bastion); it != hosts.end()) {
        // The first pin stands; a different key pinned meanwhile is a mismatch, never a silent success.
        if (it->second == fingerprint) return std::monostate{};
        return err(PinError(PinConflict{it->second}));
    }
    hosts.emplace(bastion, fingerprint);
    if (path.has_parent_path()) {
        std::error_code ec;
        std::filesystem::create_directories(path.parent_path(), ec);
        if (ec) return err(PinError(fmt::format("{}: {}", path.parent_path().string(), ec.message())));
    }
    auto written = write_replacing(path, known_hosts_text(hosts));
    if (!written.ok()) return err(PinError(written.error()));
    return std::monostate{};
}

bool ssh_check_host_key(const BastionHandler& handler, const OfferedHostKey& key) {
    HostKeyVerdict v;
    if (key.certificate) {
        v = host_key_verdict::Refused{"the bastion sent a host certificate"};
    } else if (auto hosts = load_known_hosts(handler.known_hosts); !hosts.ok()) {
        v = host_key_verdict::Refused{hosts.error()};
    } else if (auto it = hosts->find(handler.bastion); it == hosts->end()) {
        v = host_key_verdict::Accepted{key.fingerprint, true};
    } else if (it->second == key.fingerprint) {
        v = host_key_verdict::Accepted{key.fingerprint, false};
    } else {
        v = host_key_verdict::Mismatch{it->second, key.fingerprint};
    }
    bool accept = std::holds_alternative<host_key_verdict::Accepted>(v);
    std::lock_guard lock(handler.verdict->mu);
    handler.verdict->verdict = std::move(v);
    return accept;
}

void set_ssh_pin_log(std::function<void(const std::string&, const std::string&)> hook) {
    std::lock_guard lock(pin_log_mu);
    pin_log_hook() = std::move(hook);
}

// ---------------------------------------------------------------------------------------------
// Secrets and keys

std::filesystem::path expand_key_path(const std::string& path, const char* home) {
    if (path.size() >= 2 && path[0] == '~' && (path[1] == '/' || path[1] == '\\') && home && *home)
        return std::filesystem::path(home) / path.substr(2);
    return std::filesystem::path(path);
}

namespace {

// A secret text that is wiped when it goes.
struct WipedSecret {
    std::optional<std::string> text;
    explicit WipedSecret(std::optional<std::string> t) : text(std::move(t)) {}
    ~WipedSecret() {
        if (text) core::wipe_string(*text);
    }
    WipedSecret(const WipedSecret&) = delete;
    WipedSecret& operator=(const WipedSecret&) = delete;
};

struct KeyHolder {
    ssh_key key = nullptr;
    ~KeyHolder() {
        if (key) ssh_key_free(key);
    }
};

// Never asks anybody: without it OpenSSL would prompt on the terminal for a protected PEM key.
int refuse_passphrase_prompt(const char*, char*, size_t, int, int, void*) {
    return -1;
}

// Lenient: the line breaks and padding of a key file are skipped.
std::optional<std::string> base64_decode(std::string_view s) {
    std::string out;
    std::uint32_t acc = 0;
    int bits = 0;
    for (char c : s) {
        if (c == '=' || c == '\n' || c == '\r' || c == ' ' || c == '\t') continue;
        int v = core::base64_symbol_value(static_cast<unsigned char>(c));
        if (v < 0) return std::nullopt;
        acc = (acc << 6) | std::uint32_t(v);
        bits += 6;
        if (bits >= 8) {
            bits -= 8;
            out += char((acc >> bits) & 0xFF);
        }
    }
    return out;
}

// Whether the key text is protected by a pass phrase, read from the file itself (libssh's errors do
// not say so).
bool key_text_encrypted(const std::string& text) {
    if (text.find("Proc-Type: 4,ENCRYPTED") != std::string::npos) return true;
    if (text.find("BEGIN ENCRYPTED PRIVATE KEY") != std::string::npos) return true;
    static constexpr std::string_view begin = "-----BEGIN OPENSSH PRIVATE KEY-----";
    static constexpr std::string_view end = "-----END OPENSSH PRIVATE KEY-----";
    auto b = text.find(begin);
    auto e = text.find(end);
    if (b == std::string::npos || e == std::string::npos || e < b) return false;
    auto blob = base64_decode(std::string_view(text).substr(b + begin.size(), e - b - begin.size()));
    static constexpr std::string_view magic{"openssh-key-v1\0", 15};
    if (!blob || blob->size() < magic.size() + 4 || std::string_view(*blob).substr(0, magic.size()) != magic)
        return false;
    const auto* p = reinterpret_cast<const unsigned char*>(blob->data()) + magic.size();
    std::size_t n = (std::size_t(p[0]) << 24) | (std::size_t(p[1]) << 16) | (std::size_t(p[2]) << 8) | p[3];
    if (n > blob->size() - magic.size() - 4) return false;
    return std::string_view(*blob).substr(magic.size() + 4, n) != "none";
}

// Loads and decodes the private key; the error is already the user's message and hint.
core::Result<std::shared_ptr<KeyHolder>, LinkOpenError> load_private_key(
    const std::filesystem::path& path, const std::optional<std::string>& pass) {
    auto fail = [&](const std::string& e) -> LinkOpenError {
        std::string lower = core::to_ascii_lower(e);
        std::string message;
        if (!pass && lower.find("encrypted") != std::string::npos)
            message = "The private key is protected by a passphrase: fill in the key passphrase.";
        else if (pass && (lower.find("cryptographic") != std::string::npos ||
                          lower.find("decrypt") != std::string::npos))
            message = "Couldn't unlock the private key: the passphrase is wrong.";
        else
            message = fmt::format("failed to load private key: {}", e);
        return LinkOpenError{std::move(message), fmt::format("Key file: {}", path.string())};
    };
    auto file = read_whole(path);
    if (!file.ok()) return err(fail(file.error()));
    if (!file.value()) return err(fail(fmt::format("{}: {}", path.string(), core::file_error_text(ENOENT))));
    std::string text = std::move(*file.value());
    struct Wipe {
        std::string& s;
        ~Wipe() { core::wipe_string(s); }
    } wipe_text{text};
    if (!core::is_valid_utf8(text)) return err(fail("the key file is not UTF-8 text"));
    if (text.rfind("PuTTY-User-Key-File-", 0) == 0)
        return err(fail("PuTTY key files are not supported (convert with puttygen -O private-openssh)"));
    bool encrypted = key_text_encrypted(text);
    if (encrypted && !pass) return err(fail("the private key is encrypted"));
    auto holder = std::make_shared<KeyHolder>();
    int rc = ssh_pki_import_privkey_base64(text.c_str(), pass ? pass->c_str() : nullptr,
                                           refuse_passphrase_prompt, nullptr, &holder->key);
    if (rc != SSH_OK || !holder->key) {
        holder->key = nullptr;
        if (encrypted) return err(fail("could not decrypt the private key"));
        return err(fail("not a private key this program can read"));
    }
    return holder;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The SSH connection to a bastion

namespace detail {

// Lets the io thread cut the socket of a set-up it abandons while a blocking libssh call runs.
struct SocketCut {
    std::mutex mu;
    int fd = -1;
    void cut() {
        std::lock_guard lock(mu);
        if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
    }
    void forget() {
        std::lock_guard lock(mu);
        fd = -1;
    }
};

struct BastionSession {
    int fd = -1;  // owned
    ssh_session session = nullptr;
    ssh_channel channel = nullptr;
    ssh_event event = nullptr;  // lets the open tunnel process the socket without taking channel data
    std::shared_ptr<SocketCut> cut;

    void close() {
        if (cut) cut->forget();
        if (event) {
            if (session) ssh_event_remove_session(event, session);
            ssh_event_free(event);
            event = nullptr;
        }
        if (channel) {
            if (ssh_channel_is_open(channel)) ssh_channel_close(channel);
            ssh_channel_free(channel);
            channel = nullptr;
        }
        if (session) {
            ssh_disconnect(session);
            ssh_free(session);
            session = nullptr;
        }
        // libssh leaves a socket handed to it through SSH_OPTIONS_FD open.
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    ~BastionSession() { close(); }
};

}  // namespace detail

namespace {

struct HandshakeOutcome {
    std::unique_ptr<detail::BastionSession> conn;
    std::optional<LinkOpenError> error;
    std::optional<std::string> pinned;
};

OfferedHostKey offered_key(ssh_session s, std::string& failure) {
    OfferedHostKey k;
    ssh_key key = nullptr;
    if (ssh_get_server_publickey(s, &key) != SSH_OK || !key) {
        failure = ssh_get_error(s);
        return k;
    }
    switch (ssh_key_type(key)) {
        case SSH_KEYTYPE_DSS_CERT01:
        case SSH_KEYTYPE_RSA_CERT01:
        case SSH_KEYTYPE_ECDSA_P256_CERT01:
        case SSH_KEYTYPE_ECDSA_P384_CERT01:
        case SSH_KEYTYPE_ECDSA_P521_CERT01:
        case SSH_KEYTYPE_ED25519_CERT01:
        case SSH_KEYTYPE_SK_ECDSA_CERT01:
        case SSH_KEYTYPE_SK_ED25519_CERT01:
            k.certificate = true;
            ssh_key_free(key);
            return k;
        default:
            break;
    }
    unsigned char* hash = nullptr;
    size_t hlen = 0;
    if (ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &hash, &hlen) != 0 || !hash) {
        ssh_key_free(key);
        failure = "could not hash the bastion's host key";
        return k;
    }
    k.fingerprint = fingerprint_of_digest(hash, hlen);
    ssh_clean_pubkey_hash(&hash);
    ssh_key_free(key);
    return k;
}

// The blocking part of a set-up, on a pool thread: handshake, host key, pin, authentication, channel.
HandshakeOutcome run_handshake(int fd, const std::shared_ptr<detail::SocketCut>& cut,
                               const SshTunnelRequest& req, const std::shared_ptr<WipedSecret>& secret,
                               const std::shared_ptr<KeyHolder>& key) {
    HandshakeOutcome out;
    const SshProfile& p = req.profile;
    const std::string bastion = bastion_name(p);
    auto conn = std::make_unique<detail::BastionSession>();
    conn->fd = fd;
    conn->cut = cut;
    conn->session = ssh_new();
    if (!conn->session) {
        out.error = LinkOpenError{fmt::format("SSH {}: {}", bastion, "could not create an SSH session"), {}};
        return out;
    }
    ssh_session s = conn->session;
    auto fail_ssh = [&] { return LinkOpenError{fmt::format("SSH {}: {}", bastion, ssh_get_error(s)), {}}; };

    // Contacted exactly as saved: no configuration files, no OpenSSH known_hosts, no protocol log.
    int off = 0, zero = 0, on = 1;
    long timeout = ssh_setup_limit.count();
    std::uint64_t rekey_bytes = std::uint64_t(1) << 30;
    std::uint32_t rekey_secs = 3600;
    socket_t sock = fd;
    bool set = ssh_options_set(s, SSH_OPTIONS_LOG_VERBOSITY, &zero) == SSH_OK &&
               ssh_options_set(s, SSH_OPTIONS_PROCESS_CONFIG, &off) == SSH_OK &&
               ssh_options_set(s, SSH_OPTIONS_FD, &sock) == SSH_OK &&
               ssh_options_set(s, SSH_OPTIONS_HOST, p.host.c_str()) == SSH_OK &&
               ssh_options_set(s, SSH_OPTIONS_USER, p.user.c_str()) == SSH_OK &&
               ssh_options_set(s, SSH_OPTIONS_KNOWNHOSTS, "/dev/null") == SSH_OK &&
               ssh_options_set(s, SSH_OPTIONS_GLOBAL_KNOWNHOSTS, "/dev/null") == SSH_OK &&
               ssh_options_set(s, SSH_OPTIONS_TIMEOUT, &timeout) == SSH_OK &&
               ssh_options_set(s, SSH_OPTIONS_NODELAY, &on) == SSH_OK &&
               ssh_options_set(s, SSH_OPTIONS_REKEY_DATA, &rekey_bytes) == SSH_OK &&
               ssh_options_set(s, SSH_OPTIONS_REKEY_TIME, &rekey_secs) == SSH_OK &&
               ssh_options_set(
                   s, SSH_OPTIONS_PUBLICKEY_ACCEPTED_TYPES,
                   "ssh-ed25519,ecdsa-sha2-nistp521,ecdsa-sha2-nistp384,ecdsa-sha2-nistp256,"
                   "sk-ssh-ed25519@openssh.com,sk-ecdsa-sha2-nistp256@openssh.com,rsa-sha2-256") == SSH_OK;
    if (!set) {
        out.error = fail_ssh();
        return out;
    }

    BastionHandler handler{req.known_hosts, bastion, std::make_shared<SharedVerdict>()};
    int rc = ssh_connect(s);
    std::string handshake_error = rc == SSH_OK ? std::string() : std::string(ssh_get_error(s));
    if (rc == SSH_OK) {
        // libssh has no rejecting callback inside the key exchange: the key is checked right after it,
        // before anything of the user is sent.
        std::string key_failure;
        OfferedHostKey offered = offered_key(s, key_failure);
        if (!key_failure.empty()) {
            rc = SSH_ERROR;
            handshake_error = key_failure;
        } else {
            ssh_check_host_key(handler, offered);
        }
    }
    HostKeyVerdict verdict = handler.verdict->get();
    auto mismatch = [&](const std::string& expected, const std::string& got) {
        return LinkOpenError{
            fmt::format("SSH host key mismatch for {}: expected {}, got {}", bastion, expected, got),
            fmt::format(
                "The bastion was reconfigured, or someone is intercepting the connection. Remove its entry "
                "from {} only if you're sure the change is legitimate.",
                req.known_hosts.string())};
    };
    if (auto* m = std::get_if<host_key_verdict::Mismatch>(&verdict)) {
        out.error = mismatch(m->expected, m->got);
        return out;
    }
    if (auto* r = std::get_if<host_key_verdict::Refused>(&verdict)) {
        out.error = LinkOpenError{fmt::format("SSH {}: host key refused: {}", bastion, r->reason), {}};
        return out;
    }
    if (rc != SSH_OK) {
        out.error = LinkOpenError{fmt::format("SSH {}: {}", bastion, handshake_error), {}};
        return out;
    }
    if (auto* a = std::get_if<host_key_verdict::Accepted>(&verdict)) {
        if (a->is_new) {
            auto pinned = record_known_host(req.known_hosts, bastion, a->fingerprint);
            if (!pinned.ok()) {
                if (auto* c = std::get_if<PinConflict>(&pinned.error()))
                    out.error = mismatch(c->expected, a->fingerprint);
                else
                    out.error = LinkOpenError{fmt::format("SSH {}: could not pin the host key: {}", bastion,
                                                          std::get<std::string>(pinned.error())),
                                              {}};
                return out;
            }
            out.pinned = a->fingerprint;
            std::function<void(const std::string&, const std::string&)> hook;
            {
                std::lock_guard lock(pin_log_mu);
                hook = pin_log_hook();
            }
            core::logf(core::Level::Info, "korvel_engine::ssh", "pinned the host key of {}: {}", bastion,
                       a->fingerprint);
            if (hook) hook(bastion, a->fingerprint);
        }
    } else {
        out.error =
            LinkOpenError{fmt::format("SSH {}: the bastion's host key was never checked", bastion), {}};
        return out;
    }

    const bool by_key = std::holds_alternative<SshAuthKey>(p.auth);
    int auth = by_key ? ssh_userauth_publickey(s, nullptr, key->key)
                      : ssh_userauth_password(s, nullptr, secret->text ? secret->text->c_str() : "");
    if (auth == SSH_AUTH_ERROR) {
        out.error = fail_ssh();
        return out;
    }
    if (auth != SSH_AUTH_SUCCESS) {
        out.error = LinkOpenError{fmt::format("SSH authentication failed for {}", login_name(p)),
                                  by_key ? "Check the SSH user, and that the bastion accepts this key."
                                         : "Check the SSH user and password."};
        return out;
    }

    auto reach_fail = [&] {
        return LinkOpenError{
            fmt::format("the bastion {} could not reach {}:{}: {}", bastion, req.device_host, req.device_port,
                        ssh_get_error(s)),
            "The device address is resolved and dialled by the bastion: use the address it sees."};
    };
    conn->channel = ssh_channel_new(s);
    if (!conn->channel) {
        out.error = reach_fail();
        return out;
    }
    if (ssh_channel_open_forward(conn->channel, req.device_host.c_str(), req.device_port, "127.0.0.1", 0) !=
        SSH_OK) {
        out.error = reach_fail();
        return out;
    }
    out.conn = std::move(conn);
    return out;
}

// The bastion's TCP connection: literal addresses directly, names through the resolver (off this
// thread), each address in turn; TCP no-delay on. The error is the SSH client's kind of text.
asio::awaitable<core::Result<int, std::string>> connect_bastion_socket(const SshProfile& p) {
    auto endpoints = co_await resolve_endpoints(p.host, p.port);
    if (!endpoints)
        co_return err(fmt::format("Failed to resolve hostname {} ({})", p.host, endpoints.error().message()));
    if (endpoints.value().empty()) co_return err(fmt::format("Failed to resolve hostname {}", p.host));
    auto connected = co_await connect_first_endpoint(std::move(endpoints).value());
    if (!connected)
        co_return err(fmt::format("Connection to {} failed: {}", p.host, connected.error().message()));
    asio::ip::tcp::socket sock = std::move(connected).value();
    std::error_code nec;
    sock.set_option(asio::ip::tcp::no_delay(true), nec);  // only a latency matter when refused
    // Released, not duplicated: the reactor forgets the descriptor, so a later registration of the
    // same number cannot collide with a stale one.
    std::error_code rec;
    int fd = sock.release(rec);
    if (rec) co_return err(rec.message());
    // Blocking for the set-up; the tunnel switches libssh to non-blocking afterwards.
    int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
    co_return fd;
}

}  // namespace

namespace {

using KeyResult = core::Result<std::shared_ptr<KeyHolder>, LinkOpenError>;

// Cuts the socket of a set-up abandoned half-way (deadline, cancel), so that the blocking call on the
// pool ends at once.
struct CutOnExit {
    std::shared_ptr<detail::SocketCut> cut;
    bool armed = true;
    ~CutOnExit() {
        if (armed && cut) cut->cut();
    }
};

}  // namespace

// Locals live at function scope and no temporary spans a co_await: g++ 12 mishandles both in coroutines.
asio::awaitable<SshOpenResult> ssh_connect_bastion(SshTunnelRequest req_in,
                                                   std::shared_ptr<BlockingPool> pool) {
    auto req = std::make_shared<SshTunnelRequest>(std::move(req_in));
    auto secret = std::make_shared<WipedSecret>(std::move(req->secret));
    req->secret.reset();
    const std::string bastion = bastion_name(req->profile);
    const auto* key_auth = std::get_if<SshAuthKey>(&req->profile.auth);
    std::shared_ptr<KeyHolder> key;
    std::optional<std::shared_ptr<KeyResult>> loaded;
    std::function<std::shared_ptr<KeyResult>()> load_job;
    core::Result<int, std::string> sock = err(std::string());
    CutOnExit cut_on_exit{std::make_shared<detail::SocketCut>()};
    std::function<std::shared_ptr<HandshakeOutcome>()> handshake_job;
    std::optional<std::shared_ptr<HandshakeOutcome>> done;
    std::unique_ptr<SshTunnel> tunnel;

    // Credentials first, before any network traffic.
    if (key_auth) {
        load_job = [path = expand_key_path(key_auth->path, std::getenv("HOME")), secret] {
            return std::make_shared<KeyResult>(load_private_key(path, secret->text));
        };
        loaded = co_await pool->run(load_job);
        if (!loaded || !*loaded)
            co_return err(LinkOpenError{fmt::format("SSH {}: the set-up was cancelled", bastion), {}});
        if (!(*loaded)->ok()) co_return err((*loaded)->error());
        key = (*loaded)->value();
    } else if (!secret->text) {
        co_return err(LinkOpenError{fmt::format("no SSH password saved for {}", login_name(req->profile)),
                                    "Edit the connection and enter the SSH password again."});
    }

    // TCP to the bastion here, then the blocking handshake on the pool.
    sock = co_await connect_bastion_socket(req->profile);
    if (!sock.ok()) co_return err(LinkOpenError{fmt::format("SSH {}: {}", bastion, sock.error()), {}});
    cut_on_exit.cut->fd = sock.value();
    handshake_job = [fd = sock.value(), cut = cut_on_exit.cut, req, secret, key] {
        return std::make_shared<HandshakeOutcome>(run_handshake(fd, cut, *req, secret, key));
    };
    done = co_await pool->run(handshake_job);
    if (!done || !*done)
        co_return err(LinkOpenError{fmt::format("SSH {}: the set-up was cancelled", bastion), {}});
    cut_on_exit.armed = false;
    if ((*done)->error) co_return err(std::move(*(*done)->error));
    ssh_set_blocking((*done)->conn->session, 0);
    (*done)->conn->event = ssh_event_new();
    if (!(*done)->conn->event ||
        ssh_event_add_session((*done)->conn->event, (*done)->conn->session) != SSH_OK)
        co_return err(
            LinkOpenError{fmt::format("SSH {}: could not set up the tunnel's event loop", bastion), {}});
    tunnel = std::make_unique<SshTunnel>(co_await asio::this_coro::executor, std::move((*done)->conn));
    tunnel->set_pinned((*done)->pinned);
    co_return std::move(tunnel);
}

asio::awaitable<SshOpenResult> ssh_open_tunnel(SshTunnelRequest req, std::shared_ptr<BlockingPool> pool) {
    const std::string bastion = bastion_name(req.profile);
    asio::awaitable<SshOpenResult> setup = ssh_connect_bastion(std::move(req), std::move(pool));
    std::optional<SshOpenResult> r = co_await with_deadline(std::move(setup), ssh_setup_limit);
    if (!r)
        co_return err(
            LinkOpenError{fmt::format("SSH {}: no answer in {} s", bastion, ssh_setup_limit.count()),
                          "Check the bastion's address and that this network can reach it."});
    co_return std::move(*r);
}

asio::awaitable<SshProbeResult> ssh_probe_tunnel(SshTunnelRequest req, std::shared_ptr<BlockingPool> pool) {
    asio::awaitable<SshOpenResult> open = ssh_open_tunnel(std::move(req), std::move(pool));
    SshOpenResult r = co_await std::move(open);
    if (!r.ok()) co_return err(std::move(r).error());
    std::optional<std::string> pinned = r.value()->pinned();
    r.value()->release();
    co_return pinned;
}

namespace {

// The tunnel as the byte stream of a link.
class SshByteStream final : public ByteStream {
  public:
    explicit SshByteStream(std::unique_ptr<SshTunnel> t) : t_(std::move(t)) {}
    ~SshByteStream() override { close(); }
    asio::awaitable<std::optional<ReadSome>> read_some(std::span<std::uint8_t> buf,
                                                       Clock::time_point deadline) override {
        auto r = co_await t_->read_some_until(asio::buffer(buf.data(), buf.size()), deadline);
        if (r && r->first == asio::error::eof) r = ReadSome{std::error_code(), 0};
        co_return r;
    }
    std::pair<std::error_code, std::size_t> try_read(std::span<std::uint8_t> buf) override {
        return t_->try_read(asio::buffer(buf.data(), buf.size()));
    }
    asio::awaitable<std::error_code> write_all(std::span<const std::uint8_t> bytes) override {
        if (bytes.empty()) co_return std::error_code();
        co_return co_await t_->write_all(asio::buffer(bytes.data(), bytes.size()));
    }
    void close() override { t_->release(); }

  private:
    std::unique_ptr<SshTunnel> t_;
};

}  // namespace

asio::awaitable<core::Result<std::shared_ptr<ByteStream>, LinkOpenError>> ssh_open_tunnel(
    const SshProfile& ssh, std::optional<std::string> secret, const std::string& host, std::uint16_t port,
    const std::filesystem::path& known_hosts, std::shared_ptr<BlockingPool> pool) {
    if (!pool)
        co_return err(LinkOpenError{fmt::format("SSH {}: no worker for blocking jobs", bastion_name(ssh)),
                                    std::nullopt});
    SshTunnelRequest req{ssh, std::move(secret), host, port, known_hosts};
    asio::awaitable<SshOpenResult> open = ssh_open_tunnel(std::move(req), std::move(pool));
    SshOpenResult r = co_await std::move(open);
    if (!r.ok()) co_return err(std::move(r).error());
    std::shared_ptr<ByteStream> stream = std::make_shared<SshByteStream>(std::move(r.value()));
    co_return stream;
}

// ---------------------------------------------------------------------------------------------
// The tunnel as a byte stream

SshTunnel::SshTunnel(asio::any_io_executor ex, std::unique_ptr<detail::BastionSession> s)
    : s_(std::move(s)), sd_(ex), reader_wake_(ex), writer_wake_(ex) {
    reader_wake_.expires_at(asio::steady_timer::time_point::max());
    writer_wake_.expires_at(asio::steady_timer::time_point::max());
    int fd = ::fcntl(ssh_get_fd(s_->session), F_DUPFD_CLOEXEC, 0);  // asio and libssh each close their own
    if (fd >= 0) {
        // libssh writes straight to the socket it was handed: a full send buffer must not block this thread.
        int flags = ::fcntl(fd, F_GETFL);
        if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
        sd_.assign(fd);
    }
}

SshTunnel::~SshTunnel() {
    release();
}

void SshTunnel::release() {
    if (sd_.is_open()) {
        int fd = sd_.release();
        if (fd >= 0) ::close(fd);
    }
    if (s_) s_->close();
    s_.reset();
    reader_wake_.cancel();
    writer_wake_.cancel();
}

void SshTunnel::shutdown() {
    if (s_ && s_->channel && ssh_channel_is_open(s_->channel)) ssh_channel_send_eof(s_->channel);
}

namespace {

bool session_ended(ssh_session s) {
    return (ssh_get_status(s) & (SSH_CLOSED | SSH_CLOSED_ERROR)) != 0;
}

bool write_pending(ssh_session s) {
    return (ssh_get_poll_flags(s) & SSH_WRITE_PENDING) != 0;
}

}  // namespace

bool SshTunnel::writer_can_proceed() const {
    if (!s_ || !s_->channel || ssh_channel_is_closed(s_->channel) || session_ended(s_->session)) return true;
    if (writer_needs_window_) return ssh_channel_window_size(s_->channel) > 0;
    return !write_pending(s_->session);
}

void SshTunnel::wake_writer_if_ready() {
    if (writer_waiting_ && writer_can_proceed()) writer_wake_.cancel();
}

void SshTunnel::wake_reader() {
    if (reader_waiting_) reader_wake_.cancel();
}

asio::awaitable<std::error_code> SshTunnel::wait_io(Side side) {
    using namespace asio::experimental::awaitable_operators;
    if (!sd_.is_open() || !s_) co_return asio::error::bad_descriptor;
    const bool out = write_pending(s_->session);
    // libssh takes a few KiB off the socket per call, and Asio's reactor reports readiness by edges: bytes
    // left behind raise no new edge. So the socket is asked directly first.
    pollfd pfd{sd_.native_handle(), short(POLLIN | (out ? POLLOUT : 0)), 0};
    if (::poll(&pfd, 1, 0) > 0) {
        auto ex = co_await asio::this_coro::executor;
        if (++ready_rounds_ <= 256) {
            // Ready already: go round again once the io_context's other work had its turn.
            co_await asio::post(ex, asio::use_awaitable);
            co_return std::error_code();
        }
        // Ready every time but nothing moves: breathe instead of spinning.
        ready_rounds_ = 0;
        asio::steady_timer pause(ex, std::chrono::milliseconds(1));
        auto [pec] = co_await pause.async_wait(use_tuple);
        if (pec) co_return pec;
        co_return std::error_code();
    }
    ready_rounds_ = 0;
    const bool reader = side == Side::Reader;
    asio::steady_timer& wake = reader ? reader_wake_ : writer_wake_;
    bool& waiting = reader ? reader_waiting_ : writer_waiting_;
    waiting = true;
    std::error_code ec;
    if (out) {
        auto r = co_await (sd_.async_wait(asio::posix::stream_descriptor::wait_read, use_tuple) ||
                           sd_.async_wait(asio::posix::stream_descriptor::wait_write, use_tuple) ||
                           wake.async_wait(use_tuple));
        if (r.index() != 2) ec = std::visit([](auto& t) { return std::get<0>(t); }, r);
    } else {
        auto r = co_await (sd_.async_wait(asio::posix::stream_descriptor::wait_read, use_tuple) ||
                           wake.async_wait(use_tuple));
        if (r.index() == 0) ec = std::get<0>(std::get<0>(r));
    }
    waiting = false;
    asio::cancellation_state cs = co_await asio::this_coro::cancellation_state;
    if (cs.cancelled() != asio::cancellation_type::none) co_return asio::error::operation_aborted;
    co_return ec;
}

std::pair<std::error_code, std::size_t> SshTunnel::read_now(asio::mutable_buffer buf) {
    if (!s_ || !s_->channel) return {asio::error::eof, 0};
    std::uint32_t want = std::uint32_t(std::min<std::size_t>(buf.size(), 1u << 20));
    int n = ssh_channel_read_nonblocking(s_->channel, buf.data(), want, 0);
    wake_writer_if_ready();  // the read may have taken a window adjustment off the socket
    if (n > 0) return {std::error_code(), std::size_t(n)};
    if (n == SSH_EOF || (n == 0 && (ssh_channel_is_eof(s_->channel) || ssh_channel_is_closed(s_->channel))))
        return {asio::error::eof, 0};
    if (n == SSH_ERROR || session_ended(s_->session)) return {asio::error::connection_reset, 0};
    return {asio::error::would_block, 0};
}

asio::awaitable<std::pair<std::error_code, std::size_t>> SshTunnel::read_some(asio::mutable_buffer buf) {
    auto r = co_await read_some_until(buf, std::chrono::steady_clock::time_point::max());
    co_return r.value_or(std::pair{std::error_code(asio::error::timed_out), std::size_t(0)});
}

asio::awaitable<std::optional<std::pair<std::error_code, std::size_t>>> SshTunnel::read_some_until(
    asio::mutable_buffer buf, std::chrono::steady_clock::time_point deadline) {
    using Read = std::pair<std::error_code, std::size_t>;
    if (buf.size() == 0) co_return Read{std::error_code(), 0};
    // The reader's wake-up timer fires at the deadline; waking the reader cancels it without moving it.
    reader_wake_.expires_at(deadline);
    for (;;) {
        auto r = read_now(buf);
        if (r.first != asio::error::would_block) co_return r;
        if (std::chrono::steady_clock::now() >= deadline) co_return std::nullopt;
        if (auto ec = co_await wait_io(Side::Reader)) co_return Read{ec, 0};
    }
}

std::pair<std::error_code, std::size_t> SshTunnel::try_read(asio::mutable_buffer buf) {
    if (buf.size() == 0) return {std::error_code(), 0};
    auto r = read_now(buf);
    if (r.first == asio::error::eof) return {std::error_code(), 0};
    return r;
}

asio::awaitable<std::error_code> SshTunnel::write_all(asio::const_buffer buf) {
    if (buf.size() == 0) co_return std::error_code(asio::error::invalid_argument);
    const auto* p = static_cast<const char*>(buf.data());
    std::size_t sent = 0;
    // Sends what the channel's window takes now.
    auto send_within_window = [&]() -> bool {
        while (sent < buf.size()) {
            std::uint32_t window = ssh_channel_window_size(s_->channel);
            if (window == 0) return true;
            std::uint32_t chunk = std::uint32_t(std::min<std::size_t>({buf.size() - sent, window, 32768}));
            int n = ssh_channel_write(s_->channel, p + sent, chunk);
            if (n == SSH_ERROR) return false;
            if (n == 0) return true;
            sent += std::size_t(n);
        }
        return true;
    };
    for (;;) {
        if (!s_ || !s_->channel || ssh_channel_is_closed(s_->channel))
            co_return std::error_code(asio::error::broken_pipe);
        if (!send_within_window()) co_return std::error_code(asio::error::connection_reset);
        // Window adjustments come in and queued packets go out only when libssh handles the socket; the
        // channel's data it meets on the way stays buffered for the reader.
        ssh_event_dopoll(s_->event, 0);
        wake_reader();
        if (session_ended(s_->session)) co_return std::error_code(asio::error::connection_reset);
        if (!send_within_window()) co_return std::error_code(asio::error::connection_reset);
        if (sent == buf.size() && !write_pending(s_->session)) co_return std::error_code();
        writer_needs_window_ = sent < buf.size();
        if (auto ec = co_await wait_io(Side::Writer)) co_return ec;
    }
}

}  // namespace korvel::engine
