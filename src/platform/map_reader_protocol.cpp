/*
 * Implements the wire format between the program and a map reader, and the reader's side of it. A
 * request is an 8-byte id, two length-prefixed texts and an 8-byte max_size. An answer is an
 * AnswerHeader followed by the member's bytes. RequestReader pulls socket input into one reusable
 * buffer and parses requests from it. AnswerBatch collects answers and sends them in one call once
 * is_due says so. ProgressPage is a sealed memfd page mapped shared by both processes, whose first
 * 64-bit word carries the id of the request in progress.
 */
#include "platform/map_reader_protocol.h"

#include "platform/file_descriptor.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <utility>

namespace keldra::map_reader {
namespace {

// Answers held back together at most: a scan's map infos are a few hundred bytes to a few KiB each.
// The program asks for more once half of the 32 requests it keeps in flight are answered, so the
// reader always has the next ones before it sends a batch of 16.
constexpr std::size_t max_held_answers = 16;
// is_due is checked after an answer is added, so a batch can pass this bound by one answer: 60 KiB
// held plus a 10 KiB answer goes out as 70 KiB.
constexpr std::size_t max_held_bytes = std::size_t{64} * 1024;
// Counted from the moment the first held answer's request was started, not from when that answer
// was added.
constexpr auto max_held_time = std::chrono::milliseconds(10);

// Integers go out as their raw object bytes, in the host's own byte order.
template <typename T> std::span<const std::byte> bytes_of(const T& value) {
    return std::as_bytes(std::span(&value, 1));
}

void append_bytes(std::string& message, std::span<const std::byte> bytes) {
    message.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// An 8-byte length, then the text without a terminator: "ab" becomes a length of 2 followed by two
// bytes, 10 bytes in all.
void append_text(std::string& message, const std::string& text) {
    const std::uint64_t length = text.size();
    append_bytes(message, bytes_of(length));
    message += text;
}

// Writes all of `pieces`, in order; false when the peer is gone (never a SIGPIPE).
bool send_pieces(int fd, std::span<iovec> pieces) {
    // sendmsg may write only part of what it is given. Fully sent pieces are dropped, and the
    // partly sent one is advanced. Example: pieces of 24 and 100 bytes with 30 sent drop the
    // first; the second then starts 6 bytes in, with 94 left.
    while (!pieces.empty()) {
        msghdr message{};
        message.msg_iov = pieces.data();
        message.msg_iovlen = pieces.size();
        const ssize_t sent = ::sendmsg(fd, &message, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) {
            continue;
        }
        // Zero, or an error other than EINTR, means the peer can take no more.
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

// The order here must match RequestReader::next. The fixed fields take 32 bytes, which the reserve
// of 40 in send_request covers.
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

// Stops at the first field that cannot be read, including a text whose length exceeds
// max_text_length.
bool RequestReader::next(Request& request) {
    return take(std::as_writable_bytes(std::span(&request.id, 1))) && take_text(request.map_path) &&
           take_text(request.member_name) &&
           take(std::as_writable_bytes(std::span(&request.max_size, 1)));
}

// Makes `wanted` unread bytes available, reading as much as the socket holds each time.
bool RequestReader::fill(std::size_t wanted) {
    // Unread bytes are moved to the front before reading, so the buffer never has to grow beyond
    // the larger of `wanted` and 64 KiB.
    if (position_ > 0) {
        std::memmove(buffer_.data(), buffer_.data() + position_, end_ - position_);
        end_ -= position_;
        position_ = 0;
    }
    constexpr std::size_t piece = std::size_t{64} * 1024;
    if (buffer_.size() < std::max(wanted, piece)) {
        buffer_.resize(std::max(wanted, piece));
    }
    // A read returning zero or less ends the conversation.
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

// Reads the two text lengths without consuming anything. Example: with a 5-byte path and a 3-byte
// name, needed goes 8, then 21, then 32, and 40 bytes must be available.
bool RequestReader::has_whole_request() const {
    const std::size_t available = end_ - position_;
    std::size_t needed = sizeof(Request::id);
    for (int text = 0; text < 2; ++text) {
        std::uint64_t length = 0;
        if (available < needed + sizeof length) {
            return false;
        }
        std::memcpy(&length, buffer_.data() + position_ + needed, sizeof length);
        if (length > max_text_length) {
            return true; // next() refuses it at once
        }
        needed += sizeof length + length;
    }
    return available >= needed + sizeof(Request::max_size);
}

// Reads from the socket only when the buffer holds too few unread bytes.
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

// Header and member bytes go out in one sendmsg without first being copied into one buffer. The
// casts only satisfy iovec, since sendmsg reads through it.
bool send_answer(int fd, const AnswerHeader& header, std::span<const std::uint8_t> bytes) {
    std::array<iovec, 2> pieces{iovec{const_cast<AnswerHeader*>(&header), sizeof header},
                                iovec{const_cast<std::uint8_t*>(bytes.data()), bytes.size()}};
    return send_pieces(fd, pieces);
}

// Only the first answer of a batch sets the start time, so is_due measures from the oldest held
// request.
void AnswerBatch::add(const AnswerHeader& header, std::span<const std::uint8_t> bytes,
                      Clock::time_point started) {
    if (count_ == 0) {
        first_started_ = started;
    }
    append_bytes(bytes_, bytes_of(header));
    append_bytes(bytes_, std::as_bytes(bytes));
    ++count_;
}

bool AnswerBatch::is_due(Clock::time_point now) const {
    return count_ >= max_held_answers || bytes_.size() >= max_held_bytes ||
           (count_ > 0 && now - first_started_ >= max_held_time);
}

// What was held is dropped even when sending fails, since the program is then gone.
bool AnswerBatch::send(int fd) {
    const bool sent = send_all(fd, std::as_bytes(std::span(bytes_)));
    bytes_.clear();
    if (bytes_.capacity() > 2 * max_held_bytes) {
        bytes_.shrink_to_fit(); // a preview of several MiB is no reason to keep its room
    }
    count_ = 0;
    return sent;
}

namespace {

std::size_t page_size() {
    return static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// Mapped shared, so the program and the reader see the same word; null when mapping fails.
std::uint64_t* map_page(int fd) {
    void* page = ::mmap(nullptr, page_size(), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    return page == MAP_FAILED ? nullptr : static_cast<std::uint64_t*>(page);
}

} // namespace

ProgressPage ProgressPage::create() {
    ProgressPage progress;
    // Sealed at its size, so that nobody holding it can shrink it under the program's mapping
    // (reading past the end of a mapped file kills the reading process).
    FileDescriptor fd(
        ::memfd_create("keldra-map-reader-progress", MFD_CLOEXEC | MFD_ALLOW_SEALING));
    if (!fd.is_open() || ::ftruncate(fd.get(), static_cast<off_t>(page_size())) != 0 ||
        ::fcntl(fd.get(), F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0) {
        // word_ stays null, so is_open() is false, and the descriptor is closed as `fd` goes out
        // of scope.
        return progress;
    }
    progress.word_ = map_page(fd.get());
    progress.fd_ = std::move(fd);
    return progress;
}

// `handed` closes the descriptor on return, while the mapping stays valid. The size check keeps an
// access beyond the file's end from killing the reader.
ProgressPage ProgressPage::adopt(int fd) {
    const FileDescriptor handed(fd);
    ProgressPage progress;
    struct stat info {};
    if (::fstat(handed.get(), &info) == 0 &&
        static_cast<std::size_t>(info.st_size) >= page_size()) {
        progress.word_ = map_page(handed.get());
    }
    return progress;
}

ProgressPage::~ProgressPage() {
    release();
}

// The moved-from page loses its word, so its destructor unmaps nothing.
ProgressPage::ProgressPage(ProgressPage&& other) noexcept
    : fd_(std::move(other.fd_)), word_(std::exchange(other.word_, nullptr)) {}

// This page's own mapping is released first, so it is not leaked.
ProgressPage& ProgressPage::operator=(ProgressPage&& other) noexcept {
    if (this != &other) {
        release();
        fd_ = std::move(other.fd_);
        word_ = std::exchange(other.word_, nullptr);
    }
    return *this;
}

void ProgressPage::set_working_on(std::uint64_t id) {
    if (word_ != nullptr) {
        std::atomic_ref(*word_).store(id, std::memory_order_release);
    }
}

// Reads 0 when no page is mapped, just as a freshly created page does.
std::uint64_t ProgressPage::working_on() const {
    return word_ != nullptr ? std::atomic_ref(*word_).load(std::memory_order_acquire) : 0;
}

void ProgressPage::release() {
    if (word_ != nullptr) {
        ::munmap(word_, page_size());
        word_ = nullptr;
    }
}

} // namespace keldra::map_reader
