// The conversation between the program and a map reader process over a stream socket: the program
// sends requests, the reader answers them in order, and tells in a page shared with the program
// which request it is working on.
#pragma once

#include "platform/file_descriptor.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace keldra::map_reader {

// The reader finds its end of the socket here, and its progress page (below) on the next one;
// descriptors 0 to 2 are /dev/null.
inline constexpr int socket_descriptor = 3;
inline constexpr int progress_descriptor = 4;

// Paths and member names longer than this are no request a program of ours sends.
inline constexpr std::size_t max_text_length = std::size_t{64} * 1024;

struct Request {
    std::uint64_t id = 0;
    std::string map_path;
    std::string member_name;
    std::uint64_t max_size = 0;
};

// Followed by `size` bytes of the member. The id repeats the request's, so an answer that belongs
// to nothing asked shows. A reader that is `retiring` ends after this answer (it has used most
// of its processor time) and the program starts a fresh one for the next request.
struct AnswerHeader {
    std::uint64_t id = 0;
    std::uint64_t size = 0;
    std::uint64_t retiring = 0;
};

// Writes all of `bytes` to the socket; false when the peer is gone (never a SIGPIPE).
bool send_all(int fd, std::span<const std::byte> bytes);

// Each request and each answer goes out in one call, so that the other side wakes once for it
// rather than once for each of its fields.
bool send_request(int fd, const Request& request);
// Appends `request` as send_request sends it, so that several requests can go out in one call.
void append_request(std::string& message, const Request& request);

// The reader's side: requests as they arrive, read in large pieces, since a program that has
// several requests in flight sends them together.
class RequestReader {
public:
    explicit RequestReader(int fd) : fd_(fd) {}
    // Blocks until a whole request has arrived; false at the end of the conversation or on a
    // request no program of ours would send.
    bool next(Request& request);
    // True when a whole request has been read and waits: next() then returns without waiting for
    // the program.
    [[nodiscard]] bool has_whole_request() const;

private:
    bool fill(std::size_t wanted);
    bool take(std::span<std::byte> out);
    bool take_text(std::string& text);

    int fd_;
    // Read bytes are buffer_[position_, end_); the buffer keeps its size between requests, so
    // nothing is cleared or allocated for each one.
    std::vector<char> buffer_;
    std::size_t position_ = 0;
    std::size_t end_ = 0;
};

bool send_answer(int fd, const AnswerHeader& header, std::span<const std::uint8_t> bytes);

// Answers the reader has made and not sent yet. A scan asks for thousands of small members, and
// sending each answer on its own would wake the program once for each; held together, they go out
// in one call. They are held only while more requests wait, for at most a few milliseconds, and
// at most a few dozen; a request that stalls or crashes the reader meanwhile is told apart from
// those held by the progress page, so they are asked for again, not lost.
class AnswerBatch {
public:
    using Clock = std::chrono::steady_clock;

    // Holds the answer of a request the reader started at `started`.
    void add(const AnswerHeader& header, std::span<const std::uint8_t> bytes,
             Clock::time_point started);
    // True when what is held should go out before the next request is started at `now`.
    [[nodiscard]] bool is_due(Clock::time_point now) const;
    // Sends what is held in one call and forgets it; false when the program is gone.
    bool send(int fd);

private:
    std::string bytes_;
    std::size_t count_ = 0;
    Clock::time_point first_started_{};
};

// A page the program and its reader share, holding the id of the request the reader is working
// on. The reader writes it before it starts each request; the program reads it once the reader
// has died or been stopped.
class ProgressPage {
public:
    // The program's side: a fresh page (all zero), to hand to a reader being started. Check
    // is_open().
    static ProgressPage create();
    // The reader's side: maps the page handed over as `fd`, and closes `fd`.
    static ProgressPage adopt(int fd);

    ProgressPage() = default;
    ~ProgressPage();
    ProgressPage(ProgressPage&& other) noexcept;
    ProgressPage& operator=(ProgressPage&& other) noexcept;
    ProgressPage(const ProgressPage&) = delete;
    ProgressPage& operator=(const ProgressPage&) = delete;

    [[nodiscard]] bool is_open() const { return word_ != nullptr; }
    // The program's side: the descriptor to hand to the reader; the page stays mapped here.
    FileDescriptor take_descriptor() { return std::move(fd_); }
    void set_working_on(std::uint64_t id);
    [[nodiscard]] std::uint64_t working_on() const;

private:
    void release();

    FileDescriptor fd_;
    std::uint64_t* word_ = nullptr;
};

} // namespace keldra::map_reader
