/*
 * Adds, duplicates and deletes registers of the draft so that a new row overlaps nothing of its
 * kind and gets a name no other row has. apply_map_row_action asks find_free_address for a start
 * and unique_register_name for a name, inserts the row, then lets map_row_added select it and mark
 * the draft changed. When no address is free the registers stay as they were and a toast is
 * returned. The generation must move with each change, because values cached from the draft are
 * checked against it.
 */
#include "model/views/map/map_rows.hpp"

#include <algorithm>
#include <utility>
#include <vector>

#include <fmt/format.h>

namespace korvel::app {

// The lowest fitting start is 0, the wanted address or the address just past some register, so
// only those are tried. With registers at 0-1 and at 5, wanted 2 and width 4, the candidates are
// 0, 2 and 6: a start at 2 would run into 5, so 6 is returned.
std::optional<std::uint16_t> find_free_address(std::span<const core::Register> registers, core::RegisterKind kind,
                                               std::uint32_t wanted, std::uint32_t width) {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> spans;
    std::vector<std::uint32_t> candidates{0};
    // A selected register that ends the table makes the caller want 65536. No candidate reaches
    // that, so the second search starts over from the lowest.
    if (wanted <= 65535) candidates.push_back(wanted);
    for (const core::Register& r : registers) {
        if (r.kind != kind) continue;
        const std::uint32_t end = std::uint32_t(r.address) + core::register_width(r);
        spans.emplace_back(r.address, end);
        if (end <= 65535) candidates.push_back(end);
    }
    std::sort(candidates.begin(), candidates.end());
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    const auto fits = [&](std::uint32_t c) {
        if (c + width > 65536) return false;
        // Spans are half open: a register that ends at 10 leaves 10 free for the next one.
        for (const auto& [a, b] : spans)
            if (c < b && a < c + width) return false;
        return true;
    };
    for (std::uint32_t c : candidates)
        if (c >= wanted && fits(c)) return std::uint16_t(c);
    for (std::uint32_t c : candidates)
        if (fits(c)) return std::uint16_t(c);
    return std::nullopt;
}

std::string unique_register_name(std::span<const core::Register> registers, std::string_view base) {
    const auto taken = [&](std::string_view name) {
        return std::any_of(registers.begin(), registers.end(), [&](const core::Register& r) { return r.name == name; });
    };
    if (!taken(base)) return std::string(base);
    // The list is finite, so a free number turns up; with temp and temp_2 present, temp becomes
    // temp_3.
    for (std::size_t n = 2;; ++n) {
        std::string name = fmt::format("{}_{}", base, n);
        if (!taken(name)) return name;
    }
}

namespace {

PendingToast map_no_free_address() {
    return failed_toast("No free address", "Every address of that table is taken");
}

void map_row_added(MapEditorState& s, std::size_t at) {
    s.selected = at;
    s.scroll_to = at;
    ++s.generation;
    s.dirty = true;
}

}  // namespace

ViewOutcome apply_map_row_action(MapEditorState& s, MapRowAction action, std::size_t row) {
    ViewOutcome out;
    if (!s.draft) return out;
    // An open editor holds a row number, which an insert or an erase would leave pointing at
    // another register.
    s.cell_edit.reset();
    std::vector<core::Register>& regs = s.draft->registers;
    switch (action) {
        case MapRowAction::Add: {
            core::RegisterKind kind = core::RegisterKind::Holding;
            std::uint32_t wanted = 0;
            std::size_t at = regs.size();
            // Without a valid selection the new row is a holding register at the end of the list,
            // searched from address 0.
            if (s.selected && *s.selected < regs.size()) {
                const core::Register& sel = regs[*s.selected];
                kind = sel.kind;
                wanted = std::uint32_t(sel.address) + core::register_width(sel);
                at = *s.selected + 1;
            }
            const auto address = find_free_address(regs, kind, wanted, 1);
            if (!address) {
                out.toast = map_no_free_address();
                return out;
            }
            core::Register r;
            r.kind = kind;
            const bool bit = kind == core::RegisterKind::Coil || kind == core::RegisterKind::Discrete;
            r.type = core::DataType::of(bit ? core::DataTypeKind::Bool : core::DataTypeKind::Uint16);
            r.address = *address;
            r.name = unique_register_name(regs, fmt::format("reg_{}", *address));
            regs.insert(regs.begin() + std::ptrdiff_t(at), std::move(r));
            map_row_added(s, at);
            return out;
        }
        case MapRowAction::Duplicate: {
            if (row >= regs.size()) return out;
            const core::Register& src = regs[row];
            const std::uint32_t w = core::register_width(src);
            const auto address = find_free_address(regs, src.kind, std::uint32_t(src.address) + w, w);
            if (!address) {
                out.toast = map_no_free_address();
                return out;
            }
            // A name made from the address follows the copy to its new address: reg_10 of two
            // words becomes reg_12 when 12 is free. A chosen name gets a suffix instead.
            const bool default_name = src.name.empty() || src.name == fmt::format("reg_{}", src.address);
            const std::string base = default_name ? fmt::format("reg_{}", *address) : src.name;
            // src refers into the vector, so the copy is finished before the insert can move the
            // elements.
            core::Register copy = src;
            copy.address = *address;
            copy.name = unique_register_name(regs, base);
            regs.insert(regs.begin() + std::ptrdiff_t(row) + 1, std::move(copy));
            map_row_added(s, row + 1);
            return out;
        }
        case MapRowAction::Delete: {
            if (row >= regs.size()) return out;
            // Taken out before the erase because the toast still needs its label or name.
            const core::Register gone = std::move(regs[row]);
            regs.erase(regs.begin() + std::ptrdiff_t(row));
            if (regs.empty())
                s.selected.reset();
            else
                s.selected = std::min(row, regs.size() - 1);
            out.toast = PendingToast{"Register deleted",
                                     fmt::format("{} \xC2\xB7 Revert brings it back until you save",
                                                 gone.label.empty() ? gone.name : gone.label),
                                     Glyph::Trash2};
            ++s.generation;
            s.dirty = true;
            return out;
        }
    }
    return out;
}

}  // namespace korvel::app
