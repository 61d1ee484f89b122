#include "previews/tga_picture.h"

#include "converter/pixel_image.h"
#include "converter/tga.h"

#include <QBuffer>
#include <span>
#include <vector>

namespace keldra {
namespace {

// Run-length packets let a small file claim a huge picture; nothing a map shows comes near this.
constexpr std::uint64_t max_display_pixels = std::uint64_t{4096} * 4096;

} // namespace

QImage decode_tga(const QByteArray& tga) {
    const std::span<const std::uint8_t> file(reinterpret_cast<const std::uint8_t*>(tga.constData()),
                                             static_cast<std::size_t>(tga.size()));
    pictel::TgaInfo info;
    const std::size_t size = pictel::parse_tga(file, {}, &info);
    if (size == 0 || std::uint64_t{info.width} * info.height > max_display_pixels) {
        return {};
    }
    std::vector<std::uint8_t> pixels(size);
    if (pictel::parse_tga(file, pixels, nullptr) != size) {
        return {};
    }
    const std::size_t pixel_bytes = info.bits_per_pixel / 8;
    const std::size_t row_bytes = pixel_bytes * info.width;
    // The reader hands rows bottom row first; a display draws the top row first.
    pictel::flip_rows(pixels, row_bytes, info.height);

    const bool has_alpha = info.bits_per_pixel == 32 && info.alpha_bits > 0;
    QImage image(static_cast<int>(info.width), static_cast<int>(info.height),
                 has_alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (image.isNull()) {
        return {};
    }
    for (std::uint32_t y = 0; y < info.height; ++y) {
        const std::uint8_t* source = pixels.data() + y * row_bytes;
        auto* target = reinterpret_cast<QRgb*>(image.scanLine(static_cast<int>(y)));
        for (std::uint32_t x = 0; x < info.width; ++x, source += pixel_bytes) {
            const int alpha = has_alpha ? source[3] : 0xff;
            target[x] = qRgba(source[2], source[1], source[0], alpha);
        }
    }
    return image;
}

QByteArray tga_to_bmp(const QByteArray& tga) {
    const QImage image = decode_tga(tga);
    if (image.isNull()) {
        return {};
    }
    QByteArray bmp;
    QBuffer buffer(&bmp);
    buffer.open(QIODevice::WriteOnly);
    // Qt's BMP writer garbles 32-bit pictures with alpha, and a picture box shows a BMP opaque
    // anyway, as the game does: the BMP keeps the colours.
    if (!image.convertToFormat(QImage::Format_RGB32).save(&buffer, "BMP")) {
        return {};
    }
    return bmp;
}

} // namespace keldra
