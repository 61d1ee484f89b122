#include "catalogue/header_read_ahead.h"

#include "platform/text_encoding.h"

#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <stop_token>
#include <thread>

namespace keldra {
namespace {

constexpr std::size_t first_batch_size = 4;
constexpr std::size_t full_batch_size = 64;

} // namespace

// The threads that read the batches, each with a converter of its own, taking batches in the
// order they were handed in.
class HeaderReadingThreads {
public:
    struct Task {
        int folder_fd;
        const std::vector<std::string>* file_names; // kept by the HeaderReadAhead until taken
        std::promise<std::vector<MapHeader>> headers;
    };

    HeaderReadingThreads(std::size_t count, const std::atomic<int>& stop_flag)
        : stop_flag_(stop_flag) {
        for (std::size_t index = 0; index < count; ++index) {
            threads_.emplace_back([this](const std::stop_token& stop) { run(stop); });
        }
    }
    // Lets the batches being read finish; those not started are dropped.
    ~HeaderReadingThreads() {
        for (std::jthread& thread : threads_) {
            thread.request_stop();
        }
        task_came_.notify_all();
    }
    HeaderReadingThreads(const HeaderReadingThreads&) = delete;
    HeaderReadingThreads& operator=(const HeaderReadingThreads&) = delete;

    void start(Task task) {
        {
            const std::scoped_lock lock(mutex_);
            tasks_.push_back(std::move(task));
        }
        task_came_.notify_one();
    }

private:
    void run(const std::stop_token& stop) {
        Gb2312Codec codec;
        std::unique_lock lock(mutex_);
        while (task_came_.wait(lock, stop, [this] { return !tasks_.empty(); })) {
            Task task = std::move(tasks_.front());
            tasks_.pop_front();
            lock.unlock();
            task.headers.set_value(read_headers(task, codec));
            lock.lock();
        }
    }

    std::vector<MapHeader> read_headers(const Task& task, Gb2312Codec& codec) const {
        std::vector<MapHeader> headers;
        headers.reserve(task.file_names->size());
        for (const std::string& file_name : *task.file_names) {
            if (stop_flag_.load() == 1) {
                break;
            }
            headers.push_back(read_map_header_at(task.folder_fd, file_name, codec));
        }
        return headers;
    }

    const std::atomic<int>& stop_flag_;
    std::mutex mutex_;
    std::condition_variable_any task_came_;
    std::deque<Task> tasks_;
    std::vector<std::jthread> threads_; // last, so that they end before the rest goes
};

HeaderReadAhead::HeaderReadAhead(std::size_t threads, const std::atomic<int>& stop_flag)
    : stop_flag_(stop_flag), batch_size_(first_batch_size),
      max_batches_reading_(2 * std::max<std::size_t>(threads, 1)),
      threads_(
          std::make_unique<HeaderReadingThreads>(std::max<std::size_t>(threads, 1), stop_flag)) {}

HeaderReadAhead::~HeaderReadAhead() {
    // Every batch handed to the threads refers to its file names here: the threads end first.
    threads_.reset();
}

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
    std::promise<std::vector<MapHeader>> headers;
    batch.headers = headers.get_future();
    threads_->start({folder_.get(), &batch.file_names, std::move(headers)});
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
