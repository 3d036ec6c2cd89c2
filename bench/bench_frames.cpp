// Cost of the per-exchange work: CRC, framing of a block write, and checking a full register read.
#include <benchmark/benchmark.h>

#include <numeric>

#include "korvel/core/frame.hpp"
#include "korvel/core/pdu.hpp"

using namespace korvel::core;

namespace {

Bytes sample_bytes(std::size_t n) {
    Bytes b(n);
    // The cast keeps the low byte, so i = 9 gives 286 - 256 = 30; as 31 is odd, 256 consecutive
    // bytes are all different.
    for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(i * 31 + 7);
    return b;
}

Request block_write() {
    // 123 registers (246 data bytes) is the Modbus limit for one such write; the values run from
    // 1000 to 1122.
    std::vector<std::uint16_t> words(123);
    std::iota(words.begin(), words.end(), std::uint16_t{1000});
    return WriteMultipleRegisters{100, std::move(words)};
}

void BM_Crc16_256Bytes(benchmark::State& state) {
    const Bytes frame = sample_bytes(256);
    for (auto _ : state) benchmark::DoNotOptimize(crc16(frame));
    // The factor must match the frame length above, or the reported throughput is wrong.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 256);
}
BENCHMARK(BM_Crc16_256Bytes);

void BM_RtuFrame_Fc16(benchmark::State& state) {
    const Request r = block_write();
    for (auto _ : state) benchmark::DoNotOptimize(request_to_rtu_frame(1, r));
}
BENCHMARK(BM_RtuFrame_Fc16);

void BM_MbapFrame_Fc16(benchmark::State& state) {
    const Request r = block_write();
    std::uint16_t tid = 0;
    for (auto _ : state) {
        // Encoding stays inside the loop so that its cost is timed along with the framing; `tid`
        // wraps from 65535 to 0.
        const Bytes pdu = encode_request_pdu(r);
        benchmark::DoNotOptimize(build_tcp_frame(++tid, 1, pdu));
    }
}
BENCHMARK(BM_MbapFrame_Fc16);

void BM_ReplyCheck_Fc03_125Registers(benchmark::State& state) {
    const Request r = ReadHoldingRegisters{0, 125};
    // The byte count is 125 registers x 2 = 250, so the request, this header and the data size
    // must change together.
    Bytes reply{0x03, 250};
    const Bytes data = sample_bytes(250);
    reply.insert(reply.end(), data.begin(), data.end());
    for (auto _ : state) benchmark::DoNotOptimize(parse_reply_pdu(r, reply));
}
BENCHMARK(BM_ReplyCheck_Fc03_125Registers);

}  // namespace
