/*
 * Checks the map header reader, which sorts a file by its first bytes into one of three starts
 * and, after an HM3W header, reads a zero-ended name with its colour codes stripped. Each case in
 * one table goes through three entry points: read by path from a real file, parsed from memory,
 * and pulled through a reader that gives one byte per call. All three must agree. Further tests
 * count the request sizes and bytes the parser takes, check that a long coloured name is cut to
 * whole characters, and check which kinds of path give a row at all.
 */
#include "catalogue/map_header.h"
#include "support/test_folder.h"

#include <gtest/gtest.h>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace keldra {

// Lets gtest print a MapHeader in failure messages. The array is indexed by the enum's integer
// value, so its order must follow the order of MapStart's enumerators.
void PrintTo(const MapHeader& header, std::ostream* out) {
    const char* starts[] = {"other", "header_block", "archive"};
    *out << starts[static_cast<int>(header.start)] << " \"" << header.map_name << "\" \""
         << header.coloured_name << '"';
}

namespace {

using test::map_file_bytes;
using test::TempFolder;
using test::write_file;
using namespace std::string_literals;

// The three answers the header reader gives.
MapHeader named(std::string map_name, std::string coloured_name = {}) {
    // Every file that starts with the header identifier gets header_block, even when the name
    // comes out empty.
    return {MapStart::header_block, std::move(map_name), std::move(coloured_name)};
}
// The result for files too short, with neither identifier, or not openable as regular files.
const MapHeader no_row{MapStart::other, {}};
// An archive start carries no name, because the name comes from elsewhere.
const MapHeader archive_start{MapStart::archive, {}};

// The label names the test instance, file_bytes is written out verbatim, and header is the
// expected result.
struct HeaderCase {
    const char* label;
    std::string file_bytes;
    MapHeader header;
};

void PrintTo(const HeaderCase& test_case, std::ostream* out) {
    *out << test_case.label;
}

std::vector<HeaderCase> header_cases() {
    // The length is given explicitly because the literal holds zero bytes; the const char*
    // constructor would stop at the first one. The "s" literals below exist for the same reason.
    const std::string header("HM3W\x01\x00\x00\x00", 8);
    // Fewer than four bytes give no_row, while the four identifier bytes alone already give
    // header_block with an empty name. Both identifiers are matched case-sensitively, and
    // "MPQ\x1B" is not taken as an archive. Colour codes are removed from map_name, and the raw
    // text is kept as coloured_name only when it differs. Names that the labels describe as
    // invalid, incomplete or outside GB2312 give an empty name. A name never runs past
    // max_raw_map_name, even with five MiB and no zero byte.
    return {
        {"empty_file", "", no_row},
        {"one_byte", "H", no_row},
        {"three_bytes", "HM3", no_row},
        {"identifier_only", "HM3W", named("")},
        {"five_bytes", "HM3W\x01", named("")},
        {"seven_bytes", "HM3W123", named("")},
        {"header_without_name", header, named("")},
        {"small_letters", "hm3w\x01\x00\x00\x00Name\0"s, no_row},
        {"zero_inside_identifier", "HM3\0W\0\0\0Name"s, no_row},
        {"archive_identifier", "MPQ\x1A\0\0\0\0Name"s, archive_start},
        {"archive_identifier_only", "MPQ\x1A", archive_start},
        {"archive_identifier_cut", "MPQ", no_row},
        {"archive_identifier_small_letters", "mpq\x1A\0\0\0\0"s, no_row},
        {"archive_user_data_identifier", "MPQ\x1B\0\0\0\0"s, no_row},
        {"replay", "Warcraft III recorded game\x1A\0"s, no_row},
        {"plain_name", map_file_bytes("Footmen Frenzy"), named("Footmen Frenzy")},
        {"empty_name", map_file_bytes(""), named("")},
        {"name_without_zero_byte", header + "Last Stand", named("Last Stand")},
        {"colour_codes", map_file_bytes("|cffff0000Red|r Map"),
         named("Red Map", "|cffff0000Red|r Map")},
        {"chinese_name", map_file_bytes("澄海|cff00ff003C|r地图"),
         named("澄海3C地图", "澄海|cff00ff003C|r地图")},
        {"colour_codes_in_a_name_outside_gb2312", map_file_bytes("|cffff0000\xED\x95\x9C"),
         named("")},
        {"hangul_name", map_file_bytes("\xED\x95\x9C\xEA\xB5\xAD"), named("")},
        {"gbk_only_name", map_file_bytes("\xE4\xB8\x82"), named("")},
        {"invalid_utf8", map_file_bytes("Map\xFF"), named("")},
        {"incomplete_utf8_at_end", header + "Map\xE4\xB8", named("")},
        {"name_over_several_chunks", map_file_bytes(std::string(1500, 'n')),
         named(std::string(1500, 'n'))},
        {"name_of_exactly_one_chunk", map_file_bytes(std::string(512, 'k')),
         named(std::string(512, 'k'))},
        {"longest_name", map_file_bytes(std::string(max_raw_map_name, 'x')),
         named(std::string(max_raw_map_name, 'x'))},
        {"five_mib_without_zero", header + std::string(std::size_t{5} * 1024 * 1024, 'z'),
         named(std::string(max_raw_map_name, 'z'))},
    };
}

// The fixture runs each HeaderCase through both TEST_P bodies below.
class MapHeaderFile : public testing::TestWithParam<HeaderCase> {};

// Goes through the filesystem: the bytes are written to a real file and read back by path.
TEST_P(MapHeaderFile, ReadsTheCleanedNameOrHowTheFileStarts) {
    const TempFolder folder;
    write_file(folder / "map.w3x", GetParam().file_bytes);
    EXPECT_EQ(read_map_header((folder / "map.w3x").string()), GetParam().header);
}

// The in-memory parser and the callback parser must give what the file reader gives.
TEST_P(MapHeaderFile, GivesTheSameInMemoryAndThroughOneByteReads) {
    const std::string& bytes = GetParam().file_bytes;
    EXPECT_EQ(parse_map_header_bytes(bytes), GetParam().header);
    std::size_t offset = 0;
    // The callback contract as used here: fill the buffer, return the count, and return 0 for end
    // of data. Handing out at most one byte per call forces the parser to loop on short reads
    // instead of assuming a full buffer.
    const auto one_byte_at_a_time = [&](char* buffer, std::size_t size) -> std::size_t {
        // A request for zero bytes also returns 0, so the parser must not ask for zero bytes
        // mid-stream or it would see end of data.
        if (size == 0 || offset == bytes.size())
            return 0;
        buffer[0] = bytes[offset++];
        return 1;
    };
    EXPECT_EQ(parse_map_header(one_byte_at_a_time), GetParam().header);
}

// Names each instance after its label, so a failure reads as, for example,
// Cases/MapHeaderFile.ReadsTheCleanedNameOrHowTheFileStarts/chinese_name.
INSTANTIATE_TEST_SUITE_P(Cases, MapHeaderFile, testing::ValuesIn(header_cases()),
                         [](const auto& info) { return std::string(info.param.label); });

// The reader asks for no more than the header and the 512-byte chunks up to the zero byte.
// A long coloured name is kept to its first characters, never cut inside one.
TEST(ColouredMapName, KeepsWholeCharactersUpToItsLimit) {
    // A 10-byte colour prefix followed by one repeated multibyte character, grown to at least
    // three times the limit, so it must be cut.
    std::string raw = "|cffff0000";
    while (raw.size() < 3 * max_coloured_name) {
        raw += "澄";
    }
    // Here the second argument differs from raw, so a coloured name is kept.
    const std::string kept = coloured_map_name(raw, "anything");
    EXPECT_LE(kept.size(), max_coloured_name);
    // Together with the check below, this pins the cut. With a 3-byte character, the size k lies
    // in (max-3, max], and k-10 must be a multiple of 3. Exactly one of those three sizes fits,
    // namely the largest that ends on a whole character.
    EXPECT_GT(kept.size(), max_coloured_name - 3);
    EXPECT_EQ(raw.substr(0, kept.size()), kept);
    // After the 10-byte prefix, the kept bytes are whole copies of the character, so no character
    // is split.
    EXPECT_EQ((kept.size() - 10) % std::string("澄").size(), 0U);
    // An empty cleaned name gives no coloured name, even when the raw text has codes.
    EXPECT_EQ(coloured_map_name("|cffff0000Red", ""), "");
    // A name with nothing stripped gives no coloured name, because it would repeat map_name.
    EXPECT_EQ(coloured_map_name("Plain", "Plain"), "");
}

TEST(MapHeaderReads, StopAtTheChunkHoldingTheZeroByte) {
    // The zero byte ends the 600-byte name in the second 512-byte chunk. The 100000 trailing bytes
    // must never be requested.
    const std::string bytes = map_file_bytes(std::string(600, 'a')) + std::string(100000, 'b');
    std::size_t consumed = 0;
    std::vector<std::size_t> requests;
    // Records every request size, so the sequence of reads is checked as well as the total.
    const auto reader = [&](char* buffer, std::size_t size) {
        requests.push_back(size);
        const std::size_t count = std::min(size, bytes.size() - consumed);
        std::copy_n(bytes.data() + consumed, count, buffer);
        consumed += count;
        return count;
    };
    EXPECT_EQ(parse_map_header(reader), named(std::string(600, 'a')));
    // The first four bytes are read alone, then four more finish the header. Two name chunks
    // follow: the first holds name bytes 0 to 511 and the second holds byte 600.
    EXPECT_EQ(requests, (std::vector<std::size_t>{4, 4, 512, 512}));
    // 8 header bytes plus 2 × 512 chunk bytes make 1032; nothing past the chunk holding the zero
    // is taken.
    EXPECT_EQ(consumed, 8u + 1024u);
}

// A file that starts with the archive is left to whoever reads archives: only its identifier is
// read here.
TEST(MapHeaderReads, StopAfterTheArchiveIdentifier) {
    const std::string bytes = "MPQ\x1A" + std::string(100000, 'a');
    std::size_t consumed = 0;
    const auto reader = [&](char* buffer, std::size_t size) {
        const std::size_t count = std::min(size, bytes.size() - consumed);
        std::copy_n(bytes.data() + consumed, count, buffer);
        consumed += count;
        return count;
    };
    EXPECT_EQ(parse_map_header(reader), archive_start);
    // Only the four identifier bytes are consumed, so the 100000 bytes after them are never
    // touched.
    EXPECT_EQ(consumed, 4u);
}

TEST(MapHeaderReads, StopAfterTheLongestNameWithoutAZeroByte) {
    // The header has arbitrary bytes after the identifier, and the 1 MiB of 'q' has no zero byte
    // at all.
    const std::string bytes = "HM3W1234" + std::string(std::size_t{1024} * 1024, 'q');
    std::size_t consumed = 0;
    const auto reader = [&](char* buffer, std::size_t size) {
        const std::size_t count = std::min(size, bytes.size() - consumed);
        std::copy_n(bytes.data() + consumed, count, buffer);
        consumed += count;
        return count;
    };
    EXPECT_EQ(parse_map_header(reader).map_name.size(), max_raw_map_name);
    // The read stops exactly at header plus limit, not at the end of the enclosing chunk.
    EXPECT_EQ(consumed, 8u + max_raw_map_name);
}

TEST(MapHeaderFileKinds, ReadOnlyMapIsListedAndLeftUnchanged) {
    const TempFolder folder;
    const auto path = folder / "read-only.w3m";
    write_file(path, map_file_bytes("Guarded"));
    // Mode 0444 leaves the file readable by all and writable by none, so the reader must not need
    // write access.
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    EXPECT_EQ(read_map_header(path.string()), named("Guarded"));
    // The file content must be unchanged after the read.
    EXPECT_EQ(test::read_file(path), map_file_bytes("Guarded"));
}

TEST(MapHeaderFileKinds, NonRegularAndMissingFilesGiveNoRow) {
    const TempFolder folder;
    // A FIFO, a directory and a broken symlink, each with a map extension, so only the file kind
    // can exclude them.
    ASSERT_EQ(::mkfifo((folder / "pipe.w3m").c_str(), 0644), 0);
    std::filesystem::create_directory(folder / "folder.w3m");
    std::filesystem::create_symlink(folder / "nowhere", folder / "broken.w3m");
    // A FIFO with no writer would block a plain open; the reader must return at once.
    EXPECT_EQ(read_map_header((folder / "pipe.w3m").string()), no_row);
    EXPECT_EQ(read_map_header((folder / "folder.w3m").string()), no_row);
    EXPECT_EQ(read_map_header((folder / "broken.w3m").string()), no_row);
    EXPECT_EQ(read_map_header((folder / "missing.w3m").string()), no_row);
    // The path is readable but is a character device, not a regular file, so it gives no row.
    EXPECT_EQ(read_map_header("/dev/null"), no_row);
}

TEST(MapHeaderFileKinds, LinkToAMapIsFollowed) {
    const TempFolder folder;
    write_file(folder / "real.w3x", map_file_bytes("Linked"));
    std::filesystem::create_symlink(folder / "real.w3x", folder / "link.w3x");
    // Unlike the broken link above, a symlink to a regular map is followed and read.
    EXPECT_EQ(read_map_header((folder / "link.w3x").string()), named("Linked"));
}

TEST(MapHeaderFileKinds, UnreadableFileGivesNoRow) {
    // Root ignores permission bits, so mode 0 would not block the read.
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads a file whatever its mode";
    const TempFolder folder;
    const auto path = folder / "locked.w3m";
    write_file(path, map_file_bytes("Locked"));
    // Mode 0 removes every permission, so the open fails and must give no_row rather than an
    // error.
    ASSERT_EQ(::chmod(path.c_str(), 0), 0);
    EXPECT_EQ(read_map_header(path.string()), no_row);
}

} // namespace
} // namespace keldra
