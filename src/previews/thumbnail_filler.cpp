/*
 * Runs worker_count threads that turn the paths a view wants into pictures and hand each back as a
 * queued thumbnail_ready signal. show() rebuilds the wanted set and the waiting queue under
 * mutex_. Each worker takes the front of waiting_ in next_path, moving it into running_, runs the
 * job without the lock, and in finish() moves it from running_ to delivered_ when it is still
 * wanted. running_ and delivered_ keep a path from being queued twice. Destruction requests stop
 * and joins every worker before the members go.
 */
#include "previews/thumbnail_filler.h"

#include <QMetaObject>
#include <utility>

namespace keldra {

ThumbnailFiller::ThumbnailFiller(ThumbnailJob job, QObject* parent)
    : QObject(parent), job_(std::move(job)) {
    workers_.reserve(worker_count);
    for (int i = 0; i < worker_count; ++i) {
        // The threads start here, inside the constructor: job_ and every member declared before
        // workers_ are already built, so a worker that runs at once finds them ready.
        workers_.emplace_back([this](const std::stop_token& stop) { work(stop); });
    }
}

ThumbnailFiller::ThumbnailFiller(const ThumbnailCache& cache, ThumbnailSize size, QObject* parent)
    : ThumbnailFiller(
          [cache, size](const std::string& path) {
              return cached_map_thumbnail(cache, path, size);
          },
          parent) {}

ThumbnailFiller::~ThumbnailFiller() {
    for (std::jthread& worker : workers_) {
        // Stop is requested on every worker first, so they wind down together rather than one by
        // one as each jthread is joined.
        worker.request_stop();
    }
    // Joining here, before QObject goes, means every delivery a worker posted is still queued for
    // this object, and Qt discards those with it.
    workers_.clear();
}

void ThumbnailFiller::show(std::vector<std::string> paths) {
    {
        const std::lock_guard lock(mutex_);
        // Built before the loop below moves the strings out of paths. Example: paths [a, b, a]
        // with b already delivered leave wanted_ {a, b} and waiting_ [a].
        wanted_ = std::unordered_set<std::string>(paths.begin(), paths.end());
        std::erase_if(delivered_,
                      [this](const std::string& path) { return !wanted_.contains(path); });
        waiting_.clear();
        std::unordered_set<std::string> queued;
        for (std::string& path : paths) {
            if (!delivered_.contains(path) && !running_.contains(path) &&
                queued.insert(path).second) {
                waiting_.push_back(std::move(path));
            }
        }
    }
    // Notified after the lock is released, so a woken worker need not block on mutex_ again.
    wake_.notify_all();
}

void ThumbnailFiller::work(const std::stop_token& stop) {
    std::string path;
    while (next_path(stop, path)) {
        QImage image = job_(path);
        finish(path, std::move(image));
    }
}

bool ThumbnailFiller::next_path(const std::stop_token& stop, std::string& path) {
    std::unique_lock lock(mutex_);
    // False only when stop was requested and nothing is waiting; otherwise the worker takes the
    // front path and marks it running.
    if (!wake_.wait(lock, stop, [this] { return !waiting_.empty(); })) {
        return false;
    }
    path = std::move(waiting_.front());
    waiting_.pop_front();
    running_.insert(path);
    return true;
}

void ThumbnailFiller::finish(const std::string& path, QImage image) {
    {
        const std::lock_guard lock(mutex_);
        running_.erase(path);
        // A path that left the list while being made is not marked delivered, so it is made again
        // if it comes back; its picture is still sent.
        if (wanted_.contains(path)) {
            delivered_.insert(path);
        }
    }
    // Emitted on the object's own thread; a delivery still queued when the object goes is dropped
    // with it.
    QMetaObject::invokeMethod(
        this,
        [this, bytes = QByteArray::fromStdString(path), image = std::move(image)] {
            emit thumbnail_ready(bytes, image);
        },
        Qt::QueuedConnection);
}

} // namespace keldra
