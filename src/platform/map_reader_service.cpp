#include "platform/map_reader_service.h"

#include "platform/byte_order.h"
#include "platform/file_descriptor.h"
#include "platform/map_reader_protocol.h"

#include <StormLib.h>
#include <array>
#include <chrono>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#ifdef KELDRA_MAP_READER_PROBE
#include <cerrno>
#include <linux/futex.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#endif

namespace keldra {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The locale the game asks the archive library for; members stored without a locale are found
// all the same.
constexpr LCID english_united_states = 1033;

// Members are asked for by name, which the archive's hash table finds by itself: the list of
// names and the attributes StormLib would load and unpack with each archive go unused.
constexpr DWORD archive_open_flags =
    MPQ_OPEN_READ_ONLY | MPQ_OPEN_NO_LISTFILE | MPQ_OPEN_NO_ATTRIBUTES;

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

Bytes read_with_storm(const std::string& map_path, const std::string& member_name,
                      std::uint64_t max_size) {
    Bytes bytes;
    SFileSetLocale(english_united_states);
    StormHandle<close_archive> archive;
    if (!SFileOpenArchive(map_path.c_str(), 0, archive_open_flags, archive.receive())) {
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

Bytes read_member(const map_reader::Request& request) {
    if (!is_readable_archive_file(request.map_path)) {
        return {};
    }
    return read_with_storm(request.map_path, request.member_name, request.max_size);
}

// A reader has a processor-time limit for its whole life (map_reader_confinement.cpp); it hands
// over to a fresh one well before that, so a busy reader is never cut off in the middle of an
// honest request.
constexpr double retire_after_seconds = 10.0;

// Asking for the processor time is a system call, and a scan asks thousands of questions a second.
// The reader has one thread, so its processor time grows no faster than the clock on the wall
// (which costs no call): looking again once this much wall time has passed is looking often enough.
constexpr auto processor_time_check_interval = std::chrono::milliseconds(50);

class Retirement {
public:
    bool is_due() {
        const auto now = std::chrono::steady_clock::now();
        if (now - last_check_ < processor_time_check_interval) {
            return false;
        }
        last_check_ = now;
        timespec used{};
        return ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used) == 0 &&
               static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) * 1e-9 >=
                   retire_after_seconds;
    }

private:
    std::chrono::steady_clock::time_point last_check_{};
};

#ifdef KELDRA_MAP_READER_PROBE
Bytes text_bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

[[noreturn]] void flood(int fd) {
    const std::array<std::uint8_t, 4096> noise{};
    while (map_reader::send_all(fd, std::as_bytes(std::span(noise)))) {
    }
    ::_exit(0);
}

// Requests only the tests' reader build knows, named "probe:<what>" in place of a member name:
// they make the reader misbehave, or try what its confinement forbids, on demand. Gives the
// answer's bytes, empty bytes when the probe has answered (or garbled the answer) itself, and
// nothing for a request that is no probe. A probe that writes to the socket itself sends the
// answers held before it first; one that crashes or stalls leaves them unsent, as a map that
// crashes or stalls StormLib would.
std::optional<Bytes> probe_answer(int fd, const map_reader::Request& request,
                                  map_reader::AnswerBatch& held) {
    const std::string& what = request.member_name;
    if (what == "probe:hold-map") {
        // Stalls with the map open, as StormLib stuck on a damaged archive would: a wait for a
        // wake-up that never comes.
        const FileDescriptor map(::open(request.map_path.c_str(), O_RDONLY | O_CLOEXEC));
        const std::uint32_t never_woken = 0;
        for (;;) {
            ::syscall(SYS_futex, &never_woken, FUTEX_WAIT_PRIVATE, 0, nullptr, nullptr, 0);
        }
    }
    if (what == "probe:crash") {
        __builtin_trap();
    }
    if (what == "probe:open-for-writing") {
        const std::string path = request.map_path + ".written";
        const FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600));
        return text_bytes(file.is_open() ? "opened" : std::to_string(errno));
    }
    if (what == "probe:connect") {
        const FileDescriptor socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const bool connected = ::connect(socket.get(), reinterpret_cast<const sockaddr*>(&address),
                                         sizeof address) == 0;
        return text_bytes(connected ? "connected" : "not connected");
    }
    if (what == "probe:exec") {
        const std::array<char*, 1> no_arguments{nullptr};
        ::execve("/bin/true", no_arguments.data(), no_arguments.data());
        return text_bytes("exec failed");
    }
    if (what == "probe:unlink") {
        ::unlink(request.map_path.c_str());
        return text_bytes("unlinked");
    }
    const bool writes_itself = what == "probe:oversized" || what == "probe:garbage" ||
                               what == "probe:retire" || what == "probe:flood";
    if (writes_itself && !held.send(fd)) {
        ::_exit(0);
    }
    if (what == "probe:oversized") {
        const Bytes bytes(request.max_size + 1, 1);
        map_reader::send_answer(fd, {request.id, bytes.size(), 0}, bytes);
        return Bytes{};
    }
    if (what == "probe:garbage") {
        const Bytes bytes(64, 0xA5);
        map_reader::send_all(fd, std::as_bytes(std::span(bytes)));
        return Bytes{};
    }
    if (what == "probe:retire") {
        // Answers as a reader that has used up its processor time, and goes on serving: the
        // program must replace it all the same.
        const Bytes bytes{4, 5, 6};
        map_reader::send_answer(fd, {request.id, bytes.size(), 1}, bytes);
        return Bytes{};
    }
    if (what == "probe:flood") {
        const Bytes bytes{1, 2, 3};
        map_reader::send_answer(fd, {request.id, bytes.size(), 0}, bytes);
        flood(fd);
    }
    return std::nullopt;
}
#endif

} // namespace

void serve_map_requests(int fd, map_reader::ProgressPage& progress) {
    map_reader::Request request;
    map_reader::RequestReader requests(fd);
    map_reader::AnswerBatch held;
    Retirement retirement;
    while (requests.next(request)) {
        const auto started = map_reader::AnswerBatch::Clock::now();
        progress.set_working_on(request.id);
#ifdef KELDRA_MAP_READER_PROBE
        std::optional<Bytes> probe = probe_answer(fd, request, held);
        if (probe && probe->empty()) {
            continue; // the probe answered on the socket itself
        }
        const Bytes bytes = probe ? std::move(*probe) : read_member(request);
#else
        const Bytes bytes = read_member(request);
#endif
        const bool retiring = retirement.is_due();
        held.add({request.id, bytes.size(), retiring ? 1U : 0U}, bytes, started);
        const bool send_now = retiring || !requests.has_whole_request() ||
                              held.is_due(map_reader::AnswerBatch::Clock::now());
        if ((send_now && !held.send(fd)) || retiring) {
            return;
        }
    }
    held.send(fd); // a request no program of ours sends ends the conversation, not the answers
}

} // namespace keldra
