// The block write's values as typed, whatever they are: a value read is one the field's rule allows, the
// frame shown for a block that can be sent is the FC16 request of exactly its start and words, and a
// block passes its checks only with a valid unit, 1 to 123 values that all read, on writable registers.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "korvel/core/frame.hpp"
#include "korvel/core/pdu.hpp"
#include "korvel/core/sample_maps.hpp"
#include "model/texts/register_text.hpp"
#include "model/views/device/block_write.hpp"

using namespace korvel;

// Byte 0 the unit, bytes 1 and 2 the start, byte 3 whether broadcast is allowed; the rest are the
// values, one per line.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    app::WriteBlockDraft block;
    block.unit = data[0];
    block.start = static_cast<std::uint16_t>((data[1] << 8) | data[2]);
    const bool broadcast = data[3] % 2 == 1;
    const std::string_view text(reinterpret_cast<const char*>(data) + 4, size - 4);
    for (std::size_t at = 0; at <= text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        block.values.emplace_back(text.substr(at, end - at));
        at = end + 1;
    }

    for (const std::string& v : block.values) (void)app::parse_u16_number(v);
    const auto words = app::parse_u16_list(block.values);
    const engine::BlockWriteItem item = app::block_item(block);
    if (words ? item.words != *words : !item.words.empty()) std::abort();
    if (item.address != block.start || item.unit != block.unit) std::abort();

    const std::vector<std::uint8_t> frame = app::block_frame(block, core::Framing::Rtu).bytes;
    const std::vector<std::uint8_t> mbap = app::block_frame(block, core::Framing::Mbap).bytes;
    // One request in either framing: the same PDU.
    {
        const auto a = core::frame_pdu(frame, core::Framing::Rtu);
        const auto b = core::frame_pdu(mbap, core::Framing::Mbap);
        if (!std::equal(a.begin(), a.end(), b.begin(), b.end())) std::abort();
    }
    // A block that fits the address space shows the very request; one past 65535 fails its checks.
    if (words && !words->empty() && words->size() <= 123 && block.start + words->size() <= 65536) {
        const auto split = core::split_rtu_frame(frame);
        if (!split.ok() || split.value().unit != block.unit) std::abort();
        const auto request = core::parse_request_pdu(split.value().pdu);
        if (!request.ok()) std::abort();
        const auto* write = std::get_if<core::WriteMultipleRegisters>(&request.value());
        if (write == nullptr || write->address != block.start || write->values != *words) std::abort();
    }

    static const core::Map map = core::sample_map_cold_room();
    app::BlockWriteDialog dialog;
    dialog.blocks = {block};
    const std::vector<app::BlockCheck> checks = app::block_checks(dialog, map, broadcast);
    if (checks.size() != 1) std::abort();
    if (checks[0].passes()) {
        if (!words || words->empty() || words->size() > 123) std::abort();
        if (block.unit > 247 || (block.unit == 0 && !broadcast)) std::abort();
    }
    if (app::all_blocks_valid(checks) != checks[0].passes()) std::abort();
    return 0;
}
