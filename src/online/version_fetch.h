// Fetching a small file over HTTP while the window keeps painting.
#pragma once

#include <QByteArray>
#include <QUrl>
#include <chrono>

namespace keldra {

// Bounds of one fetch.
struct FetchLimits {
    // The whole fetch, redirects included; a slower answer counts as timed out.
    std::chrono::milliseconds time_limit = std::chrono::seconds(10);
    // A body (announced or arriving) larger than this is refused.
    qint64 max_body_bytes = qint64{1024} * 1024;
    // Redirects followed at most; each must lead to an http or https address.
    int max_redirects = 5;
};

struct FetchResult {
    enum class Status {
        ok,         // `body` holds the whole body of a 2xx answer
        failed,     // no answer: bad address, no connection, redirect not followed, broken transfer
        http_error, // the server answered with a status outside 2xx and 3xx (`http_status`)
        timed_out,  // no complete answer within the time limit
        too_large,  // the body is larger than the limit
    } status = Status::failed;
    QByteArray body;     // empty unless `ok`
    int http_status = 0; // the final HTTP status when one arrived, else 0
};

// GETs `address` with any cache bypassed, following redirects within http and https (never
// from https down to http), within `limits`. While it waits it runs a local event loop that
// handles every event but user input, so the windows keep painting and no command starts
// meanwhile; held-back input is delivered afterwards. Needs a QCoreApplication and must be
// called on its thread. Never throws.
FetchResult fetch_bytes(const QUrl& address, const FetchLimits& limits = {});

} // namespace keldra
