#pragma once
// The end-of-frame hand-over of the queued engine commands, with the one rule it applies: a connect
// to a Modbus TCP connection on this computer first connects the saved simulator on that port.
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include "korvel/engine/channel.hpp"
#include "korvel/engine/commands.hpp"
#include "korvel/engine/model.hpp"
#include "model/workbench/app_state.hpp"

namespace korvel::app {

// Where the commands go. Sending never blocks and never fails visibly.
class EngineSink {
  public:
    virtual ~EngineSink() = default;
    virtual void send(engine::EngineCommand command) = 0;
};

// The engine's channel; a closed channel drops what it is given.
class ChannelEngineSink final : public EngineSink {
  public:
    explicit ChannelEngineSink(engine::Sender<engine::EngineCommand> sender) : sender_(std::move(sender)) {}
    void send(engine::EngineCommand command) override { (void)sender_.send(std::move(command)); }

  private:
    engine::Sender<engine::EngineCommand> sender_;
};

// The port a simulator's bind text names: the text after its last ":" (or the whole text), an
// optional single "+" and decimal digits up to 65535.
std::optional<std::uint16_t> bind_text_port(std::string_view tcp_bind);

// Whether the connection with that id should be connected (see `link_needs_connect`).
using NeedsConnect = std::function<bool(std::string_view id)>;

// Inserts Connect(simulator) in front of each command that connects a local Modbus TCP connection
// whose simulator is not up and not already connected earlier in the queue.
void apply_local_simulator_rule(std::vector<engine::EngineCommand>& queue,
                                const std::vector<engine::ConnectionProfile>& profiles, bool polling,
                                const NeedsConnect& needs_connect);

// Applies the rule, marks the rows stale when an open, close, map reload or unit interval change is queued,
// and hands the queue to the sink in order (dropped without a running engine). The queue is empty afterwards.
void flush_engine_commands(WorkbenchState& app, const std::vector<engine::ConnectionProfile>& profiles,
                           EngineSink& sink);
// The same into the running engine's channel.
void flush_engine_commands(WorkbenchState& app, const std::vector<engine::ConnectionProfile>& profiles);

}  // namespace korvel::app
