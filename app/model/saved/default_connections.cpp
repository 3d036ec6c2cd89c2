#include "model/saved/default_connections.hpp"

#include "korvel/core/line.hpp"
#include "korvel/core/sample_maps.hpp"

namespace korvel::app {

namespace {

engine::ConnectionProfile bench_profile(const char* id, const char* name, const char* color,
                                        engine::TransportProfile transport, const char* device_name) {
    engine::ConnectionProfile p;
    p.id = id;
    p.name = name;
    p.site = "Bench";
    p.color = color;
    p.transport = std::move(transport);
    // Every other setting keeps the profile's default (300 ms time-out, 1 s interval, read-back on, ...).
    engine::DeviceProfile d;
    d.unit = 10;
    d.name = device_name;
    d.map_file = core::kColdRoomMapFile;
    p.devices.push_back(std::move(d));
    return p;
}

}  // namespace

std::vector<engine::ConnectionProfile> default_connections() {
    engine::SimulatorTransport sim;
    sim.map_file = core::kColdRoomMapFile;
    sim.unit = 10;
    sim.tcp_bind = "127.0.0.1:5020";
    sim.rtu = true;
    // Left unset when the text does not parse; the engine then uses its own simulator default.
    if (auto line = core::parse_line_settings("8N1", 57600)) sim.line = *line;

    engine::TcpTransport tcp;
    tcp.host = "127.0.0.1";
    tcp.port = 5020;
    tcp.ssh.reset();

    std::vector<engine::ConnectionProfile> out;
    out.push_back(bench_profile("simulator", "Simulator", "#7B61D1", std::move(sim), "Simulated cold room"));
    out.push_back(bench_profile("simulator-client", "Simulator over TCP", "#1E9AA6", std::move(tcp),
                                "Cold room controller"));
    return out;
}

}  // namespace korvel::app
