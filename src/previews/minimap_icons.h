// The icons a map keeps for its minimap (the war3map.mmp member): start locations, gold mines and
// neutral buildings, as positions in a 256 x 256 picture. Free of Qt, so the fuzz build has it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace keldra {

enum class MinimapIconKind : std::uint32_t {
    gold_mine = 0,
    neutral_building = 1,
    start_location = 2,
};

struct MinimapIcon {
    MinimapIconKind kind = MinimapIconKind::gold_mine;
    std::uint8_t x = 0; // 0 left to 255 right
    std::uint8_t y = 0; // 0 top to 255 bottom
    // The player's colour for a start location; the game stores white for the other kinds.
    std::uint8_t red = 0;
    std::uint8_t green = 0;
    std::uint8_t blue = 0;
};

// Real maps carry a few dozen icons in a few hundred bytes; a member beyond this is not one.
inline constexpr std::size_t max_minimap_icons_member = std::size_t{64} * 1024;

// Each icon takes this many bytes after the 8-byte head (version, count).
inline constexpr std::size_t minimap_icon_bytes = 16;

// The icons of the war3map.mmp member `member`, in file order. An icon of an unknown kind, or whose
// position lies outside 0 to 255, is left out and the others kept.
//
// Returns nothing when the member as a whole cannot be trusted: shorter than its 8-byte head, over
// max_minimap_icons_member, or a count (a signed number) below zero or past the member's end. Only
// `member` is read.
std::optional<std::vector<MinimapIcon>> parse_minimap_icons(std::span<const std::uint8_t> member);

} // namespace keldra
