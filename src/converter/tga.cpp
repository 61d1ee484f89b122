/*
 * Reads and writes uncompressed and run-length true-colour TGA files of 24 or 32 bits per pixel.
 * parse_tga and build_tga follow a two-call pattern: given an empty buffer they only validate and
 * return the needed size, given a buffer of exactly that size they fill it. Reading goes through
 * read_header, a plausibility check of the data length, then decode_pixels, which unpacks runs
 * when needed and reorders rows and pixels so the result is bottom row first, left to right.
 * expand_to_32 widens 24-bit pixels for callers that need four bytes each.
 */
#include "converter/tga.h"

#include "converter/pixel_image.h"
#include "platform/byte_order.h"

#include <algorithm>
#include <optional>

namespace pictel {

using keldra::read_u16;
using keldra::write_u16;

namespace {

constexpr std::uint8_t uncompressed_true_colour = 2;
constexpr std::uint8_t run_length_true_colour = 10;
// Descriptor bits giving the picture's origin; with both clear the rows run bottom to top, left to
// right.
constexpr std::uint8_t origin_right_to_left = 0x10;
constexpr std::uint8_t origin_top_to_bottom = 0x20;
// Width and height are stored in 16-bit header fields.
constexpr std::uint32_t max_tga_side = 65535;
// A run-length packet holds at most 128 pixels, its count field being seven bits plus one.
constexpr std::size_t max_run = 128;

struct TgaLayout {
    TgaInfo info;
    // The raw descriptor byte, kept for its origin bits; info holds only its low four bits.
    std::uint8_t descriptor = 0;
    std::size_t pixel_bytes = 0;
    std::size_t data_bytes = 0;         // size of pixel data in the picture
    std::span<const std::uint8_t> data; // the file from the first pixel byte on
};

std::optional<TgaLayout> read_header(std::span<const std::uint8_t> file) {
    if (file.size() < tga_header_size) {
        return std::nullopt;
    }
    const std::uint8_t image_type = file[2];
    const std::uint8_t depth = file[16];
    TgaLayout layout;
    layout.info = {read_u16(file, 12), read_u16(file, 14), depth, image_type,
                   static_cast<std::uint32_t>(file[17] & 0x0F)};
    layout.descriptor = file[17];
    // Only files with no colour map (byte 1), a true-colour image type, non-zero sides and 24 or
    // 32 bits are accepted.
    const bool accepted =
        file[1] == 0 &&
        (image_type == uncompressed_true_colour || image_type == run_length_true_colour) &&
        layout.info.width != 0 && layout.info.height != 0 && (depth == 24 || depth == 32);
    // The pixel data starts after the header and an image ID whose length is byte 0; an ID running
    // past the end of the file rejects it.
    const std::size_t data_offset = tga_header_size + file[0];
    if (!accepted || data_offset > file.size()) {
        return std::nullopt;
    }
    layout.pixel_bytes = depth / 8;
    // The size of the unpacked pixels, whatever the compression.
    layout.data_bytes =
        layout.pixel_bytes * static_cast<std::size_t>(layout.info.width) * layout.info.height;
    layout.data = file.subspan(data_offset);
    return layout;
}

// Whether the file could hold the announced picture, so that nobody allocates for a picture a
// few bytes merely claim.
bool data_could_fit(const TgaLayout& layout) {
    if (layout.info.image_type == uncompressed_true_colour) {
        return layout.data.size() >= layout.data_bytes;
    }
    // Each packet takes at least a header byte and one pixel and yields at most max_run pixels;
    // example: 100 data bytes of 32-bit pixels allow at most 20 packets, so at most 2560 pixels.
    const std::size_t longest_packets = layout.data.size() / (1 + layout.pixel_bytes);
    return layout.data_bytes / layout.pixel_bytes <= longest_packets * max_run;
}

bool unpack_runs(std::span<const std::uint8_t> data, std::size_t pixel_bytes,
                 std::span<std::uint8_t> pixels) {
    std::size_t in = 0;
    std::size_t out = 0;
    // Packets are laid back to back until the output is full; running out of input first fails.
    while (out < pixels.size()) {
        if (in >= data.size()) {
            return false;
        }
        const std::uint8_t packet = data[in++];
        // The low seven bits give the pixel count minus one; example: 0x82 at 3 bytes per pixel is
        // a repeated run of three pixels, 9 output bytes from 3 input bytes.
        const std::size_t run_bytes = ((packet & 0x7F) + 1u) * pixel_bytes;
        const bool repeated = (packet & 0x80) != 0;
        const std::size_t read_bytes = repeated ? pixel_bytes : run_bytes;
        // A run that would overrun the output or read past the input fails the whole decode;
        // subtracting from the sizes instead of adding to the positions avoids overflow.
        if (run_bytes > pixels.size() - out || read_bytes > data.size() - in) {
            return false;
        }
        if (repeated) {
            for (std::size_t done = 0; done < run_bytes; done += pixel_bytes) {
                std::copy_n(data.begin() + in, pixel_bytes, pixels.begin() + out + done);
            }
        } else {
            std::copy_n(data.begin() + in, run_bytes, pixels.begin() + out);
        }
        in += read_bytes;
        out += run_bytes;
    }
    return true;
}

bool decode_pixels(const TgaLayout& layout, std::span<std::uint8_t> pixels) {
    if (layout.info.image_type == run_length_true_colour) {
        if (!unpack_runs(layout.data, layout.pixel_bytes, pixels)) {
            return false;
        }
    } else {
        // data_could_fit already ensured data holds data_bytes, and parse_tga ensured pixels has
        // that length too.
        std::copy_n(layout.data.begin(), layout.data_bytes, pixels.begin());
    }
    const std::size_t row_bytes = layout.pixel_bytes * layout.info.width;
    // A top-to-bottom origin is turned into bottom row first and a right-to-left one is mirrored,
    // so every caller sees one order.
    if ((layout.descriptor & origin_top_to_bottom) != 0) {
        flip_rows(pixels, row_bytes, layout.info.height);
    }
    if ((layout.descriptor & origin_right_to_left) != 0) {
        mirror_rows(pixels, row_bytes, layout.info.height, layout.pixel_bytes);
    }
    return true;
}

} // namespace

std::size_t build_tga(std::span<const std::uint8_t> pixels, std::uint32_t width,
                      std::uint32_t height, unsigned bits_per_pixel, std::span<std::uint8_t> file) {
    if ((bits_per_pixel != 24 && bits_per_pixel != 32) || width > max_tga_side ||
        height > max_tga_side) {
        return 0;
    }
    // Example: a 4×2 picture at 32 bits has 32 pixel bytes and a file of the header size plus 32.
    const std::size_t data_bytes = static_cast<std::size_t>(bits_per_pixel / 8) * width * height;
    const std::size_t size = tga_header_size + data_bytes;
    // With no output buffer only the size is reported, so the caller can allocate before the
    // second call.
    if (file.empty()) {
        return size;
    }
    if (file.size() != size || pixels.size() < data_bytes) {
        return 0;
    }
    std::fill_n(file.begin(), tga_header_size, std::uint8_t{0});
    file[2] = uncompressed_true_colour;
    write_u16(file, 12, width);
    write_u16(file, 14, height);
    file[16] = static_cast<std::uint8_t>(bits_per_pixel);
    // Eight alpha bits for 32-bit pixels, none for 24; the origin bits stay clear, declaring the
    // rows bottom row first.
    file[17] = bits_per_pixel == 32 ? 8 : 0;
    std::copy_n(pixels.begin(), data_bytes, file.begin() + tga_header_size);
    return size;
}

std::size_t parse_tga(std::span<const std::uint8_t> file, std::span<std::uint8_t> pixels,
                      TgaInfo* info) {
    const auto layout = read_header(file);
    bool valid = layout && data_could_fit(*layout);
    // With an empty pixel span only the header and the data length are checked, giving the size a
    // caller should allocate.
    if (valid && !pixels.empty()) {
        valid = pixels.size() == layout->data_bytes && decode_pixels(*layout, pixels);
    }
    if (info != nullptr) {
        *info = valid ? layout->info : TgaInfo{};
    }
    return valid ? layout->data_bytes : 0;
}

std::size_t expand_to_32(std::span<const std::uint8_t> input, std::span<std::uint8_t> output,
                         std::uint8_t alpha) {
    // Converts as many whole pixels as both spans hold and returns the bytes written; example: 12
    // input bytes and 16 output bytes give 4 pixels and 16.
    const std::size_t pixels = std::min(input.size() / 3, output.size() / 4);
    for (std::size_t i = 0; i < pixels; ++i) {
        std::copy_n(input.begin() + 3 * i, 3, output.begin() + 4 * i);
        output[4 * i + 3] = alpha;
    }
    return pixels * 4;
}

} // namespace pictel
