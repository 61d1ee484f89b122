// The start-up test for an internet connection.
#pragma once

#include <QUrl>
#include <chrono>
#include <string>

namespace keldra {

// Answers once whether the computer can reach the internet. Called on the UI thread.
class ConnectionTest {
public:
    virtual ~ConnectionTest() = default;
    // True when connected. Blocks the caller for as long as the test takes.
    virtual bool is_connected() = 0;
};

// The real test: the system's network information, when Qt has a backend for it, must not report
// the computer offline (not asked for a server on this machine), and a TCP connection to the
// server's host and port must open. The whole test takes at most `limit`; a slower answer counts
// as no connection.
class NetworkConnectionTest final : public ConnectionTest {
public:
    // Probes `host`:`port`; an empty host never connects.
    NetworkConnectionTest(std::string host, std::string port,
                          std::chrono::milliseconds limit = std::chrono::seconds(2));
    // Probes the host and port of `server`, the one server the update commands need: its port,
    // else 443 for https and 80 otherwise. An address without a host never connects.
    explicit NetworkConnectionTest(const QUrl& server,
                                   std::chrono::milliseconds limit = std::chrono::seconds(2));
    bool is_connected() override;

private:
    std::string host_;
    std::string port_;
    std::chrono::milliseconds limit_;
};

// Opens a TCP connection to `host`:`port` and closes it again. Gives up at `deadline`; a name
// lookup that is still running then is left to finish on its own thread, which owns everything it
// touches. True when the connection opened in time.
bool can_open_connection(const std::string& host, const std::string& port,
                         std::chrono::steady_clock::time_point deadline);

} // namespace keldra
