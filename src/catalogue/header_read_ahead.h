// Reads the headers of a scan's files on threads of its own, ahead of the scan.
#pragma once

#include "catalogue/map_header.h"
#include "catalogue/work_threads.h"
#include "platform/file_descriptor.h"

#include <atomic>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <string>
#include <string_view>
#include <vector>

namespace keldra {

// What the window's scan and keldra-list use: one thread per processor of the machines the
// program is made for.
inline constexpr std::size_t scan_header_threads = 2;

// A scan spends most of its time opening and reading its files one after another, each call
// waiting on the kernel, while the machine's other processors sit idle. This reads the headers of
// batches of files on `threads` threads of its own while the scan lists the next ones, and hands
// them back in the order the files were added. The first batches are small, so that the first
// rows of a folder on a slow disk show at once; later ones hold 64 files.
// One object per scan, used from the scan's thread.
class HeaderReadAhead {
public:
    // Called on the scan's thread with a file and its header (see read_map_header_at), in the
    // order the files were added.
    using Take = std::function<void(const std::string& file_name, MapHeader header)>;

    // Once `stop_flag` is 1, files not yet read are dropped, unread and untaken.
    HeaderReadAhead(std::size_t threads, const std::atomic<int>& stop_flag);
    // Waits for the batches being read.
    ~HeaderReadAhead() = default;
    HeaderReadAhead(const HeaderReadAhead&) = delete;
    HeaderReadAhead& operator=(const HeaderReadAhead&) = delete;

    // Adds the file `file_name` of the folder open as `folder_fd`, which must be the same folder
    // for every call (the first call keeps a descriptor of its own of it, so the caller may close
    // its own before finish()). Calls `take` for the files read by now, as far as the order allows;
    // waits for the oldest batch when enough are being read.
    void add(int folder_fd, std::string_view file_name, const Take& take);
    // Reads the files still waiting and calls `take` for each, in order (after a stop: none).
    // True when every file added was taken, false when a stop left some out.
    bool finish(const Take& take);

private:
    struct Batch {
        std::vector<std::string> file_names;
        std::future<std::vector<MapHeader>> headers;
    };

    void start_batch();
    void take_batch(Batch& batch, const Take& take);
    void take_ready(const Take& take);

    const std::atomic<int>& stop_flag_;
    FileDescriptor folder_;
    std::vector<std::string> gathering_;
    std::size_t batch_size_;
    std::deque<Batch> reading_; // oldest first
    bool dropped_any_ = false;
    const std::size_t max_batches_reading_;
    WorkThreads threads_; // last: its jobs refer to the batches, so it ends first
};

} // namespace keldra
