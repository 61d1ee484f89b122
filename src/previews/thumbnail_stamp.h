// The text chunks that tie a picture in the desktop's shared thumbnail cache to the file it was
// made from. Other programs, or anyone who can write the user's cache folder, put files there, so
// the reading side takes any bytes. Free of Qt, so the fuzz build has it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace keldra {

// What a cached picture must have been made from: the file's modification time in whole seconds
// and its size in bytes.
struct FileStamp {
    std::int64_t mtime = 0;
    std::uint64_t size = 0;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

// The widest picture any size of the shared cache holds (its "xx-large" folder); a file whose
// header claims more is not worth decoding.
inline constexpr std::uint32_t max_cached_thumbnail_side = 1024;

// What a cached file says about itself: the values of its first tEXt chunks named Thumb::URI,
// Thumb::MTime and Thumb::Size, as raw bytes. Desktop readers of the cache look at tEXt only.
struct ThumbnailText {
    std::optional<std::string> uri;
    std::optional<std::string> mtime;
    std::optional<std::string> size;
};

// The CRC-32 that ends a PNG chunk, of `bytes`: the chunk's type and data.
std::uint32_t png_chunk_crc(std::span<const std::uint8_t> bytes);

// The text of the whole PNG file `png`. Nothing for a file that is not one, is cut short before
// its end chunk, or whose header claims a picture larger than the cache ever holds. The chunks
// are walked by their lengths; a text chunk whose CRC does not match is skipped.
std::optional<ThumbnailText> read_thumbnail_text(std::span<const std::uint8_t> png);

// Whether `text` names the file of `uri` as `stamp` describes it. Thumb::Size may be missing, as
// some writers leave it out, but when present it must match.
bool describes(const ThumbnailText& text, const std::string& uri, const FileStamp& stamp);

// `png` with the stamp's three text chunks right after its header chunk, where readers that stop
// early still see them; nothing when `png` does not start as a PNG file does.
std::optional<std::vector<std::uint8_t>> with_stamp_chunks(std::span<const std::uint8_t> png,
                                                           const std::string& uri,
                                                           const FileStamp& stamp);

} // namespace keldra
