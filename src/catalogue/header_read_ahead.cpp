#include "catalogue/header_read_ahead.h"

#include "platform/text_encoding.h"

#include <fcntl.h>

namespace keldra {
namespace {

constexpr std::size_t first_batch_size = 4;
constexpr std::size_t full_batch_size = 64;

} // namespace

HeaderReadAhead::HeaderReadAhead(std::size_t threads, const std::atomic<int>& stop_flag)
    : stop_flag_(stop_flag), batch_size_(first_batch_size),
      max_batches_reading_(2 * std::max<std::size_t>(threads, 1)), threads_(threads) {}

void HeaderReadAhead::add(int folder_fd, std::string_view file_name, const Take& take) {
    if (!folder_.is_open()) {
        folder_ = FileDescriptor(::fcntl(folder_fd, F_DUPFD_CLOEXEC, 0));
    }
    gathering_.emplace_back(file_name);
    if (gathering_.size() < batch_size_) {
        return;
    }
    start_batch();
    batch_size_ = std::min(2 * batch_size_, full_batch_size);
    take_ready(take);
}

bool HeaderReadAhead::finish(const Take& take) {
    start_batch();
    while (!reading_.empty()) {
        take_batch(reading_.front(), take);
        reading_.pop_front();
    }
    return !dropped_any_;
}

void HeaderReadAhead::start_batch() {
    if (gathering_.empty()) {
        return;
    }
    reading_.push_back({std::move(gathering_), {}});
    gathering_.clear();
    Batch& batch = reading_.back();
    // The file names stay in the batch until it is taken, which waits for this job.
    batch.headers = threads_.run([this, file_names = &batch.file_names] {
        thread_local Gb2312Codec codec;
        std::vector<MapHeader> headers;
        headers.reserve(file_names->size());
        for (const std::string& file_name : *file_names) {
            if (stop_flag_.load() == 1) {
                break;
            }
            headers.push_back(read_map_header_at(folder_.get(), file_name, codec));
        }
        return headers;
    });
}

void HeaderReadAhead::take_batch(Batch& batch, const Take& take) {
    std::vector<MapHeader> headers = batch.headers.get();
    // Taking a file may take long (naming one that starts with the archive): the stop is looked
    // at before each.
    std::size_t taken = 0;
    while (taken < headers.size() && stop_flag_.load() != 1) {
        take(batch.file_names[taken], std::move(headers[taken]));
        ++taken;
    }
    dropped_any_ = dropped_any_ || taken < batch.file_names.size();
}

// Takes the batches read by now, and the oldest one even if it is not, once enough are being read.
void HeaderReadAhead::take_ready(const Take& take) {
    using namespace std::chrono_literals;
    while (!reading_.empty() &&
           (reading_.size() > max_batches_reading_ ||
            reading_.front().headers.wait_for(0s) == std::future_status::ready)) {
        take_batch(reading_.front(), take);
        reading_.pop_front();
    }
}

} // namespace keldra
