#pragma once
// Requests that the welcome page, the views and the side panel record while they draw, carried out by
// the per-frame update after the command palette.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "model/actions/actions.hpp"
#include "model/workbench/problems.hpp"

namespace korvel::app {

namespace welcome {
struct NewConnection {};
struct OpenDecoder {};
struct SearchEverything {};
struct StartSimulator {};
struct OpenSaved {
    std::size_t conn = 0;
};
}  // namespace welcome
using WelcomeRequest = std::variant<welcome::NewConnection, welcome::OpenDecoder, welcome::SearchEverything,
                                    welcome::StartSimulator, welcome::OpenSaved>;

namespace view_request {
struct OpenTab {
    Tab tab;
};
struct EditConnection {
    std::optional<std::size_t> conn;
};
struct AddDevice {
    std::optional<std::size_t> conn;
    std::uint8_t unit = 0;
    std::string map_file;
};
struct OpenInDecoder {
    std::string text;
    // The decoder's input settings beside the text; none keeps the decoder's own.
    std::optional<std::string> first_register;
    std::optional<std::string> map_file;
};
}  // namespace view_request
using ViewRequest = std::variant<view_request::OpenTab, view_request::EditConnection, view_request::AddDevice,
                                 view_request::OpenInDecoder>;

// What the side panel reported this frame; every field may be empty.
struct SidePanelResult {
    std::optional<float> width;
    std::optional<std::string> open_map;
    bool open_recordings = false;
    bool new_map = false;
    bool import_csv = false;
    bool reread_maps = false;  // the panel's folder scan started: the maps folder is read again too
    std::optional<ProblemRef> open_problem;
    // A click beside the floating panel: it closes, unless the frame's actions show or hide it anyway.
    bool dismiss = false;
    bool operator==(const SidePanelResult&) const = default;
    // It asks for more than a width or a dismissal: carrying it out may read the maps.
    bool opens_something() const {
        return open_map || open_recordings || new_map || import_csv || reread_maps || open_problem;
    }
};

void apply_welcome_request(ActionContext& ctx, const WelcomeRequest& request);
void apply_view_requests(ActionContext& ctx, const std::vector<ViewRequest>& requests);
void apply_side_panel_result(ActionContext& ctx, const SidePanelResult& result);

// The welcome request, then the view requests in order, then the side panel's result; true when there
// was any to carry out.
bool apply_frame_requests(ActionContext& ctx, const std::optional<WelcomeRequest>& welcome,
                          const std::vector<ViewRequest>& views, const SidePanelResult& side);

}  // namespace korvel::app
