/*
 * Parses the minimap icon member: an 8-byte head with the entry count at offset 4, followed by
 * fixed-size entries. Each entry holds a kind at 0, x at 4, y at 8 and a colour in bytes 12 to 14.
 * The member as a whole is refused when its size or count is impossible. A single bad entry is
 * only dropped.
 */
#include "previews/minimap_icons.h"

#include "platform/byte_order.h"

namespace keldra {
namespace {

constexpr std::size_t head_bytes = 8;

std::optional<MinimapIcon> icon_at(std::span<const std::uint8_t> entry) {
    const std::uint32_t kind = read_u32(entry, 0);
    // Positions are signed in the file; a negative one reads as a huge unsigned number and fails
    // the same test.
    const std::uint32_t x = read_u32(entry, 4);
    const std::uint32_t y = read_u32(entry, 8);
    // Kinds above start_location and positions beyond 255 drop only this entry.
    if (kind > static_cast<std::uint32_t>(MinimapIconKind::start_location) || x > 255 || y > 255) {
        return std::nullopt;
    }
    // The colour is stored blue, green, red, alpha.
    return MinimapIcon{static_cast<MinimapIconKind>(kind),
                       static_cast<std::uint8_t>(x),
                       static_cast<std::uint8_t>(y),
                       entry[14],
                       entry[13],
                       entry[12]};
}

} // namespace

std::optional<std::vector<MinimapIcon>> parse_minimap_icons(std::span<const std::uint8_t> member) {
    if (member.size() < head_bytes || member.size() > max_minimap_icons_member) {
        return std::nullopt;
    }
    // Read as signed, so a count with its top bit set turns negative and is refused.
    const auto count = static_cast<std::int32_t>(read_u32(member, 4));
    // The count may not exceed the whole entries that fit after the head; stray trailing bytes are
    // ignored.
    if (count < 0 ||
        static_cast<std::size_t>(count) > (member.size() - head_bytes) / minimap_icon_bytes) {
        return std::nullopt;
    }
    std::vector<MinimapIcon> icons;
    // Reserving is bounded because the count was just checked against the member's size.
    icons.reserve(static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) {
        const auto entry = member.subspan(head_bytes + i * minimap_icon_bytes, minimap_icon_bytes);
        if (const auto icon = icon_at(entry)) {
            icons.push_back(*icon);
        }
    }
    return icons;
}

} // namespace keldra
