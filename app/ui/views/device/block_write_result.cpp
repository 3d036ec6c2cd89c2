/*
 * Turns the outcome of one block into a single status line: its fields become one text in braces,
 * a note follows as a second section if there is one, and the glyph waits until the write is no
 * longer pending.
 */
#include "ui/views/device/block_write_result.hpp"

#include <optional>

#include "ui/kit/view_kit.hpp"

namespace korvel::ui {
namespace {

constexpr float kResultNoteLead = 8;

}  // namespace

std::string block_write_result_text(const BlockWriteResult& r) {
    return "{ unit: " + std::to_string(r.unit) + ", address: " + std::to_string(r.address) +
           ", success: " + (r.success ? "true" : "false") + ", code: " + std::string(r.code) + " }";
}

void block_write_result_row(Ui& ui, const BlockWriteResult& r) {
    const ThemeColors& theme = ui.theme();
    TextJob job;
    job.sections.push_back(text_section(block_write_result_text(r), text_style::mono_note, theme.text));
    if (!r.note.empty())
        job.sections.push_back(text_section(r.note, text_style::note, theme.text_faint, kResultNoteLead));
    // Stays empty while pending, so the success flag does not pick a glyph before there is an
    // outcome.
    std::optional<StatusIcon> icon;
    if (!r.pending)
        icon = r.success ? StatusIcon{std::string(icon::circle_check), theme.success}
                         : StatusIcon{std::string(icon::circle_x), theme.danger};
    status_line(ui, icon, r.pending, job);
}

}  // namespace korvel::ui
