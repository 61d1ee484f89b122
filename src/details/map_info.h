// The map info member of a map archive (war3map.w3i): the fields the game's own map list shows.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace keldra {

// Map info and trigger strings larger than this are not read: real ones are a few KiB (trigger
// strings of big maps a few hundred KiB), and a hostile archive must not make the program
// allocate what its tables claim.
inline constexpr std::size_t max_map_info_member_size = std::size_t{4} * 1024 * 1024;

// The game allows at most this many player slots (24 since version 1.29, plus neutral ones).
inline constexpr std::int32_t max_map_info_players = 28;

enum class ScriptLanguage { jass, lua };

// What a map info member says about its map. The texts are the raw bytes of the member (UTF-8 in
// practice, colour codes kept), possibly "TRIGSTR_n" references into the trigger strings.
struct MapInfo {
    std::int32_t format_version = 0;
    std::string name;
    std::string author;
    std::string description;
    std::string players_recommended;
    // Major, minor, patch, build: present from format version 27 on.
    std::optional<std::array<std::uint32_t, 4>> game_version;
    // Present from format version 28 on, when the member says 0 (JASS) or 1 (Lua).
    std::optional<ScriptLanguage> script_language;
    // The map in cells: the playable area plus its camera-bound complements (version 15 on).
    std::int64_t width = 0;
    std::int64_t height = 0;
    std::uint32_t flags = 0;
    char tileset = 0; // the main tileset's letter as stored
    int players = 0;  // player slots, 0 to max_map_info_players
    int user_players = 0;

    bool melee() const { return (flags & 0x0004U) != 0; }
    bool custom_forces() const { return (flags & 0x0040U) != 0; }

    bool operator==(const MapInfo&) const = default;
};

// True for the format versions real maps carry: 8, 10, 11, 15, 18, 23 to 28, 31, 32 and 33.
bool is_known_map_info_version(std::int32_t format_version);

// Reads a map info member held in `bytes`; reads nothing outside them and allocates no more than
// the texts it returns. Fields after the player records (the forces) are not looked at.
// Returns std::nullopt when the member is larger than max_map_info_member_size, its format version
// is not a known one, it ends before the last player record, a text lacks its zero byte inside the
// member, or the player count is negative or over max_map_info_players.
std::optional<MapInfo> parse_map_info(std::span<const std::uint8_t> bytes);

// The English name of the tileset `letter` ("Lordaeron Summer" for 'L'); empty for a letter the
// game does not know.
std::string_view tileset_name(char letter);

// "major.minor.patch.build", for example "1.32.8.15801".
std::string game_version_text(const std::array<std::uint32_t, 4>& game_version);

} // namespace keldra
