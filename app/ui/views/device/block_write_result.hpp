#pragma once
// The result row of one written block of the block write, in the style of the inspector's rows.
#include <string>
#include <string_view>

#include "ui/kit/view_kit.hpp"

namespace korvel::ui {

// The outcome of a block write, as its result row shows it.
struct BlockWriteResult {
    bool pending = false;
    bool success = false;
    unsigned unit = 0;
    unsigned address = 0;
    std::string_view code;  // the result code's text
    std::string_view note;  // the row's own note
};
// "{ unit: …, address: …, success: …, code: … }" as the row writes it.
std::string block_write_result_text(const BlockWriteResult& r);
// A spinner while pending, else a success or failure glyph; the result text in monospace 12 pt; the
// note in faint 12 pt. Items 8 px apart.
void block_write_result_row(Ui& ui, const BlockWriteResult& r);

}  // namespace korvel::ui
