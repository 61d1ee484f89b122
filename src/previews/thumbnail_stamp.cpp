/*
 * Reads and writes the tEXt chunks that tie a PNG in the shared thumbnail cache to its source
 * file. read_thumbnail_text checks the signature and header chunk, rejects sizes outside 1 to
 * max_cached_thumbnail_side, then walks the chunks by their length fields until IEND, keeping the
 * first CRC-valid value of each key; describes compares those values with a URI and a FileStamp.
 * with_stamp_chunks splices the three stamp chunks in right after the header chunk. Reading and
 * writing share png_chunk_crc and its compile-time table.
 */
#include "previews/thumbnail_stamp.h"

#include "platform/byte_order.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string_view>

namespace keldra {
namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::string_view uri_key = "Thumb::URI";
constexpr std::string_view mtime_key = "Thumb::MTime";
constexpr std::string_view size_key = "Thumb::Size";

constexpr std::array<std::uint8_t, 8> png_signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
// Each chunk is a 4-byte big-endian data length, a 4-byte type, the data and a 4-byte CRC of type
// and data; after_ihdr is 8 + 12 + 13 = 33, the offset of the chunk after the header.
constexpr std::size_t chunk_overhead = 12; // length, type and CRC around a chunk's data
constexpr std::size_t ihdr_data_size = 13;
constexpr std::size_t after_ihdr = png_signature.size() + chunk_overhead + ihdr_data_size;

// Built at compile time: one entry per byte value, each from eight shift steps, so png_chunk_crc
// handles a byte with one lookup.
constexpr std::array<std::uint32_t, 256> crc_table = [] {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) {
            c = (c & 1) != 0 ? 0xedb88320U ^ (c >> 1) : c >> 1;
        }
        table[n] = c;
    }
    return table;
}();

} // namespace

std::uint32_t png_chunk_crc(std::span<const std::uint8_t> bytes) {
    // Starts from all ones and inverts at the end; for an empty span the result is 0.
    std::uint32_t c = 0xffffffffU;
    for (const std::uint8_t byte : bytes) {
        c = crc_table[(c ^ byte) & 0xff] ^ (c >> 8);
    }
    return c ^ 0xffffffffU;
}

namespace {

// An uncompressed text chunk: desktop readers of the cache look at tEXt only.
Bytes text_chunk(std::string_view key, std::string_view value) {
    const std::size_t data_size = key.size() + 1 + value.size();
    // Zero-filled, so the NUL between key and value is already in place. Example: key Thumb::MTime
    // (12 bytes) and value "42" give data_size 15 and a 27-byte chunk, the value at 21 and the CRC
    // at 23, computed over bytes 4 to 22.
    Bytes chunk(chunk_overhead + data_size, 0);
    write_u32_big_endian(chunk, 0, static_cast<std::uint32_t>(data_size));
    std::copy_n("tEXt", 4, chunk.begin() + 4);
    std::copy(key.begin(), key.end(), chunk.begin() + 8);
    std::copy(value.begin(), value.end(), chunk.begin() + 8 + std::ptrdiff_t(key.size()) + 1);
    const std::span<const std::uint8_t> typed(chunk.data() + 4, 4 + data_size);
    write_u32_big_endian(chunk, 8 + data_size, png_chunk_crc(typed));
    return chunk;
}

bool starts_with_ihdr(std::span<const std::uint8_t> png) {
    // Needs at least 33 bytes, the eight signature bytes, a header length field of exactly 13 and
    // the type IHDR at offset 12; width and height then sit at 16 and 20.
    return png.size() >= after_ihdr &&
           std::equal(png_signature.begin(), png_signature.end(), png.begin()) &&
           read_u32_big_endian(png, 8) == ihdr_data_size &&
           std::string_view(reinterpret_cast<const char*>(png.data()) + 12, 4) == "IHDR";
}

void take_text(std::span<const std::uint8_t> data, ThumbnailText& text) {
    const std::string_view chunk(reinterpret_cast<const char*>(data.data()), data.size());
    // A chunk without a NUL has no key and is ignored; the value is everything after the first
    // NUL.
    const std::size_t end_of_key = chunk.find('\0');
    if (end_of_key == chunk.npos) {
        return;
    }
    const std::string_view key = chunk.substr(0, end_of_key);
    const std::string value(chunk.substr(end_of_key + 1));
    auto* field = key == uri_key     ? &text.uri
                  : key == mtime_key ? &text.mtime
                  : key == size_key  ? &text.size
                                     : nullptr;
    // Only the first chunk carrying a key counts, so later chunks cannot override it; unknown keys
    // are ignored.
    if (field != nullptr && !field->has_value()) {
        *field = value;
    }
}

template <typename Number> std::optional<Number> decimal(const std::string& text) {
    Number number{};
    const char* end = text.data() + text.size();
    const auto [rest, error] = std::from_chars(text.data(), end, number);
    // The whole text must parse: "12x", "" and an out-of-range number all give nothing, and a
    // leading minus is accepted only for the signed type.
    if (text.empty() || error != std::errc{} || rest != end) {
        return std::nullopt;
    }
    return number;
}

} // namespace

std::optional<ThumbnailText> read_thumbnail_text(std::span<const std::uint8_t> png) {
    if (!starts_with_ihdr(png)) {
        return std::nullopt;
    }
    const std::uint32_t width = read_u32_big_endian(png, 16);
    const std::uint32_t height = read_u32_big_endian(png, 20);
    // The dimensions are rejected before any chunk is walked, so a header claiming a huge picture
    // costs nothing more.
    if (width == 0 || height == 0 || width > max_cached_thumbnail_side ||
        height > max_cached_thumbnail_side) {
        return std::nullopt;
    }
    ThumbnailText text;
    std::size_t offset = after_ihdr;
    // offset never passes png.size(): each step adds at most what the length check allowed, so
    // this subtraction cannot wrap.
    while (png.size() - offset >= chunk_overhead) {
        const std::size_t length = read_u32_big_endian(png, offset);
        // A length reaching past the end means the file is cut short or damaged, and the whole
        // file is rejected.
        if (length > png.size() - offset - chunk_overhead) {
            return std::nullopt;
        }
        const std::string_view type(reinterpret_cast<const char*>(png.data()) + offset + 4, 4);
        if (type == "IEND") {
            return text;
        }
        // A text chunk with a damaged CRC is one libpng-based readers drop; so does this one,
        // so that all programs sharing the cache agree on what a thumbnail says.
        if (type == "tEXt" && png_chunk_crc(png.subspan(offset + 4, 4 + length)) ==
                                  read_u32_big_endian(png, offset + 8 + length)) {
            take_text(png.subspan(offset + 8, length), text);
        }
        // Chunks that are not tEXt, and text chunks with a bad CRC, are stepped over by their
        // length.
        offset += chunk_overhead + length;
    }
    // Out of bytes before IEND: the file counts as cut short.
    return std::nullopt;
}

bool describes(const ThumbnailText& text, const std::string& uri, const FileStamp& stamp) {
    // A missing URI or MTime never matches, and neither does an unparsable value. Leading zeros
    // parse, so a Thumb::MTime of "0042" matches an mtime of 42.
    return text.uri == uri && text.mtime && decimal<std::int64_t>(*text.mtime) == stamp.mtime &&
           (!text.size || decimal<std::uint64_t>(*text.size) == stamp.size);
}

std::optional<Bytes> with_stamp_chunks(std::span<const std::uint8_t> png, const std::string& uri,
                                       const FileStamp& stamp) {
    if (!starts_with_ihdr(png)) {
        return std::nullopt;
    }
    // Signature and header are copied as they are; the new chunks go next, ahead of any text
    // chunks already in png, and because read_thumbnail_text keeps the first value of each key,
    // the new stamp wins over an old one.
    Bytes file(png.begin(), png.begin() + after_ihdr);
    for (const Bytes& chunk :
         {text_chunk(uri_key, uri), text_chunk(mtime_key, std::to_string(stamp.mtime)),
          text_chunk(size_key, std::to_string(stamp.size))}) {
        file.insert(file.end(), chunk.begin(), chunk.end());
    }
    file.insert(file.end(), png.begin() + after_ihdr, png.end());
    return file;
}

} // namespace keldra
