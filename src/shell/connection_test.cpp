/*
 * Decides whether the network is usable by asking Qt's network information and then opening a TCP
 * connection before a deadline. is_connected fixes the deadline from limit_, skips the system
 * query for this machine's own host, and calls can_open_connection. That function hands the name
 * lookup and connection attempts to a detached thread and waits on a shared ProbeResult until the
 * thread reports or the deadline passes. Each address is tried with a nonblocking connect bounded
 * by the time left.
 */
#include "shell/connection_test.h"

#include "platform/file_descriptor.h"

#include <QHostAddress>
#include <QNetworkInformation>
#include <cerrno>
#include <condition_variable>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <netdb.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace keldra {
namespace {

using Clock = std::chrono::steady_clock;

// Owns the getaddrinfo list and frees it when the lookup function returns; copying is deleted so
// the list is never freed twice.
struct AddressList {
    addrinfo* first = nullptr;
    AddressList() = default;
    AddressList(const AddressList&) = delete;
    AddressList& operator=(const AddressList&) = delete;
    ~AddressList() {
        if (first != nullptr) {
            ::freeaddrinfo(first);
        }
    }
};

int milliseconds_left(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    // A deadline already passed gives 0, not a negative value, because poll waits without limit
    // for a negative timeout; 5 ms late gives 0, so poll returns at once.
    return left > 0 ? static_cast<int>(left) : 0;
}

bool connect_before(const addrinfo& address, Clock::time_point deadline) {
    FileDescriptor socket(::socket(address.ai_family,
                                   address.ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC,
                                   address.ai_protocol));
    if (socket.get() < 0) {
        return false;
    }
    // The socket is nonblocking, so connect normally fails with EINPROGRESS and the outcome
    // arrives later; 0 means it opened at once.
    if (::connect(socket.get(), address.ai_addr, address.ai_addrlen) == 0) {
        return true;
    }
    if (errno != EINPROGRESS) {
        return false;
    }
    pollfd waiting{socket.get(), POLLOUT, 0};
    // 0 is a timeout and -1 an error; both count as no connection.
    if (::poll(&waiting, 1, milliseconds_left(deadline)) != 1) {
        return false;
    }
    int error = 0;
    socklen_t length = sizeof error;
    // Writability only says the attempt ended; SO_ERROR tells whether it succeeded.
    return ::getsockopt(socket.get(), SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

bool connect_to_host(const std::string& host, const std::string& port, Clock::time_point deadline) {
    addrinfo hints{};
    // AF_UNSPEC lets the lookup return both IPv4 and IPv6 addresses, tried in the order given.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    AddressList addresses;
    if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &addresses.first) != 0) {
        return false;
    }
    for (const addrinfo* address = addresses.first; address != nullptr;
         address = address->ai_next) {
        // Each address gets only what is left of the one deadline, so a slow first address leaves
        // less time for the next.
        if (Clock::now() >= deadline) {
            return false;
        }
        if (connect_before(*address, deadline)) {
            return true;
        }
    }
    return false;
}

// What the probing thread reports; shared so that a thread outliving its caller stays safe.
struct ProbeResult {
    std::mutex mutex;
    std::condition_variable done_changed;
    // done separates a probe still running from one that failed; connected is read only when done
    // is set.
    bool done = false;
    bool connected = false;
};

bool system_reports_offline() {
    if (!QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability)) {
        return false;
    }
    const auto reachability = QNetworkInformation::instance()->reachability();
    // Only Online and Unknown pass; any other reachability counts as offline. Without a backend
    // the answer is false, leaving the decision to the TCP test.
    return reachability != QNetworkInformation::Reachability::Online &&
           reachability != QNetworkInformation::Reachability::Unknown;
}

// A server on this machine is reachable whatever the system says about the internet.
bool is_this_machine(const std::string& host) {
    const QString name = QString::fromStdString(host);
    return name.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 ||
           QHostAddress(name).isLoopback();
}

int default_port(const QUrl& server) {
    return server.scheme() == QLatin1String("https") ? 443 : 80;
}

} // namespace

bool can_open_connection(const std::string& host, const std::string& port,
                         Clock::time_point deadline) {
    auto result = std::make_shared<ProbeResult>();
    // The name lookup cannot be given a deadline, so it runs on a thread of its own.
    std::thread([result, host, port, deadline] {
        const bool connected = connect_to_host(host, port, deadline);
        const std::lock_guard lock(result->mutex);
        result->done = true;
        result->connected = connected;
        result->done_changed.notify_all();
    }).detach();
    std::unique_lock lock(result->mutex);
    result->done_changed.wait_until(lock, deadline, [&] { return result->done; });
    // If the deadline passes first, done is still false and the answer is no connection, whatever
    // the thread finds later.
    return result->done && result->connected;
}

NetworkConnectionTest::NetworkConnectionTest(std::string host, std::string port,
                                             std::chrono::milliseconds limit)
    : host_(std::move(host)), port_(std::move(port)), limit_(limit) {}

NetworkConnectionTest::NetworkConnectionTest(const QUrl& server, std::chrono::milliseconds limit)
    : NetworkConnectionTest(server.host(QUrl::FullyEncoded).toStdString(),
                            std::to_string(server.port(default_port(server))), limit) {}

bool NetworkConnectionTest::is_connected() {
    if (host_.empty()) {
        return false;
    }
    // The deadline is fixed before the system query, so that query's time counts towards limit_.
    const auto deadline = Clock::now() + limit_;
    if (!is_this_machine(host_) && system_reports_offline()) {
        return false;
    }
    return can_open_connection(host_, port_, deadline);
}

} // namespace keldra
