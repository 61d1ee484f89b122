#include "catalogue/row_name.h"

#include "catalogue/map_header.h"

#include <algorithm>
#include <iterator>

namespace keldra {
namespace {

// How many rows, for each archive file of a group, may wait behind the group for their turn.
constexpr std::size_t max_rows_per_name = 8;

std::string map_path(const std::string& folder, std::string_view file_name) {
    std::string path = folder;
    if (!path.ends_with('/'))
        path += '/';
    path += file_name;
    return path;
}

RowName header_row_name(MapHeader& header) {
    return {std::move(header.map_name), NameSource::header, std::move(header.coloured_name)};
}

RowName map_info_row_name(const std::string& raw_name, Gb2312Codec& codec) {
    std::string map_name = display_map_name(raw_name, codec);
    std::string coloured_name = coloured_map_name(raw_name, map_name);
    return {std::move(map_name), NameSource::map_info, std::move(coloured_name)};
}

} // namespace

std::optional<RowName> read_row_name_at(int folder_fd, const std::string& folder,
                                        std::string_view file_name,
                                        const MapInfoNameReader& read_map_info_name,
                                        Gb2312Codec& codec) {
    MapHeader header = read_map_header_at(folder_fd, std::string(file_name), codec);
    switch (header.start) {
    case MapStart::header_block:
        return header_row_name(header);
    case MapStart::archive: {
        const std::string raw_name =
            read_map_info_name ? read_map_info_name(map_path(folder, file_name)) : std::string();
        return map_info_row_name(raw_name, codec);
    }
    case MapStart::other:
        break;
    }
    return std::nullopt;
}

MapInfoNamesReader one_after_another(MapInfoNameReader read_map_info_name) {
    return [read = std::move(read_map_info_name)](const std::vector<std::string>& map_paths) {
        std::vector<std::string> names;
        names.reserve(map_paths.size());
        for (const std::string& path : map_paths) {
            names.push_back(read ? read(path) : std::string());
        }
        return names;
    };
}

RowNamer::RowNamer(MapInfoNamesReader read_map_info_names, std::size_t group_size)
    : read_map_info_names_(std::move(read_map_info_names)),
      group_size_(std::max<std::size_t>(group_size, 1)) {}

void RowNamer::add(int folder_fd, const std::string& folder, std::string_view file_name,
                   Gb2312Codec& codec, std::vector<NamedRow>& ready) {
    MapHeader header = read_map_header_at(folder_fd, std::string(file_name), codec);
    switch (header.start) {
    case MapStart::header_block:
        if (waiting_.empty()) {
            ready.push_back({std::string(file_name), header_row_name(header)});
            return;
        }
        waiting_.push_back({std::string(file_name), header_row_name(header)});
        break;
    case MapStart::archive:
        unnamed_.push_back(waiting_.size());
        waiting_.push_back({std::string(file_name), {{}, NameSource::map_info}});
        map_paths_.push_back(map_path(folder, file_name));
        break;
    case MapStart::other:
        return;
    }
    // A few maps that start with the archive among many others must not hold the others back.
    if (unnamed_.size() >= group_size_ || waiting_.size() >= group_size_ * max_rows_per_name) {
        flush(codec, ready);
    }
}

void RowNamer::flush(Gb2312Codec& codec, std::vector<NamedRow>& ready) {
    if (!map_paths_.empty()) {
        const std::vector<std::string> raw_names =
            read_map_info_names_ ? read_map_info_names_(map_paths_) : std::vector<std::string>();
        for (std::size_t index = 0; index < unnamed_.size() && index < raw_names.size(); ++index) {
            waiting_[unnamed_[index]].name = map_info_row_name(raw_names[index], codec);
        }
    }
    std::move(waiting_.begin(), waiting_.end(), std::back_inserter(ready));
    waiting_.clear();
    unnamed_.clear();
    map_paths_.clear();
}

} // namespace keldra
