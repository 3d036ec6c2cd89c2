/*
 * Runs one connection check on a worker thread and turns its outcome into a title, a detail and
 * two flags. A press validates the draft, makes a channel, moves the sending end into a thread
 * body and keeps the receiving end in the returned state. The body runs one probe, words the
 * outcome with the matching report function and sends it. Each frame the poll swaps a running
 * state for a finished one once the report is in, and the status line is derived from whichever
 * state is held.
 */
#include "model/views/connection/connection_test.hpp"

#include "model/desktop/port_description.hpp"
#include "model/desktop/serial_ports.hpp"

#include <pthread.h>

#include <cerrno>
#include <exception>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "korvel/core/text.hpp"
#include "model/desktop/worker.hpp"

namespace korvel::app {

// ---- Reports ----

std::string_view port_short_name(std::string_view path) {
    return port_display_name(path);
}

ConnTestResult serial_test_result(std::string_view path, const core::LineSettings& line,
                                  const core::Result<std::monostate, engine::SerialProbeError>& opened) {
    const std::string_view name = port_short_name(path);
    if (opened.ok())
        return {fmt::format("Port opened · {} at {} {}", name, line.baud, core::format_line_settings(line)),
                "devices are probed once connected", true, false};
    const engine::SerialProbeError& e = opened.error();
    // The error number decides first and the error's text is only a fallback. ENOENT, for
    // instance, is reported as not found whatever the text says.
    switch (e.os_error) {
        case ENOENT:
        case ENODEV:
        case ENXIO:
            return {fmt::format("{} not found", path), "unplugged? press Rescan", false, false};
        // These two codes are the only ones here that set the permission flag, which
        // port_permission_callout and denied_port read later.
        case EACCES:
        case EPERM:
            return {fmt::format("Permission denied opening {}", path),
                    "add your user to dialout, then log out and back in", false, true};
        default:
            break;
    }
    // Busy is recognised by its number or by the word in the text in either case, so "Port is
    // BUSY" under another number still gets this report.
    if (e.os_error == EBUSY || core::to_ascii_lower(e.text).find("busy") != std::string::npos)
        return {fmt::format("{} is busy", name), "another program has the port open", false, false};
    return {fmt::format("Could not open {}", name), e.text, false, false};
}

ConnTestResult tcp_test_result(std::string_view host, std::uint16_t port,
                               const core::Result<std::monostate, engine::TcpProbeError>& connected,
                               std::uint64_t elapsed_ms) {
    if (connected.ok()) return {"Connected", fmt::format("{} ms", elapsed_ms), true, false};
    const engine::TcpProbeError& e = connected.error();
    // Resolution failed before a port mattered, so the title names the host alone; later stages
    // name host and port.
    if (e.stage == engine::TcpProbeError::Stage::Resolve)
        return {fmt::format("Could not resolve {}", host), e.text, false, false};
    return {fmt::format("Could not connect to {}:{}", host, port), e.text, false, false};
}

ConnTestResult ssh_test_result(const engine::SshProfile& profile, std::string_view device_host,
                               std::uint16_t device_port,
                               const core::Result<std::optional<std::string>, engine::SshProbeError>& opened,
                               std::uint64_t elapsed_ms) {
    // A missing hint leaves the detail empty, which conn_test_line shows as the title without a
    // separator. The elapsed time appears in successes only.
    if (!opened.ok()) return {opened.error().message, opened.error().hint.value_or(""), false, false};
    std::string detail = fmt::format("through {} · {} ms · SSH tunnel to {}:{}", profile.host, elapsed_ms,
                                     device_host, device_port);
    if (opened.value()) detail += fmt::format(" · pinned {}", *opened.value());
    return {"Connected", std::move(detail), true, false};
}

// ---- Thread bodies ----

namespace {

// The steady clock does not go backwards when the wall clock is set, so the difference is not
// negative and the unsigned cast keeps its value. Parts of a millisecond are cut: 1.9 ms gives 1.
std::uint64_t conn_test_ms_since(std::chrono::steady_clock::time_point start) {
    return static_cast<std::uint64_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
}

}  // namespace

ConnTestResult serial_node_refused(std::string_view path, NodeKind kind) {
    // The bare path is the title only for a kind that serial_path_refusal accepts.
    // test_serial_open calls this after a refusal, so it gets the refusal text.
    return {serial_path_refusal(path, kind).value_or(std::string(path)),
            "choose a character device, such as /dev/ttyUSB0 or a pseudo-terminal", false, false};
}

void test_serial_open(ConnTestSender sender, std::string path, core::LineSettings line, const ConnProbes& probes) {
    // A window that closed meanwhile no longer reads the report. A missing path is left to the open,
    // whose report tells an unplugged adapter.
    const NodeKind kind = check_node(path).kind;
    // Returning here keeps the probe from opening the node and keeps the thread to a single
    // report.
    if (kind != NodeKind::Missing && serial_path_refusal(path, kind)) {
        (void)sender.send(serial_node_refused(path, kind));
        return;
    }
    (void)sender.send(serial_test_result(path, line, probes.serial(path, line)));
}

void test_tcp_connect(ConnTestSender sender, std::string host, std::uint16_t port, const ConnProbes& probes) {
    // Started inside the thread body, so the time taken to start the thread is not part of the
    // reported figure.
    const auto start = std::chrono::steady_clock::now();
    auto connected = probes.tcp(host, port, kTcpTestPerAddress);
    (void)sender.send(tcp_test_result(host, port, connected, conn_test_ms_since(start)));
}

void test_ssh_tunnel(ConnTestSender sender, SshTestInput input, const ConnProbes& probes) {
    std::optional<std::string> secret;
    if (auto* typed = std::get_if<SecretText>(&input.secret)) {
        // The text must be copied out before the wipe on the next line. After that this input no
        // longer holds it while the tunnel is set up.
        secret = typed->text();
        typed->wipe();
    } else if (auto* saved = std::get_if<SavedSecretRef>(&input.secret); saved && saved->source) {
        // The store is read on the worker thread, so a slow read holds up this test and not the
        // window.
        auto read = saved->source->get(saved->connection_id, saved->kind);
        // A failed read ends the test before the probe; going on would try the tunnel without its
        // secret and report a misleading cause.
        if (!read.ok()) {
            (void)sender.send({"Could not read the saved secret", read.error(), false, false});
            return;
        }
        secret = std::move(read).value();
    }
    // Started after the secret is read, so the time spent in the store is not counted as
    // connection time.
    const auto start = std::chrono::steady_clock::now();
    // The engine wipes the secret when the set-up ends.
    auto opened = probes.ssh(input.profile, std::move(secret), input.device_host, input.device_port, input.known_hosts);
    (void)sender.send(ssh_test_result(input.profile, input.device_host, input.device_port, opened,
                                      conn_test_ms_since(start)));
}

// ---- Pressing "Test connection" ----

std::optional<std::string> start_conn_test_thread(const char* name, std::function<void()> body) {
    return start_worker(name, std::move(body));
}

namespace {

// The tunnel's secret: typed for the chosen method, else the saved one of an edited connection that
// was saved with that method, else none.
SshTestSecret conn_test_secret(const ConnDraft& draft, const ConnTestContext& context) {
    // Only the chosen method's field counts: with key authentication a typed password is ignored,
    // and the reverse.
    const bool password = draft.ssh.auth == SshMethod::Password;
    const SecretText& typed = password ? draft.ssh.password : draft.ssh.passphrase;
    if (!typed.empty()) return typed;
    const bool saved = password ? draft.ssh.password_saved : draft.ssh.passphrase_saved;
    // The saved flag alone is not enough, because the store is asked by the id of the edited
    // connection.
    if (draft.editing && saved)
        return SavedSecretRef{draft.editing->id,
                              password ? engine::SecretKind::SshPassword : engine::SecretKind::SshKeyPassphrase,
                              context.secrets};
    // The worker then runs the probe with no secret at all.
    return std::monostate{};
}

}  // namespace

ConnTestPress press_test_connection(const ConnDraft& draft, std::string_view opening, const ConnTestContext& context) {
    ConnTestPress press;
    press.errors = validate_conn_draft(draft);
    if (!press.errors.empty()) {
        // The first message picks the section to show. The slot goes back to None, so an earlier
        // result does not stay beside the new messages.
        press.section = form_field_section(press.errors.front().field);
        press.state = conn_test::None{};
        return press;
    }
    if (draft.transport == TransportKind::Simulator) {
        press.state = conn_test::Done{{"Serving", "the simulator runs inside Korvel", true, false}};
        return press;
    }
    // Each press has its own channel, so a late report of an earlier test cannot end up in this
    // slot.
    auto [sender, receiver] = make_conn_test_channel();
    const char* thread_name = nullptr;
    std::string status;
    std::function<void()> body;
    if (draft.transport == TransportKind::SerialRtu) {
        thread_name = "korvel-test-serial";
        status = fmt::format("Opening {}…", opening);
        // std::function needs a copyable callable, and the shared pointer makes the closure one
        // whatever the sender itself allows. The body moves its captures out, so it may run only
        // once. Draft values are captured by value because the thread can outlive the window.
        body = [sender = std::make_shared<ConnTestSender>(std::move(sender)), path = draft.serial_path,
                line = draft_line_settings(draft), probes = context.probes]() mutable {
            test_serial_open(std::move(*sender), std::move(path), line, probes);
        };
    } else {
        std::string host(core::trim(draft.host));
        // Text that does not read as a port falls back to 502, the registered Modbus TCP port.
        const std::uint16_t port = read_port_text(draft.port).value_or(502);
        if (draft.ssh.enabled) {
            SshTestInput input{ssh_profile_from_draft(draft.ssh), host, port, context.known_hosts,
                               conn_test_secret(draft, context)};
            thread_name = "korvel-test-ssh";
            // Has to be built before the input is moved into the body below, since it reads the
            // profile's host.
            status = fmt::format("Connecting through {}…", input.profile.host);
            body = [sender = std::make_shared<ConnTestSender>(std::move(sender)),
                    input = std::make_shared<SshTestInput>(std::move(input)), probes = context.probes]() mutable {
                test_ssh_tunnel(std::move(*sender), std::move(*input), probes);
            };
        } else {
            thread_name = "korvel-test-tcp";
            status = "Connecting…";
            body = [sender = std::make_shared<ConnTestSender>(std::move(sender)), host = std::move(host), port,
                    probes = context.probes]() mutable {
                test_tcp_connect(std::move(*sender), std::move(host), port, probes);
            };
        }
    }
    // On failure the receiver is dropped on return and the system's text becomes the detail, so
    // the slot never waits for a thread that does not exist.
    if (auto failed = context.start(thread_name, std::move(body))) {
        press.state = conn_test::Done{{"Could not start the test", *failed, false, false}};
        return press;
    }
    press.state = conn_test::Running{std::move(receiver), std::move(status)};
    return press;
}

ConnTestPoll poll_conn_test(ConnTestState& state, TransportKind transport) {
    auto* running = std::get_if<conn_test::Running>(&state);
    if (!running) return {};
    std::optional<ConnTestResult> report;
    switch (running->receiver.poll(report)) {
        case ConnTestReceiver::Poll::Waiting:
            return {true, false};
        case ConnTestReceiver::Poll::Ready: {
            // Read before the report is moved away on the next line. Only a failed serial report
            // sends the user to the port list.
            const bool failed_serial = !report->ok && transport == TransportKind::SerialRtu;
            // Assigning a new alternative destroys the Running one, so `running` and its receiver
            // must not be used after this.
            state = conn_test::Done{std::move(*report)};
            return {false, failed_serial};
        }
        case ConnTestReceiver::Poll::Closed:
            break;
    }
    // The sending end went away without a report. Leaving the slot running would keep the spinner
    // turning with nothing to wait for.
    state = conn_test::Done{{"Test failed", "", false, false}};
    return {};
}

ConnTestLine conn_test_line(const ConnTestState& state) {
    if (const auto* running = std::get_if<conn_test::Running>(&state))
        return {ConnTestLine::Look::Running, running->status, "", ""};
    const auto* done = std::get_if<conn_test::Done>(&state);
    if (!done) return {};
    const ConnTestResult& r = done->result;
    const auto look = r.ok ? ConnTestLine::Look::Passed : ConnTestLine::Look::Failed;
    // Without a detail the tip is the title alone. With "Connected" and "12 ms" the detail becomes
    // "· 12 ms" and the tip "Connected · 12 ms".
    if (r.detail.empty()) return {look, r.title, "", r.title};
    return {look, r.title, fmt::format("· {}", r.detail), fmt::format("{} · {}", r.title, r.detail)};
}

}  // namespace korvel::app
