// The map name a scanned file's row shows: from its header block, or, for a map that starts with
// the archive itself, from the map info inside it.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace keldra {

class Gb2312Codec;

// Where a row's map name was read.
enum class NameSource {
    header,   // the header block at the start of the file
    map_info, // the map info member (war3map.w3i) of a file that starts with the archive
};

struct RowName {
    std::string map_name; // cleaned, UTF-8, possibly empty
    NameSource source = NameSource::header;

    bool operator==(const RowName&) const = default;
};

// Gives the raw map name (as the map info stores it, UTF-8 in practice) of the map file at
// `map_path` (raw bytes); empty when the file has no readable map info. The catalogue cannot read
// archives itself, so whoever starts a scan hands one in; it is called on the scan's thread, for
// files that start with the archive only, and must survive any file a stranger made.
using MapInfoNameReader = std::function<std::string(const std::string& map_path)>;

// The row name of the file `file_name` in `folder` (a path, with or without a trailing "/"), open
// as `folder_fd`: the header block's cleaned name; for a file that starts with the archive,
// display_map_name of what `read_map_info_name` gives for the file's path (an empty reader gives
// an empty name). std::nullopt when the file gets no row: it cannot be opened, is not a regular
// file, or starts with neither identifier. Converts with `codec` (used only during the call).
std::optional<RowName> read_row_name_at(int folder_fd, const std::string& folder,
                                        std::string_view file_name,
                                        const MapInfoNameReader& read_map_info_name,
                                        Gb2312Codec& codec);

} // namespace keldra
