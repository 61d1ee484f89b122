// keldra-list FOLDER: prints the rows the map list would show for FOLDER, one per line, in the
// scan's order: the file name as the file system gave it, a tab, the map name in UTF-8 (from the
// header block, or from the map info of a map that starts with the archive).
// keldra-list --details FOLDER: the same rows as JSON Lines, one object per map with its details
// (see details_json_line).
// Exit codes: 0 listed, 1 standard output could not be written, 2 wrong usage or a folder that
// cannot be read.
#include "catalogue/header_read_ahead.h"
#include "catalogue/row_name.h"
#include "catalogue/scan_folder.h"
#include "details/details_json.h"
#include "details/map_details.h"
#include "platform/text_encoding.h"

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int exit_write_failed = 1;
constexpr int exit_usage_or_folder = 2;
// The details of at most this many maps are read together.
constexpr std::size_t details_group = 64;

void print_row(std::string_view file_name, const std::string& map_name) {
    std::fwrite(file_name.data(), 1, file_name.size(), stdout);
    std::fputc('\t', stdout);
    std::fwrite(map_name.data(), 1, map_name.size(), stdout);
    std::fputc('\n', stdout);
}

// The rows between the scan and the details writer, in scan order: the writer reads archives
// while the scan reads the next headers.
class NamedRowQueue {
public:
    void push(keldra::NamedRow row) {
        const std::scoped_lock lock(mutex_);
        rows_.push_back(std::move(row));
        changed_.notify_one();
    }
    // No row follows.
    void close() {
        const std::scoped_lock lock(mutex_);
        closed_ = true;
        changed_.notify_one();
    }
    // The rows waiting, at most `most` of them, waiting for one; none once the queue is closed
    // and empty.
    std::vector<keldra::NamedRow> pop_some(std::size_t most) {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [this] { return closed_ || !rows_.empty(); });
        std::vector<keldra::NamedRow> rows;
        while (!rows_.empty() && rows.size() < most) {
            rows.push_back(std::move(rows_.front()));
            rows_.pop_front();
        }
        return rows;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<keldra::NamedRow> rows_;
    bool closed_ = false;
};

// The details of several maps are read together: their reads are in flight at once instead of
// two round trips to the reader for each map.
void print_details(const std::string& folder, const std::vector<keldra::NamedRow>& rows) {
    std::vector<std::string> paths;
    paths.reserve(rows.size());
    for (const keldra::NamedRow& row : rows) {
        paths.push_back(folder + (folder.ends_with('/') ? "" : "/") + row.file_name);
    }
    const std::vector<std::optional<keldra::MapInfo>> details = keldra::read_maps_details(paths);
    for (std::size_t index = 0; index < rows.size(); ++index) {
        std::string line =
            keldra::details_json_line(rows[index].file_name, rows[index].name, details[index]);
        line += '\n';
        std::fwrite(line.data(), 1, line.size(), stdout);
    }
}

} // namespace

int main(int argc, char** argv) {
    const bool details = argc == 3 && std::string_view(argv[1]) == "--details";
    if (argc != 2 && !details) {
        std::fputs("usage: keldra-list [--details] FOLDER\n"
                   "Lists the map files of FOLDER: file name, a tab, map name.\n"
                   "With --details: one JSON object per map and line, with the map's details.\n",
                   stderr);
        return exit_usage_or_folder;
    }
    const std::string folder = argv[argc - 1];
    const std::atomic<int> never_stopped{0};
    keldra::Gb2312Codec codec;
    NamedRowQueue details_queue;
    std::thread details_writer;
    if (details) {
        details_writer = std::thread([&folder, &details_queue] {
            for (auto rows = details_queue.pop_some(details_group); !rows.empty();
                 rows = details_queue.pop_some(details_group))
                print_details(folder, rows);
        });
    }
    // Maps that start with the archive are named in groups, their reads in flight together.
    keldra::RowNamer namer(keldra::read_map_info_names, keldra::scan_archive_naming);
    std::vector<keldra::NamedRow> named;
    const auto hand_on = [&] {
        for (keldra::NamedRow& row : named) {
            if (details)
                details_queue.push(std::move(row));
            else
                print_row(row.file_name, row.name.map_name);
        }
        named.clear();
    };
    const keldra::HeaderReadAhead::Take take_header = [&](const std::string& file_name,
                                                          keldra::MapHeader header) {
        namer.add_read(folder, file_name, std::move(header), codec, named);
        hand_on();
    };
    keldra::HeaderReadAhead read_ahead(keldra::scan_header_threads, never_stopped);
    const keldra::ScanOutcome outcome =
        keldra::scan_folder(folder, never_stopped, [&](const keldra::ScanEntry& entry) {
            read_ahead.add(entry.folder_fd, entry.file_name, take_header);
        });
    read_ahead.finish(take_header);
    namer.flush(codec, named);
    hand_on();
    details_queue.close();
    if (details_writer.joinable())
        details_writer.join();
    if (outcome == keldra::ScanOutcome::folder_unreadable) {
        std::fprintf(stderr, "keldra-list: cannot read the folder %s\n", folder.c_str());
        return exit_usage_or_folder;
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout) != 0) {
        std::fputs("keldra-list: cannot write the list\n", stderr);
        return exit_write_failed;
    }
    return 0;
}
