// Map details read out of generated map archives: map info of several versions with its trigger
// strings, and archives whose members are missing, too large or damaged.
#include "details/map_details.h"
#include "sample_maps/sample_maps.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>

namespace keldra {
namespace {

using test::TempFolder;

SampleMapInfo referring_sample(std::int32_t version) {
    SampleMapInfo info;
    info.format_version = version;
    info.name = "TRIGSTR_001";
    info.author = "TRIGSTR_0002";
    info.description = "TRIGSTR_3";
    info.players_recommended = "TRIGSTR_999"; // not in the table
    info.tileset = 'V';
    info.players = {{1, "A"}, {1, "B"}, {2, "C"}};
    return info;
}

const std::vector<std::pair<std::int64_t, std::string>> table = {
    {1, "|cff00ff00Green|r Hills"},
    {2, "Mapper"},
    {3, "Two lines:\r\nthe second|nand a third"},
};

TEST(MapDetails, ResolvesTheTriggerStringsOfMapsOfSeveralVersions) {
    const TempFolder folder;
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
    ASSERT_TRUE(write_map_file(garbage_path, "Header",
                               {{"war3map.w3i", map_info_member(referring_sample(25))},
                                {"war3map.wts", std::vector<std::uint8_t>(5000, 0xff)}}));
    EXPECT_EQ(read_map_details(garbage_path)->author, "TRIGSTR_0002");
}

TEST(MapDetails, MapsWithoutReadableMapInfoGiveNoDetails) {
    const TempFolder folder;
    std::vector<std::uint8_t> oversized = map_info_member(referring_sample(25));
    oversized.resize(max_map_info_member_size + 1, 0); // valid up front, too large in all
    std::vector<std::uint8_t> at_limit = map_info_member(referring_sample(25));
    at_limit.resize(max_map_info_member_size, 0);
    SampleMapInfo too_many_players = referring_sample(28);
    too_many_players.players.assign(29, SamplePlayer{});
    std::vector<std::uint8_t> cut = map_info_member(referring_sample(28));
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
    const std::vector<std::uint8_t> header_only = map_header_block("No archive");
    const std::string broken = folder.file("broken.w3x");
    FILE* file = std::fopen(broken.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    std::fwrite(header_only.data(), 1, header_only.size(), file);
    std::fclose(file);
    EXPECT_FALSE(read_map_details(broken).has_value());
    EXPECT_FALSE(read_map_details(folder.file("missing.w3x")).has_value());
    EXPECT_FALSE(read_map_details(folder.path().string()).has_value());
}

} // namespace
} // namespace keldra
