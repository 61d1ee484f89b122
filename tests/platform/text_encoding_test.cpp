/*
 * Checks the two text converters between UTF-8 and GB2312, both as free functions and through one
 * reused Gb2312Codec. UTF-8 to GB2312 is all or nothing: a character GB2312 lacks, or any
 * malformed UTF-8, gives std::nullopt rather than partial output. GB2312 to UTF-8 instead swaps
 * each broken byte for the UTF-8 replacement character and keeps the rest. Long inputs check that
 * output longer than one conversion buffer comes back whole. The codec cases check that nothing
 * carries over from one call to the next.
 */
#include "platform/text_encoding.h"

#include <gtest/gtest.h>
#include <optional>
#include <string>

namespace keldra {
namespace {

// One parameter row: the UTF-8 input and the expected GB2312 bytes, where std::nullopt means the
// whole conversion must fail.
struct ToGb2312Case {
    const char* label;
    std::string utf8;
    std::optional<std::string> gb2312;
};

// Lets gtest show the case label in failure output instead of the raw byte strings.
void PrintTo(const ToGb2312Case& test_case, std::ostream* out) {
    *out << test_case.label;
}

class Utf8ToGb2312 : public testing::TestWithParam<ToGb2312Case> {};

TEST_P(Utf8ToGb2312, ConvertsWholeTextOrNothing) {
    EXPECT_EQ(utf8_to_gb2312(GetParam().utf8), GetParam().gb2312);
}

// The embedded_zero case checks that the input is taken by its length, not up to the first zero
// byte. The cases from invalid_byte on are malformed UTF-8: a bad byte, a cut-off sequence, an
// overlong form, an encoded surrogate and a stray continuation byte. Each of them must void the
// result.
INSTANTIATE_TEST_SUITE_P(
    Cases, Utf8ToGb2312,
    testing::Values(ToGb2312Case{"empty", "", std::string()},
                    ToGb2312Case{"ascii", "Red Map |cff", "Red Map |cff"},
                    ToGb2312Case{"chinese", "中文", "\xD6\xD0\xCE\xC4"},
                    ToGb2312Case{"embedded_zero", std::string("a\0b", 3), std::string("a\0b", 3)},
                    ToGb2312Case{"hangul", "\xED\x95\x9C", std::nullopt},
                    ToGb2312Case{"chinese_then_hangul_gives_nothing", "中\xED\x95\x9C",
                                 std::nullopt},
                    // U+4E02 exists in GBK (0x8140) but not in GB2312.
                    ToGb2312Case{"gbk_only_character", "\xE4\xB8\x82", std::nullopt},
                    ToGb2312Case{"invalid_byte", "ab\xFF", std::nullopt},
                    ToGb2312Case{"incomplete_at_end", "ab\xE4\xB8", std::nullopt},
                    ToGb2312Case{"overlong_slash", "\xC0\xAF", std::nullopt},
                    ToGb2312Case{"encoded_surrogate", "\xED\xA0\x80", std::nullopt},
                    ToGb2312Case{"lone_continuation", "a\x80", std::nullopt}),
    [](const auto& info) { return std::string(info.param.label); });

// Each of the 3000 rounds turns four UTF-8 bytes into three GB2312 bytes, so 12000 input bytes
// give 9000 output bytes, spread over more than one conversion buffer.
TEST(Utf8ToGb2312Long, ConvertsTextLongerThanOneConversionBuffer) {
    std::string utf8;
    std::string expected;
    for (int i = 0; i < 3000; ++i) {
        utf8 += "中a";
        expected += "\xD6\xD0"
                    "a";
    }
    EXPECT_EQ(utf8_to_gb2312(utf8), expected);
    // A single unconvertible character at the very end must still throw away the 9000 good bytes
    // before it.
    EXPECT_EQ(utf8_to_gb2312(utf8 + "\xED\x95\x9C"), std::nullopt);
}

struct ToUtf8Case {
    const char* label;
    std::string gb2312;
    std::string utf8;
};

void PrintTo(const ToUtf8Case& test_case, std::ostream* out) {
    *out << test_case.label;
}

class Gb2312ToUtf8 : public testing::TestWithParam<ToUtf8Case> {};

// Each broken byte becomes the UTF-8 replacement character: a lead byte with no valid trail, or a
// byte that cannot start a character. ASCII and whole characters around it come through unchanged,
// as the kept pipe in lead_before_ascii shows.
TEST_P(Gb2312ToUtf8, ReplacesOnlyTheBrokenBytes) {
    EXPECT_EQ(gb2312_to_utf8(GetParam().gb2312), GetParam().utf8);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Gb2312ToUtf8,
    testing::Values(ToUtf8Case{"empty", "", ""}, ToUtf8Case{"ascii", "Map 1", "Map 1"},
                    ToUtf8Case{"chinese", "\xD6\xD0\xCE\xC4", "中文"},
                    ToUtf8Case{"lone_lead_at_end", "ab\xD6", "ab\xEF\xBF\xBD"},
                    ToUtf8Case{"lead_before_ascii", "\xD0|c", "\xEF\xBF\xBD|c"},
                    ToUtf8Case{"invalid_byte_between", "\xD6\xD0\x80\xCE\xC4", "中\xEF\xBF\xBD文"}),
    [](const auto& info) { return std::string(info.param.label); });

// The GB2312 form of 3000 copies of two Chinese characters and an x must turn back into exactly
// the starting UTF-8.
TEST(Gb2312ToUtf8Long, RoundTripsTextLongerThanOneConversionBuffer) {
    std::string utf8;
    for (int i = 0; i < 3000; ++i)
        utf8 += "地图x";
    const std::optional<std::string> gb2312 = utf8_to_gb2312(utf8);
    ASSERT_TRUE(gb2312.has_value());
    EXPECT_EQ(gb2312_to_utf8(*gb2312), utf8);
}

// One codec serves a whole scan: a failed or cut-off conversion must not leak into the next.
TEST(Gb2312CodecReuse, EachConversionStartsAfresh) {
    // after_incomplete is a lone continuation byte. If state from the cut-off sequence of the case
    // before were kept, this byte would complete it, so the byte must fail on its own.
    Gb2312Codec codec;
    for (const ToGb2312Case& test_case : {ToGb2312Case{"incomplete", "ab\xE4\xB8", std::nullopt},
                                          ToGb2312Case{"after_incomplete", "\xAD", std::nullopt},
                                          ToGb2312Case{"chinese", "中", "\xD6\xD0"},
                                          ToGb2312Case{"hangul", "\xED\x95\x9C", std::nullopt},
                                          ToGb2312Case{"ascii", "ok", "ok"}}) {
        EXPECT_EQ(codec.utf8_to_gb2312(test_case.utf8), test_case.gb2312) << test_case.label;
    }
    // \xD6 and then \xD0 in separate calls must each give a replacement character. Joined, these
    // two bytes form 中, so a codec that kept the lone lead byte would yield 中 on the second call.
    for (const ToUtf8Case& test_case : {ToUtf8Case{"lone_lead", "\xD6", "\xEF\xBF\xBD"},
                                        ToUtf8Case{"lone_trail", "\xD0", "\xEF\xBF\xBD"},
                                        ToUtf8Case{"whole", "\xD6\xD0", "中"}}) {
        EXPECT_EQ(codec.gb2312_to_utf8(test_case.gb2312), test_case.utf8) << test_case.label;
    }
}

} // namespace
} // namespace keldra
