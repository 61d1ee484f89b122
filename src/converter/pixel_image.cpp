/*
 * Reorders the bytes of a packed picture in place: flip_rows reverses the row order and
 * mirror_rows reverses the pixels within each row; both leave the span unchanged when the stated
 * rows do not fit in it.
 */
#include "converter/pixel_image.h"

#include <algorithm>

namespace pictel {

namespace {

bool rows_fit(std::span<std::uint8_t> image, std::size_t row_bytes, std::size_t rows) {
    // Dividing instead of multiplying rows by row_bytes keeps a huge row count from overflowing
    // into a false fit; a zero row width always fits.
    return row_bytes == 0 || rows <= image.size() / row_bytes;
}

} // namespace

void flip_rows(std::span<std::uint8_t> image, std::size_t row_bytes, std::size_t rows) {
    if (rows < 2 || !rows_fit(image, row_bytes, rows)) {
        return;
    }
    std::uint8_t* top = image.data();
    std::uint8_t* bottom = image.data() + (rows - 1) * row_bytes;
    // The pointers meet in the middle, so an odd row count leaves its middle row in place.
    for (; top < bottom; top += row_bytes, bottom -= row_bytes) {
        std::swap_ranges(top, top + row_bytes, bottom);
    }
}

void mirror_rows(std::span<std::uint8_t> image, std::size_t row_bytes, std::size_t rows,
                 std::size_t pixel_bytes) {
    if (pixel_bytes == 0 || row_bytes < 2 * pixel_bytes || !rows_fit(image, row_bytes, rows)) {
        return;
    }
    // Bytes past the last whole pixel stay put; example: a 12-byte row of 4-byte pixels swaps
    // pixels 0 and 2 and leaves pixel 1.
    const std::size_t pixels_per_row = row_bytes / pixel_bytes;
    for (std::size_t row = 0; row < rows; ++row) {
        std::uint8_t* left = image.data() + row * row_bytes;
        std::uint8_t* right = left + (pixels_per_row - 1) * pixel_bytes;
        for (; left < right; left += pixel_bytes, right -= pixel_bytes) {
            std::swap_ranges(left, left + pixel_bytes, right);
        }
    }
}

} // namespace pictel
