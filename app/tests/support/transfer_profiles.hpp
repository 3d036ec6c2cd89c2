#pragma once
// Saved connections of every transport and a secret store that can be told to fail, for the tests of
// the connections export and import.
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/desktop/secrets.hpp"
#include "model/saved/profiles.hpp"

namespace korvel::app::testing {

inline ConnectionProfile transfer_profile(std::string id, std::string name, TransportProfile t) {
    ConnectionProfile p = default_connection_profile();
    p.id = std::move(id);
    p.name = std::move(name);
    p.site = "Plant";
    p.color = "#3574F0";
    p.transport = std::move(t);
    return p;
}

inline DeviceProfile transfer_device(std::uint8_t unit, std::string name, std::string map,
                                     std::optional<std::uint32_t> interval = std::nullopt) {
    DeviceProfile d;
    d.unit = unit;
    d.name = std::move(name);
    d.map_file = std::move(map);
    d.interval_ms = interval;
    return d;
}

inline SshProfile transfer_ssh(bool key) {
    SshProfile s;
    s.host = "bastion.example";
    s.port = 22;
    s.user = "ops";
    if (key)
        s.auth = SshAuthKey{"/home/ops/.ssh/id_ed25519"};
    else
        s.auth = SshAuthPassword{};
    return s;
}

// One connection of each transport: serial, TCP through a password tunnel, RTU over TCP through a key
// tunnel, TCP without a tunnel, and a simulator without a line.
inline std::vector<ConnectionProfile> transfer_profiles() {
    std::vector<ConnectionProfile> out;
    core::LineSettings l;
    l.baud = 19200;
    l.parity = core::Parity::Even;
    ConnectionProfile rtu = transfer_profile("bench", "Bench RS-485", RtuTransport{"/dev/ttyUSB0", l, false});
    rtu.inter_frame_us = 1750;
    rtu.devices.push_back(transfer_device(3, "Meter", "meter.korvelmap.json", 500));
    out.push_back(std::move(rtu));
    ConnectionProfile tcp = transfer_profile("plc", "Irrigation PLC", TcpTransport{"10.0.0.5", 502, transfer_ssh(false)});
    tcp.devices.push_back(transfer_device(1, "PLC", "plc.korvelmap.json"));
    out.push_back(std::move(tcp));
    out.push_back(transfer_profile("line-a", "Cold rooms, line A",
                                   RtuOverTcpTransport{"10.20.4.15", 4001, l, transfer_ssh(true)}));
    out.push_back(transfer_profile("pump", "Pump house", TcpTransport{"192.168.50.31", 502, std::nullopt}));
    SimulatorTransport sim;
    sim.map_file = "cold-room-controller.korvelmap.json";
    sim.unit = 10;
    sim.tcp_bind = "127.0.0.1:5020";
    sim.rtu = false;
    sim.line.reset();
    out.push_back(transfer_profile("sim", "Simulator", sim));
    return out;
}

// A memory store whose reads and writes fail while `failing` is set.
class FlakySecretStore final : public SecretStore {
  public:
    bool failing_get = false;
    bool failing_set = false;
    std::map<std::pair<std::string, SecretKind>, std::string> entries;

    SecretStatus set(const std::string& id, SecretKind kind, const std::string& value) override {
        if (failing_set) return core::err(std::string("keychain is locked"));
        entries[{id, kind}] = value;
        return secret_ok();
    }
    SecretValue get(const std::string& id, SecretKind kind) override {
        if (failing_get) return core::err(std::string("keychain is locked"));
        auto it = entries.find({id, kind});
        if (it == entries.end()) return std::optional<std::string>();
        return std::optional<std::string>(it->second);
    }
    SecretStatus delete_secret(const std::string& id, SecretKind kind) override {
        entries.erase({id, kind});
        return secret_ok();
    }
};

}  // namespace korvel::app::testing
