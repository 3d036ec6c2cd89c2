/*
 * Declares the steps that carry out user actions, plus two glyph names for the action sources.
 * Each step works through the ActionContext it is given and returns nothing, so an outcome shows
 * only in the changed state, the engine queue or a toast. Where a step takes conn, it is a
 * position in app.rows and holds only as long as the rows keep their order.
 */
#pragma once
// Shared pieces of the action sources: glyphs and the per-action steps.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "model/actions/actions.hpp"

namespace korvel::app {

inline constexpr Glyph icon_info = Glyph::Info;
inline constexpr Glyph icon_copied = Glyph::Terminal;

namespace detail {

// Connection actions.
void apply_open_tab_node(ActionContext& ctx, const TreeNode& node);
void apply_toggle_tree_node(ActionContext& ctx, const TreeNode& node);
void apply_connect(ActionContext& ctx, std::size_t conn);
void apply_connect_all(ActionContext& ctx);
void apply_disconnect(ActionContext& ctx, std::size_t conn);
void apply_ask_delete_connection(ActionContext& ctx, std::size_t conn);
// Takes the id because it runs after a confirmation, by which time a row index could have shifted.
void apply_delete_connection(ActionContext& ctx, const std::string& id);
void apply_ask_rename_site(ActionContext& ctx, std::size_t site);
void apply_rename_site(ActionContext& ctx, const std::string& old_name, const std::string& new_name);
void apply_duplicate_connection(ActionContext& ctx, std::size_t conn);

// Device, recording and clipboard actions.
void apply_open_device_view(ActionContext& ctx, std::size_t conn, std::uint8_t unit, DeviceView view);
void apply_scan_address_ranges(ActionContext& ctx, std::size_t conn, std::uint8_t unit);
void apply_copy_mbpoll_command(ActionContext& ctx, std::size_t conn, std::uint8_t unit);
void apply_set_device_polling(ActionContext& ctx, std::size_t conn, std::uint8_t unit, bool enabled);
void apply_remove_device(ActionContext& ctx, std::size_t conn, std::uint8_t unit);
void apply_toggle_recording(ActionContext& ctx, bool running);
void apply_toggle_connection_recording(ActionContext& ctx, std::size_t conn, bool running);

}  // namespace detail
}  // namespace korvel::app
