#pragma once
// The Chart sub-tab of a device tab: the Series panel where registers are ticked, a caption, the plot
// of their recent values with its legend, axes and hover read-out, and a table of each series' latest,
// lowest, mean and highest value. What is plotted and every number drawn come from the model
// (model/views/device/chart_step.hpp).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "korvel/core/map.hpp"
#include "korvel/engine/shared.hpp"
#include "model/views/device/chart_step.hpp"
#include "model/workbench/workspace.hpp"
#include "ui/kit/view_kit.hpp"
#include "ui/views/tab_body.hpp"

namespace korvel::ui {

// One series as the plot draws it.
struct PlotSeries {
    std::string_view name, unit;
    Color32 colour;
    std::span<const float> samples;
};

struct ChartPlotInput {
    std::span<const PlotSeries> series;
    std::uint8_t decimals = 1;  // of the legend's and the read-out's values
    float seconds_per_sample = 1;
    std::string_view connection;
    std::uint8_t unit = 0;
    std::optional<float> setpoint;
};

// The plot region: the value grid and its labels, the time labels, one line per series, the setpoint
// guide, the legend, and the read-out while the pointer is over the plot.
void show_chart_plot(Ui& ui, const ChartPlotInput& in);

// The Series panel's body: a row per candidate with its tick; the index of the register whose row was
// clicked.
std::optional<std::size_t> show_chart_inspector(Ui& ui, const app::ChartFrame& frame, const core::Map& map,
                                                std::span<const std::size_t> selection);

// One cell of the statistics table.
void chart_series_grid_row(const RichCell& cell, const app::ChartFrame& frame);

void show_device_chart(Ui& ui, ViewContext& ctx, app::DeviceViewState& state, const engine::UnitStatus& unit,
                       const core::Map& map);

}  // namespace korvel::ui
