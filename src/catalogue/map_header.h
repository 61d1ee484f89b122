// Reads a map's display name from the start of a map file.
//
// A map file starts with "HM3W", a 4-byte integer (ignored), and the map name in UTF-8 ended by a
// zero byte. The name is converted to GB2312, cleaned of colour codes there, and turned back into
// UTF-8 for display. Recent editors and build tools leave that header block out: their maps start
// with the archive itself ("MPQ\x1A"), and only the map info inside the archive names them. The
// catalogue cannot read archives, so for such a file the reader only says how it starts.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace keldra {

class Gb2312Codec;

// The longest raw map name read; a file with no zero byte before it gives this many bytes.
inline constexpr std::size_t max_raw_map_name = std::size_t{64} * 1024;

// Reads up to `size` bytes into `buffer`; returns how many were read, 0 at the end of the data or
// on a read error. Short reads are allowed.
using ReadSome = std::function<std::size_t(char* buffer, std::size_t size)>;

// How the first four bytes of a file make it a map, letter case significant.
enum class MapStart {
    other,        // neither of the two below (a short file too): the file gets no row
    header_block, // "HM3W": the header block names the map
    archive,      // "MPQ\x1A": the archive itself, so only its map info names the map
};

// What the start of a file says about it.
struct MapHeader {
    MapStart start = MapStart::other;
    // For header_block: the cleaned map name in UTF-8 (possibly empty: no name, or one that is
    // not UTF-8 or holds characters outside GB2312). Empty otherwise.
    std::string map_name;
    // For header_block: the name as stored, colour codes and all, for views that draw the codes
    // as colours; kept only when the name holds a colour code and map_name is not empty, since
    // otherwise map_name says the same.
    std::string coloured_name{};

    bool operator==(const MapHeader&) const = default;
};

// Reads a map header through `read_some`, which is called for 4 bytes; after "HM3W" then for
// 4 bytes, then 512-byte chunks until a zero byte, the end of the data, or max_raw_map_name name
// bytes. Nothing past the chunk that holds the zero byte is requested, and nothing past the first
// 4 bytes when they are not "HM3W".
MapHeader parse_map_header(const ReadSome& read_some);
// The same, converting with `codec` (used only during the call).
MapHeader parse_map_header(const ReadSome& read_some, Gb2312Codec& codec);

// parse_map_header over bytes in memory; reads only the bytes of `bytes`.
MapHeader parse_map_header_bytes(std::string_view bytes);

// The raw name as a view that draws colour codes shows it: `raw_name` when it holds "|c" or "|C"
// and `display_name` (what display_map_name made of it) is not empty, otherwise nothing. At most
// max_coloured_name bytes are kept, cut at a character boundary.
inline constexpr std::size_t max_coloured_name = 1024;
std::string coloured_map_name(std::string_view raw_name, std::string_view display_name);

// Turns a raw map name (UTF-8 as stored in the file) into the name shown in the list: UTF-8 to
// GB2312 all or nothing (failure gives empty text), clean_map_name, then GB2312 to UTF-8.
std::string display_map_name(std::string_view raw_name);
// The same, converting with `codec` (used only during the call).
std::string display_map_name(std::string_view raw_name, Gb2312Codec& codec);

// Reads the map header of the file `file_name` in the folder open as `folder_fd` (AT_FDCWD to
// resolve `file_name` as a path). The file is opened read-only and non-blocking, and only a regular
// file (after following links) is read, so a FIFO never blocks or feeds the scan. Opening a device
// can act on the hardware, so callers pass only names they found to be regular files (scan_folder
// hands on nothing else). The file is read ahead by the header and one name chunk, then in 512-byte
// chunks, and closed before returning.
// Returns what parse_map_header makes of the file; MapStart::other (no row) as well when the file
// cannot be opened or is not a regular file. Never reports an error.
MapHeader read_map_header_at(int folder_fd, const std::string& file_name);
// The same, converting with `codec` (used only during the call): what a scan calls per file.
MapHeader read_map_header_at(int folder_fd, const std::string& file_name, Gb2312Codec& codec);

// read_map_header_at for a full path: the current folder followed by the found file name. Anything
// but a regular file (after following links) is turned away before it is opened.
MapHeader read_map_header(const std::string& path);

} // namespace keldra
