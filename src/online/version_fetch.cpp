#include "online/version_fetch.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <memory>

namespace keldra {
namespace {

bool is_success(int http_status) {
    return http_status >= 200 && http_status <= 299;
}

bool is_redirect(int http_status) {
    return http_status >= 300 && http_status <= 399;
}

bool is_http_scheme(const QUrl& address) {
    const QString scheme = address.scheme();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

bool is_fetchable(const QUrl& address) {
    return address.isValid() && is_http_scheme(address) && !address.host().isEmpty();
}

QNetworkRequest uncached_request(const QUrl& address, const FetchLimits& limits) {
    QNetworkRequest request(address);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute,
                         QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    // Caches between here and the server are asked to pass the request on as well.
    request.setRawHeader("Cache-Control", "no-cache");
    request.setRawHeader("Pragma", "no-cache");
    // Qt follows only http and https redirects and, with this policy, none from https down to
    // http. (Its user-verified policy loses track of chains of redirects in Qt 6.4.)
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::NoLessSafeRedirectPolicy);
    request.setMaximumRedirectsAllowed(limits.max_redirects);
    return request;
}

// One running fetch: collects the body within its limit and remembers why it stopped early.
class Transfer {
public:
    Transfer(QNetworkReply& reply, const FetchLimits& limits) : reply_(reply), limits_(limits) {}

    void connect_to(QEventLoop& loop, QTimer& timer) {
        QObject::connect(&reply_, &QNetworkReply::redirected, &loop, [this] { on_redirect(); });
        QObject::connect(&reply_, &QNetworkReply::metaDataChanged, &loop,
                         [this] { check_announced_size(); });
        QObject::connect(&reply_, &QNetworkReply::readyRead, &loop, [this] { take_available(); });
        QObject::connect(&reply_, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        QObject::connect(&timer, &QTimer::timeout, &loop, [this, &loop] {
            stop(stopped_by_timer_);
            loop.quit();
        });
    }

    FetchResult result() {
        FetchResult result;
        const QVariant status = reply_.attribute(QNetworkRequest::HttpStatusCodeAttribute);
        result.http_status = status.isValid() ? status.toInt() : 0;
        if (too_large_) {
            result.status = FetchResult::Status::too_large;
        } else if (stopped_by_timer_) {
            result.status = FetchResult::Status::timed_out;
        } else if (is_success(result.http_status) && reply_.isFinished() &&
                   reply_.error() == QNetworkReply::NoError) {
            take_available();
            result.status = too_large_ ? FetchResult::Status::too_large : FetchResult::Status::ok;
            if (!too_large_) {
                result.body = std::move(body_);
            }
        } else if (!reply_.isFinished() || result.http_status == 0 ||
                   is_redirect(result.http_status) || is_success(result.http_status)) {
            // Unfinished, a redirect that was not followed (to another scheme, or one too many),
            // or a 2xx answer whose transfer broke off: the body is incomplete.
            result.status = FetchResult::Status::failed;
        } else {
            result.status = FetchResult::Status::http_error;
        }
        return result;
    }

    // Ends a transfer still running when the waiting ended for another reason.
    void abandon() {
        bool ignored = false;
        stop(ignored);
    }

private:
    // Whatever a redirecting answer carried is not the file.
    void on_redirect() { body_.clear(); }

    void check_announced_size() {
        const QVariant length = reply_.header(QNetworkRequest::ContentLengthHeader);
        if (length.isValid() && length.toLongLong() > limits_.max_body_bytes) {
            stop(too_large_);
        }
    }

    void take_available() {
        if (too_large_ || !reply_.isOpen()) {
            return;
        }
        // One byte beyond the limit is enough to know the body is too large.
        const qint64 room = limits_.max_body_bytes + 1 - body_.size();
        body_ += reply_.read(room);
        if (body_.size() > limits_.max_body_bytes) {
            body_.clear();
            stop(too_large_);
        }
    }

    void stop(bool& reason) {
        reason = true;
        if (reply_.isRunning()) {
            reply_.abort();
        }
    }

    QNetworkReply& reply_;
    const FetchLimits& limits_;
    QByteArray body_;
    bool too_large_ = false;
    bool stopped_by_timer_ = false;
};

} // namespace

FetchResult fetch_bytes(const QUrl& address, const FetchLimits& limits) {
    if (!is_fetchable(address)) {
        return {};
    }
    QNetworkAccessManager manager;
    // Deleted before the manager, which is declared first.
    const std::unique_ptr<QNetworkReply> reply(manager.get(uncached_request(address, limits)));
    Transfer transfer(*reply, limits);
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    transfer.connect_to(loop, timer);
    timer.start(limits.time_limit);
    if (!reply->isFinished()) {
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    timer.stop();
    FetchResult result = transfer.result();
    if (!reply->isFinished()) {
        // The application is quitting and ended every event loop early.
        transfer.abandon();
    }
    return result;
}

} // namespace keldra
