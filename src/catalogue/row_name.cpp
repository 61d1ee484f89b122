/*
 * Turns scanned files into named rows, one file at a time with read_row_name_at or in scan order
 * through a RowNamer. A RowNamer keeps every row from the first unnamed one on in waiting_, notes
 * its archive files as indices in unnamed_ with paths in map_paths_, and names them as a group on
 * its WorkThreads (futures in in_naming_, oldest first) or here in name_group_here.
 * hand_on_named_rows moves the named prefix out and shifts every stored index down to match.
 */
#include "catalogue/row_name.h"

#include "catalogue/map_header.h"
#include "catalogue/work_threads.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <iterator>
#include <mutex>
#include <stop_token>
#include <thread>

namespace keldra {
namespace {

// How many rows, for each archive file of a group, may wait behind the group for their turn.
constexpr std::size_t max_rows_per_name = 8;

// Groups handed to each naming thread and not yet finished: the second is started the moment the
// first is done, so the reader never waits for the scan between groups.
constexpr std::size_t max_groups_per_naming_thread = 2;

std::string map_path(const std::string& folder, std::string_view file_name) {
    std::string path = folder;
    if (!path.ends_with('/'))
        path += '/';
    path += file_name;
    return path;
}

RowName header_row_name(MapHeader& header) {
    // Moves the two strings out of header, so its name fields are not to be read afterwards.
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

namespace {

void set_names(std::vector<NamedRow>& rows, const std::vector<std::size_t>& indices,
               const std::vector<std::string>& raw_names, Gb2312Codec& codec) {
    for (std::size_t index = 0; index < indices.size() && index < raw_names.size(); ++index) {
        rows[indices[index]].name = map_info_row_name(raw_names[index], codec);
    }
}

} // namespace

// With scan_archive_naming (32, 256, 2): groups start at 32, largest_group_ stays 256 (clamped to
// 32..256), and two threads; a first_group of 0 counts as 1.
RowNamer::RowNamer(MapInfoNamesReader read_map_info_names, ArchiveNaming naming)
    : read_map_info_names_(std::move(read_map_info_names)),
      group_size_(std::max<std::size_t>(naming.first_group, 1)),
      largest_group_(
          std::clamp(naming.largest_group, group_size_, group_size_ * max_rows_per_name)),
      full_group_(group_size_), naming_threads_(std::max<std::size_t>(naming.threads, 1)) {
    // Groups of one get no threads: naming_ stays null and every group is named on the scan's
    // thread.
    if (group_size_ > 1) {
        naming_ = std::make_unique<WorkThreads>(naming_threads_);
    }
}

RowNamer::~RowNamer() = default;

void RowNamer::add(int folder_fd, const std::string& folder, std::string_view file_name,
                   Gb2312Codec& codec, std::vector<NamedRow>& ready) {
    add_read(folder, file_name, read_map_header_at(folder_fd, std::string(file_name), codec), codec,
             ready);
}

void RowNamer::add_read(const std::string& folder, std::string_view file_name, MapHeader header,
                        Gb2312Codec& codec, std::vector<NamedRow>& ready) {
    switch (header.start) {
    case MapStart::header_block:
        // With no earlier row waiting, a header row goes out at once and the group checks below
        // are skipped.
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
    if (naming_ && unnamed_.size() >= full_group_) {
        // With two threads, at most four groups are in flight; a fifth first waits for the oldest
        // and hands on its rows.
        if (in_naming_.size() == max_groups_per_naming_thread * naming_threads_) {
            finish_naming_group(codec, ready);
        }
        start_naming_group();
        return;
    }
    // A few maps that start with the archive among many others must not hold the others back.
    if (unnamed_.size() >= full_group_ ||
        waiting_.size() - rows_in_naming() >= group_size_ * max_rows_per_name) {
        flush(codec, ready);
    }
}

std::size_t RowNamer::rows_in_naming() const {
    std::size_t rows = 0;
    for (const GroupInNaming& group : in_naming_) {
        rows += group.rows.size();
    }
    return rows;
}

void RowNamer::flush(Gb2312Codec& codec, std::vector<NamedRow>& ready) {
    // Groups are finished oldest first, the partial group is then named here, and the last hand-on
    // covers rows left when nothing was to be named.
    while (!in_naming_.empty()) {
        finish_naming_group(codec, ready);
    }
    name_group_here(codec, ready);
    hand_on_named_rows(ready);
}

void RowNamer::start_naming_group() {
    // The group takes the indices and, by move, the paths gathered so far; the thread's task
    // reaches the namer's reader through this.
    in_naming_.push_back(
        {std::move(unnamed_), naming_->run([this, map_paths = std::move(map_paths_)] {
             return read_map_info_names_ ? read_map_info_names_(map_paths)
                                         : std::vector<std::string>();
         })});
    unnamed_.clear();
    map_paths_.clear();
    // Each started group doubles the next: 32, 64, 128, 256, then 256 on.
    full_group_ = std::min(2 * full_group_, largest_group_);
}

// Waits for the oldest group being named.
void RowNamer::finish_naming_group(Gb2312Codec& codec, std::vector<NamedRow>& ready) {
    // get() blocks until the oldest group's names are back; its row indices are still right
    // because every hand-on shifted them.
    set_names(waiting_, in_naming_.front().rows, in_naming_.front().names.get(), codec);
    in_naming_.pop_front();
    hand_on_named_rows(ready);
}

void RowNamer::name_group_here(Gb2312Codec& codec, std::vector<NamedRow>& ready) {
    if (map_paths_.empty()) {
        return;
    }
    if (read_map_info_names_) {
        set_names(waiting_, unnamed_, read_map_info_names_(map_paths_), codec);
    }
    unnamed_.clear();
    map_paths_.clear();
    hand_on_named_rows(ready);
}

// Hands on the rows before the first one still waiting for its name.
void RowNamer::hand_on_named_rows(std::vector<NamedRow>& ready) {
    // The first row still without a name; the oldest group in flight precedes every index in
    // unnamed_, since groups go out in scan order. With five waiting rows, no group in flight and
    // unnamed_ {2,4}, rows 0 and 1 go out and unnamed_ becomes {0,2}.
    const std::size_t named = !in_naming_.empty() ? in_naming_.front().rows.front()
                              : !unnamed_.empty() ? unnamed_.front()
                                                  : waiting_.size();
    const auto end = waiting_.begin() + static_cast<std::ptrdiff_t>(named);
    std::move(waiting_.begin(), end, std::back_inserter(ready));
    waiting_.erase(waiting_.begin(), end);
    for (std::size_t& index : unnamed_) {
        index -= named;
    }
    for (GroupInNaming& group : in_naming_) {
        for (std::size_t& index : group.rows) {
            index -= named;
        }
    }
}

} // namespace keldra
