// Feeds arbitrary bytes to the war3map.mmp reader.
#include "previews/minimap_icons.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto icons = keldra::parse_minimap_icons(std::span<const std::uint8_t>(data, size));
    if (!icons) {
        return 0;
    }
    // The reader promises icons the member's own bytes hold, each inside the 256 x 256 picture.
    if (size > keldra::max_minimap_icons_member ||
        icons->size() * keldra::minimap_icon_bytes + 8 > size) {
        __builtin_trap();
    }
    for (const keldra::MinimapIcon& icon : *icons) {
        if (static_cast<std::uint32_t>(icon.kind) > 2) {
            __builtin_trap();
        }
    }
    return 0;
}
