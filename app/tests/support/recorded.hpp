#pragma once
// Recordings written by the engine's own recorder into a folder, for the tests of the Recordings tab:
// real file names (the same second gives "-2", "-3" …), the readings header and frame lines as the
// engine writes them.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "korvel/core/frame.hpp"
#include "recorder.hpp"

namespace korvel::app::testing {

// A read of two holding registers of unit 1 from 0 and its reply 00 2A 01 F4.
inline engine::FrameRecord recorded_exchange(std::uint64_t start_us,
                                             engine::ExchangeOrigin origin = engine::ExchangeOrigin::Poll) {
    engine::FrameRecord r;
    const std::vector<std::uint8_t> request_pdu = {0x03, 0x00, 0x00, 0x00, 0x02};
    const std::vector<std::uint8_t> reply_pdu = {0x03, 0x04, 0x00, 0x2A, 0x01, 0xF4};
    r.request = core::build_rtu_frame(1, request_pdu);
    r.reply = core::build_rtu_frame(1, reply_pdu);
    r.outcome = engine::frame_outcome::Ok{};
    r.start_us = start_us;
    r.end_us = start_us + 20'000;
    r.origin = origin;
    r.unit = 1;
    r.function = 3;
    return r;
}

// The reply of recorded_exchange as the decoder gets it.
inline std::string recorded_reply_hex() {
    const std::vector<std::uint8_t> reply_pdu = {0x03, 0x04, 0x00, 0x2A, 0x01, 0xF4};
    std::string out;
    for (std::uint8_t b : core::build_rtu_frame(1, reply_pdu)) {
        static constexpr char digits[] = "0123456789ABCDEF";
        if (!out.empty()) out += ' ';
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

struct WrittenRecording {
    std::filesystem::path readings;
    std::filesystem::path frames;
    std::string name;  // the base name both share
};

// Records `exchanges` exchanges and `readings` readings of `connection` started at `wall` and closes the
// recording. Empty paths when the recorder refused.
inline WrittenRecording write_recording(const std::filesystem::path& folder, const std::string& connection,
                                        std::chrono::system_clock::time_point wall, int exchanges, int readings,
                                        engine::ExchangeOrigin origin = engine::ExchangeOrigin::Poll) {
    auto started = engine::start_recording_at(connection, folder, 1'000'000, wall);
    if (!started) return {};
    engine::Recorder& rec = **started;
    for (int i = 0; i < exchanges; ++i) engine::record_exchange(rec, recorded_exchange(2'000'000 + i * 100'000ull, origin));
    const std::vector<std::uint16_t> words = {42};
    for (int i = 0; i < readings; ++i)
        engine::record_reading(rec, 2'000'000 + i * 100'000ull, 1, "Supply temperature", words, "4.2", "°C");
    rec.finish();
    return {folder / (rec.base_name + "-readings.csv"), folder / (rec.base_name + "-frames.txt"), rec.base_name};
}

// 2025-03-07 09:05:30 in local time.
inline std::chrono::system_clock::time_point recorded_wall_time(int second = 30) {
    std::tm t{};
    t.tm_year = 2025 - 1900;
    t.tm_mon = 2;
    t.tm_mday = 7;
    t.tm_hour = 9;
    t.tm_min = 5;
    t.tm_sec = second;
    t.tm_isdst = -1;
    return std::chrono::system_clock::from_time_t(std::mktime(&t));
}

}  // namespace korvel::app::testing
