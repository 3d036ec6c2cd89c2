/*
 * Packs the engine's serial, TCP and SSH probes, in that order, into ConnProbes.
 */
#include "ui/views/connection/connection_test_probes.hpp"

#include "korvel/engine/probe.hpp"

namespace korvel::ui {

app::ConnProbes engine_conn_probes() {
    return {engine::probe_serial_port, engine::probe_tcp_endpoint, engine::probe_ssh_tunnel};
}

}  // namespace korvel::ui
