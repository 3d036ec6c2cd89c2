// SSH tunnels against a real sshd on 127.0.0.1 with its own configuration, host key and user keys.
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "engine_driver.hpp"
#include "engine_fixture.hpp"

#include "korvel/engine/probe.hpp"
#include "ssh.hpp"

// Handed to posix_spawnp, so a child sees the variables that a test has set with setenv.
extern char** environ;

namespace fs = std::filesystem;
using namespace korvel::engine;
using korvel::engine::testing::read_file;
using korvel::engine::testing::write_file;
using namespace std::chrono_literals;

namespace {

// Encrypts the protected client keys and is also what FixedSecrets returns, so both sides stay in
// step.
const std::string pass_phrase = "test pass phrase";

// Runs a program with an argument vector and returns its exit status; stdout (and stderr with `both`) goes
// to `out` when given.
int run(const std::vector<std::string>& args, const fs::path* out = nullptr, bool both = false) {
    // The pointers refer to the strings in `args`, which stay alive until the child has been
    // started. The list has to end with a null pointer.
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    if (out) posix_spawn_file_actions_addopen(&fa, 1, out->c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // The actions run in the order they were added. Descriptor 1 must point to the file before it
    // is copied to 2, or stderr would go to the test's own stdout.
    if (out && both) posix_spawn_file_actions_adddup2(&fa, 1, 2);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, argv[0], &fa, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&fa);
    // posix_spawnp returns the error number itself. A program that could not start gives -1, as
    // does one ended by a signal below, so only 0 means success.
    if (rc != 0) return -1;
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The port is free only at the moment of asking: the acceptor closes on return and another process
// may take the port. The daemon start retries for that reason; other callers just want a port
// where nobody listens.
std::uint16_t free_port() {
    asio::io_context io;
    asio::ip::tcp::acceptor a(io, {asio::ip::make_address("127.0.0.1"), 0});
    return a.local_endpoint().port();
}

// Established TCP connections to a local port, from /proc/net/tcp.
int established_to(std::uint16_t port) {
    std::ifstream in("/proc/net/tcp");
    std::string line;
    // The first line holds the column titles.
    std::getline(in, line);
    int n = 0;
    // The table shows ports as four upper case hex digits, so 5020 is looked for as ":139C".
    const std::string want = fmt::format(":{:04X}", port);
    while (std::getline(in, line)) {
        std::istringstream ls(line);
        std::string sl, local, remote, st;
        ls >> sl >> local >> remote >> st;
        // State 01 is an established connection. Only the local column is compared, so a
        // connection within this machine is counted once, at its server end, and not again for the
        // client's socket.
        if (st == "01" && local.size() >= 5 && local.substr(local.size() - 5) == want) ++n;
    }
    return n;
}

// sshd started by root needs /run/sshd at every login. Daemons of other test processes use it at the same
// time, so it is created when missing and never removed.
::testing::AssertionResult privilege_folder_ready() {
    if (::geteuid() != 0) return ::testing::AssertionSuccess();  // a user's sshd does not use it
    // Another process may create the folder at the same moment; finding it there is as good as
    // having made it.
    if (::mkdir("/run/sshd", 0755) != 0 && errno != EEXIST)
        return ::testing::AssertionFailure() << "cannot create /run/sshd: " << std::strerror(errno);
    return ::testing::AssertionSuccess();
}

// A throwaway sshd on 127.0.0.1. Everything it uses (configuration, keys, pid file, log, port) is its own,
// so test processes running side by side never share a daemon or its files.
struct Sshd {
    fs::path dir;
    // May change with each launch, so read it again after a restart.
    std::uint16_t port = 0;
    // Above 0 while there is a child to stop and reap, otherwise -1. launch() also uses it to tell
    // a daemon that ended from one that never spoke.
    pid_t pid = -1;
    std::string user;
    // Fingerprint of "hostkey", set once by start(). It is not updated when launch() is given
    // another key.
    std::string host_fp;

    // Makes the folder, the keys and the list of accepted keys, then launches the daemon. A failed
    // assertion returns only from this function, so callers check for failures or a running pid
    // afterwards.
    void start(std::uint16_t first_port = 0) {
        std::string t = (fs::temp_directory_path() / "korvel-sshd-XXXXXX").string();
        // mkdtemp replaces the X characters in `t` itself, so it needs a buffer that can be
        // written.
        dir = ::mkdtemp(t.data());
        user = ::getpwuid(::getuid())->pw_name;
        ASSERT_TRUE(privilege_folder_ready());
        // Makes one key pair in the daemon's folder. An empty pass phrase leaves the private key
        // unencrypted.
        auto keygen = [&](const std::vector<std::string>& extra, const std::string& name,
                          const std::string& pass) {
            std::vector<std::string> a = {"ssh-keygen", "-q"};
            a.insert(a.end(), extra.begin(), extra.end());
            a.insert(a.end(), {"-f", (dir / name).string(), "-N", pass, "-C", "korvel-test"});
            ASSERT_EQ(run(a), 0) << name;
        };
        keygen({"-t", "ed25519"}, "hostkey", "");
        keygen({"-t", "ed25519"}, "hostkey2", "");
        keygen({"-t", "ed25519"}, "client_plain", "");
        keygen({"-t", "ed25519"}, "client_enc", pass_phrase);
        // The PEM form encrypts a key differently from the OpenSSH form used for client_enc, so
        // the two cover separate ways of unlocking a key.
        keygen({"-t", "rsa", "-b", "2048", "-m", "PEM"}, "client_rsa_pem", pass_phrase);
        keygen({"-t", "rsa", "-b", "2048"}, "client_rsa", "");
        // All four client keys are accepted, so a failed login with one of them points to the
        // loading of the key and not to the daemon's list.
        write_file(dir / "authorized_keys",
                   read_file(dir / "client_plain.pub") + read_file(dir / "client_enc.pub") +
                       read_file(dir / "client_rsa_pem.pub") + read_file(dir / "client_rsa.pub"));
        fs::path fp_out = dir / "fp.txt";
        ASSERT_EQ(run({"ssh-keygen", "-lf", (dir / "hostkey.pub").string(), "-E", "sha256"}, &fp_out), 0);
        // ssh-keygen prints the key size, the fingerprint and the comment; the second word is the
        // one wanted.
        std::istringstream fp_line(read_file(fp_out));
        std::string bits;
        fp_line >> bits >> host_fp;
        // "SHA256:" is 7 characters and a 32-byte digest in base64 without padding is 43, together
        // 50.
        ASSERT_EQ(host_fp.size(), 50u);
        launch("hostkey", first_port);
    }

    // Starts the daemon on a free port, or first on `first_port` when given. A port picked as free can be
    // taken by another process before the daemon binds it, so the daemon counts as started only once its
    // own log says it listens; a daemon that could not bind is started again on another port.
    void launch(const std::string& hostkey, std::uint16_t first_port = 0) {
        ASSERT_TRUE(fs::exists("/usr/sbin/sshd")) << "no /usr/sbin/sshd (Debian package openssh-server)";
        std::string last_log;
        for (int attempt = 0; attempt < 5; ++attempt) {
            // The requested port is tried once. If the daemon cannot bind it, the later attempts
            // pick a free one.
            port = attempt == 0 && first_port ? first_port : free_port();
            if (spawn(hostkey)) return;
            // spawn() resets pid to -1 when the daemon ended or could not be forked, and only then
            // is another attempt made. A pid still set means that the daemon runs without having
            // said that it listens.
            if (pid > 0) return;  // started but silent: reported already
            // Kept here because the next spawn() empties the log file.
            last_log = read_file(dir / "sshd.log");
        }
        FAIL() << "sshd did not start in 5 attempts; its last log:\n" << last_log;
    }

    // True when the daemon listens on `port`, false when it ended (the port was taken, most likely).
    bool spawn(const std::string& hostkey) {
        // Written again for each attempt, since port and host key can change. StrictModes is off
        // because the key list lies under the shared temporary folder, whose permissions sshd
        // could object to. Password logins are on for the wrong password tests, and root logins
        // for test runs as root.
        write_file(dir / "sshd_config",
                   fmt::format("Port {}\nListenAddress 127.0.0.1\nHostKey {}\nPidFile {}\n"
                               "AuthorizedKeysFile {}\nPasswordAuthentication yes\n"
                               "KbdInteractiveAuthentication no\nPermitRootLogin yes\nUsePAM no\n"
                               "StrictModes no\nAllowTcpForwarding yes\nPermitOpen any\n"
                               "LogLevel VERBOSE\n",
                               port, (dir / hostkey).string(), (dir / "sshd.pid").string(),
                               (dir / "authorized_keys").string()));
        // With -D the daemon does not detach, so the forked pid is the daemon's own and can be
        // waited for. sshd insists on being started by its absolute path.
        std::vector<std::string> args = {
            "/usr/sbin/sshd",           "-D", "-e", "-f", (dir / "sshd_config").string(), "-E",
            (dir / "sshd.log").string()};
        // Built before the fork, so the child has nothing to allocate between fork and exec.
        std::vector<char*> argv;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        // A line left by an earlier launch could otherwise be taken for the new daemon's message.
        write_file(dir / "sshd.log", "");
        const pid_t parent = ::getpid();
        pid = ::fork();
        if (pid < 0) {
            ADD_FAILURE() << "fork: " << std::strerror(errno);
            pid = -1;
            return false;
        }
        if (pid == 0) {
            // The daemon ends with the test, even when the test crashes.
            ::prctl(PR_SET_PDEATHSIG, SIGTERM);
            // If the parent died before prctl took effect, no signal would ever come. The child
            // then has a different parent and ends itself.
            if (::getppid() != parent) ::_exit(1);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        // The full stop belongs to the match: without it, port 4000 would also be found in a line
        // about port 40001.
        const std::string listening = fmt::format("Server listening on 127.0.0.1 port {}.", port);
        for (auto until = std::chrono::steady_clock::now() + 60s; std::chrono::steady_clock::now() < until;) {
            if (read_file(dir / "sshd.log").find(listening) != std::string::npos) return true;
            int status = 0;
            // WNOHANG only looks. Once the child has been reaped its id may be used again by the
            // system, so pid is reset at once and stop_daemon() cannot signal a stranger.
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                pid = -1;
                return false;
            }
            std::this_thread::sleep_for(20ms);
        }
        // pid stays set here, which tells launch() not to try again and lets stop_daemon() end the
        // silent process.
        ADD_FAILURE() << "sshd did not listen within 60 s:\n" << read_file(dir / "sshd.log");
        return false;
    }

    // Waits for the daemon to end and keeps the folder, so launch() can start it again with the
    // same keys. A second call does nothing.
    void stop_daemon() {
        if (pid > 0) {
            ::kill(pid, SIGTERM);
            ::waitpid(pid, nullptr, 0);
            pid = -1;
        }
    }

    void stop() {
        stop_daemon();
        std::error_code ec;
        // The path is empty when start() never ran. Errors go to `ec`, so a failed removal does
        // not throw during clean-up.
        if (!dir.empty()) fs::remove_all(dir, ec);
    }

    // Logs in with the plain client key and runs `true`: the exit status of the ssh client.
    int login(const fs::path& out) const {
        // The client reads no user configuration, asks no questions and keeps no host keys, so the
        // result depends on the daemon alone. `timeout` ends a login that hangs after 60 s.
        return run({"timeout",
                    "60",
                    "ssh",
                    "-F",
                    "/dev/null",
                    "-i",
                    (dir / "client_plain").string(),
                    "-p",
                    std::to_string(port),
                    "-o",
                    "BatchMode=yes",
                    "-o",
                    "StrictHostKeyChecking=no",
                    "-o",
                    "UserKnownHostsFile=/dev/null",
                    "-o",
                    "ConnectTimeout=30",
                    "-o",
                    "LogLevel=ERROR",
                    user + "@127.0.0.1",
                    "true"},
                   &out, true);
    }
};

// Shared by the SshTunnelTest tests: made before the first of them and deleted after the last.
Sshd* sshd = nullptr;

// Daemons of parallel test processes share /run/sshd: one stopping must not take it from the others. Checked
// in a private mount namespace with an empty /run, where the first daemon is the one creating the folder.
TEST(SshdFixture, OneDaemonStoppingLeavesTheOthersWorking) {
    // The variable tells the two roles of this test apart. Without it, the test runs itself again
    // inside the namespace; with it, it is that inner run and does the real check.
    if (std::getenv("KORVEL_SSHD_PRIVATE_RUN") == nullptr) {
        // A trial of the same namespace and mount. Where it fails the test is skipped, so a
        // missing right is not reported as an error in the fixture.
        if (run({"unshare", "--mount", "--propagation", "private", "sh", "-c", "mount -t tmpfs none /run"}) !=
            0)
            GTEST_SKIP()
                << "cannot run on this machine: no private mount namespace here (unshare --mount needs root)";
        std::string t = (fs::temp_directory_path() / "korvel-sshd-ns-XXXXXX").string();
        // This folder only holds the output of the inner run, which is shown when that run fails.
        const fs::path dir = ::mkdtemp(t.data());
        const fs::path out = dir / "out.txt";
        ::setenv("KORVEL_SSHD_PRIVATE_RUN", "1", 1);
        // After -c and its script, sh takes the next argument as $0 and the rest as $@. Here those
        // are this test binary and its filter, so the exec runs just this one test on top of the
        // fresh /run.
        const int rc =
            run({"unshare", "--mount", "--propagation", "private", "sh", "-c",
                 "mount -t tmpfs none /run && exec \"$0\" \"$@\"", fs::read_symlink("/proc/self/exe"),
                 "--gtest_filter=SshdFixture.OneDaemonStoppingLeavesTheOthersWorking"},
                &out, true);
        ::unsetenv("KORVEL_SSHD_PRIVATE_RUN");
        EXPECT_EQ(rc, 0) << read_file(out);
        std::error_code ec;
        fs::remove_all(dir, ec);
        return;
    }
    // The new /run must be empty, otherwise the first daemon would not be the one that creates the
    // folder.
    ASSERT_FALSE(fs::exists("/run/sshd"));
    Sshd first, second;
    first.start();
    second.start();
    // A fatal assertion inside start() only left start(), so it has to be noticed here.
    ASSERT_FALSE(::testing::Test::HasFailure());
    const fs::path out = second.dir / "ssh.txt";
    // This login works while both daemons run. The same login after the first has stopped can then
    // fail only through that stop.
    EXPECT_EQ(second.login(out), 0) << read_file(out);
    first.stop();
    EXPECT_EQ(second.login(out), 0) << read_file(out) << read_file(second.dir / "sshd.log");
    second.stop();
}

// A port picked as free and taken before the daemon binds it: the daemon moves to another port, and the
// fixture never takes the other listener for its daemon.
TEST(SshdFixture, APortTakenMeanwhileIsNotMistakenForTheDaemon) {
    asio::io_context io;
    // Listens for the whole test, so the daemon's first attempt must fail to bind.
    asio::ip::tcp::acceptor taken(io, {asio::ip::make_address("127.0.0.1"), 0});
    const std::uint16_t taken_port = taken.local_endpoint().port();
    Sshd d;
    d.start(taken_port);
    ASSERT_FALSE(::testing::Test::HasFailure());
    // Another port shows that a second attempt was made, and the login shows that the daemon
    // really answers there.
    EXPECT_NE(d.port, taken_port);
    const fs::path out = d.dir / "ssh.txt";
    EXPECT_EQ(d.login(out), 0) << read_file(out);
    d.stop();
}

// A local Modbus TCP device: answers FC03 with register i holding address + i.
asio::awaitable<void> modbus_session(asio::ip::tcp::socket s) {
    for (;;) {
        // Reading all seven header bytes takes in the unit, so the length tells how many bytes are
        // still to come.
        std::uint8_t h[7];
        auto [e1, n1] = co_await asio::async_read(s, asio::buffer(h), use_tuple);
        if (e1) co_return;
        std::size_t len = (std::size_t(h[4]) << 8) | h[5];
        // The length counts the unit and at least a function byte, so 2 is the least and 254 the
        // most. Ending the coroutine closes the socket.
        if (len < 2 || len > 254) co_return;
        // One less than the length, because the unit byte has been read already.
        std::vector<std::uint8_t> pdu(len - 1);
        auto [e2, n2] = co_await asio::async_read(s, asio::buffer(pdu), use_tuple);
        if (e2) co_return;
        std::vector<std::uint8_t> reply;
        // An FC03 request is five bytes: function, address and count. Other requests get an
        // exception with reason 1.
        if (pdu.size() == 5 && pdu[0] == 3) {
            unsigned addr = (unsigned(pdu[1]) << 8) | pdu[2];
            unsigned count = (unsigned(pdu[3]) << 8) | pdu[4];
            reply = {3, std::uint8_t(count * 2)};
            for (unsigned i = 0; i < count; ++i) {
                // Words go high byte first. Four registers from 100 answer 100, 101, 102, 103, so
                // a test can work out each word from its address.
                reply.push_back(std::uint8_t((addr + i) >> 8));
                reply.push_back(std::uint8_t(addr + i));
            }
        } else {
            reply = {std::uint8_t(pdu[0] | 0x80), 1};
        }
        // The header repeats the request's transaction id and unit. The length counts the unit
        // too: four words make a reply of 10 bytes and a length of 11.
        std::vector<std::uint8_t> frame = {
            h[0], h[1], 0, 0, std::uint8_t((reply.size() + 1) >> 8), std::uint8_t(reply.size() + 1), h[6]};
        frame.insert(frame.end(), reply.begin(), reply.end());
        auto [e3, n3] = co_await asio::async_write(s, asio::buffer(frame), use_tuple);
        if (e3) co_return;
    }
}

// Sends back what it reads until the client closes or a write fails, then adds one to `ended`.
// Tests watch that count to see that the device's end of a tunnel was closed. The counter is
// shared, so a session may outlive its Server.
asio::awaitable<void> echo_session(asio::ip::tcp::socket s, std::shared_ptr<int> ended) {
    std::vector<char> buf(8192);
    for (;;) {
        auto [e, n] = co_await s.async_read_some(asio::buffer(buf), use_tuple);
        if (e) break;
        // Only the n bytes just read are returned; the rest of the buffer is old data.
        auto [we, wn] = co_await asio::async_write(s, asio::buffer(buf.data(), n), use_tuple);
        if (we) break;
    }
    ++*ended;
}

// A listener on 127.0.0.1 that serves each client with a session kind.
struct Server {
    asio::ip::tcp::acceptor acceptor;
    std::shared_ptr<int> ended = std::make_shared<int>(0);
    // The system picks the port, and it is known as soon as the constructor returns.
    Server(asio::io_context& io, bool modbus) : acceptor(io, {asio::ip::make_address("127.0.0.1"), 0}) {
        asio::co_spawn(io, accept(modbus), asio::detached);
    }
    std::uint16_t port() const { return acceptor.local_endpoint().port(); }
    asio::awaitable<void> accept(bool modbus) {
        for (;;) {
            auto [e, s] = co_await acceptor.async_accept(use_tuple);
            // Closing the acceptor makes the waiting accept fail, which ends this loop.
            if (e) co_return;
            // Only echo sessions report their end; with a Modbus device `ended` stays 0.
            if (modbus)
                asio::co_spawn(acceptor.get_executor(), modbus_session(std::move(s)), asio::detached);
            else
                asio::co_spawn(acceptor.get_executor(), echo_session(std::move(s), ended), asio::detached);
        }
    }
};

class SshTunnelTest : public ::testing::Test {
  protected:
    // One daemon serves the whole suite, so a test that restarts it must leave one running with
    // "hostkey".
    static void SetUpTestSuite() {
        sshd = new Sshd;
        sshd->start();
    }
    static void TearDownTestSuite() {
        sshd->stop();
        delete sshd;
        sshd = nullptr;
    }
    void SetUp() override {
        // A daemon that failed to start makes each test stop here, before it waits for connections
        // that cannot work.
        ASSERT_TRUE(sshd && sshd->pid > 0);
        std::string t = (fs::temp_directory_path() / "korvel-ssht-XXXXXX").string();
        tmp = ::mkdtemp(t.data());
        // Neither the file nor its parent folders exist yet. Tests that write it themselves create
        // the folders first, the others rely on the first pin to do so.
        known_hosts = tmp / "config" / "korvel" / "ssh_known_hosts.json";
        pool = std::make_shared<BlockingPool>(io.get_executor());
    }
    void TearDown() override {
        // The pool is shut down before the folder is removed, because its work may still use files
        // in there.
        pool->shutdown();
        std::error_code ec;
        fs::remove_all(tmp, ec);
    }

    // The secret is the password or the key's pass phrase, depending on `auth`. The device address
    // is meant as the bastion sees it, which here is the same machine.
    SshTunnelRequest request(SshAuth auth, std::optional<std::string> secret, std::uint16_t device_port) {
        return SshTunnelRequest{SshProfile{"127.0.0.1", sshd->port, sshd->user, std::move(auth)},
                                std::move(secret), "127.0.0.1", device_port, known_hosts};
    }
    // Takes the key by its name in the daemon's folder and uses the unencrypted one by default.
    SshTunnelRequest key_request(std::uint16_t device_port, const std::string& key = "client_plain",
                                 std::optional<std::string> pass = std::nullopt) {
        return request(SshAuthKey{(sshd->dir / key).string()}, std::move(pass), device_port);
    }

    // Runs a coroutine to its end on the test's io_context, within a bound.
    template <typename T>
    T drive(asio::awaitable<T> op) {
        // Empty until the operation ends, which is also how the loop below knows when to stop. T
        // needs no default constructor this way.
        std::optional<T> out;
        // The lambda captures nothing and gets what it needs as parameters. Parameters are kept in
        // the coroutine's own frame, while captures would die with the lambda.
        auto body = [](asio::awaitable<T> o, std::optional<T>* dst) -> asio::awaitable<void> {
            dst->emplace(co_await std::move(o));
        };
        // Thrown on from inside run_one_for, so an exception in the operation reaches the test.
        asio::co_spawn(io, body(std::move(op), &out), [](std::exception_ptr e) {
            if (e) std::rethrow_exception(e);
        });
        // An io_context that ran out of work stays stopped and would return from each run at once,
        // so it is restarted before each use.
        io.restart();
        for (auto until = std::chrono::steady_clock::now() + 30s;
             !out && std::chrono::steady_clock::now() < until;)
            io.run_one_for(100ms);
        if (!out) throw std::runtime_error("the operation did not end within 30 s");
        return std::move(*out);
    }
    // Runs the io_context until `done` holds or 5 s are over. It does not report which, so callers
    // check the condition again afterwards.
    void settle(std::function<bool()> done) {
        io.restart();
        for (auto until = std::chrono::steady_clock::now() + 5s;
             !done() && std::chrono::steady_clock::now() < until;)
            io.run_one_for(20ms);
    }

    SshOpenResult open(SshTunnelRequest req) { return drive(ssh_open_tunnel(std::move(req), pool)); }

    // The name under which a pin is stored. It contains the port, so the same bastion on another
    // port counts as a new one.
    std::string bastion() const { return fmt::format("127.0.0.1:{}", sshd->port); }
    std::string login() const { return fmt::format("{}@127.0.0.1:{}", sshd->user, sshd->port); }

    // Declared first and so destroyed last, after the pool that works with its executor.
    asio::io_context io;
    fs::path tmp;
    fs::path known_hosts;
    std::shared_ptr<BlockingPool> pool;
};

// One Modbus TCP request through the tunnel; the reply's words.
asio::awaitable<std::vector<std::uint16_t>> read_holding(SshTunnel& t, std::uint16_t tid, std::uint16_t addr,
                                                         std::uint16_t count) {
    // Length 6, unit 1 and function 3 are fixed. Only the low byte of the count is sent, which is
    // enough for the 125 registers a read may ask for.
    std::vector<std::uint8_t> req = {std::uint8_t(tid >> 8),
                                     std::uint8_t(tid),
                                     0,
                                     0,
                                     0,
                                     6,
                                     1,
                                     3,
                                     std::uint8_t(addr >> 8),
                                     std::uint8_t(addr),
                                     0,
                                     std::uint8_t(count)};
    // write_all returns an error code, so a true value means that the write failed. Failures in
    // this function end in an empty list.
    if (co_await t.write_all(asio::buffer(req))) co_return std::vector<std::uint16_t>{};
    std::vector<std::uint8_t> got;
    std::uint8_t buf[300];
    // A reply is 7 + 2 + 2 x count bytes and may come in several parts, so reads are added up
    // until it is complete.
    while (got.size() < 9u + 2u * count) {
        auto [ec, n] = co_await t.read_some(asio::buffer(buf));
        if (ec) co_return std::vector<std::uint16_t>{};
        got.insert(got.end(), buf, buf + n);
    }
    std::vector<std::uint16_t> words;
    // Another transaction id or function is not the answer to this request and gives no words.
    if (got[0] != req[0] || got[1] != req[1] || got[7] != 3) co_return words;
    for (std::size_t i = 0; i < count; ++i)
        words.push_back(std::uint16_t((got[9 + 2 * i] << 8) | got[10 + 2 * i]));
    co_return words;
}

asio::awaitable<bool> echo_round_trip(SshTunnel& t, std::size_t size) {
    std::string data(size, '\0');
    // i * 7 alone would repeat every 256 bytes. The slow second term shifts the pattern, so byte 0
    // is 0 but byte 256 is 1, and a lost or doubled block is noticed.
    for (std::size_t i = 0; i < size; ++i) data[i] = char((i * 7 + i / 251) & 0xFF);
    if (co_await t.write_all(asio::buffer(data))) co_return false;
    std::string back;
    std::vector<char> buf(16384);
    while (back.size() < size) {
        auto [ec, n] = co_await t.read_some(asio::buffer(buf));
        if (ec) co_return false;
        back.append(buf.data(), n);
    }
    co_return back == data;
}

TEST_F(SshTunnelTest, FirstConnectionPinsTheKeyAndCarriesModbus) {
    Server device(io, true);
    std::vector<std::pair<std::string, std::string>> pins;
    // The callback is set for the whole process and refers to the local `pins`. It is removed
    // right after the open, before an assertion can leave the test.
    set_ssh_pin_log([&](const std::string& b, const std::string& fp) { pins.emplace_back(b, fp); });
    auto r = open(key_request(device.port()));
    set_ssh_pin_log(nullptr);
    ASSERT_TRUE(r.ok()) << r.error().message;
    // pinned() has a value only when this very open stored the key; the second open below has
    // none.
    EXPECT_EQ(r.value()->pinned(), sshd->host_fp);
    EXPECT_EQ(pins, (std::vector<std::pair<std::string, std::string>>{{bastion(), sshd->host_fp}}));
    // The whole text is compared, indentation and missing last newline included. Doubled braces
    // are fmt's way to write a single one.
    EXPECT_EQ(read_file(known_hosts), fmt::format("{{\n  \"{}\": \"{}\"\n}}", bastion(), sshd->host_fp));

    auto words = drive(read_holding(*r.value(), 1, 100, 4));
    EXPECT_EQ(words, (std::vector<std::uint16_t>{100, 101, 102, 103}));
    words = drive(read_holding(*r.value(), 2, 7, 125));
    ASSERT_EQ(words.size(), 125u);
    // The last of 125 words from address 7 is 7 + 124 = 131.
    EXPECT_EQ(words[124], 131);

    // The same bastion again: accepted, nothing pinned, the file untouched.
    auto before = fs::last_write_time(known_hosts);
    auto again = open(key_request(device.port()));
    ASSERT_TRUE(again.ok()) << again.error().message;
    EXPECT_FALSE(again.value()->pinned());
    EXPECT_EQ(fs::last_write_time(known_hosts), before);
    EXPECT_EQ(drive(read_holding(*again.value(), 3, 0, 1)), std::vector<std::uint16_t>{0});
}

TEST_F(SshTunnelTest, LargeTransfersFollowTheChannelWindow) {
    Server echo(io, false);
    auto r = open(key_request(echo.port()));
    ASSERT_TRUE(r.ok()) << r.error().message;
    // A few bytes first, so that a tunnel that does not work at all is told apart from one that
    // stalls on a full window.
    EXPECT_TRUE(drive(echo_round_trip(*r.value(), 5)));
    // 3 MiB in 64 KiB steps: several times the channel's window in each direction.
    for (int i = 0; i < 48; ++i) ASSERT_TRUE(drive(echo_round_trip(*r.value(), 64 * 1024))) << i;
    // An empty write is refused with an error instead of counting as done.
    EXPECT_EQ(drive(r.value()->write_all(asio::const_buffer())),
              std::error_code(asio::error::invalid_argument));
}

// One reader and one writer at once: each takes bytes off the socket the other may be waiting for.
asio::awaitable<bool> echo_both_ways_at_once(SshTunnel& t, std::size_t size) {
    using namespace asio::experimental::awaitable_operators;
    // Shared by both coroutines, so the text lives as long as either of them needs it.
    auto data = std::make_shared<std::string>(size, '\0');
    for (std::size_t i = 0; i < size; ++i) (*data)[i] = char((i * 13 + i / 509) & 0xFF);
    auto writer = [](SshTunnel& tt, std::shared_ptr<std::string> d) -> asio::awaitable<bool> {
        // Writes of 3000 bytes against reads of up to 1000 keep the two sides out of step, so each
        // often has to wait while the other works on the same socket.
        for (std::size_t at = 0; at < d->size(); at += 3000) {
            std::size_t n = std::min<std::size_t>(3000, d->size() - at);
            if (co_await tt.write_all(asio::buffer(d->data() + at, n))) co_return false;
        }
        co_return true;
    };
    auto reader = [](SshTunnel& tt, std::shared_ptr<std::string> d) -> asio::awaitable<bool> {
        std::string back;
        std::vector<char> buf(1000);
        while (back.size() < d->size()) {
            auto [ec, n] = co_await tt.read_some(asio::buffer(buf));
            if (ec) co_return false;
            back.append(buf.data(), n);
        }
        co_return back == *d;
    };
    asio::awaitable<bool> w = writer(t, data);
    asio::awaitable<bool> rd = reader(t, data);
    // The && operator for awaitables runs both at the same time, waits for both and gives both
    // results. Awaiting one after the other would not test the overlap.
    auto [wrote, read] = co_await (std::move(w) && std::move(rd));
    co_return wrote&& read;
}

TEST_F(SshTunnelTest, ReadingWhileWritingNeverMissesBytes) {
    Server echo(io, false);
    auto r = open(key_request(echo.port()));
    ASSERT_TRUE(r.ok()) << r.error().message;
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(drive(echo_both_ways_at_once(*r.value(), 1024 * 1024))) << i;
    // Bytes left over from the rounds before would show up in this short echo as wrong data.
    EXPECT_TRUE(drive(echo_round_trip(*r.value(), 7)));
}

TEST_F(SshTunnelTest, ReadGivesUpAtItsDeadlineAndTheTunnelStaysUsable) {
    Server device(io, true);
    auto r = open(key_request(device.port()));
    ASSERT_TRUE(r.ok()) << r.error().message;
    std::uint8_t buf[16];
    // The device says nothing unasked: only the deadline ends this read.
    auto none = drive(r.value()->read_some_until(
        asio::buffer(buf), std::chrono::steady_clock::now() + std::chrono::milliseconds(50)));
    // No value means that the deadline passed, which is different from an error or an end of
    // stream.
    EXPECT_FALSE(none.has_value());
    // The read that was given up must not take the first bytes of this answer with it.
    EXPECT_EQ(drive(read_holding(*r.value(), 1, 100, 2)), (std::vector<std::uint16_t>{100, 101}));
}

TEST_F(SshTunnelTest, KeysWithAPassPhrase) {
    Server echo(io, false);
    struct Case {
        std::string key;
        std::optional<std::string> pass;
        std::optional<std::string> message;  // none: works
    };
    // Both encrypted forms are opened with the right phrase, with none and with a wrong one, and
    // must give the same message for the same mistake. The unencrypted RSA key works without a
    // phrase.
    const std::vector<Case> cases = {
        {"client_enc", pass_phrase, std::nullopt},
        {"client_rsa_pem", pass_phrase, std::nullopt},
        {"client_rsa", std::nullopt, std::nullopt},
        {"client_enc", std::nullopt,
         "The private key is protected by a passphrase: fill in the key passphrase."},
        {"client_rsa_pem", std::nullopt,
         "The private key is protected by a passphrase: fill in the key passphrase."},
        {"client_enc", "wrong", "Couldn't unlock the private key: the passphrase is wrong."},
        {"client_rsa_pem", "wrong", "Couldn't unlock the private key: the passphrase is wrong."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key + (c.pass ? " with " + *c.pass : " without pass phrase"));
        // Each case opens a tunnel of its own, so a wrong phrase cannot profit from a key unlocked
        // before.
        auto r = open(key_request(echo.port(), c.key, c.pass));
        if (!c.message) {
            ASSERT_TRUE(r.ok()) << r.error().message;
            EXPECT_TRUE(drive(echo_round_trip(*r.value(), 100)));
            continue;
        }
        ASSERT_FALSE(r.ok());
        EXPECT_EQ(r.error().message, *c.message);
        EXPECT_EQ(r.error().hint, "Key file: " + (sshd->dir / c.key).string());
    }
}

TEST_F(SshTunnelTest, KeyFileProblemsComeBeforeAnyTraffic) {
    // The bastion port is closed: a key problem must be reported before the network is touched.
    auto req = key_request(1, "no-such-key");
    // Nobody listens on this port, so reaching for the network first would give a connection error
    // instead of the key message.
    req.profile.port = free_port();
    auto r = open(req);
    ASSERT_FALSE(r.ok());
    // rfind with position 0 finds the text only at the very start. The rest comes from the library
    // that loads the key and is not compared.
    EXPECT_EQ(r.error().message.rfind("failed to load private key: ", 0), 0u) << r.error().message;
    EXPECT_EQ(r.error().hint, "Key file: " + (sshd->dir / "no-such-key").string());

    write_file(tmp / "not-a-key", "hello\n");
    req = request(SshAuthKey{(tmp / "not-a-key").string()}, std::nullopt, 1);
    req.profile.port = free_port();
    r = open(req);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message.rfind("failed to load private key: ", 0), 0u) << r.error().message;

    // A "~/" path is read from HOME, and the hint shows the path tried.
    const char* old_home = std::getenv("HOME");
    // Copied, because the pointer from getenv may no longer be valid once HOME is set again.
    std::string saved = old_home ? old_home : "";
    ::setenv("HOME", tmp.c_str(), 1);
    req = request(SshAuthKey{"~/.ssh/id_missing"}, std::nullopt, 1);
    req.profile.port = free_port();
    r = open(req);
    // HOME is put back before the assertions, so that a failure here does not leave the later
    // tests with the temporary one.
    if (old_home)
        ::setenv("HOME", saved.c_str(), 1);
    else
        ::unsetenv("HOME");
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().hint, "Key file: " + (tmp / ".ssh/id_missing").string());
    // Without this file it is clear that no bastion was met and no key pinned in the three
    // attempts.
    EXPECT_FALSE(fs::exists(known_hosts));
}

TEST_F(SshTunnelTest, PasswordMissingOrWrong) {
    // A password login without a saved password is refused before the bastion is contacted, so no
    // pin file appears.
    auto r = open(request(SshAuthPassword{}, std::nullopt, 1));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message, "no SSH password saved for " + login());
    EXPECT_EQ(r.error().hint, "Edit the connection and enter the SSH password again.");
    EXPECT_FALSE(fs::exists(known_hosts));

    // The test user's password is unknown, so any password is wrong; the key is pinned all the same.
    r = open(request(SshAuthPassword{}, std::string("not the password"), 1));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message, "SSH authentication failed for " + login());
    EXPECT_EQ(r.error().hint, "Check the SSH user and password.");
    // SSH checks the host key before the user logs in, so a failed login still leaves the pin.
    EXPECT_EQ(load_known_hosts(known_hosts).value().at(bastion()), sshd->host_fp);
}

TEST_F(SshTunnelTest, KeyTheBastionDoesNotAccept) {
    // A valid key that is missing from the daemon's list of accepted keys, so it loads well and is
    // refused only at login.
    ASSERT_EQ(run({"ssh-keygen", "-q", "-t", "ed25519", "-f", (tmp / "stranger").string(), "-N", ""}), 0);
    auto r = open(request(SshAuthKey{(tmp / "stranger").string()}, std::nullopt, 1));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message, "SSH authentication failed for " + login());
    EXPECT_EQ(r.error().hint, "Check the SSH user, and that the bastion accepts this key.");
}

TEST_F(SshTunnelTest, ReplacedHostKeyIsAMismatchAndThePinStays) {
    // A well-formed fingerprint that differs from the daemon's.
    const std::string other = "SHA256:47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU";
    fs::create_directories(known_hosts.parent_path());
    const std::string text = fmt::format("{{\n  \"{}\": \"{}\"\n}}", bastion(), other);
    write_file(known_hosts, text);
    Server echo(io, false);
    auto r = open(key_request(echo.port()));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message, fmt::format("SSH host key mismatch for {}: expected {}, got {}", bastion(),
                                             other, sshd->host_fp));
    EXPECT_EQ(
        r.error().hint,
        fmt::format("The bastion was reconfigured, or someone is intercepting the connection. Remove its "
                    "entry from {} only if you're sure the change is legitimate.",
                    known_hosts.string()));
    // A refused key must not replace the stored one, or the next attempt would be let through.
    EXPECT_EQ(read_file(known_hosts), text);
    EXPECT_EQ(*echo.ended, 0);  // never got as far as a channel
}

// The connection window's check: the tunnel opened once on a runtime of its own and closed again. A
// first meeting names the pin it made; a changed key is refused and the first pin stands.
TEST_F(SshTunnelTest, ProbeNamesAFirstPinAndNeverRepinsAMismatch) {
    // The kernel completes the device's connections on its listening socket; nothing needs to accept them.
    asio::ip::tcp::acceptor device(io, {asio::ip::make_address("127.0.0.1"), 0});
    const std::uint16_t device_port = device.local_endpoint().port();
    const SshProfile profile{"127.0.0.1", sshd->port, sshd->user, SshAuthKey{(sshd->dir / "client_plain").string()}};
    // Called directly and not through drive(), since the probe runs its own runtime and returns
    // when it is done.
    auto first = probe_ssh_tunnel(profile, std::nullopt, "127.0.0.1", device_port, known_hosts);
    ASSERT_TRUE(first.ok()) << first.error().message;
    EXPECT_EQ(first.value(), sshd->host_fp);
    auto again = probe_ssh_tunnel(profile, std::nullopt, "127.0.0.1", device_port, known_hosts);
    ASSERT_TRUE(again.ok()) << again.error().message;
    // The key is known by now, so the probe succeeds but has no new pin to name.
    EXPECT_EQ(again.value(), std::nullopt);

    const std::string other = "SHA256:47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU";
    const std::string text = fmt::format("{{\n  \"{}\": \"{}\"\n}}", bastion(), other);
    write_file(known_hosts, text);
    auto mismatch = probe_ssh_tunnel(profile, std::nullopt, "127.0.0.1", device_port, known_hosts);
    ASSERT_FALSE(mismatch.ok());
    EXPECT_EQ(mismatch.error().message,
              fmt::format("SSH host key mismatch for {}: expected {}, got {}", bastion(), other, sshd->host_fp));
    EXPECT_EQ(read_file(known_hosts), text);
}

TEST_F(SshTunnelTest, ProbeWithAWrongPassword) {
    const SshProfile profile{"127.0.0.1", sshd->port, sshd->user, SshAuthPassword{}};
    // The device port is never tried, because the login fails before a channel is asked for.
    auto r = probe_ssh_tunnel(profile, std::string("not the password"), "127.0.0.1", 1, known_hosts);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message, "SSH authentication failed for " + login());
    EXPECT_EQ(r.error().hint, "Check the SSH user and password.");
}

TEST_F(SshTunnelTest, InvalidKnownHostsFileRefusesTheKey) {
    fs::create_directories(known_hosts.parent_path());
    // Valid JSON, but a list where an object of names and fingerprints is expected. Treating it as
    // empty would pin any key and overwrite what the user has there.
    write_file(known_hosts, "[]");
    auto r = open(key_request(1));
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(
        r.error().message.rfind(
            fmt::format("SSH {}: host key refused: {} is not valid: ", bastion(), known_hosts.string()), 0),
        0u)
        << r.error().message;
    EXPECT_FALSE(r.error().hint);
    EXPECT_EQ(read_file(known_hosts), "[]");
}

TEST_F(SshTunnelTest, DeviceTheBastionCannotReach) {
    // Bound and never listening: connections are refused, and no other process can take the port meanwhile.
    asio::ip::tcp::acceptor bound(io);
    bound.open(asio::ip::tcp::v4());
    bound.bind({asio::ip::make_address("127.0.0.1"), 0});
    const std::uint16_t closed = bound.local_endpoint().port();
    auto r = open(key_request(closed));
    ASSERT_FALSE(r.ok());
    // Only the start is compared, since the reason after the colon is not written by the test.
    EXPECT_EQ(r.error().message.rfind(
                  fmt::format("the bastion {} could not reach 127.0.0.1:{}: ", bastion(), closed), 0),
              0u)
        << r.error().message;
    EXPECT_EQ(r.error().hint,
              "The device address is resolved and dialled by the bastion: use the address it sees.");
}

TEST_F(SshTunnelTest, BastionThatNeverSpeaks) {
    // Accepts TCP (the kernel completes the handshake into the backlog) and never sends a banner.
    asio::ip::tcp::acceptor mute(io, {asio::ip::make_address("127.0.0.1"), 0});
    const auto port = mute.local_endpoint().port();
    auto req = key_request(1);
    req.profile.port = port;
    // This takes the full 10 s limit of the open, which fits within the 30 s of drive().
    auto r = open(req);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().message, fmt::format("SSH 127.0.0.1:{}: no answer in 10 s", port));
    EXPECT_EQ(r.error().hint, "Check the bastion's address and that this network can reach it.");
    // The socket may be closed a little after the result is there, so the test allows time for it.
    settle([&] { return established_to(port) == 0; });
    EXPECT_EQ(established_to(port), 0);  // the socket was closed
}

TEST_F(SshTunnelTest, NothingStaysOpenAfterARelease) {
    Server echo(io, false);
    // Connections of earlier tests may still be open, so the count is compared with this start and
    // not with zero.
    const int before = established_to(sshd->port);
    auto probed = drive(ssh_probe_tunnel(key_request(echo.port()), pool));
    ASSERT_TRUE(probed.ok()) << probed.error().message;
    EXPECT_EQ(probed.value(), sshd->host_fp);  // the first meeting pinned it
    // Both ends are watched: the echo session ends when the bastion closes the device side, and
    // the connection to sshd disappears from the system's table.
    settle([&] { return *echo.ended == 1 && established_to(sshd->port) == before; });
    EXPECT_EQ(*echo.ended, 1);
    EXPECT_EQ(established_to(sshd->port), before);

    auto r = open(key_request(echo.port()));
    ASSERT_TRUE(r.ok()) << r.error().message;
    EXPECT_TRUE(drive(echo_round_trip(*r.value(), 10)));
    r.value()->release();
    // The second session to end brings the count to 2, counted on from the probe above.
    settle([&] { return *echo.ended == 2 && established_to(sshd->port) == before; });
    EXPECT_EQ(*echo.ended, 2);
    EXPECT_EQ(established_to(sshd->port), before);
    // Reads on a released tunnel end, writes fail.
    std::uint8_t b[4];
    EXPECT_EQ(drive(r.value()->read_some(asio::buffer(b))).first, std::error_code(asio::error::eof));
    // write_all gives an error code, so a true value is the expected failure.
    EXPECT_TRUE(drive(r.value()->write_all(asio::buffer(b))));
}

asio::awaitable<void> accept_and_close(asio::ip::tcp::acceptor& a) {
    // The accepted socket is destroyed when the coroutine ends, and that closes the connection.
    auto [e, s] = co_await a.async_accept(use_tuple);
    (void)e;
}

TEST_F(SshTunnelTest, DeviceEndingTheChannelIsEndOfStream) {
    // A device that closes at once: the bastion ends the channel, reads report end of stream.
    asio::ip::tcp::acceptor closer(io, {asio::ip::make_address("127.0.0.1"), 0});
    asio::co_spawn(io, accept_and_close(closer), asio::detached);
    auto r = open(key_request(closer.local_endpoint().port()));
    ASSERT_TRUE(r.ok()) << r.error().message;
    std::uint8_t b[16];
    // The tunnel opens well, because the device did accept. Its end shows only in the first read,
    // as end of stream with no bytes.
    auto [ec, n] = drive(r.value()->read_some(asio::buffer(b)));
    EXPECT_EQ(ec, std::error_code(asio::error::eof));
    EXPECT_EQ(n, 0u);
}

TEST_F(SshTunnelTest, UserSshConfigIsIgnored) {
    // A HOME whose ssh configuration would send the connection elsewhere through a ProxyCommand.
    fs::path home = tmp / "home";
    fs::create_directories(home / ".ssh");
    // The ProxyCommand would create this file, so its absence proves that the command never ran.
    const fs::path marker = tmp / "proxy-ran";
    write_file(home / ".ssh" / "config",
               fmt::format("Host *\n  ProxyCommand /usr/bin/touch {}\n  HostName 192.0.2.1\n"
                           "  Port 1\n  User nobody\n",
                           marker.string()));
    const char* old_home = std::getenv("HOME");
    std::string saved = old_home ? old_home : "";
    ::setenv("HOME", home.c_str(), 1);
    Server device(io, true);
    auto r = open(key_request(device.port()));
    // Restored before the assertions, as a failing one would leave the test at once.
    if (old_home)
        ::setenv("HOME", saved.c_str(), 1);
    else
        ::unsetenv("HOME");
    ASSERT_TRUE(r.ok()) << r.error().message;
    // Words from the right device show that the host, port and user of the profile were used, not
    // those of the configuration file.
    EXPECT_EQ(drive(read_holding(*r.value(), 9, 40, 2)), (std::vector<std::uint16_t>{40, 41}));
    EXPECT_FALSE(fs::exists(marker));
}

TEST_F(SshTunnelTest, BastionWithANewHostKeyAfterARestart) {
    // The pin of the first key stands; the same bastion restarted with another key is refused.
    Server echo(io, false);
    auto r = open(key_request(echo.port()));
    ASSERT_TRUE(r.ok()) << r.error().message;
    // The tunnel is given up before its daemon is stopped.
    r.value()->release();
    const std::string pinned = read_file(known_hosts);
    const std::uint16_t old_port = sshd->port;
    sshd->stop_daemon();
    sshd->launch("hostkey2");
    // The new daemon listens on another port: carry the pin over to its name.
    auto hosts = load_known_hosts(known_hosts).value();
    // Pins are stored by address and port. Without this step the daemon on its new port would be a
    // first meeting, and its key would be pinned instead of refused.
    write_file(known_hosts, known_hosts_text({{bastion(), hosts.at(fmt::format("127.0.0.1:{}", old_port))}}));
    const std::string text = read_file(known_hosts);
    auto again = open(key_request(echo.port()));
    // The daemon with the usual key comes back before the assertions, because the other tests
    // compare against host_fp and need it running even if this test fails.
    sshd->stop_daemon();
    sshd->launch("hostkey");
    ASSERT_FALSE(again.ok());
    EXPECT_NE(again.error().message.find("host key mismatch for"), std::string::npos)
        << again.error().message;
    EXPECT_EQ(read_file(known_hosts), text);
}

// The connection task polls a Modbus TCP device through the tunnel, with the key's pass phrase from the
// secret source.
struct FixedSecrets : SecretSource {
    // Each question asked, in order. The lock guards it because the engine may ask from a thread
    // other than the test's.
    std::vector<std::pair<std::string, SecretKind>> asked;
    std::mutex mu;
    korvel::core::Result<std::optional<std::string>, std::string> get(const std::string& id,
                                                                      SecretKind kind) override {
        std::lock_guard lock(mu);
        asked.emplace_back(id, kind);
        // The same phrase for any connection and kind, so the test checks what was asked by
        // looking at `asked`.
        return std::optional<std::string>(pass_phrase);
    }
};

TEST_F(SshTunnelTest, ConnectionTaskPollsThroughTheTunnel) {
    // The device gets its own io_context and thread, because the test's own is not being run while
    // it waits for the engine.
    asio::io_context device_io;
    Server device(device_io, true);
    // Keeps run() from returning if the device has nothing to do for a moment.
    auto guard = asio::make_work_guard(device_io);
    std::thread device_thread([&] { device_io.run(); });

    // The map lies in the folder given to the driver, and the device profile below names it by
    // file name alone.
    write_file(tmp / "t.json",
               R"({"title": "T", "registers": [{"address": 100, "name": "a", "type": "uint16"},)"
               R"({"address": 101, "name": "b", "type": "uint16"}]})");
    auto secrets = std::make_shared<FixedSecrets>();
    auto context = std::make_shared<LinkContext>();
    context->known_hosts = known_hosts;
    context->secrets = secrets;
    {
        korvel::engine::testing::EngineDriver driver(tmp, context);
        ConnectionProfile p;
        p.id = "tunnelled";
        p.name = p.id;
        TcpTransport t;
        // Host and port are dialled by the bastion, not by the engine.
        t.host = "127.0.0.1";
        t.port = device.port();
        t.ssh =
            SshProfile{"127.0.0.1", sshd->port, sshd->user, SshAuthKey{(sshd->dir / "client_enc").string()}};
        p.transport = t;
        p.timeout_ms = 1000;
        DeviceProfile d;
        d.unit = 1;
        d.name = "u1";
        d.map_file = "t.json";
        d.interval_ms = 50;
        p.devices = {d};
        driver.send(cmd::OpenConnection{p});
        // Waits until both registers have arrived. 20 s leave room for unlocking the key, the
        // login and the first poll.
        bool ok = driver.wait_for(
            [](const SharedState& s) {
                const ConnStatus* c = find_conn_status(s.connections, "tunnelled");
                return c && !c->units.empty() && c->units[0].values.size() == 2 &&
                       c->units[0].values[1].present;
            },
            20s);
        EXPECT_TRUE(ok);
        driver.read([&](const SharedState& s) {
            const ConnStatus* c = find_conn_status(s.connections, "tunnelled");
            EXPECT_TRUE(std::holds_alternative<link_state::Connected>(c->link));
            // The device answers with the address as the value, so 100 and 101 show that the words
            // are in their right places.
            EXPECT_EQ(c->units[0].values[0].words[0], 100);
            EXPECT_EQ(c->units[0].values[1].words[0], 101);
            return 0;
        });
        // The engine is stopped before the pin file, the questions and the connections are looked
        // at, so nothing changes them during the checks.
        driver.shutdown();
    }
    EXPECT_EQ(load_known_hosts(known_hosts).value().at(bastion()), sshd->host_fp);
    {
        std::lock_guard lock(secrets->mu);
        ASSERT_FALSE(secrets->asked.empty());
        // The first question must be for the key's pass phrase and carry the id of the connection,
        // since that is how the secret is found.
        EXPECT_EQ(secrets->asked[0],
                  (std::pair<std::string, SecretKind>{"tunnelled", SecretKind::SshKeyPassphrase}));
    }
    // The engine's end closed the tunnel: the device saw its connection end.
    settle([&] { return established_to(sshd->port) == 0; });
    EXPECT_EQ(established_to(sshd->port), 0);
    // Releases the guard, stops the loop and then joins. A thread that is still joinable when
    // destroyed would end the whole test program.
    guard.reset();
    device_io.stop();
    device_thread.join();
}

}  // namespace
