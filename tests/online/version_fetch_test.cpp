// Fetching over HTTP against a server of the test's own on the loopback address.
#include "online/version_fetch.h"
#include "support/loopback_http_server.h"

#include <QTimer>
#include <gtest/gtest.h>

namespace keldra {
namespace {

using Status = FetchResult::Status;
using test::LoopbackHttpServer;

// The size tests expect fetch_bytes's default limits to accept a body of exactly this many bytes
// (1,048,576) and to refuse one byte more.
constexpr qint64 limit = 1024 * 1024;

// Each test gets its own loopback server; SetUp stops the test at once when that server is not
// listening, so no fetch result is checked against a server that never started.
class FetchTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(server_.is_listening()); }
    LoopbackHttpServer server_;
};

// New content is served under the same path between the two fetches, so the second body can only
// come from the server. The recorded raw requests then show both were HTTP/1.1 GETs carrying a
// no-cache header.
TEST_F(FetchTest, ReturnsTheBodyAndBypassesCaches) {
    server_.serve("/new.html", "first");
    const FetchResult first = fetch_bytes(server_.url("/new.html"));
    EXPECT_EQ(first.status, Status::ok);
    EXPECT_EQ(first.body, QByteArray("first"));
    EXPECT_EQ(first.http_status, 200);

    server_.serve("/new.html", "second");
    EXPECT_EQ(fetch_bytes(server_.url("/new.html")).body, QByteArray("second"));
    ASSERT_EQ(server_.requests().size(), 2) << "every use asks the server afresh";
    for (const QByteArray& request : server_.requests()) {
        EXPECT_TRUE(request.startsWith("GET /new.html HTTP/1.1\r\n")) << request.toStdString();
        // Lowercasing lets the header match whatever case the client writes. The leading CRLF
        // makes the match a header line of its own rather than text inside another value.
        EXPECT_TRUE(request.toLower().contains("\r\ncache-control: no-cache"))
            << request.toStdString();
    }
}

// A 404 whose body looks like a version file must still give an empty body, so an error page is
// never read as version data.
TEST_F(FetchTest, BodyOfAnErrorStatusIsNotTaken) {
    server_.serve("/new.html", "x\r\n1.6正式版\r\n", 404);
    const FetchResult result = fetch_bytes(server_.url("/new.html"));
    EXPECT_EQ(result.status, Status::http_error);
    EXPECT_EQ(result.http_status, 404);
    EXPECT_TRUE(result.body.isEmpty());
}

// A redirect with a relative target and one with an absolute URL and code 301 must both end at the
// same served body.
TEST_F(FetchTest, FollowsRedirectsWithinHttp) {
    server_.serve("/new.html", "moved here");
    server_.redirect("/old.html", "/new.html");
    server_.redirect("/absolute.html", server_.url("/new.html").toEncoded(), 301);
    for (const char* path : {"/old.html", "/absolute.html"}) {
        const FetchResult result = fetch_bytes(server_.url(path));
        EXPECT_EQ(result.status, Status::ok) << path;
        EXPECT_EQ(result.body, QByteArray("moved here")) << path;
    }
}

// Redirects that leave http, to a file or ftp address, must fail outright with no body.
TEST_F(FetchTest, RefusesRedirectsOutOfHttpAndEndlessOnes) {
    server_.redirect("/to-file.html", "file:///etc/passwd");
    server_.redirect("/to-ftp.html", "ftp://127.0.0.1/new.html");
    for (const char* path : {"/to-file.html", "/to-ftp.html"}) {
        const FetchResult result = fetch_bytes(server_.url(path));
        EXPECT_EQ(result.status, Status::failed) << path << " http " << result.http_status;
        EXPECT_TRUE(result.body.isEmpty()) << path;
    }

    // A chain of redirects: followed up to the limit, refused beyond it.
    const int allowed = FetchLimits{}.max_redirects;
    server_.serve("/hop0.html", "arrived");
    // Hop n redirects to hop n-1, so a fetch starting at hop n takes n redirects to reach /hop0.
    // For example, with allowed 5, /hop5 needs 5 redirects and /hop6 needs 6.
    for (int hop = 1; hop <= allowed + 1; ++hop) {
        server_.redirect("/hop" + QByteArray::number(hop) + ".html",
                         "/hop" + QByteArray::number(hop - 1) + ".html");
    }
    // Starting at /hop<allowed> uses exactly the allowed number of redirects and must still
    // arrive.
    EXPECT_EQ(fetch_bytes(server_.url("/hop" + QByteArray::number(allowed) + ".html")).body,
              QByteArray("arrived"));
    // One hop more than allowed must fail, even though the chain would end at a served page.
    const FetchResult too_far =
        fetch_bytes(server_.url("/hop" + QByteArray::number(allowed + 1) + ".html"));
    EXPECT_EQ(too_far.status, Status::failed);
    EXPECT_TRUE(too_far.body.isEmpty());
}

// One body comes with its length sent ahead and one without, where the size can only be counted as
// the bytes arrive. In both cases exactly limit bytes pass and limit + 1 gives too_large with an
// empty body.
TEST_F(FetchTest, RefusesBodiesOverTheLimit) {
    const QByteArray at_limit(limit, 'x');
    const QByteArray over_limit(limit + 1, 'x');
    server_.serve("/at-limit.html", at_limit);
    server_.serve("/announced.html", over_limit);
    server_.serve_without_length("/unannounced.html", over_limit);
    server_.serve_without_length("/unannounced-at-limit.html", at_limit);

    EXPECT_EQ(fetch_bytes(server_.url("/at-limit.html")).body.size(), limit);
    EXPECT_EQ(fetch_bytes(server_.url("/unannounced-at-limit.html")).body.size(), limit);
    for (const char* path : {"/announced.html", "/unannounced.html"}) {
        const FetchResult result = fetch_bytes(server_.url(path));
        EXPECT_EQ(result.status, Status::too_large) << path;
        EXPECT_TRUE(result.body.isEmpty()) << path;
    }
}

// A 20 ms ticker counts timer events during the 400 ms fetch. A nonzero count shows the wait keeps
// delivering events instead of blocking the thread.
TEST_F(FetchTest, SilentServerTimesOutWhileEventsGoOn) {
    server_.stay_silent("/new.html");
    int ticks = 0;
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(20);
    const FetchResult result =
        fetch_bytes(server_.url("/new.html"), {.time_limit = std::chrono::milliseconds(400)});
    EXPECT_EQ(result.status, Status::timed_out);
    EXPECT_TRUE(result.body.isEmpty());
    EXPECT_GT(ticks, 0) << "timers (and painting) go on while the fetch waits";
}

// A plain test, not the fixture, since it needs no running server.
TEST(Fetch, FailsWithoutAServerOrAWebAddress) {
    // A server created and destroyed in the inner block leaves a port number that nothing listens
    // on, so connecting to it is refused.
    quint16 closed_port = 0;
    {
        LoopbackHttpServer gone;
        closed_port = gone.url("/").port();
    }
    const QUrl closed(QStringLiteral("http://127.0.0.1:%1/new.html").arg(closed_port));
    // Four addresses: the closed port, an empty URL, a file URL, and an http URL with no host.
    // Each must fail with no body.
    for (const QUrl& address : {closed, QUrl(), QUrl(QStringLiteral("file:///etc/hostname")),
                                QUrl(QStringLiteral("http:///new.html"))}) {
        const FetchResult result = fetch_bytes(address);
        EXPECT_EQ(result.status, Status::failed) << address.toString().toStdString();
        EXPECT_TRUE(result.body.isEmpty());
    }
}

} // namespace
} // namespace keldra
