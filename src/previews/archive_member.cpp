#include "previews/archive_member.h"

#include "platform/file_descriptor.h"

#include <StormLib.h>
#include <algorithm>
#include <array>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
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

// Archive tables larger than this, or far larger than the file, are lies: StormLib would allocate
// (and decrypt) whatever the header claims, 2 GiB for a 1 KiB file. (Offsets from the archive
// header: 14 the sector size shift, 24 the hash table's and 28 the block table's entry count.)
constexpr std::uint64_t max_table_bytes = 64U * 1024U * 1024U;
constexpr std::uint64_t table_entry_bytes = 16;
constexpr off_t header_step = 512;
constexpr std::uint32_t archive_magic = 0x1A51504D;   // "MPQ\x1A"
constexpr std::uint32_t user_data_magic = 0x1B51504D; // "MPQ\x1B", points to the archive header

std::uint32_t little_endian_at(const std::array<std::uint8_t, 32>& bytes, std::size_t offset) {
    return static_cast<std::uint32_t>(bytes[offset]) |
           (static_cast<std::uint32_t>(bytes[offset + 1]) << 8) |
           (static_cast<std::uint32_t>(bytes[offset + 2]) << 16) |
           (static_cast<std::uint32_t>(bytes[offset + 3]) << 24);
}

// StormLib's sector size is 512 shifted left by the header's value, in 32 bits: a large shift gives
// 0 and a division by it. Maps use 3 (4 KiB sectors).
constexpr std::uint32_t max_sector_shift = 15;

bool plausible_table(std::uint32_t entries, std::uint64_t file_size) {
    const std::uint64_t bytes = entries * table_entry_bytes;
    return bytes <= max_table_bytes && bytes <= 16 * file_size + 1024 * 1024;
}

bool plausible_header(const std::array<std::uint8_t, 32>& header, std::uint64_t file_size) {
    const std::uint32_t sector_shift = header[14] | (static_cast<std::uint32_t>(header[15]) << 8);
    return sector_shift <= max_sector_shift &&
           plausible_table(little_endian_at(header, 24), file_size) &&
           plausible_table(little_endian_at(header, 28), file_size);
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
        const std::uint32_t magic = little_endian_at(header, 0);
        if (magic == user_data_magic) {
            const off_t archive = offset + little_endian_at(header, 8);
            if (::pread(fd, header.data(), header.size(), archive) ==
                    static_cast<ssize_t>(header.size()) &&
                little_endian_at(header, 0) == archive_magic) {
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

// StormLib's error code and locale belong to the process, so the previews on the UI thread and the
// details read on a worker must never run inside it at the same time.
std::mutex& storm_library_turn() {
    static std::mutex turn;
    return turn;
}

} // namespace

std::vector<std::uint8_t> read_archive_member(const std::string& map_path,
                                              const std::string& member_name,
                                              std::size_t max_size) {
    const std::scoped_lock turn(storm_library_turn());
    max_size = std::min(max_size, max_archive_member_size);
    std::vector<std::uint8_t> bytes;
    SFileSetLocale(english_united_states);
    if (!is_readable_archive_file(map_path)) {
        return bytes;
    }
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

} // namespace keldra
