// The conversation between the program and a map reader process over a stream socket: the program
// sends a request, the reader answers it, one at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace keldra::map_reader {

// The reader finds its end of the socket here; descriptors 0 to 2 are /dev/null.
inline constexpr int socket_descriptor = 3;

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

} // namespace keldra::map_reader
