// Map details read out of generated map archives: map info of several versions with its trigger
// strings, and archives whose members are missing, too large or damaged.
#include "details/map_details.h"
#include "sample_maps/sample_maps.h"
#include "support/temp_folder.h"

#include <fstream>
#include <gtest/gtest.h>

namespace keldra {
namespace {

using test::TempFolder;

// Every text field is a trigger string reference. The digits are read as a number, so 001, 0002
// and 3 find entries 1, 2 and 3, while 999 has no entry.
SampleMapInfo referring_sample(std::int32_t version) {
    SampleMapInfo info;
    info.format_version = version;
    info.name = "TRIGSTR_001";
    info.author = "TRIGSTR_0002";
    info.description = "TRIGSTR_3";
    info.players_recommended = "TRIGSTR_999"; // not in the table
    info.tileset = 'V';
    // Three players; the two of kind 1 are what user_players counts, as the expected 2 below
    // shows.
    info.players = {{1, "A"}, {1, "B"}, {2, "C"}};
    return info;
}

// Contents of the generated string table. Entry 3 keeps its CR LF and |n, which the details pass
// through untranslated.
const std::vector<std::pair<std::int64_t, std::string>> table = {
    {1, "|cff00ff00Green|r Hills"},
    {2, "Mapper"},
    {3, "Two lines:\r\nthe second|nand a third"},
};

TEST(MapDetails, ResolvesTheTriggerStringsOfMapsOfSeveralVersions) {
    const TempFolder folder;
    // Each version is written in its own map info layout, with both the map info and the string
    // table present.
    for (const std::int32_t version : {18, 25, 28, 31}) {
        SCOPED_TRACE("version " + std::to_string(version));
        const std::string path = folder.file("v" + std::to_string(version) + ".w3x");
        ASSERT_TRUE(write_map_file(path, "Header",
                                   {{"war3map.w3i", map_info_member(referring_sample(version))},
                                    {"war3map.wts", trigger_strings_member(table)}}));
        const auto details = read_map_details(path);
        ASSERT_TRUE(details.has_value());
        EXPECT_EQ(details->name, "|cff00ff00Green|r Hills");
        EXPECT_EQ(details->author, "Mapper");
        EXPECT_EQ(details->description, "Two lines:\r\nthe second|nand a third");
        // An unresolved reference is returned literally, not emptied.
        EXPECT_EQ(details->players_recommended, "TRIGSTR_999");
        EXPECT_EQ(details->format_version, version);
        EXPECT_EQ(details->players, 3);
        EXPECT_EQ(details->user_players, 2);
        EXPECT_EQ(tileset_name(details->tileset), "Village");
    }
}

TEST(MapDetails, WithoutTriggerStringsTheReferencesStay) {
    const TempFolder folder;
    const std::string path = folder.file("no-strings.w3x");
    ASSERT_TRUE(
        write_map_file(path, "Header", {{"war3map.w3i", map_info_member(referring_sample(25))}}));
    const auto details = read_map_details(path);
    ASSERT_TRUE(details.has_value());
    EXPECT_EQ(details->name, "TRIGSTR_001");
    EXPECT_EQ(details->description, "TRIGSTR_3");

    const std::string garbage_path = folder.file("garbage-strings.w3x");
    // A strings member of 5000 0xFF bytes cannot be used, yet the details still come back with the
    // references kept, which the dereference below relies on.
    ASSERT_TRUE(write_map_file(garbage_path, "Header",
                               {{"war3map.w3i", map_info_member(referring_sample(25))},
                                {"war3map.wts", std::vector<std::uint8_t>(5000, 0xff)}}));
    EXPECT_EQ(read_map_details(garbage_path)->author, "TRIGSTR_0002");
}

TEST(MapDetails, MapsWithoutReadableMapInfoGiveNoDetails) {
    const TempFolder folder;
    // max_map_info_member_size is a hard cap: a member of exactly that size still reads, and one
    // byte over fails even though its front is a valid map info.
    std::vector<std::uint8_t> oversized = map_info_member(referring_sample(25));
    oversized.resize(max_map_info_member_size + 1, 0); // valid up front, too large in all
    std::vector<std::uint8_t> at_limit = map_info_member(referring_sample(25));
    at_limit.resize(max_map_info_member_size, 0);
    SampleMapInfo too_many_players = referring_sample(28);
    // 29 players make the map info unreadable; the 28 passed to referring_sample is the format
    // version, not a player count.
    too_many_players.players.assign(29, SamplePlayer{});
    std::vector<std::uint8_t> cut = map_info_member(referring_sample(28));
    // Half the member, so the map info ends part-way through its fields.
    cut.resize(cut.size() / 2);

    struct Case {
        const char* file_name;
        std::vector<ArchiveMember> members;
        bool readable;
    };
    const std::vector<Case> cases = {
        {"at-limit.w3x", {{"war3map.w3i", at_limit}}, true},
        {"oversized.w3x", {{"war3map.w3i", oversized}}, false},
        {"no-info.w3x", {{"war3map.wts", trigger_strings_member(table)}}, false},
        {"empty-info.w3x", {{"war3map.w3i", {}}}, false},
        {"too-many-players.w3x", {{"war3map.w3i", map_info_member(too_many_players)}}, false},
        {"cut.w3x", {{"war3map.w3i", cut}}, false},
    };
    for (const Case& c : cases) {
        const std::string path = folder.file(c.file_name);
        ASSERT_TRUE(write_map_file(path, "Header", c.members)) << c.file_name;
        EXPECT_EQ(read_map_details(path).has_value(), c.readable) << c.file_name;
    }
    // A file with only the header block and no archive behind it.
    const std::vector<std::uint8_t> header_only = map_header_block("No archive");
    const std::string broken = folder.file("broken.w3x");
    FILE* file = std::fopen(broken.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(header_only.data(), 1, header_only.size(), file);
    std::fclose(file);
    EXPECT_FALSE(read_map_details(broken).has_value());
    // A missing file and a directory path both give no details rather than an error.
    EXPECT_FALSE(read_map_details(folder.file("missing.w3x")).has_value());
    EXPECT_FALSE(read_map_details(folder.path().string()).has_value());
}

// Many maps' details read together are each map's own, as one map's read gives them: referring
// maps among those that refer to nothing, maps without strings or map info, an archive that is
// none, a file that is gone.
TEST(MapDetails, ManyMapsReadTogetherGiveEachMapsOwnDetails) {
    const TempFolder folder;
    std::vector<std::string> paths;
    // Records the path before writing, so paths keeps the order of the maps and each index lines
    // up with the result.
    const auto add_map = [&](const std::string& file_name,
                             const std::vector<ArchiveMember>& members) {
        paths.push_back(folder.file(file_name));
        return write_map_file(paths.back(), "Header", members);
    };
    for (const std::int32_t version : {18, 25, 28, 31}) {
        // A map named per version that refers to no trigger string; each version writes it after
        // its referring map.
        SampleMapInfo plain = referring_sample(version);
        plain.name = "Plain " + std::to_string(version);
        plain.author = "Author";
        plain.description = "";
        plain.players_recommended = "";
        // Maps alternate, referring then plain for each version, so indexes 0 and 1 are the
        // version 18 pair.
        ASSERT_TRUE(add_map("refers" + std::to_string(version) + ".w3x",
                            {{"war3map.w3i", map_info_member(referring_sample(version))},
                             {"war3map.wts", trigger_strings_member(table)}}));
        ASSERT_TRUE(add_map("plain" + std::to_string(version) + ".w3x",
                            {{"war3map.w3i", map_info_member(plain)}}));
    }
    ASSERT_TRUE(
        add_map("no-strings.w3x", {{"war3map.w3i", map_info_member(referring_sample(25))}}));
    ASSERT_TRUE(add_map("no-info.w3x", {{"war3map.wts", trigger_strings_member(table)}}));
    // Never created; it sits among readable maps to show that a missing file yields an empty slot
    // in its place.
    paths.push_back(folder.file("missing.w3x"));
    paths.push_back(folder.file("not-an-archive.w3x"));
    // Starts with the archive signature followed by plain text; as the last path it must have no
    // details.
    std::ofstream(paths.back()) << "MPQ\x1A but nothing more";

    // Returns one optional per path in input order, including the paths that fail.
    const std::vector<std::optional<MapInfo>> together = read_maps_details(paths);
    ASSERT_EQ(together.size(), paths.size());
    for (std::size_t index = 0; index < paths.size(); ++index) {
        SCOPED_TRACE(paths[index]);
        // Each batch result must equal a single read of the same path.
        EXPECT_EQ(together[index], read_map_details(paths[index]));
    }
    EXPECT_EQ(together[0]->name, "|cff00ff00Green|r Hills");
    EXPECT_EQ(together[1]->name, "Plain 18");
    EXPECT_FALSE(together.back().has_value());
}

// A map info of `version` named `name`, referring to no trigger string but by its name.
std::vector<std::uint8_t> map_info_named(const std::string& name, std::int32_t version = 25) {
    SampleMapInfo info;
    info.format_version = version;
    info.name = name;
    return map_info_member(info);
}

// Writes a map of `members`, with the header block or starting with the archive.
bool write_map(const std::string& path, bool with_header,
               const std::vector<ArchiveMember>& members) {
    // The header block is named "Header Name". Maps without readable map info must still give an
    // empty name, so this header name is never returned.
    return with_header ? write_map_file(path, "Header Name", members)
                       : write_map_file_without_header(path, members);
}

TEST(MapInfoName, IsTheMapInfosNameWithATriggerStringResolved) {
    std::vector<std::uint8_t> cut = map_info_named("Cut Short");
    cut.resize(cut.size() / 2);
    struct Case {
        const char* label;
        std::vector<ArchiveMember> members;
        std::string name;
    };
    // Each case runs with and without the header block. A map with no readable map info gives an
    // empty name, including an archive with no members.
    const std::vector<Case> cases = {
        {"plain", {{"war3map.w3i", map_info_named("|cffff0000Red|r Map")}}, "|cffff0000Red|r Map"},
        {"chinese", {{"war3map.w3i", map_info_named("澄海3C", 31)}}, "澄海3C"},
        {"oldest_version", {{"war3map.w3i", map_info_named("Classic", 8)}}, "Classic"},
        {"trigger_string",
         {{"war3map.w3i", map_info_named("TRIGSTR_001")},
          {"war3map.wts", trigger_strings_member(table)}},
         "|cff00ff00Green|r Hills"},
        {"trigger_string_with_zeros",
         {{"war3map.w3i", map_info_named("TRIGSTR_0003")},
          {"war3map.wts", trigger_strings_member(table)}},
         "Two lines:\r\nthe second|nand a third"},
        {"trigger_string_not_in_the_table",
         {{"war3map.w3i", map_info_named("TRIGSTR_999")},
          {"war3map.wts", trigger_strings_member(table)}},
         "TRIGSTR_999"},
        {"trigger_string_without_trigger_strings",
         {{"war3map.w3i", map_info_named("TRIGSTR_001")}},
         "TRIGSTR_001"},
        {"no_map_info", {{"war3map.wts", trigger_strings_member(table)}}, ""},
        {"empty_map_info", {{"war3map.w3i", {}}}, ""},
        {"cut_map_info", {{"war3map.w3i", cut}}, ""},
        {"no_members", {}, ""},
    };
    const TempFolder folder;
    for (const bool with_header : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.label) + (with_header ? " with header" : " without"));
            const std::string path = folder.file(std::string(c.label) + ".w3x");
            ASSERT_TRUE(write_map(path, with_header, c.members));
            EXPECT_EQ(read_map_info_name(path), c.name);
        }
    }
}

std::vector<std::uint8_t> file_bytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

void write_bytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    // trunc matters because every hostile case is written over the same path.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// Files that start like an archive and are none, or a damaged or lying one: no name, no details.
TEST(MapInfoName, HostileArchivesGiveNoName) {
    const TempFolder folder;
    const std::string whole = folder.file("whole.w3x");
    // Written without the header block, so the archive starts at byte 0 and the header field
    // offsets below apply to the file directly. Its name must read before damaged copies of it are
    // tried.
    ASSERT_TRUE(write_map_file_without_header(
        whole, {{"war3map.w3i", map_info_named("Whole")},
                {"war3mapPreview.tga", std::vector<std::uint8_t>(20000, 7)}}));
    ASSERT_EQ(read_map_info_name(whole), "Whole");
    const std::vector<std::uint8_t> archive = file_bytes(whole);
    // The archive signature at the start confirms that layout.
    ASSERT_EQ(std::vector<std::uint8_t>(archive.begin(), archive.begin() + 4),
              (std::vector<std::uint8_t>{'M', 'P', 'Q', 0x1A}));

    std::vector<std::vector<std::uint8_t>> hostile;
    // First the signature alone, then the signature followed by 4000 bytes of the fixed pattern i
    // × 31 + 7 modulo 256.
    hostile.push_back({'M', 'P', 'Q', 0x1A});
    std::vector<std::uint8_t> garbage{'M', 'P', 'Q', 0x1A};
    for (int i = 0; i < 4000; ++i) {
        garbage.push_back(static_cast<std::uint8_t>(i * 31 + 7));
    }
    hostile.push_back(garbage);
    // 32 bytes keeps only the basic MPQ header, while 200 bytes and half the size cut into the
    // rest of the archive.
    for (const std::size_t cut : {std::size_t{32}, std::size_t{200}, archive.size() / 2}) {
        hostile.emplace_back(archive.begin(), archive.begin() + static_cast<std::ptrdiff_t>(cut));
    }
    // The hash table's and the block table's entry count claiming 2 GiB each.
    for (const std::size_t field : {std::size_t{24}, std::size_t{28}}) {
        std::vector<std::uint8_t> lying = archive;
        // Setting the top byte of the little-endian count makes it at least 0x08000000 entries; at
        // 16 bytes per table entry that is 2 GiB.
        lying[field + 3] = 0x08;
        hostile.push_back(lying);
    }
    for (std::size_t index = 0; index < hostile.size(); ++index) {
        SCOPED_TRACE(index);
        const std::string path = folder.file("hostile.w3x");
        write_bytes(path, hostile[index]);
        // Both the name and the full details must refuse each damaged file.
        EXPECT_EQ(read_map_info_name(path), "");
        EXPECT_FALSE(read_map_details(path).has_value());
    }
}

// Only the archive is written, with no header block; details still come from it, with trigger
// strings resolved.
TEST(MapDetails, AMapWithoutTheHeaderBlockGivesItsDetails) {
    const TempFolder folder;
    const std::string path = folder.file("no-header.w3x");
    ASSERT_TRUE(
        write_map_file_without_header(path, {{"war3map.w3i", map_info_member(referring_sample(31))},
                                             {"war3map.wts", trigger_strings_member(table)}}));
    const auto details = read_map_details(path);
    ASSERT_TRUE(details.has_value());
    EXPECT_EQ(details->name, "|cff00ff00Green|r Hills");
    EXPECT_EQ(details->author, "Mapper");
    EXPECT_EQ(details->format_version, 31);
}

} // namespace
} // namespace keldra
