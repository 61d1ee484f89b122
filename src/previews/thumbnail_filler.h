// Fills a view's map pictures in the background: the view says which maps it wants, the pictures
// come back one by one on the view's thread, and the UI thread never reads, draws or writes a file.
#pragma once

#include "previews/thumbnail_cache.h"

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

namespace keldra {

// Makes the picture of the map at a path (raw bytes); a null image when it has none. Called on
// the worker threads, several at once. cached_map_thumbnail is the real one.
using ThumbnailJob = std::function<QImage(const std::string& map_path)>;

// Two worker threads that run the job for the paths a view wants, in the order it wants them.
// Belongs to the thread that creates it, which alone calls show(); destroying it waits for the
// pictures being made (a map that stalls the archive reader costs up to the reader's limit), and
// no signal comes after that.
class ThumbnailFiller : public QObject {
    Q_OBJECT
public:
    static constexpr int worker_count = 2;

    explicit ThumbnailFiller(ThumbnailJob job, QObject* parent = nullptr);
    // Pictures of `size` from the shared cache `cache`, drawn and stored when it lacks them.
    explicit ThumbnailFiller(const ThumbnailCache& cache = ThumbnailCache(),
                             ThumbnailSize size = ThumbnailSize::normal, QObject* parent = nullptr);
    ~ThumbnailFiller() override;
    ThumbnailFiller(const ThumbnailFiller&) = delete;
    ThumbnailFiller& operator=(const ThumbnailFiller&) = delete;

    // The maps wanted now, most wanted first (the visible tiles, then a page ahead), replacing the
    // previous list: paths waiting that are no longer wanted are dropped, those being made finish.
    // Each path is delivered once while it stays wanted; one that leaves the list and comes back
    // is made again (from the disk cache, normally without drawing).
    void show(std::vector<std::string> paths);

signals:
    // The picture of the map at `path` (raw bytes); null when the map has none and the view shows
    // its placeholder.
    void thumbnail_ready(const QByteArray& path, const QImage& image);

private:
    void work(const std::stop_token& stop);
    bool next_path(const std::stop_token& stop, std::string& path);
    void finish(const std::string& path, QImage image);

    ThumbnailJob job_;
    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::deque<std::string> waiting_;
    std::unordered_set<std::string> wanted_;
    std::unordered_set<std::string> running_;
    std::unordered_set<std::string> delivered_; // wanted paths already made, so not queued again
    std::vector<std::jthread> workers_;         // last: they stop before the members they use go
};

} // namespace keldra
