/*
 * Encodes 4-byte pixels as a BLP1 file with JPEG content and a chain of halved levels. make_levels
 * scales the picture to each level, compresses it, and with a file span stores each stream without
 * its shared leading bytes behind the one before, recording offsets and sizes. With an empty file
 * span encode_blp only measures and returns the total size. A span of exactly that size is filled
 * level by level, and the header is written last.
 */
#include "converter/blp_writer.h"

#include "converter/blp_layout.h"
#include "converter/jpeg_codec.h"
#include "converter/pixel_image.h"
#include "platform/byte_order.h"

#include <algorithm>
#include <cmath>

namespace pictel {

using keldra::write_u32;

namespace {

namespace layout = blp_layout;

// The first 10 bytes of each compressed level are stored once, from level 0, at jpeg_header; each
// level keeps only the rest.
constexpr std::size_t shared_header_size = 10;
// Zero bytes put after each stored level and counted in its size.
constexpr std::size_t stream_padding = 3;
// File offset where level 0's bytes begin; each later level follows the one before.
constexpr std::uint32_t first_level_offset = 170;
constexpr std::uint32_t written_picture_type = 4;
constexpr std::uint32_t written_picture_subtype = 1;

// Example: side 8 gives 3 (8, 4, 2, 1); side 6 gives 2 (6, 3, 1).
std::uint32_t count_halvings(std::uint32_t side) {
    std::uint32_t halvings = 0;
    for (; side > 1; side /= 2) {
        ++halvings;
    }
    return halvings;
}

// Maps the first output index to the first input and the last to the last; e.g. side 8 scaled to 4
// gives step 7/3, about 2.33.
float scaling_step(std::uint32_t side, std::uint32_t level_side) {
    const auto span = static_cast<float>(side - 1);
    return level_side > 1 ? span / static_cast<float>(level_side - 1) : span;
}

// First and last input index that output index `index` averages over.
std::pair<std::size_t, std::size_t> source_range(std::size_t index, float step,
                                                 std::uint32_t side) {
    // Averages the pixel at floor(index * step) and its next neighbour, clamped at the last one;
    // e.g. step 2.33 and index 1 give 2 and 3.
    const auto first = static_cast<std::size_t>(std::floor(static_cast<double>(index) * step));
    return {first, std::min<std::size_t>(first + 1, side - 1)};
}

// end is the offset just past the last stored level; levels counts the stored ones.
struct LevelTables {
    std::uint32_t offsets[layout::level_count] = {};
    std::uint32_t sizes[layout::level_count] = {};
    std::size_t levels = 0;
    std::size_t end = first_level_offset;
};

void write_header(std::span<std::uint8_t> file, std::uint32_t width, std::uint32_t height,
                  const LevelTables& tables) {
    std::copy_n("BLP1", 4, file.begin());
    write_u32(file, layout::content, layout::jpeg_content);
    write_u32(file, layout::halvings, count_halvings(std::min(width, height)));
    write_u32(file, layout::width, width);
    write_u32(file, layout::height, height);
    write_u32(file, layout::picture_type, written_picture_type);
    write_u32(file, layout::picture_subtype, written_picture_subtype);
    for (std::size_t level = 0; level < layout::level_count; ++level) {
        write_u32(file, layout::level_offsets + 4 * level, tables.offsets[level]);
        write_u32(file, layout::level_sizes + 4 * level, tables.sizes[level]);
    }
    write_u32(file, layout::jpeg_header_size, shared_header_size);
}

// Copies a level's stream behind the shared header into the file, with its 3 zero bytes.
bool place_level(std::span<std::uint8_t> file, std::size_t level, std::size_t offset,
                 const std::vector<std::uint8_t>& stream) {
    // Drops the 10 shared bytes and adds 3 padding bytes; e.g. a 500-byte stream stores 493 bytes.
    const std::size_t stored = stream.size() - shared_header_size + stream_padding;
    // The bound is tested by subtraction so a large offset cannot wrap.
    if (offset > file.size() || stored > file.size() - offset) {
        return false;
    }
    if (level == 0) {
        std::copy_n(stream.begin(), shared_header_size, file.begin() + layout::jpeg_header);
    }
    auto end = std::copy(stream.begin() + shared_header_size, stream.end(), file.begin() + offset);
    std::fill_n(end, stream_padding, std::uint8_t{0});
    return true;
}

bool acceptable(std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height,
                unsigned bits_per_pixel) {
    return bits_per_pixel == 32 && is_power_of_two(width) && is_power_of_two(height) &&
           std::min(width, height) <= max_blp_smaller_side &&
           pixels.size() == static_cast<std::size_t>(width) * height * 4;
}

// Compresses every level; with `file` not empty also places each in it. Stops at the first level
// that cannot be compressed.
LevelTables make_levels(std::span<const std::uint8_t> pixels, std::uint32_t width,
                        std::uint32_t height, std::span<std::uint8_t> file, int quality) {
    LevelTables tables;
    // Example: 256x64 gives 6 + 3 = 9 levels, from 256x64 down to 1x1, with the height staying 1
    // for the last three.
    const std::size_t level_count = count_halvings(std::min(width, height)) + 3;
    std::uint32_t level_width = width;
    std::uint32_t level_height = height;
    std::vector<std::uint8_t> stream;
    for (std::size_t level = 0; level < level_count; ++level) {
        // Every level is scaled from the full-size picture, not from the level before.
        const auto scaled = scale_picture(pixels, width, height, level_width, level_height);
        // A stream no longer than the shared bytes has nothing of its own to store, so it ends the
        // chain like a failed compression.
        if (!compress_jpeg(scaled, level_width, level_height, quality, &stream) ||
            stream.size() <= shared_header_size) {
            break;
        }
        // Filling repeats the measuring run's compression; encode_blp refuses the result unless
        // end reaches exactly the file size.
        if (!file.empty() && !place_level(file, level, tables.end, stream)) {
            break;
        }
        const std::size_t stored = stream.size() - shared_header_size + stream_padding;
        tables.offsets[level] = static_cast<std::uint32_t>(tables.end);
        tables.sizes[level] = static_cast<std::uint32_t>(stored);
        tables.end += stored;
        tables.levels = level + 1;
        // Each side halves on its own and never goes below 1.
        level_width = std::max<std::uint32_t>(1, level_width / 2);
        level_height = std::max<std::uint32_t>(1, level_height / 2);
    }
    return tables;
}

} // namespace

std::vector<std::uint8_t> scale_picture(std::span<const std::uint8_t> pixels, std::uint32_t width,
                                        std::uint32_t height, std::uint32_t level_width,
                                        std::uint32_t level_height) {
    // A wrong input gives an empty vector, which compress_jpeg refuses because its size does not
    // match the level.
    if (width == 0 || height == 0 || level_width == 0 || level_height == 0 ||
        pixels.size() != static_cast<std::size_t>(width) * height * 4) {
        return {};
    }
    const float step_x = scaling_step(width, level_width);
    const float step_y = scaling_step(height, level_height);
    const std::size_t row_bytes = static_cast<std::size_t>(width) * 4;
    std::vector<std::uint8_t> scaled(static_cast<std::size_t>(level_width) * level_height * 4);
    auto out = scaled.begin();
    for (std::size_t i = 0; i < level_height; ++i) {
        const auto [row_first, row_last] = source_range(i, step_y, height);
        for (std::size_t j = 0; j < level_width; ++j) {
            const auto [column_first, column_last] = source_range(j, step_x, width);
            const std::size_t count = (row_last - row_first + 1) * (column_last - column_first + 1);
            for (std::size_t channel = 0; channel < 4; ++channel) {
                std::size_t sum = 0;
                for (std::size_t row = row_first; row <= row_last; ++row) {
                    for (std::size_t column = column_first; column <= column_last; ++column) {
                        sum += pixels[row * row_bytes + column * 4 + channel];
                    }
                }
                *out++ = static_cast<std::uint8_t>(sum / count);
            }
        }
    }
    return scaled;
}

std::size_t encode_blp(std::span<const std::uint8_t> pixels, std::uint32_t width,
                       std::uint32_t height, unsigned bits_per_pixel, std::span<std::uint8_t> file,
                       int quality) {
    if (!acceptable(pixels, width, height, bits_per_pixel)) {
        return 0;
    }
    // A non-empty file must reach past first_level_offset to hold any level.
    if (!file.empty() && file.size() <= first_level_offset) {
        return 0;
    }
    const LevelTables tables = make_levels(pixels, width, height, file, quality);
    if (tables.levels == 0 || (!file.empty() && tables.end != file.size())) {
        return 0;
    }
    if (!file.empty()) {
        // The header goes in last because it needs the finished offset and size tables.
        write_header(file, width, height, tables);
    }
    return tables.end;
}

} // namespace pictel
