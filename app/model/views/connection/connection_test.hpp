#pragma once
// "Test connection" of the connection window: which check runs for the draft's transport, the worker
// threads that run it (serial open, TCP connect, SSH tunnel) with every text of their one result, and
// the slot the window polls once per frame. A worker shares nothing with the window but the sending
// end of its channel; a window that closes drops the receiving end, and the worker's send then fails
// quietly.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "korvel/core/line.hpp"
#include "korvel/core/result.hpp"
#include "korvel/engine/model.hpp"
#include "korvel/engine/probe.hpp"
#include "model/actions/actions.hpp"
#include "model/desktop/report_channel.hpp"
#include "model/desktop/serial_ports.hpp"
#include "model/views/connection/conn_draft.hpp"
#include "model/views/connection/conn_validation.hpp"
#include "model/views/connection/secret_text.hpp"

namespace korvel::app {

// The report of one test.
struct ConnTestResult {
    std::string title;
    std::string detail;
    bool ok = false;
    // A serial port refused for lack of permission: the window offers the group-membership help.
    bool permission_hint = false;
    bool operator==(const ConnTestResult&) const = default;
};

// The worker's end and the window's end of a test's one report.
using ConnTestSender = ReportSender<ConnTestResult>;
using ConnTestReceiver = ReportReceiver<ConnTestResult>;
inline std::pair<ConnTestSender, ConnTestReceiver> make_conn_test_channel() {
    return make_report_channel<ConnTestResult>();
}

// ---- The footer's slot ----

namespace conn_test {
struct None {};
struct Running {
    ConnTestReceiver receiver;
    std::string status;  // "Connecting…", "Opening {}…", "Connecting through {}…"
};
struct Done {
    ConnTestResult result;
};
}  // namespace conn_test
using ConnTestState = std::variant<conn_test::None, conn_test::Running, conn_test::Done>;

// ---- What a check opens ----

// The engine's checks (engine::probe_serial_port, probe_tcp_endpoint, probe_ssh_tunnel), passed in so
// that the model needs only the engine's interface.
struct ConnProbes {
    std::function<core::Result<std::monostate, engine::SerialProbeError>(const std::string&, const core::LineSettings&)>
        serial;
    std::function<core::Result<std::monostate, engine::TcpProbeError>(const std::string&, std::uint16_t,
                                                                      std::chrono::milliseconds)>
        tcp;
    std::function<core::Result<std::optional<std::string>, engine::SshProbeError>(
        const engine::SshProfile&, std::optional<std::string>, const std::string&, std::uint16_t,
        const std::filesystem::path&)>
        ssh;
};

inline constexpr std::chrono::milliseconds kTcpTestPerAddress{1000};

// The name a report gives a port: `port_display_name`.
std::string_view port_short_name(std::string_view path);

// The report of a serial check of `path` with `line`.
ConnTestResult serial_test_result(std::string_view path, const core::LineSettings& line,
                                  const core::Result<std::monostate, engine::SerialProbeError>& opened);
// The report of a TCP check that took `elapsed_ms` (name resolution included).
ConnTestResult tcp_test_result(std::string_view host, std::uint16_t port,
                               const core::Result<std::monostate, engine::TcpProbeError>& connected,
                               std::uint64_t elapsed_ms);
// The report of a tunnel check; a newly pinned bastion key is named in the detail.
ConnTestResult ssh_test_result(const engine::SshProfile& profile, std::string_view device_host,
                               std::uint16_t device_port,
                               const core::Result<std::optional<std::string>, engine::SshProbeError>& opened,
                               std::uint64_t elapsed_ms);

// The secret of a tunnel test: typed in the window, the saved one of the edited connection, or none.
struct SavedSecretRef {
    std::string connection_id;
    engine::SecretKind kind = engine::SecretKind::SshPassword;
    std::shared_ptr<engine::SecretSource> source;
};
using SshTestSecret = std::variant<std::monostate, SecretText, SavedSecretRef>;

struct SshTestInput {
    engine::SshProfile profile;
    std::string device_host;
    std::uint16_t device_port = 0;
    std::filesystem::path known_hosts;
    SshTestSecret secret;
};

// The report of a serial test whose path names something that is not a serial port.
ConnTestResult serial_node_refused(std::string_view path, NodeKind kind);

// The thread bodies: each runs its check, sends its one report and ends. The serial check refuses a path
// that names no character device before opening it.
void test_serial_open(ConnTestSender sender, std::string path, core::LineSettings line, const ConnProbes& probes);
void test_tcp_connect(ConnTestSender sender, std::string host, std::uint16_t port, const ConnProbes& probes);
void test_ssh_tunnel(ConnTestSender sender, SshTestInput input, const ConnProbes& probes);

// ---- Pressing "Test connection" ----

// Starts `body` on a detached thread with the OS name `name`; the system's error text when it could not.
using ConnTestThreadStart = std::function<std::optional<std::string>(const char* name, std::function<void()> body)>;
std::optional<std::string> start_conn_test_thread(const char* name, std::function<void()> body);

struct ConnTestContext {
    // "ssh_known_hosts.json" in the configuration folder, which the engine uses as well.
    std::filesystem::path known_hosts;
    // The process-wide secret store, for a saved secret of an edited connection.
    std::shared_ptr<engine::SecretSource> secrets;
    ConnProbes probes;
    ConnTestThreadStart start = start_conn_test_thread;
};

// The listed port whose `path` or `device` is the typed path, byte for byte; null when none is.
template <typename Port>
const Port* find_listed_port(const std::vector<Port>& ports, const std::string& typed) {
    for (const Port& p : ports)
        if (p.path == typed || p.device == typed) return &p;
    return nullptr;
}

// The device node shown in "Opening {}…": that of the listed port named by the typed path, else the
// typed path.
template <typename Port>
std::string listed_port_device(const std::vector<Port>& ports, const std::string& typed) {
    const Port* p = find_listed_port(ports, typed);
    return p != nullptr ? p->device : typed;
}

// What a press of the button did: the validation messages (the form's new current ones), the section
// to show when they are not empty, and the new slot.
struct ConnTestPress {
    ConnFormMessages errors;
    std::optional<ConnSection> section;
    ConnTestState state;
};
// Validates the draft and, when it is clean, starts the check of its transport (the simulator answers
// at once). `opening` is the device named while a serial check runs (listed_port_device).
ConnTestPress press_test_connection(const ConnDraft& draft, std::string_view opening, const ConnTestContext& context);

// One frame's look at a running slot.
struct ConnTestPoll {
    bool repaint = false;          // still running: ask for another frame
    bool show_port_list = false;   // a failed serial test: show the "Serial port" section
};
ConnTestPoll poll_conn_test(ConnTestState& state, TransportKind transport);

// ---- The footer's status line ----

// What the status area shows for a slot: nothing; the spinner with the running text; or the report's
// title, its detail after it, and the whole report as the hover tip.
struct ConnTestLine {
    enum class Look : std::uint8_t { Empty, Running, Passed, Failed };
    Look look = Look::Empty;
    std::string text;    // the running text, or the report's title
    std::string detail;  // "· {}" with the report's detail; empty without one
    std::string tip;     // "{} · {}" with title and detail, or the title alone
    bool operator==(const ConnTestLine&) const = default;
};
ConnTestLine conn_test_line(const ConnTestState& state);

}  // namespace korvel::app
