/*
 * Small helpers for connection profiles: a test for the simulator transport, a copy, and the text
 * name of a secret kind.
 */
#include "korvel/engine/model.hpp"

namespace korvel::engine {

bool is_simulator(const TransportProfile& t) {
    return std::holds_alternative<SimulatorTransport>(t);
}

ConnectionProfile clone_connection_profile(const ConnectionProfile& p) {
    return p;
}

const char* secret_kind_name(SecretKind k) {
    return k == SecretKind::SshPassword ? "ssh-password" : "ssh-key-passphrase";
}

}  // namespace korvel::engine
