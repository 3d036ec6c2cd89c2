/*
 * Checks a sample register image in its three text forms: bare hex, an RTU answer and a Modbus TCP
 * answer. The framed forms are turned back into bytes and split by the core parser, then their
 * data part is compared with the bare form, so all three must carry the same twenty words.
 */
#include "model/texts/sample_image.hpp"

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "korvel/core/frame.hpp"

namespace korvel::app {
namespace {

// "0A 03" → {0x0A, 0x03}; the blob form without blanks reads the same.
std::vector<std::uint8_t> hex_bytes(const std::string& text) {
    std::string digits;
    for (char c : text)
        if (c != ' ') digits += c;
    std::vector<std::uint8_t> out;
    // Stops before a lone last digit, so an odd count drops it; a pair such as "GG" makes stoul
    // throw.
    for (std::size_t i = 0; i + 1 < digits.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(std::stoul(digits.substr(i, 2), nullptr, 16)));
    return out;
}

TEST(SampleRegisterImage, BlobIsTwentyWordsOfUpperCaseHex) {
    const std::string blob = sample_register_image(SampleImageForm::Blob);
    // Four digits a word: 20 × 4 = 80. Negative values are two's complement, so −184 is 65536 −
    // 184 = 65352, or FF48.
    ASSERT_EQ(blob.size(), 80u);
    // temp_room −184, temp_evaporator −250, temp_aux 32767, setpoint −180, in tenths.
    EXPECT_EQ(blob.substr(0, 16), "FF48FF067FFFFF4C");
    for (char c : blob) EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) << blob;
}

TEST(SampleRegisterImage, RtuFrameCarriesTheBlobWords) {
    const std::string text = sample_register_image(SampleImageForm::RtuFrame);
    EXPECT_EQ(text.substr(0, 14), "0A 03 28 FF 48");
    const auto bytes = hex_bytes(text);
    // Unit, function and byte count, 40 data bytes, two CRC bytes: 3 + 40 + 2. The slice below
    // relies on this size.
    ASSERT_EQ(bytes.size(), 45u);
    EXPECT_EQ(text.size(), 45u * 3 - 1);  // single blanks between bytes
    const auto frame = core::split_rtu_frame(bytes);
    ASSERT_TRUE(frame.ok()) << core::to_string(frame.error());
    EXPECT_EQ(frame->unit, 10);
    const auto blob = hex_bytes(sample_register_image(SampleImageForm::Blob));
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 3, bytes.end() - 2), blob);
}

TEST(SampleRegisterImage, TcpFrameHasTransaction42) {
    const std::string text = sample_register_image(SampleImageForm::TcpFrame);
    // The length 0x2B is 43: unit, function, byte count and 40 data bytes.
    EXPECT_EQ(text.substr(0, 26), "00 2A 00 00 00 2B 0A 03 28");
    const auto bytes = hex_bytes(text);
    // Six header bytes plus those 43; with no CRC, the data runs to the end.
    ASSERT_EQ(bytes.size(), 49u);
    const auto frame = core::split_tcp_frame(bytes);
    ASSERT_TRUE(frame.ok()) << core::to_string(frame.error());
    EXPECT_EQ(frame->transaction_id, 42);
    EXPECT_EQ(frame->unit, 10);
    const auto blob = hex_bytes(sample_register_image(SampleImageForm::Blob));
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 9, bytes.end()), blob);
}

}  // namespace
}  // namespace korvel::app
