// Any RTU master, or line noise, feeds the simulator's RTU slave: the cutting of the stream into frames
// must stay inside the buffer, never hold more than its capacity, serve at least one byte per cut, and
// hand the device only frames that the core's RTU split accepts.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "korvel/core/frame.hpp"
#include "sim/rtu_framing.hpp"

using namespace korvel;

namespace {

void serve(std::vector<std::uint8_t>& buf, std::size_t count) {
    if (count == 0 || count > buf.size()) __builtin_trap();
    const core::ByteView frame(buf.data(), count);
    const auto split = core::split_rtu_frame(frame);
    const sim::RtuRequestCheck check = sim::check_rtu_request(frame);
    if (std::holds_alternative<sim::rtu_request_check::Empty>(check)) __builtin_trap();
    if (std::holds_alternative<sim::rtu_request_check::TooShort>(check) && count >= 4) __builtin_trap();
    if (const auto* good = std::get_if<sim::rtu_request_check::Good>(&check)) {
        if (!split.ok() || split.value().unit != good->unit) __builtin_trap();
        if (good->pdu.data() != frame.data() + 1 || good->pdu.size() != count - 3) __builtin_trap();
    } else if (split.ok()) {
        __builtin_trap();
    }
    buf.erase(buf.begin(), buf.begin() + static_cast<std::ptrdiff_t>(count));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::vector<std::uint8_t> buf;
    std::size_t i = 0;
    // Records of one control byte (bit 0: the gap passes after this read; the rest: the read's length)
    // and the bytes of one read.
    while (i < size) {
        const std::uint8_t ctl = data[i++];
        const bool gap = (ctl & 1) != 0;
        const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(ctl >> 1) + 1, size - i);
        if (n == 0) break;
        sim::append_rtu_input(buf, core::ByteView(data + i, n));
        i += n;
        if (buf.size() > sim::rtu_receive_capacity) __builtin_trap();
        if (!std::equal(data + i - n, data + i, buf.end() - static_cast<std::ptrdiff_t>(n))) __builtin_trap();
        for (;;) {
            const sim::RtuSlaveStep step = sim::next_rtu_slave_step(buf, false);
            if (const auto* cut = std::get_if<sim::rtu_slave_step::Serve>(&step)) {
                const auto len = sim::rtu_request_length(buf);
                if (!len || *len != cut->count) __builtin_trap();
                serve(buf, cut->count);
                continue;
            }
            if (std::holds_alternative<sim::rtu_slave_step::WaitForBytes>(step) != buf.empty())
                __builtin_trap();
            break;
        }
        if (gap && !buf.empty()) {
            const sim::RtuSlaveStep step = sim::next_rtu_slave_step(buf, true);
            const auto* cut = std::get_if<sim::rtu_slave_step::Serve>(&step);
            if (!cut || cut->count != buf.size()) __builtin_trap();
            serve(buf, cut->count);
        }
    }
    return 0;
}
