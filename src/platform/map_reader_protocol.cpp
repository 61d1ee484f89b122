#include "platform/map_reader_protocol.h"

#include "platform/file_descriptor.h"

#include <cerrno>
#include <sys/socket.h>

namespace keldra::map_reader {
namespace {

template <typename T> std::span<const std::byte> bytes_of(const T& value) {
    return std::as_bytes(std::span(&value, 1));
}

template <typename T> bool receive_value(int fd, T& value) {
    return read_fully(fd, std::as_writable_bytes(std::span(&value, 1))) == sizeof value;
}

bool send_text(int fd, const std::string& text) {
    const std::uint64_t length = text.size();
    return send_all(fd, bytes_of(length)) && send_all(fd, std::as_bytes(std::span(text)));
}

bool receive_text(int fd, std::string& text) {
    std::uint64_t length = 0;
    if (!receive_value(fd, length) || length > max_text_length) {
        return false;
    }
    text.resize(length);
    return read_fully(fd, std::as_writable_bytes(std::span(text))) == length;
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

bool send_request(int fd, const Request& request) {
    return send_all(fd, bytes_of(request.id)) && send_text(fd, request.map_path) &&
           send_text(fd, request.member_name) && send_all(fd, bytes_of(request.max_size));
}

bool receive_request(int fd, Request& request) {
    return receive_value(fd, request.id) && receive_text(fd, request.map_path) &&
           receive_text(fd, request.member_name) && receive_value(fd, request.max_size);
}

bool send_answer(int fd, const AnswerHeader& header, std::span<const std::uint8_t> bytes) {
    return send_all(fd, bytes_of(header)) && send_all(fd, std::as_bytes(bytes));
}

} // namespace keldra::map_reader
