// The picture of a map or of a BLP file as the game shows it, drawn outside the window: for the
// desktop's thumbnails, and for any view that wants a map's one picture.
#pragma once

#include "previews/minimap_icons.h"

#include <QByteArray>
#include <QImage>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace keldra {

// Pictures larger than this many pixels are not drawn: no map picture comes near it, and a small
// hostile file must not make the program allocate gigabytes.
inline constexpr std::uint64_t max_drawn_pixels = std::uint64_t{4096} * 4096;

// Files larger than this are not taken for BLP pictures; a minimap or icon is a few hundred KiB.
inline constexpr std::size_t max_blp_file_size = std::size_t{16} * 1024 * 1024;

// The picture the game shows for the map file at `map_path`, opaque: its "war3mapPreview.tga"
// when that decodes (whatever alpha it carries, since the game shows it opaque), otherwise its
// minimap ("war3mapMap.blp", else "war3mapMap.tga") with the icons of "war3map.mmp" drawn over it
// (draw_minimap_icons). The header's flag that hides the minimap is not asked: a map still gets
// its picture. Nothing when the map holds neither picture, or is not an archive that can be read.
std::optional<QImage> draw_map_picture(const std::string& map_path);

// Level 0 of the BLP1 file `blp` (JPEG or paletted content) with its alpha. Nothing when it cannot
// be decoded (BLP0 and BLP2 included) or is larger than max_drawn_pixels.
std::optional<QImage> draw_blp_picture(std::span<const std::uint8_t> blp);

// `minimap` with `icons` drawn over it, their positions 0 to 255 scaled to its size: a disc in the
// player's colour for a start location, a gold diamond for a gold mine, a light square for a
// neutral building, each with a dark rim and sized with the picture. Start locations come last, so
// they stay on top.
QImage draw_minimap_icons(const QImage& minimap, const std::vector<MinimapIcon>& icons);

// The colours of the marks that are not a player's.
inline constexpr QRgb gold_mine_colour = 0xffffc814;
inline constexpr QRgb neutral_building_colour = 0xffe6e6e6;
inline constexpr QRgb icon_rim_colour = 0xff141414;

// The centre of an icon at `position` (0 to 255) on a side of `side` pixels.
int icon_centre(std::uint8_t position, int side);

// `picture` made to fit in `size` x `size` with its aspect ratio (each side at least one pixel),
// smoothly; a picture that already fits comes back as it is, never enlarged.
QImage scale_to_fit(const QImage& picture, int size);

// The bytes of an 8-bit RGBA PNG file of `picture` (alpha kept, opaque pictures too get an alpha
// channel, as thumbnail readers expect); nothing when Qt cannot encode it.
std::optional<QByteArray> thumbnail_png(const QImage& picture);

} // namespace keldra
