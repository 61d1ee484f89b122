// TGA -> BLP -> TGA through the whole flow: the size is kept, and the picture comes back as the
// same-size level of the encoder (each pixel averaged with its lower-right neighbours) within
// JPEG loss.
#include "converter/blp_writer.h"
#include "converter/pixel_image.h"
#include "converter/tga.h"
#include "test_pictures.h"

#include <cmath>
#include <cstdlib>
#include <gtest/gtest.h>

namespace pictel::test {
namespace {

struct Difference {
    int largest = 0;
    double mean = 0;
};

// Indexes b over a's length, so b must be at least as long as a; the mean is 0 for empty input.
Difference compare(const Bytes& a, const Bytes& b) {
    Difference difference;
    double total = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const int d = std::abs(int(a[i]) - int(b[i]));
        difference.largest = std::max(difference.largest, d);
        total += d;
    }
    difference.mean = a.empty() ? 0 : total / static_cast<double>(a.size());
    return difference;
}

struct RoundTripCase {
    std::uint32_t width;
    std::uint32_t height;
    unsigned bits;
};

class RoundTrip : public testing::TestWithParam<RoundTripCase> {};

TEST_P(RoundTrip, KeepsSizeAndPicture) {
    const auto [width, height, bits] = GetParam();
    Bytes picture = gradient_picture(width, height, width + height); // top row first
    // 24-bit TGA carries no alpha, so the expected picture is made opaque to match the 32-bit
    // output.
    if (bits == 24) {
        for (std::size_t i = 3; i < picture.size(); i += 4) {
            picture[i] = 255;
        }
    }
    Bytes stored; // bottom row first, as the file holds it
    for (std::size_t i = 0; i < picture.size(); ++i) {
        // Keeps all four bytes for 32 bits and drops every fourth, alpha, byte for 24.
        if (bits == 32 || i % 4 != 3) {
            stored.push_back(picture[i]);
        }
    }
    // 64 pixels at 32 bits give 256 bytes a row; 16 pixels at 24 bits give 48.
    const std::size_t row_bytes = static_cast<std::size_t>(width) * bits / 8;
    flip_rows(stored, row_bytes, height);
    TempFolder folder;
    const std::string tga = folder.file("in.tga");
    // The first call sizes the TGA and the second writes it.
    Bytes file(build_tga(stored, width, height, bits, {}));
    build_tga(stored, width, height, bits, file);
    write_file(tga, file);
    // Given only the TGA, the program writes in.BLP next to it, and the second run turns that into
    // out.tga. There is no -t switch, so the temporary folder is never used.
    ASSERT_EQ(run_in_process({tga}, "/unused/").exit_code, 0);
    ASSERT_EQ(run_in_process({folder.file("in.BLP"), folder.file("out.tga")}, "/unused/").exit_code,
              0);

    const Bytes back = read_file(folder.file("out.tga"));
    TgaInfo info;
    Bytes pixels(parse_tga(back, {}, &info));
    ASSERT_EQ(parse_tga(back, pixels, &info), pixels.size());
    EXPECT_EQ(info.width, width);
    EXPECT_EQ(info.height, height);
    EXPECT_EQ(info.bits_per_pixel, 32u);
    // Back to top row first before comparing.
    flip_rows(pixels, static_cast<std::size_t>(width) * 4, height);
    const Difference from_level0 =
        compare(pixels, scale_picture(picture, width, height, width, height));
    // Against level 0 the only loss is JPEG's. Against the raw input the averaging adds more, so
    // only its mean is bounded, and more loosely.
    EXPECT_LE(from_level0.largest, 16);
    EXPECT_LE(from_level0.mean, 2.0);
    const Difference from_input = compare(pixels, picture);
    EXPECT_LE(from_input.mean, 4.0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, RoundTrip,
                         testing::Values(RoundTripCase{64, 32, 32}, RoundTripCase{16, 64, 24},
                                         RoundTripCase{1, 1, 32}, RoundTripCase{256, 256, 32}));

} // namespace
} // namespace pictel::test
