/*
 * Draws a map's picture from its archive members and turns it into a thumbnail. draw_map_picture
 * takes the preview TGA if it decodes. Otherwise it takes the minimap, as BLP or else TGA, and
 * draws over it the icons that parse_minimap_icons finds in "war3map.mmp". Both pictures are made
 * opaque first. scale_to_fit and thumbnail_png then shrink a picture and encode it as PNG bytes.
 */
#include "previews/map_thumbnail.h"

#include "converter/blp_reader.h"
#include "platform/archive_member.h"
#include "previews/tga_picture.h"

#include <QBuffer>
#include <QByteArray>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace keldra {
namespace {

// Passed to QImage::save; for PNG it selects how hard zlib compresses.
constexpr int png_quality = 70;

QByteArray as_byte_array(const std::vector<std::uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())};
}

// Format_ARGB32 is not premultiplied, so forcing alpha to 0xff keeps each pixel's stored red,
// green and blue.
QImage opaque(const QImage& picture) {
    QImage result = picture.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < result.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < result.width(); ++x) {
            row[x] |= 0xff000000U;
        }
    }
    return result;
}

std::optional<QImage> decoded_tga_member(const std::string& map_path, const char* member) {
    const std::vector<std::uint8_t> bytes = read_archive_member(map_path, member);
    // Empty bytes stand for a member that is missing or unreadable, or an archive that was
    // refused.
    if (bytes.empty()) {
        return std::nullopt;
    }
    QImage picture = decode_tga(as_byte_array(bytes));
    if (picture.isNull()) {
        return std::nullopt;
    }
    return picture;
}

std::optional<QImage> minimap_of(const std::string& map_path) {
    // The TGA is tried both when the BLP is missing and when it does not decode.
    const std::vector<std::uint8_t> blp = read_archive_member(map_path, "war3mapMap.blp");
    if (!blp.empty()) {
        if (auto picture = draw_blp_picture(blp)) {
            return picture;
        }
    }
    return decoded_tga_member(map_path, "war3mapMap.tga");
}

std::vector<MinimapIcon> icons_of(const std::string& map_path) {
    // A larger member reads as missing, which parse_minimap_icons refuses as well.
    const std::vector<std::uint8_t> member =
        read_archive_member(map_path, "war3map.mmp", max_minimap_icons_member);
    // A refused member yields no icons, and the minimap is still drawn.
    return parse_minimap_icons(member).value_or(std::vector<MinimapIcon>{});
}

enum class Shape { disc, diamond, square };

// Disc, diamond and square are the Euclidean, Manhattan and largest-axis distances; at radius 2
// the offset (1, 1) is inside the disc and the diamond, and (2, 2) only inside the square.
bool inside(Shape shape, double dx, double dy, double radius) {
    switch (shape) {
    case Shape::disc:
        return dx * dx + dy * dy <= radius * radius;
    case Shape::diamond:
        return std::abs(dx) + std::abs(dy) <= radius;
    case Shape::square:
        return std::max(std::abs(dx), std::abs(dy)) <= radius;
    }
    return false;
}

// Fills the shape around the centre of pixel (cx, cy), and a rim one pixel wide around it.
void stamp(QImage& picture, int cx, int cy, Shape shape, double radius, QRgb fill) {
    const double rim = radius + 1.0;
    // A radius of 2.5 gives a rim of 3.5 and a reach of 4 pixels; the loops clamp to the picture,
    // so icons at an edge are cut off.
    const int reach = static_cast<int>(std::ceil(rim));
    for (int y = std::max(0, cy - reach); y <= std::min(picture.height() - 1, cy + reach); ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = std::max(0, cx - reach); x <= std::min(picture.width() - 1, cx + reach); ++x) {
            const double dx = x - cx;
            const double dy = y - cy;
            if (inside(shape, dx, dy, radius)) {
                row[x] = fill;
            } else if (inside(shape, dx, dy, rim)) {
                row[x] = icon_rim_colour;
            }
        }
    }
}

void draw_icon(QImage& picture, const MinimapIcon& icon, double scale) {
    const int cx = icon_centre(icon.x, picture.width());
    const int cy = icon_centre(icon.y, picture.height());
    // Sizes that read well on a 256-pixel minimap, never below a few pixels on a small one.
    switch (icon.kind) {
    case MinimapIconKind::start_location:
        // scale is 1 on a 256-pixel minimap: a start disc has radius 5 there, and on a 64-pixel
        // one 1.25 is raised to 2.5.
        stamp(picture, cx, cy, Shape::disc, std::max(2.5, 5.0 * scale),
              qRgb(icon.red, icon.green, icon.blue));
        break;
    case MinimapIconKind::gold_mine:
        stamp(picture, cx, cy, Shape::diamond, std::max(2.0, 4.0 * scale), gold_mine_colour);
        break;
    case MinimapIconKind::neutral_building:
        stamp(picture, cx, cy, Shape::square, std::max(1.0, 2.5 * scale), neutral_building_colour);
        break;
    }
}

} // namespace

int icon_centre(std::uint8_t position, int side) {
    // The +0.5 aims at the middle of the 1/256 cell, and the result stays within 0 to side-1:
    // position 255 on 128 pixels gives 255.5 * 128 / 256 = 127.75, which becomes 127.
    return static_cast<int>((position + 0.5) * side / 256.0);
}

std::optional<QImage> draw_map_picture(const std::string& map_path) {
    // The preview wins whenever it decodes; the minimap and its icons are then never read.
    if (auto preview = decoded_tga_member(map_path, "war3mapPreview.tga")) {
        return opaque(*preview);
    }
    auto minimap = minimap_of(map_path);
    if (!minimap) {
        return std::nullopt;
    }
    return draw_minimap_icons(opaque(*minimap), icons_of(map_path));
}

std::optional<QImage> draw_blp_picture(std::span<const std::uint8_t> blp) {
    pictel::BlpInfo info;
    // The first call passes an empty buffer and is used only for the needed byte count and the
    // dimensions; zero means the file does not decode.
    const std::size_t size = pictel::decode_blp(blp, {}, &info);
    // The product is taken in 64 bits, so large 32-bit sides cannot wrap past the limit.
    if (size == 0 || std::uint64_t{info.width} * info.height > max_drawn_pixels) {
        return std::nullopt;
    }
    QImage picture(static_cast<int>(info.width), static_cast<int>(info.height),
                   QImage::Format_ARGB32);
    if (picture.isNull()) {
        return std::nullopt;
    }
    std::vector<std::uint8_t> pixels(size);
    // A second pass that yields a different count than the first is refused rather than read past.
    if (pictel::decode_blp(blp, pixels, nullptr) != size) {
        return std::nullopt;
    }
    // The decoder's blue, green, red, alpha bytes are a QRgb in the machine's own order only on a
    // little-endian machine; build each pixel so the order never matters.
    const std::uint8_t* source = pixels.data();
    for (int y = 0; y < picture.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x, source += 4) {
            // qRgba takes red, green, blue, alpha, so source bytes 2, 1, 0, 3 are passed in that
            // order.
            row[x] = qRgba(source[2], source[1], source[0], source[3]);
        }
    }
    return picture;
}

QImage draw_minimap_icons(const QImage& minimap, const std::vector<MinimapIcon>& icons) {
    QImage picture = minimap.convertToFormat(QImage::Format_ARGB32);
    // The shorter side sets the scale: a 512 x 256 minimap gives 1.0, a 128-pixel one 0.5.
    const double scale = std::min(picture.width(), picture.height()) / 256.0;
    for (const MinimapIcon& icon : icons) {
        if (icon.kind != MinimapIconKind::start_location) {
            draw_icon(picture, icon, scale);
        }
    }
    // The second pass draws start locations after every other mark, so they cover gold mines and
    // buildings.
    for (const MinimapIcon& icon : icons) {
        if (icon.kind == MinimapIconKind::start_location) {
            draw_icon(picture, icon, scale);
        }
    }
    return picture;
}

QImage scale_to_fit(const QImage& picture, int size) {
    const int width = picture.width();
    const int height = picture.height();
    if (width <= size && height <= size) {
        return picture;
    }
    // A 1024 x 512 picture fitted to 256 gets a factor of 0.25 and becomes 256 x 128; for 4000 x 1
    // the height rounds to 0 and the clamp raises it to 1.
    const double factor = static_cast<double>(size) / std::max(width, height);
    const QSize fitted(std::clamp(static_cast<int>(std::lround(width * factor)), 1, size),
                       std::clamp(static_cast<int>(std::lround(height * factor)), 1, size));
    // IgnoreAspectRatio is used because the fitted size already keeps the ratio; letting Qt round
    // it again could shift a side by a pixel.
    return picture.scaled(fitted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

std::optional<QByteArray> thumbnail_png(const QImage& picture) {
    QByteArray png;
    QBuffer buffer(&png);
    // The buffer writes straight into `png`.
    buffer.open(QIODevice::WriteOnly);
    // A picture with an alpha channel is what makes Qt write RGBA rather than RGB. Quality 70
    // asks zlib for a light compression: the default spends most of a thumbnail's time there
    // for files hardly smaller.
    if (!picture.convertToFormat(QImage::Format_ARGB32).save(&buffer, "PNG", png_quality)) {
        return std::nullopt;
    }
    return png;
}

} // namespace keldra
