// The background filler: every wanted map delivered once on the object's thread, work for maps no
// longer wanted dropped, nothing after destruction, and the real cache behind it.
#include "previews/map_thumbnail.h"
#include "previews/thumbnail_filler.h"
#include "sample_maps/sample_maps.h"
#include "support/temp_folder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <condition_variable>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <mutex>
#include <set>

namespace keldra {
namespace {

namespace fs = std::filesystem;

// Only keeps a broken test from hanging; no figure of speed is checked.
constexpr int wait_limit_ms = 60000;

// Pumps the Qt event loop in slices of at most 10 ms, so that queued deliveries to receiver_ run
// on this thread. It stops once the condition holds or wait_limit_ms has passed, then evaluates
// done() once more, so a condition that became true during the last slice still counts as success.
template <typename Condition> bool process_events_until(Condition done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < wait_limit_ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return done();
}

// A job that records which paths it made and on which thread, and holds each one until the test
// opens the gate (open from the start unless told otherwise).
class RecordingJob {
public:
    // The gate starts open unless the caller passes false. Once open_gate has run it stays open,
    // and every later call passes straight through.
    explicit RecordingJob(bool gate_open = true) : open_(gate_open) {}

    // Counts the call and records the calling thread under the mutex, then wakes wait_for_started.
    // It waits on opened_ with the lock released, so open_gate can take it. The 1x1 picture
    // carries the path length in its red channel, for example 6 for "bb.w3x". A path starting with
    // "none" yields a null image, which acts as a map without a picture.
    QImage operator()(const std::string& path) {
        std::unique_lock lock(mutex_);
        calls_[path] += 1;
        threads_.insert(QThread::currentThread());
        started_.notify_all();
        opened_.wait(lock, [this] { return open_; });
        QImage picture(1, 1, QImage::Format_ARGB32);
        picture.fill(qRgb(static_cast<int>(path.size()), 0, 0));
        return path.starts_with("none") ? QImage() : picture;
    }
    // open_ is set under the lock before notifying, so a job that checks the predicate later
    // cannot miss the change.
    void open_gate() {
        const std::lock_guard lock(mutex_);
        open_ = true;
        opened_.notify_all();
    }
    // Counts distinct paths, the keys of calls_, not total calls. A path that reaches the job
    // twice therefore does not advance the count.
    void wait_for_started(std::size_t count) {
        std::unique_lock lock(mutex_);
        started_.wait(lock, [&] { return calls_.size() >= count; });
    }
    // Returns a copy taken under the lock, so the test reads a consistent snapshot while workers
    // may still be running.
    std::map<std::string, int> calls() {
        const std::lock_guard lock(mutex_);
        return calls_;
    }
    std::set<QThread*> threads() {
        const std::lock_guard lock(mutex_);
        return threads_;
    }

private:
    std::mutex mutex_;
    std::condition_variable started_;
    std::condition_variable opened_;
    bool open_;
    // Maps each path to how many times the job was called with it. A value above 1 means the map
    // was made again.
    std::map<std::string, int> calls_;
    std::set<QThread*> threads_;
};

// What a filler delivered, in order, with the thread each delivery ran on.
struct Deliveries {
    // Kept in arrival order; the third test compares that order directly.
    std::vector<std::pair<std::string, QImage>> items;
    std::set<QThread*> threads;

    // A multiset ignores order but keeps duplicates, so a path delivered twice still makes the
    // comparison fail.
    std::multiset<std::string> paths() const {
        std::multiset<std::string> paths;
        for (const auto& item : items) {
            paths.insert(item.first);
        }
        return paths;
    }
};

class ThumbnailFillerTest : public ::testing::Test {
protected:
    // The job is captured by reference and must outlive the filler. Each test declares its job
    // first, so the filler is destroyed first. Passing receiver_ as context makes Qt queue signals
    // emitted on worker threads onto receiver_'s thread.
    std::unique_ptr<ThumbnailFiller> make_filler(RecordingJob& job) {
        auto filler = std::make_unique<ThumbnailFiller>(
            [&job](const std::string& path) { return job(path); });
        QObject::connect(filler.get(), &ThumbnailFiller::thumbnail_ready, &receiver_,
                         [this](const QByteArray& path, const QImage& image) {
                             delivered_.items.emplace_back(path.toStdString(), image);
                             delivered_.threads.insert(QThread::currentThread());
                         });
        return filler;
    }
    // Counts every delivery, duplicates included.
    bool wait_for_deliveries(std::size_t count) {
        return process_events_until([&] { return delivered_.items.size() >= count; });
    }

    // A plain QObject living on the test thread, used only as the connection context. delivered_
    // is touched only on that thread, so it needs no lock.
    QObject receiver_;
    Deliveries delivered_;
};

TEST_F(ThumbnailFillerTest, EveryWantedPathIsDeliveredOnceOnTheObjectsThread) {
    RecordingJob job;
    auto filler = make_filler(job);
    // Five entries with "a.w3x" twice give four distinct paths, hence the wait for 4 deliveries.
    filler->show({"a.w3x", "bb.w3x", "none.w3x", "a.w3x", "ccc.w3m"});
    ASSERT_TRUE(wait_for_deliveries(4));
    filler.reset(); // joins the workers: every call the job got is counted now
    // Flushes any delivery still queued, so a stray extra one would show up in the checks below.
    QCoreApplication::processEvents();

    EXPECT_EQ(job.calls(), (std::map<std::string, int>{
                               {"a.w3x", 1}, {"bb.w3x", 1}, {"none.w3x", 1}, {"ccc.w3m", 1}}));
    EXPECT_EQ(delivered_.paths(),
              (std::multiset<std::string>{"a.w3x", "bb.w3x", "none.w3x", "ccc.w3m"}));
    for (const auto& [path, image] : delivered_.items) {
        EXPECT_EQ(image.isNull(), path == "none.w3x") << path;
    }
    EXPECT_EQ(delivered_.threads, std::set<QThread*>{QThread::currentThread()});
    // The job never ran on the test thread, so the making happened on workers while delivery came
    // back here.
    EXPECT_FALSE(job.threads().contains(QThread::currentThread()));
}

TEST_F(ThumbnailFillerTest, WaitingWorkNoLongerWantedIsDroppedAndRunningWorkFinishes) {
    // With the gate closed, the started jobs stay blocked while the test changes what is wanted.
    RecordingJob job(false);
    auto filler = make_filler(job);
    std::vector<std::string> first_page;
    for (int i = 0; i < 10; ++i) {
        first_page.push_back("p" + std::to_string(i));
    }
    filler->show(first_page);
    // Returns once as many distinct paths as there are workers sit blocked inside the job. The
    // expected counts below hold only if these are exactly p0 and p1.
    job.wait_for_started(ThumbnailFiller::worker_count); // p0 and p1 are being made
    // p1 stays wanted and is not made again. p0 is already running, so it finishes and is still
    // delivered. p2 to p9 are only waiting and are dropped, while q0 and q1 join the queue.
    filler->show({"q0", "p1", "q1"});
    job.open_gate();
    ASSERT_TRUE(wait_for_deliveries(4));
    filler.reset();
    QCoreApplication::processEvents();

    EXPECT_EQ(job.calls(),
              (std::map<std::string, int>{{"p0", 1}, {"p1", 1}, {"q0", 1}, {"q1", 1}}));
    EXPECT_EQ(delivered_.paths(), (std::multiset<std::string>{"p0", "p1", "q0", "q1"}));
}

TEST_F(ThumbnailFillerTest, PathStillWantedIsNotMadeAgainButOneThatCameBackIs) {
    RecordingJob job;
    auto filler = make_filler(job);
    filler->show({"a"});
    ASSERT_TRUE(wait_for_deliveries(1));
    // "a" was delivered and is still wanted, so only "b" is made.
    filler->show({"a", "b"});
    ASSERT_TRUE(wait_for_deliveries(2));
    filler->show({"b", "c"}); // "a" scrolled out
    ASSERT_TRUE(wait_for_deliveries(3));
    // "a" left the wanted list and returned, so it is made a second time. That makes four
    // deliveries in the order a, b, c, a.
    filler->show({"a", "b", "c"}); // and back in
    ASSERT_TRUE(wait_for_deliveries(4));
    filler.reset();
    QCoreApplication::processEvents();

    EXPECT_EQ(job.calls(), (std::map<std::string, int>{{"a", 2}, {"b", 1}, {"c", 1}}));
    std::vector<std::string> order;
    for (const auto& item : delivered_.items) {
        order.push_back(item.first);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c", "a"}));
}

TEST_F(ThumbnailFillerTest, NoDeliveryArrivesAfterDestruction) {
    RecordingJob job(false);
    auto filler = make_filler(job);
    filler->show({"x", "y", "z"});
    job.wait_for_started(ThumbnailFiller::worker_count);
    // The gate opens just before destruction, so the workers finish while the object is being torn
    // down.
    job.open_gate();
    // The workers finish while the object is being destroyed, without the event loop running.
    filler.reset();
    for (int i = 0; i < 5; ++i) {
        // Five 10 ms slices give any queued delivery a chance to arrive before the emptiness
        // check.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    EXPECT_TRUE(delivered_.items.empty());
    // At least two paths reached the job, so the empty delivery list does not come from nothing
    // being made.
    EXPECT_GE(job.calls().size(), 2U);
}

TEST_F(ThumbnailFillerTest, SampleMapsArriveFromTheRealCacheAsTheyAreDrawn) {
    const test::TempFolder maps;
    const test::TempFolder cache_home;
    // write_sample_folder returns how many sample maps it wrote; zero would leave nothing to
    // check.
    ASSERT_GT(write_sample_folder(maps.path().string()), 0);
    std::vector<std::string> paths;
    for (const auto& entry : fs::directory_iterator(maps.path())) {
        paths.push_back(entry.path().string());
    }
    // Sorted so that the order of requests does not depend on the directory listing.
    std::sort(paths.begin(), paths.end());

    const ThumbnailCache cache((cache_home / "thumbnails").string());
    auto filler = std::make_unique<ThumbnailFiller>(cache);
    QObject::connect(filler.get(), &ThumbnailFiller::thumbnail_ready, &receiver_,
                     [this](const QByteArray& path, const QImage& image) {
                         delivered_.items.emplace_back(path.toStdString(), image);
                     });
    filler->show(paths);
    ASSERT_TRUE(wait_for_deliveries(paths.size()));
    filler.reset();

    // Repeated paths collapse in the map. Matching sizes therefore mean every requested path
    // arrived, beyond the raw count that the wait already required.
    std::map<std::string, QImage> by_path(delivered_.items.begin(), delivered_.items.end());
    ASSERT_EQ(by_path.size(), paths.size());
    int with_picture = 0;
    for (const std::string& path : paths) {
        const auto drawn = draw_map_picture(path);
        const QImage& delivered = by_path[path];
        // A null delivery must line up exactly with maps for which draw_map_picture gives nothing.
        ASSERT_EQ(delivered.isNull(), !drawn.has_value()) << path;
        if (drawn) {
            ++with_picture;
            // Both sides are converted to one format, so only pixel content is compared, not
            // storage format.
            EXPECT_EQ(delivered.convertToFormat(QImage::Format_ARGB32),
                      scale_to_fit(*drawn, 128).convertToFormat(QImage::Format_ARGB32))
                << path;
            EXPECT_EQ(cache.lookup(path, *file_stamp(path), ThumbnailSize::normal).state,
                      CachedThumbnail::State::found)
                << path;
        } else {
            // A map without a picture is still recorded in the cache, as failed rather than
            // absent.
            EXPECT_EQ(cache.lookup(path, *file_stamp(path), ThumbnailSize::normal).state,
                      CachedThumbnail::State::failed)
                << path;
        }
    }
    EXPECT_GT(with_picture, 0);
    // The sample folder must hold both kinds of map; otherwise one branch of the loop above would
    // go untested.
    EXPECT_LT(with_picture, static_cast<int>(paths.size()));
}

} // namespace
} // namespace keldra
