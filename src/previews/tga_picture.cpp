/*
 * Decodes TGA bytes into an upright QImage and encodes it as BMP. Files whose colour-map flag is 1
 * take a local path: colour_map_layout checks the header, colour_map turns the palette into QRgb
 * values, colour_indices expands the index stream, and decode_colour_mapped_tga places each pixel
 * by the origin bits. All other files go to the converter's parse_tga, called once for the header
 * and size and once to fill a buffer, whose rows are then flipped and copied. Both paths refuse a
 * picture above max_display_pixels before allocating its pixels.
 */
#include "previews/tga_picture.h"

#include "converter/pixel_image.h"
#include "converter/tga.h"
#include "platform/byte_order.h"

#include <QBuffer>
#include <optional>
#include <span>
#include <vector>

namespace keldra {
namespace {

// Run-length packets let a small file claim a huge picture; nothing a map shows comes near this.
constexpr std::uint64_t max_display_pixels = std::uint64_t{4096} * 4096;

constexpr std::uint8_t colour_mapped = 1;
constexpr std::uint8_t colour_mapped_run_length = 9;
constexpr std::uint8_t origin_right_to_left = 0x10;
constexpr std::uint8_t origin_top_to_bottom = 0x20;

// The header of a colour-mapped file, which the converter's reader turns away: some editors save
// map previews with a palette.
struct ColourMapLayout {
    std::uint8_t image_type = 0;
    std::uint32_t first_entry = 0;
    std::uint32_t entries = 0;
    std::uint32_t entry_bytes = 0; // 2 (15 or 16 bits), 3 or 4
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint32_t index_bytes = 0; // 1 or 2
    std::uint8_t descriptor = 0;
    std::size_t palette_offset = 0;
    std::size_t pixels_offset = 0;
};

// Header bytes used: 0 the ID length, 1 the colour-map flag, 2 the image type, 3 to 6 the first
// entry and entry count, 7 the entry bits, 12 to 15 width and height, 16 the index bits, 17 the
// descriptor.
std::optional<ColourMapLayout> colour_map_layout(std::span<const std::uint8_t> file) {
    if (file.size() < pictel::tga_header_size || file[1] != 1 ||
        (file[2] != colour_mapped && file[2] != colour_mapped_run_length)) {
        return std::nullopt;
    }
    ColourMapLayout layout;
    layout.image_type = file[2];
    layout.first_entry = read_u16(file, 3);
    layout.entries = read_u16(file, 5);
    // Rounds bits up to whole bytes: 15 and 16 give 2, 24 gives 3, 32 gives 4.
    layout.entry_bytes = (file[7] + 7U) / 8;
    layout.width = read_u16(file, 12);
    layout.height = read_u16(file, 14);
    layout.index_bytes = file[16] / 8U;
    layout.descriptor = file[17];
    // The palette follows the ID field. With an ID length of 0 and 256 entries of 3 bytes, the
    // pixels start 768 bytes after the header.
    layout.palette_offset = pictel::tga_header_size + file[0];
    layout.pixels_offset = layout.palette_offset + std::size_t{layout.entries} * layout.entry_bytes;
    const bool known_entry = file[7] == 15 || file[7] == 16 || file[7] == 24 || file[7] == 32;
    const bool known_index = file[16] == 8 || file[16] == 16;
    // Only the palette's end is checked against the file here; the index stream is bounds-checked
    // while colour_indices reads it.
    if (!known_entry || !known_index || layout.entries == 0 || layout.width == 0 ||
        layout.height == 0 || layout.pixels_offset > file.size() ||
        std::uint64_t{layout.width} * layout.height > max_display_pixels) {
        return std::nullopt;
    }
    return layout;
}

// The palette entries as colours; 15- and 16-bit entries are 5 bits a channel, blue lowest.
std::vector<QRgb> colour_map(std::span<const std::uint8_t> file, const ColourMapLayout& layout) {
    // Alpha survives only for 32-bit entries whose descriptor declares alpha bits; every other
    // palette colour is opaque.
    const bool keeps_alpha = layout.entry_bytes == 4 && (layout.descriptor & 0x0f) != 0;
    std::vector<QRgb> colours;
    colours.reserve(layout.entries);
    for (std::uint32_t i = 0; i < layout.entries; ++i) {
        const std::uint8_t* entry =
            &file[layout.palette_offset + std::size_t{i} * layout.entry_bytes];
        if (layout.entry_bytes == 2) {
            // Little-endian 5-5-5 with the top bit ignored; channel scales 0 to 31 onto 0 to 255,
            // so 31 gives 255 and 16 gives 131.
            const unsigned value = entry[0] | entry[1] << 8U;
            auto channel = [value](unsigned shift) {
                return static_cast<int>(((value >> shift) & 31U) * 255 / 31);
            };
            colours.push_back(qRgb(channel(10), channel(5), channel(0)));
        } else {
            // Wider entries are stored blue, green, red, then alpha.
            colours.push_back(qRgba(entry[2], entry[1], entry[0], keeps_alpha ? entry[3] : 0xff));
        }
    }
    return colours;
}

// The palette indices in file order, run-length packets expanded; nothing when the file ends
// early or a packet reaches past the picture.
std::optional<std::vector<std::uint16_t>> colour_indices(std::span<const std::uint8_t> file,
                                                         const ColourMapLayout& layout) {
    const std::size_t count = std::size_t{layout.width} * layout.height;
    std::vector<std::uint16_t> indices;
    indices.reserve(count);
    std::size_t at = layout.pixels_offset;
    auto read_index = [&]() -> std::optional<std::uint16_t> {
        // at never passes file.size(), so this subtraction cannot wrap.
        if (file.size() - at < layout.index_bytes) {
            return std::nullopt;
        }
        const std::uint16_t index = layout.index_bytes == 1 ? file[at] : read_u16(file, at);
        at += layout.index_bytes;
        return index;
    };
    while (indices.size() < count) {
        std::size_t repeat = 1;
        std::size_t literal = 1;
        if (layout.image_type == colour_mapped_run_length) {
            if (at >= file.size()) {
                return std::nullopt;
            }
            const std::uint8_t packet = file[at++];
            // The low seven bits plus one give a count from 1 to 128. A set high bit repeats one
            // index that many times, a clear one reads that many indices: 0x83 repeats the next
            // index 4 times, 0x03 reads 4 indices.
            const std::size_t length = (packet & 0x7fU) + 1U;
            const bool run = (packet & 0x80U) != 0;
            repeat = run ? length : 1;
            literal = run ? 1 : length;
        }
        // A packet that overruns the picture fails the whole file rather than being trimmed; for
        // type 1 both counts stay 1, so this never fires there.
        if (indices.size() + repeat * literal > count) {
            return std::nullopt;
        }
        for (std::size_t i = 0; i < literal; ++i) {
            const auto index = read_index();
            if (!index) {
                return std::nullopt;
            }
            // One of repeat and literal is always 1, so this single insert serves both packet
            // kinds.
            indices.insert(indices.end(), repeat, *index);
        }
    }
    return indices;
}

QImage decode_colour_mapped_tga(std::span<const std::uint8_t> file) {
    const auto layout = colour_map_layout(file);
    if (!layout) {
        return {};
    }
    const std::vector<QRgb> colours = colour_map(file, *layout);
    const auto indices = colour_indices(file, *layout);
    if (!indices) {
        return {};
    }
    const bool has_alpha = layout->entry_bytes == 4 && (layout->descriptor & 0x0f) != 0;
    QImage image(static_cast<int>(layout->width), static_cast<int>(layout->height),
                 has_alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    // A QImage that could not be allocated is null and is passed on as a failure.
    if (image.isNull()) {
        return {};
    }
    const bool top_to_bottom = (layout->descriptor & origin_top_to_bottom) != 0;
    const bool right_to_left = (layout->descriptor & origin_right_to_left) != 0;
    for (std::uint32_t row = 0; row < layout->height; ++row) {
        // Without the top-to-bottom bit, file row 0 is the bottom line, so with height 10 it lands
        // on y = 9.
        const std::uint32_t y = top_to_bottom ? row : layout->height - 1 - row;
        auto* target = reinterpret_cast<QRgb*>(image.scanLine(static_cast<int>(y)));
        for (std::uint32_t column = 0; column < layout->width; ++column) {
            // For example a first entry of 16 and an index of 20 select colours[4].
            const std::uint32_t entry =
                (*indices)[std::size_t{row} * layout->width + column] - layout->first_entry;
            // An index below the first entry wraps round to a huge number and fails as well.
            if (entry >= colours.size()) {
                return {};
            }
            target[right_to_left ? layout->width - 1 - column : column] = colours[entry];
        }
    }
    return image;
}

} // namespace

QImage decode_tga(const QByteArray& tga) {
    const std::span<const std::uint8_t> file(reinterpret_cast<const std::uint8_t*>(tga.constData()),
                                             static_cast<std::size_t>(tga.size()));
    // Such files never reach parse_tga, so a colour-mapped file that fails its own path yields a
    // null image.
    if (file.size() > 2 && file[1] == 1) {
        return decode_colour_mapped_tga(file);
    }
    pictel::TgaInfo info;
    // The first call, given no buffer, supplies the header and the byte count; the second fills
    // the buffer and must report the same count.
    const std::size_t size = pictel::parse_tga(file, {}, &info);
    if (size == 0 || std::uint64_t{info.width} * info.height > max_display_pixels) {
        return {};
    }
    std::vector<std::uint8_t> pixels(size);
    if (pictel::parse_tga(file, pixels, nullptr) != size) {
        return {};
    }
    // 24 bits give 3 bytes a pixel and 32 give 4, so a row 100 pixels wide at 32 bits is 400
    // bytes.
    const std::size_t pixel_bytes = info.bits_per_pixel / 8;
    const std::size_t row_bytes = pixel_bytes * info.width;
    // The reader hands rows bottom row first; a display draws the top row first.
    pictel::flip_rows(pixels, row_bytes, info.height);

    // A 32-bit file whose header declares no alpha bits is shown opaque, whatever its fourth bytes
    // hold.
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
            // Pixels are stored blue, green, red, so source[2] is red.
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
    // The buffer writes straight into bmp, which is returned once save succeeds.
    buffer.open(QIODevice::WriteOnly);
    // Qt's BMP writer garbles 32-bit pictures with alpha, and a picture box shows a BMP opaque
    // anyway, as the game does: the BMP keeps the colours.
    if (!image.convertToFormat(QImage::Format_RGB32).save(&buffer, "BMP")) {
        return {};
    }
    return bmp;
}

} // namespace keldra
