#include "ui/kit/paint_text.hpp"

#include <cmath>
#include <numbers>

#include "ui/kit/fonts.hpp"

namespace korvel::ui {

void paint_galley(Painter& painter, const Galley& galley, Point origin) {
    const auto& sections = galley.job.sections;
    for (const GalleyRow& row : galley.rows) {
        const float baseline = origin.y + row.top + row.baseline;
        for (const GlyphRun& run : row.runs) {
            if (run.section >= sections.size()) continue;
            const TextSection& s = sections[run.section];
            const float x = origin.x + run.x;
            painter.text(Point{x, baseline - section_ascent(s)}, s.font, s.size, s.color, galley.text(run));
            if (s.underline && run.width > 0.0f)
                painter.line(Point{x, baseline + 1.0f}, Point{x + run.width, baseline + 1.0f},
                             s.underline_color.value_or(s.color));
        }
    }
}

void paint_galley_centred(Painter& painter, const Galley& galley, float x, float mid) {
    paint_galley(painter, galley, Point{x, std::round(mid - 0.5f * galley.height)});
}

void paint_glyph(Painter& painter, Point centre, float size, Color32 color, std::string_view glyph,
                 float angle) {
    painter.icon(Point{centre.x - 0.5f * size, centre.y - 0.5f * size}, size, font(Family::Icons, size), size,
                 color, glyph, angle);
}

float busy_turn(double time) {
    constexpr double kTau = 2 * std::numbers::pi;
    const double turn = std::fmod(time * kTau, kTau);
    return float(turn < 0 ? turn + kTau : turn);
}

}  // namespace korvel::ui
