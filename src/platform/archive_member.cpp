#include "platform/archive_member.h"

#include "platform/byte_order.h"
#include "platform/file_descriptor.h"

#include <StormLib.h>
#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <span>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

namespace keldra {
namespace {

// The locale the game asks the archive library for; members stored without a locale are found
// all the same.
constexpr LCID english_united_states = 1033;

// Closes a StormLib handle with the matching close call when it goes out of scope.
template <bool (*close)(HANDLE)> class StormHandle {
public:
    StormHandle() = default;
    ~StormHandle() {
        if (handle_ != nullptr) {
            close(handle_);
        }
    }
    StormHandle(const StormHandle&) = delete;
    StormHandle& operator=(const StormHandle&) = delete;

    HANDLE* receive() { return &handle_; }
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_ = nullptr;
};

bool close_archive(HANDLE archive) {
    return SFileCloseArchive(archive);
}
bool close_member(HANDLE member) {
    return SFileCloseFile(member);
}

using Clock = std::chrono::steady_clock;

// How long one member may take; a map's members are read in milliseconds.
constexpr std::chrono::seconds request_time_limit(10);

// Archive tables larger than this, or far larger than the file, are lies: StormLib would allocate
// (and decrypt) whatever the header claims, 2 GiB for a 1 KiB file. (Offsets from the archive
// header: 14 the sector size shift, 24 the hash table's and 28 the block table's entry count.)
constexpr std::uint64_t max_table_bytes = std::uint64_t{64} * 1024 * 1024;
constexpr std::uint64_t table_entry_bytes = 16;
constexpr off_t header_step = 512;
constexpr std::uint32_t archive_magic = 0x1A51504D;   // "MPQ\x1A"
constexpr std::uint32_t user_data_magic = 0x1B51504D; // "MPQ\x1B", points to the archive header

// StormLib's sector size is 512 shifted left by the header's value, in 32 bits: a large shift gives
// 0 and a division by it. Maps use 3 (4 KiB sectors).
constexpr std::uint32_t max_sector_shift = 15;

bool plausible_table(std::uint32_t entries, std::uint64_t file_size) {
    const std::uint64_t bytes = entries * table_entry_bytes;
    return bytes <= max_table_bytes && bytes <= 16 * file_size + std::uint64_t{1024} * 1024;
}

bool plausible_header(const std::array<std::uint8_t, 32>& header, std::uint64_t file_size) {
    const std::uint32_t sector_shift = read_u16(header, 14);
    return sector_shift <= max_sector_shift && plausible_table(read_u32(header, 24), file_size) &&
           plausible_table(read_u32(header, 28), file_size);
}

// Looks for the archive header where StormLib looks (every 512 bytes, following a user-data
// block's pointer) and checks the sector size and the table sizes it claims. A file without a
// header passes: StormLib then refuses it by itself.
bool has_plausible_header(int fd, std::uint64_t file_size) {
    for (off_t offset = 0; static_cast<std::uint64_t>(offset) + 32 <= file_size;
         offset += header_step) {
        std::array<std::uint8_t, 32> header{};
        if (::pread(fd, header.data(), header.size(), offset) !=
            static_cast<ssize_t>(header.size())) {
            return true;
        }
        const std::uint32_t magic = read_u32(header, 0);
        if (magic == user_data_magic) {
            const off_t archive = offset + read_u32(header, 8);
            if (::pread(fd, header.data(), header.size(), archive) ==
                    static_cast<ssize_t>(header.size()) &&
                read_u32(header, 0) == archive_magic) {
                return plausible_header(header, file_size);
            }
        } else if (magic == archive_magic) {
            return plausible_header(header, file_size);
        }
    }
    return true;
}

// StormLib opens whatever the path names: a FIFO or device there would block it or feed it
// endlessly, and a lying header would make it allocate gigabytes or divide by zero.
bool is_readable_archive_file(const std::string& path) {
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    struct stat info {};
    return file.is_open() && ::fstat(file.get(), &info) == 0 && S_ISREG(info.st_mode) &&
           has_plausible_header(file.get(), static_cast<std::uint64_t>(info.st_size));
}

// Opens the archive and reads the member with StormLib, in the calling process.
std::vector<std::uint8_t> read_with_storm(const std::string& map_path,
                                          const std::string& member_name, std::size_t max_size) {
    std::vector<std::uint8_t> bytes;
    SFileSetLocale(english_united_states);
    StormHandle<close_archive> archive;
    if (!SFileOpenArchive(map_path.c_str(), 0, MPQ_OPEN_READ_ONLY, archive.receive())) {
        return bytes;
    }
    StormHandle<close_member> member;
    if (!SFileOpenFileEx(archive.get(), member_name.c_str(), SFILE_OPEN_FROM_MPQ,
                         member.receive())) {
        return bytes;
    }
    DWORD size_high = 0;
    const DWORD size = SFileGetFileSize(member.get(), &size_high);
    if (size == SFILE_INVALID_SIZE || size_high != 0 || size == 0 || size > max_size) {
        return bytes;
    }
    bytes.resize(size);
    DWORD read = 0;
    // A short read leaves the rest zero, as the game's own reader does.
    SFileReadFile(member.get(), bytes.data(), size, &read, nullptr);
    return bytes;
}

// Reads into `buffer` until it is full; false when the data ends, an error occurs or `deadline`
// passes first.
bool receive_before(int fd, std::span<std::byte> buffer, Clock::time_point deadline) {
    while (!buffer.empty()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        pollfd ready{fd, POLLIN, 0};
        if (left.count() <= 0 || ::poll(&ready, 1, static_cast<int>(left.count())) <= 0) {
            return false;
        }
        const ssize_t got = read_some(fd, buffer);
        if (got <= 0) {
            return false;
        }
        buffer = buffer.subspan(static_cast<std::size_t>(got));
    }
    return true;
}

// The bytes of `value` as one piece of a message.
template <typename T> iovec piece_of(const T& value) {
    return {const_cast<T*>(&value), sizeof value};
}
iovec piece_of(const std::string& text) {
    return {const_cast<char*>(text.data()), text.size()};
}
iovec piece_of(const std::vector<std::uint8_t>& bytes) {
    return {const_cast<std::uint8_t*>(bytes.data()), bytes.size()};
}

// Writes all of `pieces`, in order, to the socket; false when the peer is gone (never a SIGPIPE).
// A request and its answer each go out in one call where the socket takes them whole, so the
// other side wakes once per map rather than once per field: a scan asks for thousands.
bool send_all(int fd, std::span<iovec> pieces) {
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

// One request: the path's and the member name's lengths and bytes, then the size limit.
bool send_request(int fd, const std::string& map_path, const std::string& member_name,
                  std::uint64_t max_size) {
    const std::uint64_t path_length = map_path.size();
    const std::uint64_t name_length = member_name.size();
    std::array<iovec, 5> pieces{piece_of(path_length), piece_of(map_path), piece_of(name_length),
                                piece_of(member_name), piece_of(max_size)};
    return send_all(fd, pieces);
}

bool receive_text(int fd, std::string& text) {
    std::uint64_t length = 0;
    if (read_fully(fd, std::as_writable_bytes(std::span(&length, 1))) != sizeof length ||
        length > std::size_t{64} * 1024) {
        return false;
    }
    text.resize(length);
    return read_fully(fd, std::as_writable_bytes(std::span(text))) == length;
}

// The reader process: answers requests until the program closes its end, each with the member's
// size as 8 bytes and then its bytes.
[[noreturn]] void serve_requests(int fd) {
    std::string map_path;
    std::string member_name;
    std::uint64_t max_size = 0;
    while (receive_text(fd, map_path) && receive_text(fd, member_name) &&
           read_fully(fd, std::as_writable_bytes(std::span(&max_size, 1))) == sizeof max_size) {
        const std::vector<std::uint8_t> bytes =
            read_with_storm(map_path, member_name, static_cast<std::size_t>(max_size));
        const std::uint64_t size = bytes.size();
        std::array<iovec, 2> answer{piece_of(size), piece_of(bytes)};
        if (!send_all(fd, answer)) {
            break;
        }
    }
    ::_exit(0);
}

// A process started with its standard input closed hands out descriptor 0 first, and StormLib
// closes descriptor 0 when it fails to open a file for writing: the socket keeps clear of 0 to 2.
int moved_above_standard_streams(int fd) {
    if (fd > 2) {
        return fd;
    }
    const int moved = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    ::close(fd);
    return moved;
}

// StormLib crashes, overruns its buffers or divides by zero on some damaged archives, and maps
// come from strangers: it runs in a reader process of its own, forked on first use and asked over
// a socket. A reader that dies, or is still busy at the deadline, gives no member for that
// request and is replaced at the next one; the program itself is never touched.
class ArchiveReaderProcess {
public:
    ~ArchiveReaderProcess() { stop(); }

    std::vector<std::uint8_t> read(const std::string& map_path, const std::string& member_name,
                                   std::size_t max_size) {
        const std::scoped_lock one_request_at_a_time(turn_);
        // A reader that died after its last answer (killed from outside, say) is found out when
        // the request cannot be sent, and a fresh one is asked once.
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (!socket_.is_open() && !start()) {
                return {};
            }
            if (send_request(socket_.get(), map_path, member_name, max_size)) {
                return receive_answer(max_size);
            }
            stop();
        }
        return {};
    }

private:
    std::vector<std::uint8_t> receive_answer(std::size_t max_size) {
        const Clock::time_point deadline = Clock::now() + request_time_limit;
        std::uint64_t size = 0;
        std::vector<std::uint8_t> bytes;
        bool answered =
            receive_before(socket_.get(), std::as_writable_bytes(std::span(&size, 1)), deadline) &&
            size <= max_size;
        if (answered) {
            bytes.resize(size);
            answered =
                receive_before(socket_.get(), std::as_writable_bytes(std::span(bytes)), deadline);
        }
        if (!answered) {
            stop();
            return {};
        }
        return bytes;
    }

    bool start() {
        std::array<int, 2> ends{};
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends.data()) != 0) {
            return false;
        }
        FileDescriptor ours(moved_above_standard_streams(ends[0]));
        FileDescriptor theirs(ends[1]);
        if (!ours.is_open()) {
            return false;
        }
        const pid_t child = ::fork();
        if (child == 0) {
            serve_requests(theirs.get());
        }
        if (child < 0) {
            return false;
        }
        socket_ = std::move(ours);
        child_ = child;
        return true;
    }

    void stop() {
        if (child_ <= 0) {
            return;
        }
        socket_.close();
        ::kill(child_, SIGKILL);
        int status = 0;
        while (::waitpid(child_, &status, 0) < 0 && errno == EINTR) {
        }
        child_ = -1;
    }

    std::mutex turn_;
    FileDescriptor socket_;
    pid_t child_ = -1;
};

// The process's main thread, the UI thread in the program, has a reader of its own: a scan or a
// tool tip waiting on a slow or hanging archive on another thread never holds up a preview.
ArchiveReaderProcess& reader_process() {
    static ArchiveReaderProcess main_thread_reader;
    static ArchiveReaderProcess other_threads_reader;
    return ::gettid() == ::getpid() ? main_thread_reader : other_threads_reader;
}

} // namespace

std::vector<std::uint8_t> read_archive_member(const std::string& map_path,
                                              const std::string& member_name,
                                              std::size_t max_size) {
    max_size = std::min(max_size, max_archive_member_size);
    if (!is_readable_archive_file(map_path)) {
        return {};
    }
    return reader_process().read(map_path, member_name, max_size);
}

} // namespace keldra
