// The map name a scanned file's row shows: from its header block, or, for a map that starts with
// the archive itself, from the map info inside it.
#pragma once

#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace keldra {

class Gb2312Codec;
class WorkThreads;
struct MapHeader;

// Where a row's map name was read.
enum class NameSource {
    header,   // the header block at the start of the file
    map_info, // the map info member (war3map.w3i) of a file that starts with the archive
};

struct RowName {
    std::string map_name; // cleaned, UTF-8, possibly empty
    NameSource source = NameSource::header;
    std::string coloured_name{}; // as stored, colour codes and all (see coloured_map_name)

    bool operator==(const RowName&) const = default;
};

// Gives the raw map name (as the map info stores it, UTF-8 in practice) of the map file at
// `map_path` (raw bytes); empty when the file has no readable map info. The catalogue cannot read
// archives itself, so whoever starts a scan hands one in; it is called on the scan's thread, for
// files that start with the archive only, and must survive any file a stranger made.
using MapInfoNameReader = std::function<std::string(const std::string& map_path)>;

// Gives the raw map names of several map files at once, in the order of `map_paths`, as a
// MapInfoNameReader gives each: a scan hands over the files that start with the archive in groups,
// so that the reads can be in flight together instead of one round trip after another.
using MapInfoNamesReader =
    std::function<std::vector<std::string>(const std::vector<std::string>& map_paths)>;

// A MapInfoNamesReader that asks `read_map_info_name` for one map after another.
MapInfoNamesReader one_after_another(MapInfoNameReader read_map_info_name);

// The row name of the file `file_name` in `folder` (a path, with or without a trailing "/"), open
// as `folder_fd`: the header block's cleaned name; for a file that starts with the archive,
// display_map_name of what `read_map_info_name` gives for the file's path (an empty reader gives
// an empty name). std::nullopt when the file gets no row: it cannot be opened, is not a regular
// file, or starts with neither identifier. Converts with `codec` (used only during the call).
std::optional<RowName> read_row_name_at(int folder_fd, const std::string& folder,
                                        std::string_view file_name,
                                        const MapInfoNameReader& read_map_info_name,
                                        Gb2312Codec& codec);

// A scanned file that gets a row, with its name.
struct NamedRow {
    std::string file_name; // raw bytes, as the file system names it
    RowName name;
};

// How a scan names the files that start with the archive together (see RowNamer).
struct ArchiveNaming {
    std::size_t first_group = 1;   // files named together at first (1: each at once)
    std::size_t largest_group = 1; // what later groups grow to
    std::size_t threads = 1;       // groups named at once, while the scan goes on
};

// What the window's scan and keldra-list use: the reads of a group are in flight together, and the
// first group costs a new user under a millisecond of waiting; later groups grow, so that thousands
// of such maps pause between groups rarely; two groups are named at once, since the background
// lane has two readers, one for each processor.
inline constexpr ArchiveNaming scan_archive_naming{
    .first_group = 32, .largest_group = 256, .threads = 2};

// Names the files of a scan in scan order. Files with a header block are named at once; files that
// start with the archive wait until `first_group` of them have come, or until 8 x `first_group`
// rows have come since the first of them (not counting those of groups already being named, see
// below), and are then named together through `read_map_info_names`. Rows come out in the order
// their files went in.
// With groups of more than one file, full groups are named on `threads` threads of the namer's
// own, each taking the next group when it is free, while the scan goes on and gathers the next
// ones, so that the scan's own reading and the map info reads overlap; up to two full groups per
// thread are handed over, and one more first waits for the oldest. Rows waiting behind a group
// being named come out when it is done, at the latest when a later full group has to wait for it,
// or with flush(). With `largest_group` over `first_group`, each full group started on a thread
// makes the next one twice as large, up to `largest_group` (at most 8 x `first_group`): the first
// names come as soon as with small groups, and a folder of thousands of such files is named in
// large groups, with fewer pauses between them. Groups of one keep to one file after another: a
// stopped scan names no file after the one it was waiting for. One object per scan, on the scan's
// thread; `read_map_info_names` may run on the namer's threads, and on more than one at once when
// `threads` is more than 1.
class RowNamer {
public:
    RowNamer(MapInfoNamesReader read_map_info_names, ArchiveNaming naming);
    // Waits for a group still being named.
    ~RowNamer();
    RowNamer(const RowNamer&) = delete;
    RowNamer& operator=(const RowNamer&) = delete;

    // Takes the file `file_name` of `folder` (open as `folder_fd`; see read_row_name_at) and
    // appends to `ready` the rows whose names are now known, in scan order.
    void add(int folder_fd, const std::string& folder, std::string_view file_name,
             Gb2312Codec& codec, std::vector<NamedRow>& ready);
    // The same for a file whose header was read already (see HeaderReadAhead).
    void add_read(const std::string& folder, std::string_view file_name, MapHeader header,
                  Gb2312Codec& codec, std::vector<NamedRow>& ready);
    // Names the files still waiting and appends their rows to `ready`.
    void flush(Gb2312Codec& codec, std::vector<NamedRow>& ready);

private:
    void start_naming_group();
    void finish_naming_group(Gb2312Codec& codec, std::vector<NamedRow>& ready);
    void name_group_here(Gb2312Codec& codec, std::vector<NamedRow>& ready);
    void hand_on_named_rows(std::vector<NamedRow>& ready);
    [[nodiscard]] std::size_t rows_in_naming() const;

    MapInfoNamesReader read_map_info_names_;
    std::size_t group_size_;
    std::size_t largest_group_;
    std::size_t full_group_;             // the size at which the files gathered are named
    std::vector<NamedRow> waiting_;      // every row from the first unnamed one on, in order
    std::vector<std::size_t> unnamed_;   // indices into waiting_ of the archive files not yet sent
    std::vector<std::string> map_paths_; // their paths, in the same order
    struct GroupInNaming {
        std::vector<std::size_t> rows;               // indices into waiting_
        std::future<std::vector<std::string>> names; // in the order of rows
    };
    std::deque<GroupInNaming> in_naming_; // oldest first
    std::size_t naming_threads_;
    // The namer's threads, each taking the next group when free; none for groups of one. Last,
    // so that they end before what their groups refer to.
    std::unique_ptr<WorkThreads> naming_;
};
} // namespace keldra
