/*
 * Replaces a file's contents atomically. replace_file resolves a symbolic link to its target,
 * creates a temporary file with a fresh name in the same folder, writes and flushes it, then
 * renames it over the target and flushes the folder. The rename stays within one folder, so it
 * swaps the files in one step. Any failure before the rename deletes the temporary file and leaves
 * the target as it was.
 */
#include "platform/replace_file.h"

#include "platform/file_descriptor.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <sys/stat.h>
#include <unistd.h>

namespace keldra {

std::string replaced_file(const std::string& path) {
    struct stat info {};
    // lstat does not follow the link, so only an actual symbolic link is resolved. A broken link
    // fails realpath below and the path itself is returned.
    if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        std::array<char, PATH_MAX> resolved{};
        if (::realpath(path.c_str(), resolved.data()) != nullptr) {
            return resolved.data();
        }
    }
    return path;
}

namespace {

std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    // Worked cases: "/a" gives "/", "a/b" gives "a", "name" gives ".".
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Creates a new file beside `target` under a name nobody else uses; -1 on failure.
int create_temporary_beside(const std::string& target, mode_t mode, std::string& temporary) {
    std::random_device seed;
    std::mt19937_64 random(seed());
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = target + ".tmp" + std::to_string(random() % 1000000000U);
        const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        // O_EXCL refuses an existing name rather than reusing it, so only EEXIST earns another try
        // with a new random suffix of up to nine digits. Any other error ends the search at once.
        if (fd >= 0 || errno != EEXIST) {
            return fd;
        }
    }
    return -1;
}

void sync_folder(const std::string& folder) {
    FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // This fsync makes the rename itself durable. A folder that cannot be opened or synced is
    // ignored, because the rename has already happened.
    if (dir.get() >= 0) {
        ::fsync(dir.get());
    }
}

} // namespace

bool replace_file(const std::string& path, std::span<const std::byte> contents) {
    const std::string target = replaced_file(path);
    struct stat old_info {};
    const bool existed = ::stat(target.c_str(), &old_info) == 0;
    // The 07777 mask keeps the setuid, setgid and sticky bits along with the permission bits. A
    // new file gets 0666, which open reduces by the umask.
    const mode_t mode = existed ? (old_info.st_mode & 07777) : 0666;
    std::string temporary;
    FileDescriptor file(create_temporary_beside(target, mode, temporary));
    if (file.get() < 0) {
        return false;
    }
    // open's mode was cut by the umask, so fchmod puts the old file's exact bits back. The result
    // of close is checked because close can report a delayed write error.
    const bool written = write_fully(file.get(), contents) == contents.size() &&
                         (!existed || ::fchmod(file.get(), mode) == 0) &&
                         ::fsync(file.get()) == 0 && file.close();
    if (!written || ::rename(temporary.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    sync_folder(folder_of(target));
    return true;
}

} // namespace keldra
