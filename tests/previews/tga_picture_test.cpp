// The TGA pictures the program shows: every layout maps carry, compared pixel for pixel with the
// pixels they were written from, and the BMP bytes the picture boxes receive.
#include "previews/tga_picture.h"
#include "sample_maps/sample_maps.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace keldra {
namespace {

// 5 x 3 keeps all 15 pixels within one byte. That covers the colour-map count in header byte 5 and
// an 8-bit index.
constexpr int width = 5;
constexpr int height = 3;

// A picture with distinct pixels, and a middle row of one colour so run-length packets repeat.
QRgb source_pixel(int x, int y) {
    if (y == 1) {
        // Row 1 has one colour throughout, so the run-length writer gives that row a single packet
        // covering all five pixels.
        return qRgba(10, 200, 30, 128);
    }
    // Every channel stays within 0 to 255. For example, (x=2, y=0) gives red 100, green 5, blue
    // 175, alpha 120.
    return qRgba(x * 50, y * 90 + 5, 255 - x * 40, 60 + x * 30 + y);
}

// Each field drives one part of tga_file's header or pixel data: depth, image type, length of the
// ID field, origin bits and alpha bits. `name` becomes the test's suffix.
struct Layout {
    const char* name;
    unsigned bits;
    bool run_length;
    std::uint8_t id_length;
    bool top_to_bottom;
    bool right_to_left;
    std::uint8_t alpha_bits;
};

void append_pixel(QByteArray& file, QRgb pixel, unsigned bits) {
    // TGA stores blue, green, red, then alpha. A 24-bit pixel leaves out the alpha.
    file.append(static_cast<char>(qBlue(pixel)));
    file.append(static_cast<char>(qGreen(pixel)));
    file.append(static_cast<char>(qRed(pixel)));
    if (bits == 32) {
        file.append(static_cast<char>(qAlpha(pixel)));
    }
}

// The pixels of one row in the order the file stores them.
std::vector<QRgb> stored_row(int y, bool right_to_left) {
    std::vector<QRgb> row;
    for (int i = 0; i < width; ++i) {
        // For a file stored right to left, the row is written from x=4 down to x=0.
        row.push_back(source_pixel(right_to_left ? width - 1 - i : i, y));
    }
    return row;
}

// Run packets for repeated pixels, raw packets for the rest, within each row.
void append_run_length_row(QByteArray& file, const std::vector<QRgb>& row, unsigned bits) {
    std::size_t i = 0;
    while (i < row.size()) {
        std::size_t run = 1;
        while (i + run < row.size() && row[i + run] == row[i]) {
            ++run;
        }
        if (run > 1) {
            // A header byte with the high bit set is a run packet, and its low 7 bits hold the
            // count minus one. Five equal pixels give 0x84 followed by one pixel. Runs never go
            // past the end of a row, and a row of 5 stays far below the limit of 128.
            file.append(static_cast<char>(0x80 | (run - 1)));
            append_pixel(file, row[i], bits);
        } else {
            // Header byte 0 is a raw packet holding a single pixel, so every pixel that differs
            // from its neighbour costs one header byte.
            file.append(static_cast<char>(0));
            append_pixel(file, row[i], bits);
        }
        i += run;
    }
}

QByteArray tga_file(const Layout& layout) {
    QByteArray file(18, '\0');
    file[0] = static_cast<char>(layout.id_length);
    // Image type 2 is uncompressed true colour and 10 is run-length true colour. Width and height
    // fit in the low bytes at 12 and 14, so bytes 13 and 15 stay 0.
    file[2] = static_cast<char>(layout.run_length ? 10 : 2);
    file[12] = static_cast<char>(width);
    file[14] = static_cast<char>(height);
    file[16] = static_cast<char>(layout.bits);
    // In the descriptor byte, the low four bits give the alpha bits, 0x10 marks right-to-left
    // columns and 0x20 marks a top-row-first origin.
    file[17] = static_cast<char>(layout.alpha_bits | (layout.right_to_left ? 0x10 : 0) |
                                 (layout.top_to_bottom ? 0x20 : 0));
    // An ID field of `id_length` bytes comes straight after the header, and a decoder has to skip
    // it to reach the pixels.
    file.append(QByteArray(layout.id_length, 'I'));
    for (int i = 0; i < height; ++i) {
        // Without the top-to-bottom bit the file starts with the bottom row, so the first row
        // stored is y=2.
        const int y = layout.top_to_bottom ? i : height - 1 - i;
        const std::vector<QRgb> row = stored_row(y, layout.right_to_left);
        if (layout.run_length) {
            append_run_length_row(file, row, layout.bits);
        } else {
            for (const QRgb pixel : row) {
                append_pixel(file, pixel, layout.bits);
            }
        }
    }
    return file;
}

QRgb expected_pixel(int x, int y, const Layout& layout) {
    const QRgb pixel = source_pixel(x, y);
    const bool keeps_alpha = layout.bits == 32 && layout.alpha_bits > 0;
    // Alpha survives only for 32-bit pixels whose descriptor claims alpha bits. In every other
    // case the pixel is expected to be fully opaque, so plain32opaque's stored alpha values are
    // ignored.
    return keeps_alpha ? pixel : (pixel | 0xff000000U);
}

void expect_source_picture(const QImage& image, const Layout& layout, bool opaque = false) {
    ASSERT_EQ(image.size(), QSize(width, height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The BMP test passes `opaque`, so even the alpha layouts are expected to be fully
            // opaque after the trip through a BMP.
            const QRgb expected = expected_pixel(x, y, layout) | (opaque ? 0xff000000U : 0U);
            EXPECT_EQ(image.pixel(x, y), expected) << "x " << x << " y " << y;
        }
    }
}

class TgaLayouts : public ::testing::TestWithParam<Layout> {};

TEST_P(TgaLayouts, DecodeUprightWithEveryPixelInPlace) {
    // Every layout must come out upright: pixel (x, y) of the picture equals source_pixel(x, y),
    // whatever the stored order.
    expect_source_picture(decode_tga(tga_file(GetParam())), GetParam());
}

TEST_P(TgaLayouts, BmpBytesHoldTheSameColours) {
    const QByteArray bmp = tga_to_bmp(tga_file(GetParam()));
    ASSERT_TRUE(bmp.startsWith("BM"));
    // The BMP is read back and converted to ARGB32, so that pixel() can be compared with the same
    // QRgb values as the direct decode.
    expect_source_picture(QImage::fromData(bmp, "BMP").convertToFormat(QImage::Format_ARGB32),
                          GetParam(), true);
}

INSTANTIATE_TEST_SUITE_P(
    , TgaLayouts,
    ::testing::Values(Layout{"plain24", 24, false, 0, false, false, 0},
                      Layout{"plain32alpha", 32, false, 0, false, false, 8},
                      Layout{"plain32opaque", 32, false, 0, false, false, 0},
                      Layout{"rle24", 24, true, 0, false, false, 0},
                      Layout{"rle32alpha", 32, true, 0, false, false, 8},
                      Layout{"idfield", 24, false, 17, false, false, 0},
                      Layout{"topdown", 24, false, 0, true, false, 0},
                      Layout{"rightleft", 32, false, 0, false, true, 8},
                      Layout{"rletopdownrightleftid", 32, true, 3, true, true, 8}),
    [](const ::testing::TestParamInfo<Layout>& info) { return std::string(info.param.name); });

// Colour-mapped files: every source pixel has an entry of its own, `first_entry` numbers the
// first one, and the indices are stored in the file's row and column order.
struct ColourMapped {
    const char* name;
    bool run_length;
    unsigned entry_bits; // 24 or 32
    unsigned index_bits; // 8 or 16
    // The index of the first colour-map entry. Stored indices start at this value, and the entry
    // for index `first_entry` is the map's first one.
    std::uint16_t first_entry;
    bool top_to_bottom;
    bool right_to_left;
    std::uint8_t alpha_bits;
};

void append_index(QByteArray& file, int index, unsigned index_bits) {
    // Indices are little endian. A 16-bit index of 314 is written as 0x3a followed by 0x01.
    file.append(static_cast<char>(index & 0xff));
    if (index_bits == 16) {
        file.append(static_cast<char>(index >> 8));
    }
}

QByteArray colour_mapped_file(const ColourMapped& layout) {
    QByteArray file(18, '\0');
    // Byte 1 says a colour map is present. Type 1 is uncompressed colour-mapped and type 9 is its
    // run-length form. Bytes 3 and 4 hold the first entry's number and byte 5 the entry count, 15.
    // Byte 7 holds the bits per entry and byte 16 the bits per index.
    file[1] = 1;
    file[2] = static_cast<char>(layout.run_length ? 9 : 1);
    file[3] = static_cast<char>(layout.first_entry & 0xff);
    file[4] = static_cast<char>(layout.first_entry >> 8);
    file[5] = static_cast<char>(width * height);
    file[7] = static_cast<char>(layout.entry_bits);
    file[12] = static_cast<char>(width);
    file[14] = static_cast<char>(height);
    file[16] = static_cast<char>(layout.index_bits);
    file[17] = static_cast<char>(layout.alpha_bits | (layout.right_to_left ? 0x10 : 0) |
                                 (layout.top_to_bottom ? 0x20 : 0));
    // The map lists the entries in source order, row by row from the top, whatever order the
    // pixels are stored in. Only the indices follow the file's orientation.
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            append_pixel(file, source_pixel(x, y), layout.entry_bits);
        }
    }
    for (int i = 0; i < height; ++i) {
        const int y = layout.top_to_bottom ? i : height - 1 - i;
        for (int j = 0; j < width; ++j) {
            const int x = layout.right_to_left ? width - 1 - j : j;
            if (layout.run_length) {
                // 0x80 is a run packet with a count of one and 0x00 a raw packet of one, so both
                // packet forms are tried and each stands for exactly one index.
                file.append(static_cast<char>(j == 0 ? 0x80 : 0x00)); // a run of one, then raw
            }
            // For index16firstentry, pixel (x=4, y=2) gets 300 + 2*5 + 4 = 314.
            append_index(file, layout.first_entry + y * width + x, layout.index_bits);
        }
    }
    return file;
}

class ColourMappedLayouts : public ::testing::TestWithParam<ColourMapped> {};

TEST_P(ColourMappedLayouts, DecodeUprightWithEveryPixelInPlace) {
    const ColourMapped& layout = GetParam();
    // The colour-mapped layout is recast as a Layout with the entry depth as its bit count.
    // expected_pixel then applies the same alpha rule to the map's colours.
    expect_source_picture(decode_tga(colour_mapped_file(layout)),
                          {"", layout.entry_bits, false, 0, false, false, layout.alpha_bits});
}

INSTANTIATE_TEST_SUITE_P(
    , ColourMappedLayouts,
    ::testing::Values(ColourMapped{"plain24", false, 24, 8, 0, false, false, 0},
                      ColourMapped{"plain32alpha", false, 32, 8, 0, true, false, 8},
                      ColourMapped{"plain32opaque", false, 32, 8, 0, false, false, 0},
                      ColourMapped{"rle24", true, 24, 8, 0, false, false, 0},
                      ColourMapped{"rle32firstentry", true, 32, 8, 7, true, true, 8},
                      ColourMapped{"index16firstentry", false, 24, 16, 300, false, true, 0}),
    [](const ::testing::TestParamInfo<ColourMapped>& info) {
        return std::string(info.param.name);
    });

TEST(TgaPicture, ColourMappedRunsRepeatOneIndex) {
    QByteArray file = colour_mapped_file({"", true, 24, 8, 0, true, false, 0});
    // This keeps the header and the 15 three-byte entries, 63 bytes in all, and drops the indices.
    // Each row is then written as one run of five copies of a single index.
    file.truncate(18 + width * height * 3);
    for (int y = 0; y < height; ++y) {
        file.append(static_cast<char>(0x80 | (width - 1)));
        // The file is top to bottom, so row y repeats entry y, which is source_pixel(y, 0). Row 2,
        // for example, shows source_pixel(2, 0) five times.
        file.append(static_cast<char>(y));
    }
    const QImage image = decode_tga(file);
    ASSERT_EQ(image.size(), QSize(width, height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            EXPECT_EQ(image.pixel(x, y), source_pixel(y % width, y / width) | 0xff000000U);
        }
    }
}

TEST(TgaPicture, SixteenBitColourMapEntriesSpreadFiveBitsOverEachChannel) {
    QByteArray file(18, '\0');
    file[1] = 1;
    file[2] = 1;
    // Two 16-bit entries for a 2 x 1 picture with 8-bit indices. Each channel takes five bits, so
    // 31 has to spread to 255.
    file[5] = 2;
    file[7] = 16;
    file[12] = 2;
    file[14] = 1;
    file[16] = 8;
    file.append("\x1f\x7c", 2); // red 31, green 0, blue 31
    file.append("\xe0\x03", 2); // green 31
    // The indices are 1 and then 0, so the left pixel gets entry 1 (green) and the right pixel
    // gets entry 0 (red plus blue).
    file.append("\x01\x00", 2);
    const QImage image = decode_tga(file);
    ASSERT_EQ(image.size(), QSize(2, 1));
    EXPECT_EQ(image.pixel(0, 0), qRgb(0, 255, 0));
    EXPECT_EQ(image.pixel(1, 0), qRgb(255, 0, 255));
}

TEST(TgaPicture, DamagedColourMappedFilesGiveNoPicture) {
    const QByteArray good = colour_mapped_file({"", true, 24, 8, 0, false, false, 0});
    ASSERT_FALSE(decode_tga(good).isNull());
    QByteArray index_past_map = colour_mapped_file({"", false, 24, 8, 0, false, false, 0});
    // The last byte is the last index. 15 points one entry past a map that runs from 0 to 14.
    index_past_map[index_past_map.size() - 1] = static_cast<char>(width * height);
    QByteArray index_below_first = colour_mapped_file({"", false, 24, 8, 5, false, false, 0});
    // The map starts at entry 5, so index 4 falls below it.
    index_below_first[index_below_first.size() - 1] = 4;
    QByteArray run_past_picture = good;
    // The first packet follows the 63 bytes of header and map. 0xff makes it a run of 128 in a
    // picture of only 15 pixels.
    run_past_picture[18 + width * height * 3] = static_cast<char>(0xff);
    // The file ends 4 bytes into the colour map.
    QByteArray map_past_end = good.left(18 + 4);
    QByteArray odd_entry = good;
    // Byte 7 set to 8 asks for 8-bit map entries, and byte 16 set to 4 asks for 4-bit indices.
    // Neither is a depth these files use. A count of 0 in byte 5 leaves the map without any
    // entries.
    odd_entry[7] = 8;
    QByteArray odd_index = good;
    odd_index[16] = 4;
    QByteArray no_entries = good;
    no_entries[5] = 0;
    for (const QByteArray& bad :
         {good.left(good.size() - 1), index_past_map, index_below_first, run_past_picture,
          map_past_end, odd_entry, odd_index, no_entries}) {
        EXPECT_TRUE(decode_tga(bad).isNull());
    }
}

TEST(TgaPicture, GeneratedPreviewsComeBackAsTheirLandscape) {
    // 200 x 130 is neither square nor a power of two. The generator's pixels are four bytes each,
    // blue first.
    const std::vector<std::uint8_t> pixels = landscape_pixels(200, 130, 7);
    for (const unsigned bits : {24U, 32U}) {
        SCOPED_TRACE(bits);
        const std::vector<std::uint8_t> tga = preview_tga(pixels, 200, 130, bits);
        const QImage image = decode_tga(QByteArray(reinterpret_cast<const char*>(tga.data()),
                                                   static_cast<qsizetype>(tga.size())));
        ASSERT_EQ(image.size(), QSize(200, 130));
        for (int y = 0; y < 130; ++y) {
            for (int x = 0; x < 200; ++x) {
                const std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * 200 + x) * 4];
                // In both depths the preview is expected to come back fully opaque, with red taken
                // from p[2] and blue from p[0].
                ASSERT_EQ(image.pixel(x, y), qRgba(p[2], p[1], p[0], 255)) << x << "," << y;
            }
        }
    }
}

TEST(TgaPicture, DamagedOrOversizedFilesGiveNoPicture) {
    const QByteArray good = tga_file({"", 24, true, 0, false, false, 0});
    QByteArray huge = good;
    huge[12] = huge[13] = huge[14] = huge[15] = static_cast<char>(0xff); // 65535 x 65535
    QByteArray wide = tga_file({"", 24, false, 0, false, false, 0});
    // Byte 13 set to 0x40 makes the width 0x4005, which is 16389. The file holds only 15 pixels'
    // worth of data.
    wide[13] = static_cast<char>(0x40); // 16389 pixels wide, still 3 high: more than the file
    // A run-length file whose runs really do fill 4100 x 4100 pixels: valid, but more than any map
    // picture, so it is not shown.
    QByteArray over_display_limit(18, '\0');
    over_display_limit[2] = 10;
    over_display_limit[12] = over_display_limit[14] = static_cast<char>(4100 & 0xff);
    over_display_limit[13] = over_display_limit[15] = static_cast<char>(4100 >> 8);
    over_display_limit[16] = 24;
    // 4100 * 4100 = 16,810,000 pixels in runs of 128. That takes 131,329 packets, the last one a
    // run of 16.
    for (int pixels = 4100 * 4100; pixels > 0; pixels -= 128) {
        over_display_limit.append(static_cast<char>(0x80 | (std::min(pixels, 128) - 1)));
        over_display_limit.append("\x10\x20\x30", 3);
    }
    for (const QByteArray& bad :
         {QByteArray(), good.left(17), good.left(good.size() - 1), huge, wide, over_display_limit,
          QByteArray("BM not a tga at all, just text")}) {
        EXPECT_TRUE(decode_tga(bad).isNull());
        EXPECT_TRUE(tga_to_bmp(bad).isEmpty());
    }
}

} // namespace
} // namespace keldra
