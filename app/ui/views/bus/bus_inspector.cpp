// The Bus tab's inspector body: the rows of the model, drawn as inspector fields.
#include "ui/views/bus/bus_inspector.hpp"

#include <vector>

#include "ui/kit/view_kit.hpp"

namespace korvel::ui {

namespace {

constexpr float kBusInspectorTop = 4;
constexpr float kBusInspectorBottom = 16;

// The rows of one section with their layouts.
struct BusInspectorRows {
    std::vector<app::BusInspectorField> fields;
    std::vector<InspectorFieldLayout> layouts;
};
// The rows' layouts of one inspector with what they were laid out from.
struct BusInspectorLayouts {
    float width = -1;
    const ThemeColors* theme = nullptr;
    std::uint64_t generation = 0;
    BusInspectorRows scheduler, live;
};

std::optional<std::string_view> bus_inspector_hint(const app::BusInspectorField& f) {
    if (f.hint) return std::string_view(*f.hint);
    return std::nullopt;
}

// Lays out again the rows whose texts differ from the kept ones, or every row when `all`.
void bus_inspector_follow(Ui& ui, BusInspectorRows& kept, const std::vector<app::BusInspectorField>& fields,
                          bool all) {
    const ThemeColors& t = ui.theme();
    if (all || kept.fields.size() != fields.size()) {
        kept.fields.assign(fields.size(), app::BusInspectorField{});
        kept.layouts.assign(fields.size(), InspectorFieldLayout{});
    }
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const app::BusInspectorField& f = fields[i];
        if (kept.layouts[i].text && kept.fields[i] == f) continue;
        kept.fields[i] = f;
        kept.layouts[i] =
            inspector_field_layout(ui, f.label, f.value, tone_color(t, f.tone), bus_inspector_hint(f));
    }
}

void bus_inspector_section(Ui& ui, std::string_view title, const std::vector<app::BusInspectorField>& fields,
                           bool first) {
    const ThemeColors& t = ui.theme();
    inspector_heading(ui, title, std::nullopt, first);
    for (const app::BusInspectorField& f : fields)
        inspector_field(ui, f.label, f.value, tone_color(t, f.tone), bus_inspector_hint(f));
}

void bus_inspector_section(Ui& ui, std::string_view title, const std::vector<app::BusInspectorField>& fields,
                           const std::vector<InspectorFieldLayout>& layouts, bool first) {
    inspector_heading(ui, title, std::nullopt, first);
    for (std::size_t i = 0; i < fields.size() && i < layouts.size(); ++i)
        inspector_field(ui, layouts[i], fields[i].label);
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

void show_conn_inspector(Ui& ui, const app::BusInspectorTexts& texts) {
    ui.set_spacing(0, 0);
    ui.add_space(kBusInspectorTop);
    // The rows' layouts depend on their texts, the width they wrap in, the theme's colours and the fonts.
    BusInspectorLayouts& kept = ui.kit().memory().get<BusInspectorLayouts>(ui.id("bus-insp-rows"));
    const float width = ui.available_width();
    const std::uint64_t generation = ui.kit().layouts().generation();
    const bool all = kept.width != width || kept.theme != &ui.theme() || kept.generation != generation;
    kept.width = width;
    kept.theme = &ui.theme();
    kept.generation = generation;
    bus_inspector_follow(ui, kept.scheduler, texts.scheduler, all);
    bus_inspector_follow(ui, kept.live, texts.live, all);
    bus_inspector_section(ui, "Scheduler", kept.scheduler.fields, kept.scheduler.layouts, true);
    bus_inspector_section(ui, "Live", kept.live.fields, kept.live.layouts, false);
    ui.add_space(kBusInspectorBottom);
}

}  // namespace korvel::ui
