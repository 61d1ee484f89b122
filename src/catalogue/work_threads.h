// Threads of their own that run handed-in jobs in the order they came.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <thread>
#include <type_traits>
#include <vector>

namespace keldra {

// Runs each job handed to run() on the first of `count` threads that is free, jobs starting in the
// order they came, and gives its result through a future. Used from one thread at a time.
class WorkThreads {
public:
    explicit WorkThreads(std::size_t count);
    // Runs the jobs still waiting, then ends the threads.
    ~WorkThreads();
    WorkThreads(const WorkThreads&) = delete;
    WorkThreads& operator=(const WorkThreads&) = delete;

    template <typename Job> std::future<std::invoke_result_t<Job>> run(Job job) {
        auto task =
            std::make_shared<std::packaged_task<std::invoke_result_t<Job>()>>(std::move(job));
        auto result = task->get_future();
        push([task] { (*task)(); });
        return result;
    }

private:
    void push(std::function<void()> job);
    void serve();

    std::mutex mutex_;
    std::condition_variable job_came_;
    std::deque<std::function<void()>> jobs_;
    bool ending_ = false;
    std::vector<std::thread> threads_;
};

} // namespace keldra
