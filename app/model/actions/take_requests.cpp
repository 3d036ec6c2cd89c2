/*
 * Empties the one-shot slots of a tab's view state into a list of view requests. std::visit picks
 * the overload for the state's kind, and the small helpers read each slot with std::exchange,
 * which clears it in the same step, then append to the shared list. Requests are carried out in
 * list order, so the order of the helper calls decides which tab is opened last.
 */
#include "model/actions/take_requests.hpp"

#include <string>
#include <utility>
#include <variant>

namespace korvel::app {

namespace {

struct Take {
    std::vector<ViewRequest>& out;
    std::optional<std::size_t> conn;

    void open(TabKind kind) const { out.push_back(view_request::OpenTab{Tab{conn, std::move(kind)}}); }
    void flag(bool& set, TabKind kind) const {
        if (std::exchange(set, false)) open(std::move(kind));
    }
    void edit(bool& set) const {
        if (std::exchange(set, false)) out.push_back(view_request::EditConnection{conn});
    }
    // An optional tells unit 0 from no request.
    void unit(std::optional<std::uint8_t>& slot) const {
        if (auto u = std::exchange(slot, std::nullopt)) open(tab_kind::Device{*u});
    }
    void decoder(std::optional<DecoderHandOff>& slot) const {
        if (auto h = std::exchange(slot, std::nullopt))
            out.push_back(view_request::OpenInDecoder{std::move(h->text), std::move(h->first_register),
                                                      std::move(h->map_file)});
    }

    void operator()(BusViewState& s) const {
        unit(s.open_unit);
        edit(s.edit_connection);
    }
    void operator()(TrafficViewState& s) const {
        decoder(s.pending_decoder);
        edit(s.edit_connection);
    }
    void operator()(ScanViewState& s) const {
        if (auto add = std::exchange(s.pending_add_device, std::nullopt))
            out.push_back(view_request::AddDevice{conn, add->unit, std::move(add->map_file)});
        unit(s.pending_open_unit);
        edit(s.edit_connection);
    }
    void operator()(DeviceViewState& s) const {
        // The traffic sub-view may not exist yet; its slots are then skipped.
        if (s.traffic) {
            decoder(s.traffic->pending_decoder);
            edit(s.traffic->edit_connection);
        }
        // A map tab belongs to no connection.
        if (auto file = std::exchange(s.open_map, std::nullopt))
            out.push_back(view_request::OpenTab{Tab{std::nullopt, tab_kind::Map{std::move(*file)}}});
        flag(s.open_traffic, tab_kind::Traffic{});
        flag(s.open_bus, tab_kind::Bus{});
        flag(s.open_scan, tab_kind::Scan{});
        flag(s.open_simulator, tab_kind::Simulator{});
        edit(s.edit_connection);
    }
    // These kinds request nothing, but std::visit needs an overload for each alternative.
    void operator()(SimViewState&) const {}
    void operator()(DecoderViewState&) const {}
    void operator()(MapEditorState&) const {}
    void operator()(RecordingsViewState& s) const { decoder(s.pending_decoder); }
};

}  // namespace

// Changes the state: a second call without a new request in between returns an empty list.
std::vector<ViewRequest> take_view_requests(TabViewState& state, std::optional<std::size_t> conn) {
    std::vector<ViewRequest> out;
    std::visit(Take{out, conn}, state);
    return out;
}

}  // namespace korvel::app
