/*
 * Checks decode_blp on paletted and JPEG-content BLP1 files made by the test_pictures helpers,
 * covering the pixels, the BlpInfo it fills and each way a file is refused. Most tests build a
 * valid file, then patch one 32-bit header field with set_u32 at a fixed offset: 4 content, 12
 * width, 16 height, 20 picture type, 28 level-0 offset, 92 level-0 size, 156 shared JPEG header
 * size. The decoded helper makes the two calls the reader expects: a size query with an empty
 * buffer, then a decode into a buffer of exactly that size.
 */
#include "converter/blp_reader.h"
#include "converter/blp_writer.h"
#include "test_pictures.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace pictel::test {
namespace {

// Both calls of the size-query convention; empty when either fails.
Bytes decoded(const Bytes& file, BlpInfo* info = nullptr) {
    // An empty output span asks only for the byte count; 0 means the file is refused.
    Bytes pixels(decode_blp(file, {}, info));
    // The second call must report the whole buffer, so any other count also yields an empty
    // result.
    if (pixels.empty() || decode_blp(file, pixels, info) != pixels.size()) {
        return {};
    }
    return pixels;
}

int largest_difference(const Bytes& a, const Bytes& b) {
    // Different sizes start at 256, above any byte difference, so every tolerance check on the
    // result fails; otherwise only the common bytes are compared.
    int largest = a.size() == b.size() ? 0 : 256;
    for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
        largest = std::max(largest, std::abs(int(a[i]) - int(b[i])));
    }
    return largest;
}

TEST(DecodeBlpPaletted, TakesColourFromThePaletteAndAlphaFromThePlane) {
    for (std::uint32_t type : {3u, 4u}) {
        // Index 10 picks palette entry (10, 245, 70, 0x55); types 3 and 4 keep its three colour
        // bytes and take alpha 77 from the plane, dropping the palette's fourth byte.
        const Bytes file = paletted_blp(1, 1, type, test_palette(0x55), {10}, {77});
        BlpInfo info;
        EXPECT_EQ(decoded(file, &info), (Bytes{10, 245, 70, 77})) << "type " << type;
        EXPECT_EQ(info.width, 1u);
        EXPECT_EQ(info.picture_type, type);
        EXPECT_EQ(info.picture_subtype, 1u);
    }
}

TEST(DecodeBlpPaletted, Type5TakesAlphaFromThePaletteInverted) {
    struct Case {
        std::uint8_t fourth;
        std::uint8_t alpha;
    };
    // Alpha is 255 minus the palette's fourth byte: 0 gives 255, 255 gives 0, 5 gives 250. No
    // alpha plane is given.
    for (const Case c : {Case{0, 255}, Case{255, 0}, Case{5, 250}}) {
        const Bytes file = paletted_blp(2, 1, 5, test_palette(c.fourth), {1, 2}, {});
        EXPECT_EQ(decoded(file), (Bytes{1, 254, 7, c.alpha, 2, 253, 14, c.alpha}));
    }
}

TEST(DecodeBlpPaletted, KeepsRowsTopRowFirst) {
    // Indices 1 to 4 fill a 2x2 picture; byte 0 holds index 1 and byte 12, the last pixel, holds
    // index 4, so rows come out in file order, unflipped.
    const Bytes file = paletted_blp(2, 2, 5, test_palette(), {1, 2, 3, 4}, {});
    const Bytes pixels = decoded(file);
    ASSERT_EQ(pixels.size(), 16u);
    EXPECT_EQ(pixels[0], 1);
    EXPECT_EQ(pixels[12], 4);
}

TEST(DecodeBlpPaletted, UnknownPictureTypePassesTheSizeQueryButFailsDecoding) {
    const Bytes file = paletted_blp(1, 1, 2, test_palette(), {1}, {});
    BlpInfo info;
    // The size query lets type 2 through, since it needs only the sides to give the count of
    // 1x1x4.
    ASSERT_EQ(decode_blp(file, {}, &info), 4u);
    Bytes pixels(4);
    EXPECT_EQ(decode_blp(file, pixels, &info), 0u);
    // A failed decode clears the info rather than leaving the header's values in it.
    EXPECT_EQ(info.width, 0u);
    EXPECT_EQ(info.picture_type, 0u);
}

TEST(DecodeBlpPaletted, IgnoresTheLevelTable) {
    Bytes file = paletted_blp(1, 1, 4, test_palette(), {3}, {9});
    // With the level-0 offset and size zeroed, index 3 still decodes as (3, 252, 21) with alpha 9,
    // so paletted data is found without the table.
    set_u32(file, 28, 0);
    set_u32(file, 92, 0);
    EXPECT_EQ(decoded(file), (Bytes{3, 252, 21, 9}));
}

TEST(DecodeBlp, RefusesWrongMagicContentAndSides) {
    struct Case {
        const char* name;
        std::size_t offset;
        std::uint32_t value;
    };
    const std::vector<Case> cases = {
        {"BLP2", 0, 0x32504C42},    {"blp1", 0, 0x31706C62},
        {"BLP0", 0, 0x30504C42},    {"content 2", 4, 2},
        {"width 0", 12, 0},         {"height 0", 16, 0},
        {"width 65536", 12, 65536}, {"height 2^31", 16, 0x80000000u},
    };
    for (const Case& c : cases) {
        Bytes file = paletted_blp(1, 1, 4, test_palette(), {3}, {9});
        set_u32(file, c.offset, c.value);
        // Every field starts non-zero, so the zero sum below shows that a refusal clears all four.
        BlpInfo info{1, 1, 1, 1};
        EXPECT_EQ(decode_blp(file, {}, &info), 0u) << c.name;
        EXPECT_EQ(info.width + info.height + info.picture_type + info.picture_subtype, 0u)
            << c.name;
    }
}

TEST(DecodeBlpJpeg, DecodesLevelZeroOfTheEncodedPicture) {
    const Bytes picture = gradient_picture(32, 16);
    BlpInfo info;
    const Bytes pixels = decoded(jpeg_blp(picture, 32, 16), &info);
    EXPECT_EQ(info.width, 32u);
    EXPECT_EQ(info.height, 16u);
    EXPECT_EQ(info.picture_type, 4u);
    // Level 0 holds the encoder's same-size averaged picture, so the decode is compared with
    // scale_picture at 32x16, not with the raw gradient, within 12 per byte.
    EXPECT_LE(largest_difference(pixels, scale_picture(picture, 32, 16, 32, 16)), 12);
}

TEST(DecodeBlpJpeg, IgnoresThePictureType) {
    const Bytes picture = gradient_picture(8, 8);
    const Bytes reference = decoded(jpeg_blp(picture, 8, 8));
    ASSERT_FALSE(reference.empty());
    for (std::uint32_t type : {0u, 2u, 77u}) {
        Bytes file = jpeg_blp(picture, 8, 8);
        // For JPEG content, a picture type of 0, 2 or 77 at offset 20 still gives the reference
        // pixels.
        set_u32(file, 20, type);
        EXPECT_EQ(decoded(file), reference) << "type " << type;
    }
}

TEST(DecodeBlpJpeg, ReadsOnlyLevelZero) {
    const Bytes picture = gradient_picture(16, 16);
    const Bytes original = jpeg_blp(picture, 16, 16);
    const Bytes reference = decoded(original);
    Bytes changed = original;
    // Offset 32 is the level-1 offset. Levels lie end to end, so every byte from there on is XORed
    // with 0x5A, and the level-15 size gets a junk value.
    const std::size_t level1 = u32_at(changed, 28 + 4);
    for (std::size_t i = level1; i < changed.size(); ++i) {
        changed[i] ^= 0x5A;
    }
    set_u32(changed, 92 + 4 * 15, 12345);
    EXPECT_EQ(decoded(changed), reference);
}

// Every way the header can disagree with the JPEG stream or point outside the file.
TEST(DecodeBlpJpeg, RefusesLevelsTheFileDoesNotHoldOrThatDisagreeWithTheHeader) {
    const Bytes original = jpeg_blp(gradient_picture(16, 8), 16, 8);
    const std::uint32_t size = static_cast<std::uint32_t>(original.size());
    const std::uint32_t level0_size = u32_at(original, 92);
    struct Case {
        const char* name;
        std::size_t offset;
        std::uint32_t value;
    };
    // Halving the level size cuts the stream short, and 32 or 4 contradict the stream's 16x8
    // frame.
    const std::vector<Case> cases = {
        {"shared header past the end", 156, size},
        {"shared header size 2^32-1", 156, 0xFFFFFFFFu},
        {"level offset past the end", 28, size + 1},
        {"level offset 2^32-1", 28, 0xFFFFFFFFu},
        {"level reaches past the end", 92, size},
        {"level size 2^32-1", 92, 0xFFFFFFFFu},
        {"level cut short", 92, level0_size / 2},
        {"level of nothing", 92, 0},
        {"header wider than the stream", 12, 32},
        {"header lower than the stream", 16, 4},
    };
    for (const Case& c : cases) {
        Bytes file = original;
        set_u32(file, c.offset, c.value);
        EXPECT_TRUE(decoded(file).empty()) << c.name;
    }
}

TEST(DecodeBlpJpeg, RefusesStreamsWithOtherThanFourComponents) {
    for (int components : {1, 3}) {
        const Bytes stream = plain_jpeg(8, 8, components);
        Bytes file = jpeg_blp(gradient_picture(8, 8), 8, 8);
        // Keeping 160 bytes and setting the shared header size at 156 to 0 leaves offset 160 for a
        // standalone stream, which level 0 then points at.
        file.resize(160);
        set_u32(file, 156, 0);
        set_u32(file, 28, 160);
        set_u32(file, 92, static_cast<std::uint32_t>(stream.size()));
        file.insert(file.end(), stream.begin(), stream.end());
        // The size query refuses as well as the decode, so the component count is checked before
        // any buffer is sized.
        EXPECT_EQ(decode_blp(file, {}, nullptr), 0u) << components << " components";
        Bytes pixels(std::size_t{8} * 8 * 4);
        EXPECT_EQ(decode_blp(file, pixels, nullptr), 0u) << components << " components";
    }
}

// Every scan walks the whole picture again, so a stream of very many scans is refused.
TEST(DecodeBlpJpeg, DecodesProgressiveStreamsButNotEndlessScans) {
    const Bytes picture = gradient_picture(16, 16);
    const Bytes simple = blp_around_stream(progressive_jpeg(picture, 16, 16, false), 16, 16);
    EXPECT_LE(largest_difference(decoded(simple), picture), 12);
    // With extra scans the stream has 505 scans: one DC scan plus two for each AC coefficient of
    // each component. The size query reads only the header and passes; the decode refuses.
    const Bytes many = blp_around_stream(progressive_jpeg(picture, 16, 16, true), 16, 16);
    ASSERT_EQ(decode_blp(many, {}, nullptr), 16u * 16u * 4u);
    Bytes pixels(16 * 16 * 4);
    EXPECT_EQ(decode_blp(many, pixels, nullptr), 0u);
}

// A tiny file whose header and JPEG frame agree on 65535 x 65535 must be refused by the size
// query, before anyone allocates 16 GiB for it.
TEST(DecodeBlpJpeg, SizeQueryRefusesAHugePictureInATinyFile) {
    Bytes file = jpeg_blp(gradient_picture(8, 8), 8, 8);
    // The file is cut to the end of level 0, so it stays small.
    file.resize(u32_at(file, 28) + u32_at(file, 92));
    set_u32(file, 12, 65535);
    set_u32(file, 16, 65535);
    // The frame header (SOF0) lies in the level data: find it and patch its height and width.
    bool patched = false;
    // In an SOF0 segment, bytes i+5 and i+6 hold the frame height and i+7 and i+8 the width, so
    // 0xFF in all four makes both 65535. The loop bound keeps i+8 inside the file.
    for (std::size_t i = 160; i + 8 < file.size(); ++i) {
        if (file[i] == 0xFF && file[i + 1] == 0xC0) {
            for (std::size_t k : {i + 5, i + 6, i + 7, i + 8}) {
                file[k] = 0xFF;
            }
            patched = true;
            break;
        }
    }
    ASSERT_TRUE(patched);
    EXPECT_EQ(decode_blp(file, {}, nullptr), 0u);
}

TEST(DecodeBlpPaletted, SizeQueryRefusesPlanesTheFileDoesNotHold) {
    Bytes huge = paletted_blp(1, 1, 5, test_palette(), {1}, {});
    // 300 bytes cannot hold a 65535x65535 index plane, so the size query refuses.
    huge.resize(300);
    set_u32(huge, 12, 65535);
    set_u32(huge, 16, 65535);
    EXPECT_EQ(decode_blp(huge, {}, nullptr), 0u);

    // Type 4 needs one alpha byte per pixel, so 3 bytes for 4 pixels are refused. Type 5 needs
    // none and reports 2x2x4 = 16 bytes.
    const Bytes missing_alpha = paletted_blp(2, 2, 4, test_palette(), {1, 2, 3, 4}, {9, 9, 9});
    EXPECT_EQ(decode_blp(missing_alpha, {}, nullptr), 0u);
    const Bytes no_alpha_needed = paletted_blp(2, 2, 5, test_palette(), {1, 2, 3, 4}, {});
    EXPECT_EQ(decode_blp(no_alpha_needed, {}, nullptr), 16u);
}

TEST(DecodeBlp, RefusesABufferOfTheWrongSize) {
    const Bytes file = paletted_blp(1, 1, 5, test_palette(), {1}, {});
    // The picture needs exactly 4 bytes; a smaller and a larger buffer are both refused.
    Bytes small(3);
    Bytes large(8);
    EXPECT_EQ(decode_blp(file, small, nullptr), 0u);
    EXPECT_EQ(decode_blp(file, large, nullptr), 0u);
}

} // namespace
} // namespace pictel::test
