/*
 * Keeps a fixed set of threads that take jobs from one shared queue under one mutex: push adds a
 * job and wakes one thread, serve runs jobs in arrival order, and the destructor sets ending_,
 * wakes every thread and joins them.
 */
#include "catalogue/work_threads.h"

#include <algorithm>

namespace keldra {

WorkThreads::WorkThreads(std::size_t count) {
    // A count of 0 still starts one thread.
    for (std::size_t index = 0; index < std::max<std::size_t>(count, 1); ++index) {
        threads_.emplace_back([this] { serve(); });
    }
}

WorkThreads::~WorkThreads() {
    {
        const std::scoped_lock lock(mutex_);
        ending_ = true;
    }
    job_came_.notify_all();
    for (std::thread& thread : threads_) {
        thread.join();
    }
}

void WorkThreads::push(std::function<void()> job) {
    {
        const std::scoped_lock lock(mutex_);
        jobs_.push_back(std::move(job));
    }
    job_came_.notify_one();
}

void WorkThreads::serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
        job_came_.wait(lock, [this] { return ending_ || !jobs_.empty(); });
        // The queue can only be empty here with ending_ set, so every queued job has run before a
        // thread exits.
        if (jobs_.empty()) {
            return;
        }
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        job();
        lock.lock();
    }
}

} // namespace keldra
