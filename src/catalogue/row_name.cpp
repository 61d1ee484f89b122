#include "catalogue/row_name.h"

#include "catalogue/map_header.h"

namespace keldra {
namespace {

std::string map_path(const std::string& folder, std::string_view file_name) {
    std::string path = folder;
    if (!path.ends_with('/'))
        path += '/';
    path += file_name;
    return path;
}

} // namespace

std::optional<RowName> read_row_name_at(int folder_fd, const std::string& folder,
                                        std::string_view file_name,
                                        const MapInfoNameReader& read_map_info_name,
                                        Gb2312Codec& codec) {
    MapHeader header = read_map_header_at(folder_fd, std::string(file_name), codec);
    switch (header.start) {
    case MapStart::header_block:
        return RowName{std::move(header.map_name), NameSource::header};
    case MapStart::archive: {
        const std::string raw_name =
            read_map_info_name ? read_map_info_name(map_path(folder, file_name)) : std::string();
        return RowName{display_map_name(raw_name, codec), NameSource::map_info};
    }
    case MapStart::other:
        break;
    }
    return std::nullopt;
}

} // namespace keldra
