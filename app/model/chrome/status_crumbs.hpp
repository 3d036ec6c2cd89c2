#pragma once
// The status bar's breadcrumbs for the active tab, or the counts when no tab is open.
#include <cstdint>
#include <string>
#include <vector>

#include "model/workbench/app_state.hpp"

namespace korvel::app {

struct StatusCrumb {
    std::uint32_t separator = 0;  // 0 for the first crumb, 1 for the others
    float max_width = 960;
    std::string text;
    bool emphasised = false;
    bool operator==(const StatusCrumb&) const = default;
};

std::vector<StatusCrumb> status_crumbs(const WorkbenchState& app);

}  // namespace korvel::app
