// The end-of-frame engine-command flush and its local-simulator rule.
#include "model/workbench/engine_flush.hpp"

#include <algorithm>
#include <string>
#include <utility>

#include "model/saved/profiles.hpp"

namespace korvel::app {

// Searching for the last colon leaves the colons of an IPv6 host alone: "[::1]:1502" and plain
// "1502" both give 1502.
std::optional<std::uint16_t> bind_text_port(std::string_view tcp_bind) {
    const auto colon = tcp_bind.rfind(':');
    std::string_view text = colon == std::string_view::npos ? tcp_bind : tcp_bind.substr(colon + 1);
    // Only one sign is removed, so "++5" fails at the digit check.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    std::uint32_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
        // Checked after each digit, so the value cannot pass 655359 before the return and long
        // digit strings cannot overflow it.
        if (value > 65535) return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

namespace {

// Compares text only and resolves no names.
bool is_loopback_text(std::string_view host) {
    return host == "127.0.0.1" || host == "localhost" || host == "::1";
}

// The connection id a qualifying command connects, or none.
std::optional<std::string_view> connecting_id(const engine::EngineCommand& c, bool polling) {
    if (const auto* con = std::get_if<engine::cmd::Connect>(&c)) return std::string_view(con->conn);
    // Opening counts as connecting only while polling is on. The view returned points into the
    // command and is good only until the queue changes.
    if (const auto* open = std::get_if<engine::cmd::OpenConnection>(&c); open != nullptr && polling)
        return std::string_view(open->profile.id);
    return std::nullopt;
}

bool is_connect_of(const engine::EngineCommand& c, std::string_view id) {
    const auto* con = std::get_if<engine::cmd::Connect>(&c);
    return con != nullptr && con->conn == id;
}

}  // namespace

void apply_local_simulator_rule(std::vector<engine::EngineCommand>& queue,
                                const std::vector<engine::ConnectionProfile>& profiles, bool polling,
                                const NeedsConnect& needs_connect) {
    for (std::size_t i = 0; i < queue.size(); ++i) {
        const auto id = connecting_id(queue[i], polling);
        if (!id) continue;
        const auto* target = find_profile(profiles, *id);
        if (target == nullptr) continue;
        const auto* tcp = std::get_if<engine::TcpTransport>(&target->transport);
        // Behind SSH a loopback host means the far machine, so a simulator here would not serve
        // it.
        if (tcp == nullptr || tcp->ssh || !is_loopback_text(tcp->host)) continue;
        const engine::ConnectionProfile* sim = nullptr;
        for (const auto& p : profiles) {
            const auto* s = std::get_if<engine::SimulatorTransport>(&p.transport);
            // A bind text without a readable port gives none, which equals no port. The first
            // matching profile wins.
            if (s != nullptr && bind_text_port(s->tcp_bind) == tcp->port) {
                sim = &p;
                break;
            }
        }
        if (sim == nullptr) continue;
        if (!needs_connect(sim->id)) continue;
        // Only earlier commands count: a Connect of the simulator later in the queue would come
        // too late for this one.
        const bool queued_before =
            std::any_of(queue.begin(), queue.begin() + static_cast<std::ptrdiff_t>(i),
                        [&](const engine::EngineCommand& c) { return is_connect_of(c, sim->id); });
        if (queued_before) continue;
        // The insertion shifts the commands, so `id` must not be used after it.
        queue.insert(queue.begin() + static_cast<std::ptrdiff_t>(i), engine::cmd::Connect{sim->id});
        ++i;  // the command that caused it is not looked at again
    }
}

void flush_engine_commands(WorkbenchState& app, const std::vector<engine::ConnectionProfile>& profiles,
                           EngineSink& sink) {
    // The rule must run while the commands are still in the app's queue, since it inserts into
    // that queue.
    apply_local_simulator_rule(app.engine_queue, profiles, app.polling,
                               [&](std::string_view id) { return link_needs_connect(app, id); });
    const bool changes_rows =
        std::any_of(app.engine_queue.begin(), app.engine_queue.end(), [](const auto& c) {
            return std::holds_alternative<engine::cmd::OpenConnection>(c) ||
                   std::holds_alternative<engine::cmd::OpenConnectionNoPoll>(c) ||
                   std::holds_alternative<engine::cmd::CloseConnection>(c) ||
                   std::holds_alternative<engine::cmd::ReloadMap>(c) ||
                   // Sent with a change of the unit's saved interval, which its row shows.
                   std::holds_alternative<engine::cmd::SetUnitInterval>(c);
        });
    // Set even when the commands are dropped below, and never cleared here.
    if (changes_rows) app.rows_stale = true;
    std::vector<engine::EngineCommand> queue;
    // Emptying the app's queue before anything is sent also discards the commands when the engine
    // is fixed, so they do not pile up.
    queue.swap(app.engine_queue);
    if (std::holds_alternative<EngineFixed>(app.engine)) return;
    for (auto& c : queue) sink.send(std::move(c));
}

void flush_engine_commands(WorkbenchState& app, const std::vector<engine::ConnectionProfile>& profiles) {
    if (auto* running = std::get_if<EngineRunning>(&app.engine)) {
        ChannelEngineSink sink(running->handle.sender);
        flush_engine_commands(app, profiles, sink);
        return;
    }
    // Without a running engine the full flush still runs, so that the rows are marked and the
    // queue is emptied.
    struct Drop final : EngineSink {
        void send(engine::EngineCommand) override {}
    } drop;
    flush_engine_commands(app, profiles, drop);
}

}  // namespace korvel::app
