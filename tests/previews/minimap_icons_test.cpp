// The war3map.mmp reader: icons as the file holds them, members that lie refused whole, single
// icons out of place left out.
#include "previews/minimap_icons.h"
#include "sample_maps/sample_maps.h"

#include <gtest/gtest.h>

namespace keldra {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Overwrites the little-endian 32-bit icon count at bytes 4 to 7 of the member's 8-byte head.
void set_count(Bytes& member, std::uint32_t count) {
    for (std::size_t i = 0; i < 4; ++i) {
        member[4 + i] = static_cast<std::uint8_t>(count >> (8 * i));
    }
}

// Kind 2 reads as a start location, 0 as a gold mine and 1 as a neutral building. Colour bytes
// come through as written, and 0 and 255 are both valid coordinates.
TEST(MinimapIcons, ReadsKindPositionAndColourOfEveryIcon) {
    const Bytes member = minimap_icons_member({{2, 69, 35, 0xff, 0x03, 0x04},
                                               {2, 186, 222, 0x00, 0x42, 0xff},
                                               {0, 0, 255, 0xff, 0xff, 0xff},
                                               {1, 255, 0, 0xfe, 0xfd, 0xfc}});
    const auto icons = parse_minimap_icons(member);
    ASSERT_TRUE(icons.has_value());
    ASSERT_EQ(icons->size(), 4U);
    const MinimapIcon& red = (*icons)[0];
    EXPECT_EQ(red.kind, MinimapIconKind::start_location);
    EXPECT_EQ(red.x, 69);
    EXPECT_EQ(red.y, 35);
    EXPECT_EQ(red.red, 0xff);
    EXPECT_EQ(red.green, 0x03);
    EXPECT_EQ(red.blue, 0x04);
    const MinimapIcon& blue = (*icons)[1];
    EXPECT_EQ(blue.red, 0x00);
    EXPECT_EQ(blue.green, 0x42);
    EXPECT_EQ(blue.blue, 0xff);
    EXPECT_EQ((*icons)[2].kind, MinimapIconKind::gold_mine);
    EXPECT_EQ((*icons)[2].y, 255);
    EXPECT_EQ((*icons)[3].kind, MinimapIconKind::neutral_building);
    EXPECT_EQ((*icons)[3].x, 255);
    EXPECT_EQ((*icons)[3].blue, 0xfc);
}

// Seven extra bytes after the one icon that the count names do not make the member a liar.
TEST(MinimapIcons, NoIconsIsAnEmptyListAndBytesAfterTheIconsAreIgnored) {
    const auto none = parse_minimap_icons(minimap_icons_member({}));
    ASSERT_TRUE(none.has_value());
    EXPECT_TRUE(none->empty());
    Bytes trailing = minimap_icons_member({{0, 1, 2}});
    trailing.resize(trailing.size() + 7, 0xee);
    const auto icons = parse_minimap_icons(trailing);
    ASSERT_TRUE(icons.has_value());
    EXPECT_EQ(icons->size(), 1U);
}

struct LyingMember {
    const char* name;
    Bytes member;
};

class MinimapIconsLies : public ::testing::TestWithParam<LyingMember> {};

// Any of these makes the parser return nothing at all, not the icons it could read.
TEST_P(MinimapIconsLies, MemberIsRefusedWhole) {
    EXPECT_FALSE(parse_minimap_icons(GetParam().member).has_value());
}

Bytes with_count(Bytes member, std::uint32_t count) {
    set_count(member, count);
    return member;
}

// A member over the size limit whose count and icons are all in order.
Bytes oversized() {
    // One icon more than fits in the size limit after the 8-byte head. Every field is in order and
    // only the size is too large.
    const std::size_t count = (max_minimap_icons_member - 8) / minimap_icon_bytes + 1;
    return minimap_icons_member(std::vector<SampleIcon>(count, SampleIcon{0, 10, 10}));
}

// Cases: shorter than the head, a count one past the icons held, the last icon one byte short, a
// count with every bit set, a count far beyond the member, and the oversized member.
INSTANTIATE_TEST_SUITE_P(
    , MinimapIconsLies,
    ::testing::Values(
        LyingMember{"empty", {}}, LyingMember{"short_head", Bytes(7, 0)},
        LyingMember{"count_one_past_end", with_count(minimap_icons_member({{0, 1, 1}}), 2)},
        LyingMember{"last_icon_cut",
                    [] {
                        Bytes member = minimap_icons_member({{0, 1, 1}, {2, 3, 3}});
                        member.pop_back();
                        return member;
                    }()},
        LyingMember{"negative_count", with_count(minimap_icons_member({{0, 1, 1}}), 0xffffffffU)},
        LyingMember{"huge_count", with_count(minimap_icons_member({{0, 1, 1}}), 0x10000000U)},
        LyingMember{"over_64_kib", oversized()}),
    [](const ::testing::TestParamInfo<LyingMember>& info) { return std::string(info.param.name); });

TEST(MinimapIcons, LargestAcceptedMemberIsRead) {
    // Exactly as many icons as fit after the head within the limit: the boundary case that must
    // still be read.
    const std::size_t count = (max_minimap_icons_member - 8) / minimap_icon_bytes;
    const auto icons =
        parse_minimap_icons(minimap_icons_member(std::vector<SampleIcon>(count, {1, 5, 6})));
    ASSERT_TRUE(icons.has_value());
    EXPECT_EQ(icons->size(), count);
}

// Coordinates must lie in 0 to 255 and kinds in 0 to 2. The 256, -1 and -200 coordinates drop
// their icons, as do kinds 3 and -1. That leaves the icons at (10, 20), (30, 40) and (255, 255),
// in their order.
TEST(MinimapIcons, IconsOutOfPlaceOrOfUnknownKindAreLeftOutAndTheOthersKept) {
    const Bytes member = minimap_icons_member({{2, 10, 20},
                                               {2, 256, 20},
                                               {0, 30, 40},
                                               {0, 30, -1},
                                               {1, -200, 5},
                                               {3, 50, 60},
                                               {-1, 50, 60},
                                               {1, 255, 255}});
    const auto icons = parse_minimap_icons(member);
    ASSERT_TRUE(icons.has_value());
    ASSERT_EQ(icons->size(), 3U);
    EXPECT_EQ((*icons)[0].x, 10);
    EXPECT_EQ((*icons)[1].x, 30);
    EXPECT_EQ((*icons)[1].y, 40);
    EXPECT_EQ((*icons)[2].kind, MinimapIconKind::neutral_building);
    EXPECT_EQ((*icons)[2].x, 255);
}

} // namespace
} // namespace keldra
