#include "platform/map_reader_protocol.h"

#include "platform/file_descriptor.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <sys/socket.h>
#include <sys/uio.h>

namespace keldra::map_reader {
namespace {

template <typename T> std::span<const std::byte> bytes_of(const T& value) {
    return std::as_bytes(std::span(&value, 1));
}

void append_bytes(std::string& message, std::span<const std::byte> bytes) {
    message.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

void append_text(std::string& message, const std::string& text) {
    const std::uint64_t length = text.size();
    append_bytes(message, bytes_of(length));
    message += text;
}

// Writes all of `pieces`, in order; false when the peer is gone (never a SIGPIPE).
bool send_pieces(int fd, std::span<iovec> pieces) {
    while (!pieces.empty()) {
        msghdr message{};
        message.msg_iov = pieces.data();
        message.msg_iovlen = pieces.size();
        const ssize_t sent = ::sendmsg(fd, &message, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent <= 0) {
            return false;
        }
        auto left = static_cast<std::size_t>(sent);
        while (!pieces.empty() && left >= pieces.front().iov_len) {
            left -= pieces.front().iov_len;
            pieces = pieces.subspan(1);
        }
        if (!pieces.empty()) {
            pieces.front().iov_base = static_cast<char*>(pieces.front().iov_base) + left;
            pieces.front().iov_len -= left;
        }
    }
    return true;
}

} // namespace

bool send_all(int fd, std::span<const std::byte> bytes) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        if (sent <= 0) {
            return false;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(sent));
    }
    return true;
}

void append_request(std::string& message, const Request& request) {
    append_bytes(message, bytes_of(request.id));
    append_text(message, request.map_path);
    append_text(message, request.member_name);
    append_bytes(message, bytes_of(request.max_size));
}

bool send_request(int fd, const Request& request) {
    std::string message;
    message.reserve(40 + request.map_path.size() + request.member_name.size());
    append_request(message, request);
    return send_all(fd, std::as_bytes(std::span(message)));
}

bool RequestReader::next(Request& request) {
    return take(std::as_writable_bytes(std::span(&request.id, 1))) && take_text(request.map_path) &&
           take_text(request.member_name) &&
           take(std::as_writable_bytes(std::span(&request.max_size, 1)));
}

// Makes `wanted` unread bytes available, reading as much as the socket holds each time.
bool RequestReader::fill(std::size_t wanted) {
    if (position_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + position_, end_ - position_);
        end_ -= position_;
        position_ = 0;
    }
    constexpr std::size_t piece = std::size_t{64} * 1024;
    if (buffer_.size() < std::max(wanted, piece)) {
        buffer_.resize(std::max(wanted, piece));
    }
    while (end_ < wanted) {
        const ssize_t got =
            read_some(fd_, std::as_writable_bytes(std::span(buffer_).subspan(end_)));
        if (got <= 0) {
            return false;
        }
        end_ += static_cast<std::size_t>(got);
    }
    return true;
}

bool RequestReader::take(std::span<std::byte> out) {
    if (end_ - position_ < out.size() && !fill(out.size())) {
        return false;
    }
    std::memcpy(out.data(), buffer_.data() + position_, out.size());
    position_ += out.size();
    return true;
}

bool RequestReader::take_text(std::string& text) {
    std::uint64_t length = 0;
    if (!take(std::as_writable_bytes(std::span(&length, 1))) || length > max_text_length) {
        return false;
    }
    text.resize(length);
    return take(std::as_writable_bytes(std::span(text)));
}

bool send_answer(int fd, const AnswerHeader& header, std::span<const std::uint8_t> bytes) {
    std::array<iovec, 2> pieces{iovec{const_cast<AnswerHeader*>(&header), sizeof header},
                                iovec{const_cast<std::uint8_t*>(bytes.data()), bytes.size()}};
    return send_pieces(fd, pieces);
}

} // namespace keldra::map_reader
