// The Bus tab's inspector body: the rows of the model, drawn as inspector fields.
#include "ui/views/bus/bus_inspector.hpp"

#include "ui/kit/view_kit.hpp"

namespace korvel::ui {

namespace {

constexpr float kBusInspectorTop = 4;
constexpr float kBusInspectorBottom = 16;

void bus_inspector_section(Ui& ui, std::string_view title, const std::vector<app::BusInspectorField>& fields,
                           bool first) {
    const ThemeColors& t = ui.theme();
    inspector_heading(ui, title, std::nullopt, first);
    for (const app::BusInspectorField& f : fields) {
        std::optional<std::string_view> hint;
        if (f.hint) hint = *f.hint;
        inspector_field(ui, f.label, f.value, tone_color(t, f.tone), hint);
    }
}

}  // namespace

void show_conn_inspector(Ui& ui, const app::BusInspectorInput& input) {
    ui.set_spacing(0, 0);
    ui.add_space(kBusInspectorTop);
    const app::BusInspectorTexts texts = app::bus_inspector_texts(input);
    bus_inspector_section(ui, "Scheduler", texts.scheduler, true);
    bus_inspector_section(ui, "Live", texts.live, false);
    ui.add_space(kBusInspectorBottom);
}

}  // namespace korvel::ui
