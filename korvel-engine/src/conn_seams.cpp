// The places where the bus scan, the SSH tunnel and the recorder plug into the connection task and the exchange.
// The bus scan fills start_scan, run_scan_step and mark_scan_finished; the SSH tunnel fills ssh_open_tunnel;
// the recorder fills the two record_* functions. Until then a scan ends at its first step with no rows, and recording writes nothing.
#include "korvel/engine/conn.hpp"

namespace korvel::engine {

void start_scan(ConnTask& t, ScanParams params) {
    const std::uint64_t now = t.shared->now_us();
    t.scan = std::pair{params, std::uint32_t{0}};
    if (t.stopping()) return;
    t.shared->with_write([&](SharedState& s) {
        ScanState st;
        st.connection_id = t.connection_id;
        st.params = std::move(params);
        st.started_us = now;
        st.running = true;
        s.scan = std::move(st);
    });
}

asio::awaitable<void> run_scan_step(ConnTask& t) {
    mark_scan_finished(t);
    co_return;
}

void mark_scan_finished(ConnTask& t) {
    t.scan.reset();
    if (t.stopping()) return;
    t.shared->with_write([&](SharedState& s) {
        if (s.scan && s.scan->connection_id == t.connection_id) s.scan->running = false;
    });
}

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

void record_exchange_line(Recorder& rec, const FrameRecord& record) {
    (void)rec;
    (void)record;
}

void record_reading_line(Recorder& rec, std::uint64_t at_us, std::uint8_t unit, const core::Register& reg,
                         std::span<const std::uint16_t> words, const std::string& text) {
    (void)rec;
    (void)at_us;
    (void)unit;
    (void)reg;
    (void)words;
    (void)text;
}

}  // namespace korvel::engine
