// The kit reads UTF-8 exactly as the rest of the program does.
#include "ui/kit/utf8.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "korvel/core/text.hpp"

namespace korvel::ui {
namespace {

std::vector<char32_t> decoded(std::string_view s, char32_t (*next)(std::string_view, std::size_t&)) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < s.size();) out.push_back(next(s, i));
    return out;
}

TEST(KitUtf8, StepsAsTheCoreDoes) {
    const std::string_view cases[] = {
        "plain ascii",
        "\xC2\xB5s \xE2\x80\xA6 \xE2\x86\x92",  // µs … →
        "\xEE\x88\xA6",                         // a private-use icon glyph
        "\xF0\x9F\x98\x80 emoji",               // past the basic plane
        "\xFF\xFE",                             // never a lead byte
        "\xC0\x41",                             // an over-long form, then an A that is kept
        "\xE2\x80",                             // cut short at the end
        "\xE2\x28\xA1",                         // a bad continuation
        "\xED\xA0\x80",                         // a surrogate
        "\xF4\x90\x80\x80",                     // past U+10FFFF
        "\x80\x80x",                            // stray continuations
    };
    for (std::string_view s : cases) {
        const std::vector<char32_t> kit = decoded(s, next_code_point);
        EXPECT_EQ(kit, decoded(s, core::next_code_point)) << s;
        std::string again;
        for (char32_t c : kit) append_utf8(again, c);
        std::string core_again;
        for (char32_t c : kit) core::append_utf8(core_again, c);
        EXPECT_EQ(again, core_again) << s;
    }
    // The A after a bad lead byte is not swallowed.
    EXPECT_EQ(decoded("\xC0\x41", next_code_point), (std::vector<char32_t>{0xFFFD, U'A'}));
}

}  // namespace
}  // namespace korvel::ui
