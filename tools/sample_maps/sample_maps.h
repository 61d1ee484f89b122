// Map files made by the program itself: the sample folder a new user starts with, and the maps the
// tests and benchmarks read. Most are a 512-byte "HM3W" header followed by an MPQ archive, as the
// game's own editor writes them; recent editors and build tools write the archive alone.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace keldra {

// One archive member: its name inside the archive and its bytes (which may be empty).
struct ArchiveMember {
    std::string name;
    std::vector<std::uint8_t> bytes;
};

// The 512-byte map header: "HM3W", four zero bytes, `map_name` (raw bytes, normally UTF-8) and its
// zero byte, the rest zero. A name too long for the block is cut.
// `flags` is the header's flags field after the name (0x1 hides the minimap, 0x4 melee).
std::vector<std::uint8_t> map_header_block(const std::string& map_name, std::uint32_t flags = 0);

// Writes a map file at `path`: the header block of `map_name`, then an archive (made with
// StormLib, compressed with zlib) holding `members`. An existing file is replaced. False when
// the archive cannot be made or the file cannot be written; nothing is left at `path` then.
bool write_map_file(const std::string& path, const std::string& map_name,
                    const std::vector<ArchiveMember>& members, std::uint32_t flags = 0);

// Writes a map file at `path` that starts with the archive itself ("MPQ\x1A" at offset 0), with no
// header block; otherwise as write_map_file. Such a map is named by its war3map.w3i only.
bool write_map_file_without_header(const std::string& path,
                                   const std::vector<ArchiveMember>& members);

// A landscape of water, grass, forest and rock seen from above, `width` x `height` pixels of
// 4 bytes (blue, green, red, alpha 255), rows top row first; `seed` picks the landscape.
std::vector<std::uint8_t> landscape_pixels(std::uint32_t width, std::uint32_t height,
                                           std::uint32_t seed);

// A TGA file (uncompressed, origin bottom left, no ID field) of `pixels` as landscape_pixels
// gives them, with 24 or 32 bits per pixel.
std::vector<std::uint8_t> preview_tga(const std::vector<std::uint8_t>& pixels, std::uint32_t width,
                                      std::uint32_t height, unsigned bits_per_pixel);

// A BLP1 file with JPEG content of `pixels` as landscape_pixels gives them; sides powers of two.
std::vector<std::uint8_t> minimap_blp(const std::vector<std::uint8_t>& pixels, std::uint32_t width,
                                      std::uint32_t height);

// The members of a generated map: "war3mapPreview.tga" (`preview_bits` 24 or 32; 0 for none) and
// "war3mapMap.blp" (256 x 256; none unless `with_minimap`), both of the landscape `seed`.
std::vector<ArchiveMember> landscape_members(std::uint32_t seed, unsigned preview_bits,
                                             bool with_minimap);

// One icon of a generated war3map.mmp: `type` 0 gold mine, 1 neutral building, 2 start location;
// `x` and `y` 0 to 255 in a 256 x 256 picture (other values to test a reader); the colour as red,
// green, blue.
struct SampleIcon {
    std::int32_t type = 2;
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::uint8_t red = 0xff;
    std::uint8_t green = 0xff;
    std::uint8_t blue = 0xff;
};

// The bytes of a war3map.mmp holding `icons`: version 0, the count, then 16 bytes an icon (type,
// x, y, colour stored blue, green, red, alpha 255).
std::vector<std::uint8_t> minimap_icons_member(const std::vector<SampleIcon>& icons);

// `players` start locations in the players' colours (red, blue, teal, purple, ...) spread over the
// picture, then `mines` gold mines and `neutrals` neutral buildings between them, all apart.
std::vector<SampleIcon> spread_icons(int players, int mines, int neutrals);

// One player slot of a generated war3map.w3i.
struct SamplePlayer {
    std::int32_t controller = 1; // 1 user, 2 computer, 3 neutral, 4 rescuable
    std::string name;
};

// What a generated war3map.w3i says; every field the format version does not carry is left out.
struct SampleMapInfo {
    std::int32_t format_version = 25;
    std::string name;
    std::string author;
    std::string description;
    std::string players_recommended;
    std::array<std::uint32_t, 4> game_version{1, 32, 8, 15801}; // v27+: major, minor, patch, build
    std::array<std::int32_t, 4> complements{6, 6, 4, 8};        // v15+: left, right, bottom, top
    std::int32_t playable_width = 84;
    std::int32_t playable_height = 84;
    std::uint32_t flags = 0x0004; // melee
    char tileset = 'L';
    std::int32_t script_language = 0; // v28+: 0 JASS, 1 Lua
    std::vector<SamplePlayer> players{{1, "Player 1"}, {1, "Player 2"}};
};

// The bytes of a war3map.w3i of `info`, field by field in the order of its format version. When
// `field_ends` is given, it receives the offset just past every field, in file order (the last one
// is the size of the whole member), so tests can cut the member at each field boundary.
std::vector<std::uint8_t> map_info_member(const SampleMapInfo& info,
                                          std::vector<std::size_t>* field_ends = nullptr);

// The bytes of a war3map.wts holding `entries` (number, text) in their order: "STRING n", a comment
// line, "{", the text, "}", lines ended by CR LF (`crlf`) or LF, a UTF-8 byte-order mark first
// when `byte_order_mark`.
std::vector<std::uint8_t>
trigger_strings_member(const std::vector<std::pair<std::int64_t, std::string>>& entries,
                       bool crlf = true, bool byte_order_mark = true);

// Fills `folder` (which must exist) with 14 sample maps: both pictures, only one (the minimap-only
// map with its icons), neither, one file that is no archive, and names with colour codes, Chinese,
// and characters outside GB2312. Most carry map details (war3map.w3i, with trigger strings in
// war3map.wts). Three start with the archive instead of the header block: one named through a
// trigger string, one with a Chinese name in its map info, one without map info. Returns the
// number of maps written.
int write_sample_folder(const std::string& folder);

} // namespace keldra
