#include "model/chrome/status_crumbs.hpp"

#include <fmt/format.h>

#include <utility>
#include <variant>

#include "model/actions/actions.hpp"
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
    if (!tab || !tab->connection || *tab->connection >= app.rows.size()) return out;
    const ConnRow& row = app.rows[*tab->connection];
    if (const auto* dev = std::get_if<tab_kind::Device>(&tab->kind)) {
        for (const UnitRow& u : row.units) {
            if (u.unit != dev->unit) continue;
            add(fmt::format("unit {} · {}", u.unit, u.name), true);
            add(fmt::format("{} {}", u.registers, u.registers == 1 ? "register" : "registers"), false);
            add(u.response_ms && *u.response_ms > 0 ? fmt::format("{} ms", *u.response_ms) : "no reply",
                false);
            return out;
        }
    }
    if (const auto* serial = std::get_if<row_transport::Serial>(&row.transport)) {
        add(serial->port_label, true);
        if (!serial->adapter.empty()) add(serial->adapter, false);
    } else {
        add(transport_summary(row), true);
    }
    return out;
}

}  // namespace korvel::app
