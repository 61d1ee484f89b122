#include "previews/archive_member.h"

#include <StormLib.h>
#include <algorithm>
#include <mutex>
#include <sys/stat.h>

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

// StormLib opens whatever the path names; a FIFO or device there would block it or feed it
// endlessly.
bool is_regular_file(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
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
    if (!is_regular_file(map_path)) {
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
