// The Scan tab: draws the frame the model built and hands what the user did to its step.
#include "ui/views/scan/scan_view.hpp"

#include <utility>

#include "model/views/scan/scan_view.hpp"
#include "ui/views/scan/range_probe.hpp"
#include "ui/views/scan/scan_header.hpp"
#include "ui/views/scan/unit_scan.hpp"

namespace korvel::ui {

void show_scan_view(Ui& ui, ViewContext& ctx, const engine::ConnStatus& conn, app::ScanViewState& state) {
    const app::ScanViewFrame f =
        app::scan_view_frame(state, app::ScanViewFacts{conn, ctx.status, ctx.store, ctx.notation});
    app::ScanViewInput in;
    show_scan_header(ui, f.summary, state.mode, in.mode_picked);
    if (f.probe) show_range_probe(ui, state, *f.probe, in.probe);
    if (f.units) show_unit_scan(ui, state, *f.units, in.units);
    app::ScanViewStep step = app::scan_view_step(state, f, app::ScanViewPorts{ctx.store}, in);
    hand_on(ctx, std::move(step.outcome));
    if (step.redraw) ui.kit().discard_frame("scan tab changed what it drew");
}

}  // namespace korvel::ui
