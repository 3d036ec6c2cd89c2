#pragma once
// The panel a Bus, Traffic or Scan tab shows instead of its view while the connection's last connect
// has failed: what was tried, how long ago and why, with Retry and Edit connection.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "korvel/engine/model.hpp"
#include "korvel/engine/shared.hpp"
#include "model/views/connect_failure.hpp"
#include "ui/kit/view_kit.hpp"
#include "ui/views/tab_body.hpp"

namespace korvel::ui {

// ---- Pure parts ----

// "{host}:{port}" for the network transports, the simulator's bind address as saved (none when it is
// blank), none for a serial line.
std::optional<std::string> connect_endpoint(const engine::TransportProfile& transport);

// "{} s ago" under a minute, "{} min ago" under an hour, else "{} h ago"; whole units, cut, never
// raised. `now_us` before `failed_at_us` counts as no time at all.
std::string failure_age_text(std::uint64_t now_us, std::uint64_t failed_at_us);

// "The last connect failed {age}: {error}." then one blank and the failure's second text, or (for a
// Modbus TCP connection or a simulator without line settings) the sentence about the device's TCP
// slots.
std::string failure_detail_text(std::string_view age, const engine::link_state::Failed& failure,
                                const engine::TransportProfile& transport);

struct ConnectFailureLayout {
    float column_width = 0;   // the title, the detail's wrap width and the button row
    float button_indent = 0;  // of the button row from the column's left edge
    bool operator==(const ConnectFailureLayout&) const = default;
};
ConnectFailureLayout connect_failure_layout(float available_width);

// The box the column is drawn in: `column_width` wide and 100 px above and below the body's centre.
Rect connect_failure_box(const Rect& body, float column_width);

// ---- Widget ----

// Draws the panel and returns true while the link is Failed; otherwise draws nothing and returns
// false. Reports its two buttons into `in`.
bool show_connect_failure(Ui& ui, const ViewContext& ctx, const engine::ConnStatus& status,
                          app::ConnectFailureInput& in);

}  // namespace korvel::ui
