/*
 * Builds the status bar's crumbs from the workbench state alone, as a fresh list on each call.
 * With no tab open it yields one crumb of connection and site counts. Otherwise the active tab
 * leads to its connection row, and the row either to the unit that a device tab shows, with its
 * register count and reply text, or to the transport that the connection uses. An active tab that
 * cannot be tied to a row gives an empty list.
 */
#include "model/chrome/status_crumbs.hpp"

#include <fmt/format.h>

#include <utility>
#include <variant>

#include "model/actions/actions.hpp"
#include "model/workbench/register_count.hpp"
#include "model/workbench/rows.hpp"
#include "model/workbench/workspace.hpp"

namespace korvel::app {

std::vector<StatusCrumb> status_crumbs(const WorkbenchState& app) {
    std::vector<StatusCrumb> out;
    auto add = [&out](std::string text, bool emphasised) {
        StatusCrumb c;
        c.separator = out.empty() ? 0u : 1u;
        c.text = std::move(text);
        c.emphasised = emphasised;
        out.push_back(std::move(c));
    };
    if (app.tabs.empty()) {
        const std::size_t n = app.rows.size(), m = app.sites.size();
        add(fmt::format("{} · {}", fmt::format("{} {}", n, n == 1 ? "connection" : "connections"),
                        fmt::format("{} {}", m, m == 1 ? "site" : "sites")),
            false);
        return out;
    }
    const auto tab = current_tab(app);
    // A tab refers to its row by index, so the bound is checked before the row is read; an index
    // equal to the row count is already out of range.
    if (!tab || !tab->connection || *tab->connection >= app.rows.size()) return out;
    const ConnRow& row = app.rows[*tab->connection];
    if (const auto* dev = std::get_if<tab_kind::Device>(&tab->kind)) {
        for (const UnitRow& u : row.units) {
            if (u.unit != dev->unit) continue;
            add(fmt::format("unit {} · {}", u.unit, u.name), true);
            // The registers the tab's table shows, as its status strip counts them.
            std::optional<core::RegisterKind> stored;
            if (const auto view = app.tab_views.find(*tab); view != app.tab_views.end())
                if (const auto* device = std::get_if<DeviceViewState>(&view->second)) stored = device->kind;
            const core::RegisterKind kind = resolve_register_kind(u.kind_counts, stored);
            // The mask keeps the index between 0 and 3 whatever value the enum holds.
            add(register_count_text(kind, u.kind_counts[static_cast<std::size_t>(kind) & 3]), false);
            add(unit_reply_text(u), false);
            return out;
        }
    }
    // Also reached by a device tab whose unit is no longer among the row's units, which then shows
    // the transport instead of nothing.
    if (const auto* serial = std::get_if<row_transport::Serial>(&row.transport)) {
        add(serial->port_label, true);
        if (!serial->adapter.empty()) add(serial->adapter, false);
    } else {
        add(transport_summary(row), true);
    }
    return out;
}

}  // namespace korvel::app
