#include "catalogue/work_threads.h"

#include <future>
#include <gtest/gtest.h>
#include <thread>

namespace keldra {
namespace {

// Jobs run on the threads, not on the caller's, and a job handed in before the end still runs:
// whoever holds its future gets its result after the threads are gone.
TEST(WorkThreads, RunsEveryJobHandedInBeforeTheEnd) {
    std::future<std::thread::id> first;
    std::future<int> waiting;
    {
        WorkThreads threads(1);
        std::promise<void> release;
        first = threads.run([held = release.get_future().share()] {
            held.wait();
            return std::this_thread::get_id();
        });
        waiting = threads.run([] { return 2; });
        release.set_value();
    }
    EXPECT_NE(first.get(), std::this_thread::get_id());
    EXPECT_EQ(waiting.get(), 2);
}

} // namespace
} // namespace keldra
