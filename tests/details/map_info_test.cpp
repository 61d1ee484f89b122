// The map info reader on members of every format version, cut short, and with counts that lie.
#include "details/map_info.h"
#include "sample_maps/sample_maps.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace keldra {
namespace {

// Every format version the reader is expected to accept; the test of unknown versions below
// expects all others to be refused.
constexpr std::int32_t known_versions[] = {8, 10, 11, 15, 18, 23, 24, 25, 26, 27, 28, 31, 32, 33};

// Fields of the forces that follow the player records: count, then flags, mask and name of one.
constexpr std::size_t force_fields = 4;

// Gives every version the same content, so the checks in the loop can be shared and only the
// version-dependent fields differ.
SampleMapInfo sample_of_version(std::int32_t version) {
    SampleMapInfo info;
    info.format_version = version;
    info.name = "|cffff0000Red|r Ridge";
    // The version in the author name makes a mix-up between versions visible in the failure
    // message.
    info.author = "Author v" + std::to_string(version);
    // CR LF and "|n" are expected back unchanged: the reader passes the description through raw.
    info.description = "Line one\r\nLine two|nLine three";
    info.players_recommended = "2v2";
    info.game_version = {1, 31, 1, 12173};
    info.complements = {6, 7, 4, 8};
    info.playable_width = 116;
    info.playable_height = 84;
    info.flags = 0x0004 | 0x0040 | 0x0001;
    info.tileset = 'N';
    info.script_language = 1;
    // Two of the four players have kind 1, which the tests read as user_players 2.
    info.players = {{1, "One"}, {2, "Computer"}, {1, "Two"}, {3, "Neutral"}};
    return info;
}

// Where the last player record ends: everything before it is needed for the details.
std::size_t end_of_players(const std::vector<std::size_t>& field_ends) {
    // The last force_fields entries belong to the forces, so the entry just before them ends the
    // last player record; with 100 ends that is index 95.
    return field_ends[field_ends.size() - force_fields - 1];
}

// Parses only the first size bytes, as if the member had been cut there.
std::optional<MapInfo> parse_prefix(const std::vector<std::uint8_t>& bytes, std::size_t size) {
    return parse_map_info(std::span(bytes.data(), size));
}

TEST(MapInfo, ReadsTheDetailsOfEveryKnownVersion) {
    for (const std::int32_t version : known_versions) {
        SCOPED_TRACE("version " + std::to_string(version));
        const SampleMapInfo sample = sample_of_version(version);
        const auto info = parse_map_info(map_info_member(sample));
        ASSERT_TRUE(info.has_value());
        EXPECT_EQ(info->format_version, version);
        EXPECT_EQ(info->name, sample.name);
        EXPECT_EQ(info->author, sample.author);
        EXPECT_EQ(info->description, sample.description);
        EXPECT_EQ(info->players_recommended, "2v2");
        // Before version 15 the member has no camera-bound complements: the size is the playable
        // one.
        EXPECT_EQ(info->width, version >= 15 ? 6 + 116 + 7 : 116);
        // Height for version 15 and later is 4 + 84 + 8 = 96, otherwise the playable 84.
        EXPECT_EQ(info->height, version >= 15 ? 4 + 84 + 8 : 84);
        EXPECT_TRUE(info->melee());
        EXPECT_TRUE(info->custom_forces());
        EXPECT_EQ(info->tileset, 'N');
        EXPECT_EQ(info->players, 4);
        EXPECT_EQ(info->user_players, 2);
        // The game version is expected only from version 27 on, the script language only from 28
        // on.
        EXPECT_EQ(info->game_version.has_value(), version >= 27);
        if (info->game_version) {
            EXPECT_EQ(game_version_text(*info->game_version), "1.31.1.12173");
        }
        EXPECT_EQ(info->script_language.has_value(), version >= 28);
        if (info->script_language) {
            // script_language 1 in the sample is expected to read as lua; the hand-laid member's 0
            // reads as jass.
            EXPECT_EQ(*info->script_language, ScriptLanguage::lua);
        }
    }
}

// Appends little-endian values as the format note lays them out, independent of the generator.
struct Bytes {
    std::vector<std::uint8_t> data;
    // Writes the four bytes lowest first, e.g. 0x0040 becomes 40 00 00 00.
    Bytes& i(std::uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8)
            data.push_back(static_cast<std::uint8_t>(value >> shift));
        return *this;
    }
    // Copies the float's bit pattern with memcpy and writes it like an integer.
    Bytes& f(float value) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &value, 4);
        return i(bits);
    }
    // The text followed by its zero byte; an empty string writes only the zero.
    Bytes& s(const std::string& text) {
        data.insert(data.end(), text.begin(), text.end());
        data.push_back(0);
        return *this;
    }
    Bytes& b(std::uint8_t value) {
        data.push_back(value);
        return *this;
    }
};

// Width and height take the first and second pairs of complements: 2 + 100 + 3 = 105 and 4 + 60 +
// 5 = 69.
TEST(MapInfo, ReadsAVersion31MemberLaidOutByHand) {
    Bytes w3i;
    w3i.i(31).i(7).i(6112);                    // version, saves, editor
    w3i.i(1).i(32).i(8).i(15801);              // game version
    w3i.s("Name").s("Me").s("About").s("1v1"); // texts
    for (int corner = 0; corner < 8; ++corner) // camera bounds
        w3i.f(-1.5F);
    w3i.i(2).i(3).i(4).i(5);                      // complements
    w3i.i(100).i(60);                             // playable size
    w3i.i(0x0040);                                // flags: custom forces
    w3i.b('Z');                                   // tileset
    w3i.i(0).s("");                               // loading screen number, model
    w3i.s("text").s("title").s("subtitle");       // loading screen
    w3i.i(0).s("");                               // game data set, prologue path
    w3i.s("p text").s("p title").s("p subtitle"); // prologue
    w3i.i(1).f(1).f(2).f(0.5F).i(0xff112233);     // fog
    w3i.i(0);                                     // weather
    w3i.s("sound").b('L').i(0xffffffff);          // environment
    w3i.i(0);                                     // script: JASS
    w3i.i(3).i(2);                                // modes, game data version
    w3i.i(1);                                     // player count
    w3i.i(0).i(1).i(1).i(1).s("Player").f(0).f(0).i(0).i(0).i(0).i(0);
    // A force count of zero ends the member with no force records.
    w3i.i(0); // no forces

    const auto info = parse_map_info(w3i.data);
    ASSERT_TRUE(info.has_value());
    EXPECT_EQ(info->name, "Name");
    EXPECT_EQ(info->author, "Me");
    EXPECT_EQ(info->description, "About");
    EXPECT_EQ(info->players_recommended, "1v1");
    EXPECT_EQ(game_version_text(info->game_version.value()), "1.32.8.15801");
    EXPECT_EQ(info->width, 2 + 100 + 3);
    EXPECT_EQ(info->height, 4 + 60 + 5);
    // Only the custom forces flag 0x0040 is set here, so melee is false.
    EXPECT_FALSE(info->melee());
    EXPECT_TRUE(info->custom_forces());
    EXPECT_EQ(tileset_name(info->tileset), "Sunken Ruins");
    EXPECT_EQ(info->script_language, ScriptLanguage::jass);
    EXPECT_EQ(info->players, 1);
    EXPECT_EQ(info->user_players, 1);
}

TEST(MapInfo, AMemberCutAnywhereBeforeTheLastPlayerRecordGivesNoDetails) {
    for (const std::int32_t version : {8, 18, 25, 28, 31, 33}) {
        SCOPED_TRACE("version " + std::to_string(version));
        std::vector<std::size_t> field_ends;
        const std::vector<std::uint8_t> bytes =
            map_info_member(sample_of_version(version), &field_ends);
        // Only the bytes up to the end of the last player record are required; the forces after it
        // may be missing.
        const std::size_t needed = end_of_players(field_ends);
        for (const std::size_t end : field_ends) {
            // Every field boundary is tried: cuts at or beyond needed parse, all earlier ones
            // fail.
            EXPECT_EQ(parse_prefix(bytes, end).has_value(), end >= needed) << "cut at " << end;
        }
        // Within fields too: a text cut before its zero byte, an integer cut in half.
        for (std::size_t size = 0; size < needed; ++size) {
            ASSERT_FALSE(parse_prefix(bytes, size).has_value()) << "cut at " << size;
        }
        // A member cut exactly after the player records still counts both kind-1 players.
        EXPECT_EQ(parse_prefix(bytes, needed)->user_players, 2);
    }
}

TEST(MapInfo, PlayerCountsThatLieGiveNoDetails) {
    SampleMapInfo sample = sample_of_version(25);
    sample.players.assign(28, SamplePlayer{1, "P"});
    // 28 players are accepted and 29 refused, so 28 is the most the reader takes.
    EXPECT_EQ(parse_map_info(map_info_member(sample))->players, 28);

    sample.players.assign(29, SamplePlayer{1, "P"});
    EXPECT_FALSE(parse_map_info(map_info_member(sample)).has_value());

    sample.players.assign(2, SamplePlayer{1, "P"});
    std::vector<std::size_t> field_ends;
    std::vector<std::uint8_t> bytes = map_info_member(sample, &field_ends);
    // The count sits before the two records of 9 fields each.
    const std::size_t count_at = field_ends[field_ends.size() - force_fields - 2 * 9 - 2];
    // 3 claims a record that does not exist, 28 is in range but the bytes are short, and the other
    // two are too large or negative when signed.
    for (const std::uint32_t lie : {3U, 28U, 0xffffffffU, 0x80000000U}) {
        std::memcpy(&bytes[count_at], &lie, 4);
        EXPECT_FALSE(parse_map_info(bytes).has_value()) << "player count " << lie;
    }
}

TEST(MapInfo, UnknownVersionsAndOversizedMembersGiveNoDetails) {
    for (const std::int32_t version : {-1, 0, 7, 9, 12, 29, 30, 34, 1000}) {
        SampleMapInfo sample = sample_of_version(25);
        std::vector<std::uint8_t> bytes = map_info_member(sample);
        // The version is the first four bytes of the member and is overwritten in place.
        std::memcpy(bytes.data(), &version, 4);
        EXPECT_FALSE(parse_map_info(bytes).has_value()) << "version " << version;
    }
    std::vector<std::uint8_t> bytes = map_info_member(sample_of_version(25));
    // Zero padding up to max_map_info_member_size still parses, but one more byte is refused.
    bytes.resize(max_map_info_member_size, 0);
    EXPECT_TRUE(parse_map_info(bytes).has_value());
    bytes.push_back(0);
    EXPECT_FALSE(parse_map_info(bytes).has_value());
}

TEST(MapInfo, TilesetNamesAndUnknownLetters) {
    EXPECT_EQ(tileset_name('A'), "Ashenvale");
    EXPECT_EQ(tileset_name('L'), "Lordaeron Summer");
    EXPECT_EQ(tileset_name('Q'), "Village Fall");
    EXPECT_EQ(tileset_name('Z'), "Sunken Ruins");
    // Lowercase letters, zero and 0xff have no name and give an empty string.
    for (const char unknown : {'E', 'H', 'M', 'l', '\0', '\xff'}) {
        EXPECT_TRUE(tileset_name(unknown).empty()) << static_cast<int>(unknown);
    }
}

} // namespace
} // namespace keldra
