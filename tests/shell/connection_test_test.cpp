// The bounded connection test, tried against this machine only.
#include "shell/connection_test.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace keldra {
namespace {

using Clock = std::chrono::steady_clock;

// A listening TCP socket on the loopback address.
class Listener {
public:
    // The zeroed address leaves the port at 0, so the system picks a free port. getsockname then
    // reads back the port it chose, and ntohs turns it into host byte order.
    Listener() : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // length is passed in to bind and reused as the in/out size for getsockname.
        socklen_t length = sizeof address;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&address), length);
        ::listen(fd_, 4);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~Listener() { close(); }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;
    std::string port() const { return std::to_string(port_); }
    // Closing before destruction leaves the port with nothing listening on it. Setting fd_ to -1
    // keeps the destructor from closing the same descriptor a second time.
    void close() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

private:
    int fd_;
    unsigned short port_ = 0;
};

TEST(CanOpenConnection, AnswersWithinItsDeadline) {
    Listener listener;
    const auto deadline = Clock::now() + std::chrono::seconds(2);
    EXPECT_TRUE(can_open_connection("127.0.0.1", listener.port(), deadline));

    // The port is saved before the socket closes. After that, nothing listens on it, so the probe
    // must report false well within the two seconds.
    const std::string closed_port = listener.port();
    listener.close();
    EXPECT_FALSE(
        can_open_connection("127.0.0.1", closed_port, Clock::now() + std::chrono::seconds(2)));
    // With a deadline that has already passed, the answer must be false.
    EXPECT_FALSE(can_open_connection("127.0.0.1", closed_port, Clock::now()))
        << "a deadline already passed";
}

TEST(NetworkConnectionTest, ProbesTheHostAndPortOfTheVersionAddress) {
    Listener listener;
    // The probe uses only the host and the port of the version address; the path plays no part.
    const QUrl listening(
        QString::fromStdString("http://127.0.0.1:" + listener.port() + "/new.html"));
    EXPECT_TRUE(NetworkConnectionTest(listening).is_connected());
    // A host name must also be resolved, here "localhost", not just a literal address.
    EXPECT_TRUE(NetworkConnectionTest(QUrl(QString::fromStdString(
                                          "http://localhost:" + listener.port() + "/new.html")))
                    .is_connected());

    listener.close();
    EXPECT_FALSE(NetworkConnectionTest(listening).is_connected());
    // An empty QUrl has no host, so there is nothing to probe and the result is false.
    EXPECT_FALSE(NetworkConnectionTest(QUrl()).is_connected()) << "an address without a host";
}

} // namespace
} // namespace keldra
