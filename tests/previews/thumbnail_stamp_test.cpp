// The text chunks of the shared thumbnail cache: a stamp written is read back by us and by libpng,
// a newer stamp wins over older ones, damaged or oversized files give no text, and a stamp
// matches only the file it names.
#include "platform/byte_order.h"
#include "previews/map_thumbnail.h"
#include "previews/thumbnail_stamp.h"

#include <QImage>
#include <algorithm>
#include <gtest/gtest.h>
#include <limits>

namespace keldra {
namespace {

using Bytes = std::vector<std::uint8_t>;

// 8 signature bytes plus the IHDR chunk: 4 length, 4 type, 13 data and 4 CRC make 25, giving 33.
constexpr std::size_t after_ihdr = 33; // signature and the header chunk
// 8 signature bytes plus the IHDR length and type fields come to 16. Height follows the 4-byte
// width at 20.
constexpr std::size_t width_offset = 16;
constexpr std::size_t height_offset = 20;

// A PNG file as Qt writes the cache's pictures, with no text of ours yet.
Bytes plain_png(int width = 3, int height = 2) {
    QImage picture(width, height, QImage::Format_ARGB32);
    picture.fill(0xff2040a0);
    // If thumbnail_png fails, the EXPECT records it and empty bytes come back, so the failure
    // shows up without a crash.
    const auto png = thumbnail_png(picture);
    EXPECT_TRUE(png.has_value());
    return png ? Bytes(png->begin(), png->end()) : Bytes{};
}

Bytes stamped(const Bytes& png, const std::string& uri, const FileStamp& stamp) {
    auto file = with_stamp_chunks(png, uri, stamp);
    EXPECT_TRUE(file.has_value());
    return file.value_or(Bytes{});
}

// Shared by every test below. The match cases spell these two numbers as the decimal strings
// "1700000000" and "123456".
const FileStamp usual{1700000000, 123456};
const std::string usual_uri = "file:///maps/a.w3x";

// ---- Writing and reading back -------------------------------------------------------------------

struct StampCase {
    // The label becomes the name of the generated test.
    const char* label;
    std::string uri;
    FileStamp stamp;
};

class StampRoundTrip : public ::testing::TestWithParam<StampCase> {};

TEST_P(StampRoundTrip, ThumbnailStampIsReadBackByUsAndByLibpng) {
    const StampCase& item = GetParam();
    const Bytes png = plain_png();
    const Bytes file = stamped(png, item.uri, item.stamp);

    const auto text = read_thumbnail_text(file);
    ASSERT_TRUE(text.has_value());
    EXPECT_EQ(text->uri, item.uri);
    // Time and size are stored as decimal text, so they are compared as strings.
    EXPECT_EQ(text->mtime, std::to_string(item.stamp.mtime));
    EXPECT_EQ(text->size, std::to_string(item.stamp.size));
    EXPECT_TRUE(describes(*text, item.uri, item.stamp));

    // libpng drops a text chunk whose CRC is wrong, so Qt seeing the texts proves them sound.
    QImage decoded;
    // libpng drops a chunk whose CRC is wrong, so reading the texts back through Qt checks the
    // CRCs as well as the layout.
    ASSERT_TRUE(decoded.loadFromData(file.data(), static_cast<int>(file.size()), "PNG"));
    EXPECT_EQ(decoded.text("Thumb::URI").toStdString(), item.uri);
    EXPECT_EQ(decoded.text("Thumb::MTime").toStdString(), std::to_string(item.stamp.mtime));
    EXPECT_EQ(decoded.text("Thumb::Size").toStdString(), std::to_string(item.stamp.size));

    // Only the three chunks go in, right after the header; the rest stays byte for byte.
    ASSERT_GT(file.size(), png.size());
    // The signature and header are left untouched.
    EXPECT_TRUE(std::equal(png.begin(), png.begin() + after_ihdr, file.begin()));
    // The rest of the original PNG forms the tail of the new file, so all inserted bytes lie
    // between the header and that tail.
    EXPECT_TRUE(std::equal(png.begin() + after_ihdr, png.end(),
                           file.end() - std::ptrdiff_t(png.size() - after_ihdr)));
    // Each chunk adds 12 bytes for length, type and CRC, plus its key and a zero separator. The
    // keys "Thumb::URI", "Thumb::MTime" and "Thumb::Size" are 10, 12 and 11 bytes. For the usual
    // case that gives 18 + 10 + 6 + 36 + 33 + 3 = 106 added bytes.
    const std::size_t texts = item.uri.size() + std::to_string(item.stamp.mtime).size() +
                              std::to_string(item.stamp.size).size() + 3 * 12 + 10 + 12 + 11 + 3;
    EXPECT_EQ(file.size() - png.size(), texts);
}

// The cases cover a percent-escaped URI, a negative time with a zero size, the largest int64 and
// uint64 values in decimal, and an empty URI.
INSTANTIATE_TEST_SUITE_P(
    ThumbnailStamp, StampRoundTrip,
    ::testing::Values(StampCase{"usual", usual_uri, usual},
                      StampCase{"percent_escaped_chinese",
                                "file:///maps/%E4%B8%AD%E6%96%87%E5%9C%B0%E5%9B%BE.w3x",
                                {1, 7}},
                      StampCase{"before_1970_and_empty_file", "file:///old.w3m", {-86400, 0}},
                      StampCase{"largest_numbers",
                                "file:///big.w3x",
                                {std::numeric_limits<std::int64_t>::max(),
                                 std::numeric_limits<std::uint64_t>::max()}},
                      StampCase{"empty_uri", "", {5, 5}}),
    [](const ::testing::TestParamInfo<StampCase>& info) { return std::string(info.param.label); });

TEST(ThumbnailStamp, NewerStampWinsOverTheOneAlreadyInTheFile) {
    const Bytes old = stamped(plain_png(), "file:///old.w3x", {100, 1});
    // Stamps an already stamped file. Reading must return the newer stamp, and the old description
    // must no longer match.
    const Bytes file = stamped(old, usual_uri, usual);
    const auto text = read_thumbnail_text(file);
    ASSERT_TRUE(text.has_value());
    EXPECT_TRUE(describes(*text, usual_uri, usual));
    EXPECT_FALSE(describes(*text, "file:///old.w3x", {100, 1}));
}

TEST(ThumbnailStamp, WriterRefusesWhatDoesNotStartAsAPng) {
    const Bytes png = plain_png();
    // Empty input, the 8-byte signature alone, one byte short of a whole header, and the start of
    // a JPEG file.
    const std::vector<Bytes> not_pngs{
        {},
        Bytes(png.begin(), png.begin() + 8),
        Bytes(png.begin(), png.begin() + after_ihdr - 1),
        {0xff, 0xd8, 0xff, 0xe0, 0, 16, 'J', 'F', 'I', 'F', 0},
    };
    for (const Bytes& bytes : not_pngs) {
        EXPECT_FALSE(with_stamp_chunks(bytes, usual_uri, usual).has_value()) << bytes.size();
    }
    Bytes other_first_chunk = png;
    // Offset 12 is the type of the first chunk (8 signature bytes plus 4 length bytes). Renaming
    // it to IDAT means the file no longer opens with a header.
    std::copy_n("IDAT", 4, other_first_chunk.begin() + 12);
    EXPECT_FALSE(with_stamp_chunks(other_first_chunk, usual_uri, usual).has_value());
}

// ---- Files someone else wrote -------------------------------------------------------------------

// The offset of the length field of the first chunk of `type` in `file`.
std::size_t chunk_at(const Bytes& file, const std::string& type) {
    // Takes the first occurrence of the type bytes. The length field sits in the 4 bytes just
    // before them.
    const auto at = std::search(file.begin(), file.end(), type.begin(), type.end());
    EXPECT_NE(at, file.end()) << type;
    return static_cast<std::size_t>(at - file.begin()) - 4;
}

// Writes the CRC of the chunk at `chunk` again after a test changed its data.
void renew_crc(Bytes& file, std::size_t chunk) {
    // The CRC covers the type and data, which are 4 + length bytes starting after the length
    // field. It is stored right after the data, at chunk + 8 + length.
    const std::uint32_t length = read_u32_big_endian(file, chunk);
    write_u32_big_endian(file, chunk + 8 + length,
                         png_chunk_crc(std::span(file).subspan(chunk + 4, 4 + length)));
}

struct ForeignCase {
    const char* label;
    // Changes the file in place; readable states whether the reader must still return text
    // afterwards.
    void (*change)(Bytes& file); // applied to a file stamped with usual_uri and usual
    bool readable;
};

class ForeignFile : public ::testing::TestWithParam<ForeignCase> {};

TEST_P(ForeignFile, TextIsReadOnlyFromAWholeFileOfSaneSides) {
    Bytes file = stamped(plain_png(), usual_uri, usual);
    GetParam().change(file);
    const auto text = read_thumbnail_text(file);
    EXPECT_EQ(text.has_value(), GetParam().readable);
    // The URI is checked only when text was expected and found.
    if (text && GetParam().readable) {
        EXPECT_EQ(text->uri, usual_uri);
    }
}

INSTANTIATE_TEST_SUITE_P(
    ThumbnailStamp, ForeignFile,
    ::testing::Values(
        ForeignCase{"sound", [](Bytes&) {}, true},
        ForeignCase{"bytes_after_the_end_chunk",
                    [](Bytes& file) {
                        // Bytes after the end chunk are ignored rather than rejected.
                        file.insert(file.end(), {1, 2, 3, 4, 5});
                    },
                    true},
        ForeignCase{"largest_sides",
                    [](Bytes& file) {
                        // Sides exactly at the cache limit stay readable; the cases one above that
                        // limit must fail.
                        write_u32_big_endian(file, width_offset, max_cached_thumbnail_side);
                        write_u32_big_endian(file, height_offset, max_cached_thumbnail_side);
                    },
                    true},
        ForeignCase{"without_the_end_chunk", [](Bytes& file) { file.resize(file.size() - 12); },
                    false},
        ForeignCase{"cut_inside_a_text_chunk", [](Bytes& file) { file.resize(after_ihdr + 20); },
                    false},
        ForeignCase{"length_past_the_end",
                    [](Bytes& file) {
                        // A length equal to the whole file size cannot fit after IDAT's offset.
                        const std::size_t at = chunk_at(file, "IDAT");
                        write_u32_big_endian(file, at, static_cast<std::uint32_t>(file.size()));
                    },
                    false},
        ForeignCase{
            "largest_length",
            [](Bytes& file) { write_u32_big_endian(file, chunk_at(file, "tEXt"), 0xffffffffU); },
            false},
        ForeignCase{"wide_beyond_the_cache",
                    [](Bytes& file) {
                        // One pixel past the limit in width alone is enough to reject the file.
                        write_u32_big_endian(file, width_offset, max_cached_thumbnail_side + 1);
                    },
                    false},
        ForeignCase{"tall_beyond_the_cache",
                    [](Bytes& file) {
                        write_u32_big_endian(file, height_offset, max_cached_thumbnail_side + 1);
                    },
                    false},
        ForeignCase{"no_width", [](Bytes& file) { write_u32_big_endian(file, width_offset, 0); },
                    false},
        ForeignCase{"wrong_signature", [](Bytes& file) { file[1] = 'J'; }, false},
        ForeignCase{"header_of_another_length",
                    [](Bytes& file) { write_u32_big_endian(file, 8, 14); }, false}),
    [](const ::testing::TestParamInfo<ForeignCase>& info) {
        return std::string(info.param.label);
    });

TEST(ThumbnailStamp, TextChunkWithoutKeyEndAndOtherKeysAreSkipped) {
    Bytes file = stamped(plain_png(), usual_uri, usual);
    // The URI chunk loses the zero after its key; the size chunk's key becomes another.
    const std::size_t uri_chunk = chunk_at(file, "tEXt");
    // Data starts at chunk + 8, and the 10-byte key "Thumb::URI" ends at offset 10. Replacing the
    // zero there leaves a key with no end.
    file[uri_chunk + 8 + 10] = '_';
    // The CRC is rewritten, so only the missing separator causes the chunk to be skipped.
    renew_crc(file, uri_chunk);
    const std::string size_key = "Thumb::Size";
    const auto size_at = std::search(file.begin(), file.end(), size_key.begin(), size_key.end());
    ASSERT_NE(size_at, file.end());
    *(size_at + 6) = 'Z';
    // The key opens the chunk data, which begins 8 bytes after the length field (4 length plus 4
    // type).
    renew_crc(file, static_cast<std::size_t>(size_at - file.begin()) - 8);

    const auto text = read_thumbnail_text(file);
    // A result is still returned, because one of the three fields survives.
    ASSERT_TRUE(text.has_value());
    EXPECT_FALSE(text->uri.has_value());
    EXPECT_EQ(text->mtime, std::to_string(usual.mtime));
    EXPECT_FALSE(text->size.has_value());
}

// A text chunk whose CRC does not match its bytes is dropped, as libpng-based readers drop it; the
// others are still read.
TEST(ThumbnailStamp, TextChunkWithADamagedCrcIsSkipped) {
    Bytes file = stamped(plain_png(), usual_uri, usual);
    const std::size_t uri_chunk = chunk_at(file, "tEXt");
    const std::uint32_t length = read_u32_big_endian(file, uri_chunk);
    // Flips the lowest bit of the first CRC byte of the URI chunk, leaving its data intact.
    file[uri_chunk + 8 + length] ^= 0x01;

    const auto text = read_thumbnail_text(file);
    ASSERT_TRUE(text.has_value());
    EXPECT_FALSE(text->uri.has_value());
    EXPECT_EQ(text->mtime, std::to_string(usual.mtime));
    EXPECT_EQ(text->size, std::to_string(usual.size));
}

// ---- Matching -----------------------------------------------------------------------------------

struct MatchCase {
    const char* label;
    ThumbnailText text;
    // States whether the text should match usual_uri with the usual stamp.
    bool matches; // the file of usual_uri as `usual` describes it
};

class StampMatch : public ::testing::TestWithParam<MatchCase> {};

TEST_P(StampMatch, OnlyTheNamedFileAsItIsNowMatches) {
    EXPECT_EQ(describes(GetParam().text, usual_uri, usual), GetParam().matches);
}

// Size may be missing, but URI and time may not. The URI comparison is case-sensitive. The numbers
// must be plain decimal digits with no sign, space, fraction or overflow past 64 bits, and may not
// be empty.
INSTANTIATE_TEST_SUITE_P(
    ThumbnailStamp, StampMatch,
    ::testing::Values(
        MatchCase{"all_three", {usual_uri, "1700000000", "123456"}, true},
        MatchCase{"without_size", {usual_uri, "1700000000", std::nullopt}, true},
        MatchCase{"without_time", {usual_uri, std::nullopt, "123456"}, false},
        MatchCase{"without_uri", {std::nullopt, "1700000000", "123456"}, false},
        MatchCase{"other_uri", {"file:///maps/A.w3x", "1700000000", "123456"}, false},
        MatchCase{"other_time", {usual_uri, "1700000001", "123456"}, false},
        MatchCase{"other_size", {usual_uri, "1700000000", "123457"}, false},
        MatchCase{"time_with_plus", {usual_uri, "+1700000000", "123456"}, false},
        MatchCase{"time_with_space", {usual_uri, "1700000000 ", "123456"}, false},
        MatchCase{"time_with_fraction", {usual_uri, "1700000000.5", "123456"}, false},
        MatchCase{"empty_time", {usual_uri, "", "123456"}, false},
        MatchCase{"empty_size", {usual_uri, "1700000000", ""}, false},
        MatchCase{"negative_size", {usual_uri, "1700000000", "-123456"}, false},
        MatchCase{"time_beyond_64_bits", {usual_uri, "99999999999999999999", "123456"}, false}),
    [](const ::testing::TestParamInfo<MatchCase>& info) { return std::string(info.param.label); });

} // namespace
} // namespace keldra
