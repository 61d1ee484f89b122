// The picture drawn for a map or a BLP file: which picture a map shows, its icons at their places
// in their colours, opaque previews, the fallbacks, and the size rules of a thumbnail.
#include "converter/blp_reader.h"
#include "converter/tga.h"
#include "previews/map_thumbnail.h"
#include "previews/tga_picture.h"
#include "sample_maps/sample_maps.h"
#include "support/files.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

namespace keldra {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Copies the bytes into a QByteArray, the form decode_tga takes.
QByteArray to_qbytes(const Bytes& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())};
}

// Puts both sides of an image comparison into ARGB32, so that pixel data and not storage format
// decides equality.
QImage with_alpha(const QImage& picture) {
    return picture.convertToFormat(QImage::Format_ARGB32);
}

// The minimap as the BLP decoder gives it, opaque: what a map without preview starts from.
QImage decoded_minimap(const Bytes& blp) {
    // Going through RGB32 drops any alpha, so the expected minimap is fully opaque. A failed
    // decode records a test failure and yields a null QImage.
    const auto picture = draw_blp_picture(blp);
    EXPECT_TRUE(picture.has_value());
    return picture ? with_alpha(picture->convertToFormat(QImage::Format_RGB32)) : QImage();
}

// A BLP1 file with paletted content: `colours` (as QRgb with alpha) one per pixel, at most 256.
Bytes paletted_blp(int width, int height, std::uint32_t picture_type,
                   const std::vector<QRgb>& colours) {
    // 156 header bytes come first, then a 1024-byte palette of 256 four-byte entries. Index bytes
    // and any alpha plane are appended after the palette.
    Bytes file(156 + 1024, 0);
    std::copy_n("BLP1", 4, file.begin());
    // Writes a 32-bit value little-endian at offset.
    auto put = [&file](std::size_t offset, std::uint32_t value) {
        for (std::size_t i = 0; i < 4; ++i) {
            file[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
        }
    };
    put(4, 1);
    put(12, static_cast<std::uint32_t>(width));
    put(16, static_cast<std::uint32_t>(height));
    put(20, picture_type);
    // Palette entries are stored blue, green, red, then a fourth byte. For types 3 and 4 that byte
    // is 0xaa, so the alphas expected in PalettedContentKeepsColoursAndAlpha can only come from
    // the alpha plane.
    for (std::size_t i = 0; i < colours.size(); ++i) {
        file[156 + 4 * i] = static_cast<std::uint8_t>(qBlue(colours[i]));
        file[156 + 4 * i + 1] = static_cast<std::uint8_t>(qGreen(colours[i]));
        file[156 + 4 * i + 2] = static_cast<std::uint8_t>(qRed(colours[i]));
        file[156 + 4 * i + 3] = picture_type == 5 ? 0 : 0xaa; // 0 means opaque for type 5
    }
    // Pixel i takes palette entry i, so colours must hold exactly width times height entries.
    for (std::size_t i = 0; i < colours.size(); ++i) {
        file.push_back(static_cast<std::uint8_t>(i));
    }
    // Types other than 5 carry an alpha plane of one byte per pixel after the indices.
    if (picture_type != 5) {
        for (const QRgb colour : colours) {
            file.push_back(static_cast<std::uint8_t>(qAlpha(colour)));
        }
    }
    return file;
}

// A 32-bit TGA whose alpha bytes are all zero while its header declares 8 alpha bits, as some
// real previews are.
Bytes preview_with_zero_alpha(std::uint32_t seed) {
    // Pixels are four bytes each, in blue, green, red, alpha order, so the alpha bytes sit at
    // index 3, 7, 11 and so on.
    Bytes pixels = landscape_pixels(64, 32, seed);
    for (std::size_t i = 3; i < pixels.size(); i += 4) {
        pixels[i] = 0;
    }
    return preview_tga(pixels, 64, 32, 32);
}

// A colour-mapped TGA (type 1, 8-bit indices, 24-bit entries, top row first) of 4 x 2 pixels.
Bytes colour_mapped_preview(const std::vector<QRgb>& palette, const Bytes& indices) {
    // Header fields by TGA offset: 1 is colour map present, 2 is image type 1, and 5 is the map
    // length. Only the low byte of the length is written, so the palette must hold under 256
    // entries. Then 7 is entry bits, 12 width, 14 height, 16 index bits, and 17 the descriptor
    // with the top-left origin bit. Palette entries follow the header, then the indices.
    Bytes file(18, 0);
    file[1] = 1;
    file[2] = 1;
    file[5] = static_cast<std::uint8_t>(palette.size());
    file[7] = 24;
    file[12] = 4;
    file[14] = 2;
    file[16] = 8;
    file[17] = 0x20;
    for (const QRgb colour : palette) {
        file.push_back(static_cast<std::uint8_t>(qBlue(colour)));
        file.push_back(static_cast<std::uint8_t>(qGreen(colour)));
        file.push_back(static_cast<std::uint8_t>(qRed(colour)));
    }
    file.insert(file.end(), indices.begin(), indices.end());
    return file;
}

// Fixture that writes sample map files into its own temporary folder and hands back their paths.
class MapPictureTest : public ::testing::Test {
protected:
    // flags is passed on to write_map_file. A failed write is reported, but the path is still
    // returned.
    std::string write_map(const std::string& name, const std::vector<ArchiveMember>& members,
                          std::uint32_t flags = 0) {
        const std::string path = maps_.file(name);
        EXPECT_TRUE(write_map_file(path, name, members, flags));
        return path;
    }

    test::TempFolder maps_;
};

// Every pixel where `drawn` differs from `plain` lies within `reach` pixels of one of `centres`;
// and it does differ at each centre.
void expect_changes_only_near(const QImage& drawn, const QImage& plain,
                              const std::vector<QPoint>& centres, int reach) {
    ASSERT_EQ(drawn.size(), plain.size());
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
            if (drawn.pixel(x, y) == plain.pixel(x, y)) {
                continue;
            }
            // A changed pixel counts as near when its x and its y distance to some centre are both
            // within reach: a square, not a circle.
            const bool near = std::any_of(centres.begin(), centres.end(), [&](QPoint centre) {
                return std::abs(centre.x() - x) <= reach && std::abs(centre.y() - y) <= reach;
            });
            ASSERT_TRUE(near) << "changed at " << x << "," << y;
        }
    }
}

// The preview is drawn exactly as decoded, with no icons laid over it, even though the map also
// holds a minimap and an icons member.
TEST_F(MapPictureTest, PreviewIsChosenOverTheMinimapAndItsIcons) {
    const Bytes preview = preview_tga(landscape_pixels(256, 256, 1), 256, 256, 24);
    const std::string path = write_map(
        "both.w3x", {{"war3mapPreview.tga", preview},
                     {"war3mapMap.blp", minimap_blp(landscape_pixels(256, 256, 2), 256, 256)},
                     {"war3map.mmp", minimap_icons_member(spread_icons(2, 3, 3))}});
    const auto picture = draw_map_picture(path);
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(with_alpha(*picture), with_alpha(decode_tga(to_qbytes(preview))));
}

// Zero alpha bytes under an 8-bit alpha header are taken as opaque, so every pixel must carry the
// source colour with alpha 255.
TEST_F(MapPictureTest, PreviewWithZeroAlphaIsDrawnOpaqueWithItsColours) {
    const Bytes preview = preview_with_zero_alpha(3);
    const std::string path = write_map("clear.w3x", {{"war3mapPreview.tga", preview}});
    const auto picture = draw_map_picture(path);
    ASSERT_TRUE(picture.has_value());
    ASSERT_EQ(picture->size(), QSize(64, 32));
    const Bytes pixels = landscape_pixels(64, 32, 3);
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 64; ++x) {
            const std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * 64 + x) * 4];
            // Source pixels are blue, green, red, alpha, hence p[2], p[1], p[0].
            ASSERT_EQ(picture->pixel(x, y), qRgba(p[2], p[1], p[0], 255)) << x << "," << y;
        }
    }
}

// A minimap is present too, so this also shows that a colour-mapped preview is chosen over it.
TEST_F(MapPictureTest, ColourMappedPreviewIsDrawn) {
    const std::vector<QRgb> palette{qRgb(200, 10, 10), qRgb(10, 200, 10), qRgb(10, 10, 200)};
    const std::string path =
        write_map("palette.w3x",
                  {{"war3mapPreview.tga", colour_mapped_preview(palette, {0, 1, 2, 0, 2, 2, 1, 1})},
                   {"war3mapMap.blp", minimap_blp(landscape_pixels(64, 64, 2), 64, 64)}});
    const auto picture = draw_map_picture(path);
    ASSERT_TRUE(picture.has_value());
    // Indices fill the rows top first: row 0 is 0, 1, 2, 0 and row 1 is 2, 2, 1, 1. So (3, 0) is
    // entry 0, (0, 1) is entry 2 and (3, 1) is entry 1.
    ASSERT_EQ(picture->size(), QSize(4, 2));
    EXPECT_EQ(picture->pixel(0, 0), palette[0]);
    EXPECT_EQ(picture->pixel(1, 0), palette[1]);
    EXPECT_EQ(picture->pixel(3, 0), palette[0]);
    EXPECT_EQ(picture->pixel(0, 1), palette[2]);
    EXPECT_EQ(picture->pixel(3, 1), palette[1]);
}

// A preview member that does not decode is passed over, and the minimap is drawn in its place.
TEST_F(MapPictureTest, UndecodablePreviewGivesWayToTheMinimap) {
    const Bytes minimap = minimap_blp(landscape_pixels(128, 128, 4), 128, 128);
    const std::string path =
        write_map("damaged-preview.w3x",
                  {{"war3mapPreview.tga", Bytes{'n', 'o', 't', ' ', 'a', ' ', 't', 'g', 'a'}},
                   {"war3mapMap.blp", minimap}});
    const auto picture = draw_map_picture(path);
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(with_alpha(*picture), decoded_minimap(minimap));
}

// Expected pixel places of four icons given on the 256-step icon grid, for one minimap size. The
// values fit floor((c + 0.5) * size / 256). On 512, 69 gives 69.5 * 2 = 139. On the 64-high
// picture, 35 gives 35.5 / 4 = 8.875, so 8.
struct IconPlaces {
    const char* name;
    std::uint32_t width;
    std::uint32_t height;
    QPoint red_start;  // where (69, 35) lands
    QPoint blue_start; // where (186, 222) lands
    QPoint mine;       // where (9, 7) lands
    QPoint neutral;    // where (245, 247) lands
};

class MinimapIconPlaces : public MapPictureTest,
                          public ::testing::WithParamInterface<IconPlaces> {};

TEST_P(MinimapIconPlaces, IconsStandAtTheirScaledPlacesInTheirColours) {
    const IconPlaces& places = GetParam();
    const Bytes minimap =
        minimap_blp(landscape_pixels(places.width, places.height, 5), places.width, places.height);
    // Two start locations with their own colours, one gold mine and one neutral building. The last
    // two are checked against the fixed gold_mine_colour and neutral_building_colour.
    const std::string path = write_map(
        "icons.w3x", {{"war3mapMap.blp", minimap},
                      {"war3map.mmp", minimap_icons_member({{2, 69, 35, 0xff, 0x03, 0x03},
                                                            {2, 186, 222, 0x00, 0x42, 0xff},
                                                            {0, 9, 7},
                                                            {1, 245, 247}})}});
    const auto picture = draw_map_picture(path);
    ASSERT_TRUE(picture.has_value());
    ASSERT_EQ(picture->size(),
              QSize(static_cast<int>(places.width), static_cast<int>(places.height)));
    EXPECT_EQ(picture->pixel(places.red_start), qRgb(0xff, 0x03, 0x03));
    EXPECT_EQ(picture->pixel(places.blue_start), qRgb(0x00, 0x42, 0xff));
    EXPECT_EQ(picture->pixel(places.mine), gold_mine_colour);
    EXPECT_EQ(picture->pixel(places.neutral), neutral_building_colour);
    // The allowed spread grows with the picture. 256 gives 6 + 4 = 10 and 512 gives 12 + 4 = 16.
    // For 128 x 64, the shorter side gives 64 * 6 / 256 = 1, plus 4 makes 5.
    const int reach = static_cast<int>(std::min(places.width, places.height) * 6 / 256) + 4;
    expect_changes_only_near(with_alpha(*picture), decoded_minimap(minimap),
                             {places.red_start, places.blue_start, places.mine, places.neutral},
                             reach);
}

INSTANTIATE_TEST_SUITE_P(
    , MinimapIconPlaces,
    ::testing::Values(IconPlaces{"square256", 256, 256, {69, 35}, {186, 222}, {9, 7}, {245, 247}},
                      IconPlaces{
                          "square512", 512, 512, {139, 71}, {373, 445}, {19, 15}, {491, 495}},
                      IconPlaces{"wide128x64", 128, 64, {34, 8}, {93, 55}, {4, 1}, {122, 61}}),
    [](const ::testing::TestParamInfo<IconPlaces>& info) { return std::string(info.param.name); });

// A start location, a gold mine and a neutral building share one spot. The start location's colour
// must be what is left there, even though it comes first in the member.
TEST_F(MapPictureTest, StartLocationsAreDrawnOverOtherMarks) {
    const Bytes minimap = minimap_blp(landscape_pixels(256, 256, 6), 256, 256);
    const std::string path = write_map(
        "stacked.w3x",
        {{"war3mapMap.blp", minimap},
         {"war3map.mmp",
          minimap_icons_member({{2, 100, 100, 0x20, 0xc0, 0x00}, {0, 100, 100}, {1, 100, 100}})}});
    const auto picture = draw_map_picture(path);
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->pixel(100, 100), qRgb(0x20, 0xc0, 0x00));
}

// With no BLP minimap the TGA one is used. The icon at 128, 128 on a 128-pixel picture lands at
// floor(128.5 / 2) = 64.
TEST_F(MapPictureTest, MinimapTgaServesWhenThereIsNoBlp) {
    const Bytes tga = preview_tga(landscape_pixels(128, 128, 7), 128, 128, 24);
    const std::string path = write_map(
        "old.w3m", {{"war3mapMap.tga", tga},
                    {"war3map.mmp", minimap_icons_member({{2, 128, 128, 0x54, 0x00, 0x81}})}});
    const auto picture = draw_map_picture(path);
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->pixel(64, 64), qRgb(0x54, 0x00, 0x81));
    expect_changes_only_near(with_alpha(*picture), with_alpha(decode_tga(to_qbytes(tga))),
                             {{64, 64}}, 8);
}

// A count that runs past the member's end, and a member over the size limit, each make the whole
// icon list go. The minimap itself is still drawn.
TEST_F(MapPictureTest, LyingIconsMemberGivesTheMinimapWithoutIcons) {
    const Bytes minimap = minimap_blp(landscape_pixels(256, 256, 8), 256, 256);
    Bytes count_past_end = minimap_icons_member(spread_icons(2, 2, 2));
    // Byte 4 is the low byte of the icon count, raised past the number of icons the member holds.
    count_past_end[4] = 7;
    const Bytes over_64_kib = minimap_icons_member(std::vector<SampleIcon>(5000, {2, 50, 50}));
    for (const Bytes& member : {count_past_end, over_64_kib}) {
        const std::string path =
            write_map("lying.w3x", {{"war3mapMap.blp", minimap}, {"war3map.mmp", member}});
        const auto picture = draw_map_picture(path);
        ASSERT_TRUE(picture.has_value());
        EXPECT_EQ(with_alpha(*picture), decoded_minimap(minimap));
    }
}

// x = 300 lies outside the 0 to 255 icon grid, so only that icon is dropped, and the other one is
// still drawn.
TEST_F(MapPictureTest, IconOutsideThePictureIsLeftOutAndTheOthersDrawn) {
    const Bytes minimap = minimap_blp(landscape_pixels(256, 256, 9), 256, 256);
    const std::string path = write_map(
        "outside.w3x", {{"war3mapMap.blp", minimap},
                        {"war3map.mmp", minimap_icons_member({{2, 300, 40, 0xff, 0x03, 0x03},
                                                              {2, 40, 40, 0x00, 0x42, 0xff}})}});
    const auto picture = draw_map_picture(path);
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->pixel(40, 40), qRgb(0x00, 0x42, 0xff));
    expect_changes_only_near(with_alpha(*picture), decoded_minimap(minimap), {{40, 40}}, 8);
}

// These flags on the map do not stop its picture or its icons from being drawn.
TEST_F(MapPictureTest, MapThatHidesItsMinimapStillGetsItsPicture) {
    const Bytes minimap = minimap_blp(landscape_pixels(256, 256, 10), 256, 256);
    const std::string path =
        write_map("hidden.w3x",
                  {{"war3mapMap.blp", minimap},
                   {"war3map.mmp", minimap_icons_member({{2, 20, 30, 0xff, 0xfc, 0x01}})}},
                  0x1 | 0x4);
    const auto picture = draw_map_picture(path);
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->pixel(20, 30), qRgb(0xff, 0xfc, 0x01));
}

TEST_F(MapPictureTest, MapThatStartsWithTheArchiveIsDrawn) {
    const Bytes minimap = minimap_blp(landscape_pixels(64, 64, 11), 64, 64);
    const std::string with_header = write_map("header.w3x", {{"war3mapMap.blp", minimap}});
    const Bytes bytes = test::read_file_bytes(with_header);
    const std::string headerless = maps_.file("headerless.w3x");
    // Dropping the first 512 bytes leaves a file that begins straight with the archive, and the
    // archive must still be found.
    test::write_file(headerless, std::span(bytes).subspan(512));
    const auto picture = draw_map_picture(headerless);
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(with_alpha(*picture), decoded_minimap(minimap));
}

// Four ways to have no picture: an archive whose only image member is damaged, a header with no
// archive, plain text, and a path that does not exist.
TEST_F(MapPictureTest, MapsWithoutAPictureGiveNothing) {
    const std::string neither =
        write_map("neither.w3x", {{"war3map.mmp", minimap_icons_member({{2, 1, 1}})},
                                  {"war3mapMap.blp", Bytes{'B', 'L', 'P', '1', 'x'}}});
    const std::string no_archive = maps_.file("no-archive.w3x");
    test::write_file(no_archive, map_header_block("No archive"));
    const std::string not_a_map = maps_.file("text.w3x");
    test::write_file(not_a_map, std::string_view("just some text"));
    for (const std::string& path : {neither, no_archive, not_a_map, maps_.file("missing.w3x")}) {
        EXPECT_FALSE(draw_map_picture(path).has_value()) << path;
    }
}

// Types 3 and 4 take each pixel's alpha from the alpha plane. Type 5 has no plane, so the same
// palette must come out with alpha 255.
TEST(BlpPicture, PalettedContentKeepsColoursAndAlpha) {
    const std::vector<QRgb> colours{qRgba(255, 0, 0, 255), qRgba(0, 255, 0, 128),
                                    qRgba(0, 0, 255, 0), qRgba(10, 20, 30, 40)};
    for (const std::uint32_t type : {3U, 4U}) {
        const auto picture = draw_blp_picture(paletted_blp(2, 2, type, colours));
        ASSERT_TRUE(picture.has_value());
        ASSERT_EQ(picture->size(), QSize(2, 2));
        EXPECT_EQ(picture->pixel(0, 0), colours[0]);
        EXPECT_EQ(picture->pixel(1, 0), colours[1]);
        EXPECT_EQ(picture->pixel(0, 1), colours[2]);
        EXPECT_EQ(picture->pixel(1, 1), colours[3]);
    }
    const auto opaque = draw_blp_picture(paletted_blp(2, 2, 5, colours));
    ASSERT_TRUE(opaque.has_value());
    EXPECT_EQ(opaque->pixel(1, 1), qRgba(10, 20, 30, 255));
}

TEST(BlpPicture, JpegContentGivesTheDecodersPixels) {
    const Bytes blp = minimap_blp(landscape_pixels(32, 16, 12), 32, 16);
    // A first call with an empty buffer gives the byte count the pixels need. The second call
    // fills the buffer and must report the same count.
    Bytes pixels(pictel::decode_blp(blp, {}, nullptr));
    ASSERT_EQ(pictel::decode_blp(blp, pixels, nullptr), pixels.size());
    const auto picture = draw_blp_picture(blp);
    ASSERT_TRUE(picture.has_value());
    ASSERT_EQ(picture->size(), QSize(32, 16));
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 32; ++x) {
            const std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * 32 + x) * 4];
            // The decoder's pixels are blue, green, red, alpha, and the picture must match them
            // one for one.
            ASSERT_EQ(picture->pixel(x, y), qRgba(p[2], p[1], p[0], p[3])) << x << "," << y;
        }
    }
}

TEST(BlpPicture, OtherVersionsDamagedAndOversizedFilesGiveNothing) {
    const Bytes good = paletted_blp(2, 2, 4, {qRgb(1, 2, 3), qRgb(4, 5, 6), qRgb(7, 8, 9), 0});
    Bytes blp0 = good;
    // Changing the fourth byte of the signature makes the file another version, which is refused.
    blp0[3] = '0';
    Bytes blp2 = good;
    blp2[3] = '2';
    // One byte short of the type 4 alpha plane.
    const Bytes cut(good.begin(), good.end() - 1);
    // 4100 x 4100 indices of a picture without alpha plane: a real file, but larger than any
    // picture the program draws.
    Bytes oversized = paletted_blp(1, 1, 5, {qRgb(1, 2, 3)});
    // 4100 is 0x1004, written little-endian as 4 then 16 into both width and height.
    oversized[12] = oversized[16] = static_cast<std::uint8_t>(4100 & 0xff);
    oversized[13] = oversized[17] = static_cast<std::uint8_t>(4100 >> 8);
    // Enough zeroed index bytes for 4100 x 4100 pixels. Type 5 needs no alpha plane.
    oversized.resize(156 + 1024 + std::size_t{4100} * 4100, 0);
    // The decoder accepts this file, so its refusal below comes from the picture size limit, not
    // from damage.
    ASSERT_NE(pictel::decode_blp(oversized, {}, nullptr), 0U);
    for (const Bytes& bad : {blp0, blp2, cut, oversized, Bytes{}}) {
        EXPECT_FALSE(draw_blp_picture(bad).has_value());
    }
}

struct Fit {
    int width;
    int height;
    int size;
    QSize expected;
};

class ScaleToFit : public ::testing::TestWithParam<Fit> {};

// A uniform colour is scaled, so the middle pixel must keep it: the alpha is neither flattened nor
// left premultiplied in the result.
TEST_P(ScaleToFit, FitsKeepsTheAspectAndNeverEnlarges) {
    const Fit& fit = GetParam();
    QImage picture(fit.width, fit.height, QImage::Format_ARGB32);
    picture.fill(qRgba(30, 60, 90, 200));
    const QImage scaled = scale_to_fit(picture, fit.size);
    EXPECT_EQ(scaled.size(), fit.expected);
    // Smooth scaling goes through premultiplied alpha, which may round a channel by one.
    const QRgb middle = scaled.pixel(scaled.width() / 2, scaled.height() / 2);
    EXPECT_NEAR(qRed(middle), 30, 1);
    EXPECT_NEAR(qGreen(middle), 60, 1);
    EXPECT_NEAR(qBlue(middle), 90, 1);
    EXPECT_EQ(qAlpha(middle), 200);
}

// Pictures shrink to fit the longer side: 300 x 150 to 256 gives 256 x 128. Nothing is enlarged:
// 100 x 50 stays as it is. A very thin side comes out as one pixel: 1000 x 3 gives 256 x 1, and 3
// x 1000 to 64 gives 1 x 64. Size 1 gives 1 x 1.
INSTANTIATE_TEST_SUITE_P(
    , ScaleToFit,
    ::testing::Values(Fit{256, 256, 256, {256, 256}}, Fit{512, 512, 256, {256, 256}},
                      Fit{300, 150, 256, {256, 128}}, Fit{150, 300, 100, {50, 100}},
                      Fit{100, 50, 256, {100, 50}}, Fit{256, 128, 1024, {256, 128}},
                      Fit{1000, 3, 256, {256, 1}}, Fit{3, 1000, 64, {1, 64}},
                      Fit{640, 480, 1, {1, 1}}));

} // namespace
} // namespace keldra
