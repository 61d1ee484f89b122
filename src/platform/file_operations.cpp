/*
 * Deletes, renames, copies and moves files by POSIX path and reports each failure as a FileResult
 * carrying an errno. rename_file tries a no-replace renameat2 and, when the kernel or file system
 * lacks it, falls back to link and unlink. copy_file writes into a temporary file in the target's
 * folder, syncs it and renames it over the target. move_file tries a rename first, then a copy,
 * and removes the source once the target's folder has been flushed. FileSystemCalls carries the
 * rename and write steps, so that a caller can supply its own.
 */
#include "platform/file_operations.h"

#include "platform/file_descriptor.h"
#include "platform/whole_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace keldra {
namespace {

// The copy buffer is sized from the file size within these two bounds.
constexpr std::size_t smallest_buffer = 4096;
constexpr std::size_t largest_buffer = std::size_t{1} << 20;

int system_rename_noreplace(const char* from, const char* to) {
    // Through syscall(): older C libraries lack the wrapper, and ENOSYS then still gets the
    // link-and-unlink way.
    return static_cast<int>(
        ::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE));
}

ssize_t system_write(int fd, const void* data, std::size_t size) {
    return ::write(fd, data, size);
}

FileResult failure(int error) {
    // A failing call that left errno at 0 still must not read as success.
    return FileResult{error != 0 ? error : EIO};
}

FileResult last_error() {
    return failure(errno);
}

bool same_entry(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// write may store only part of the data, so the loop moves on by what was written. EINTR is
// retried. A zero count is treated as ENOSPC, which keeps the loop from spinning without progress.
FileResult write_all(int fd, const std::byte* data, std::size_t size,
                     const FileSystemCalls& calls) {
    while (size > 0) {
        const ssize_t written = calls.write(fd, data, size);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written < 0) {
            return last_error();
        }
        if (written == 0) {
            return failure(ENOSPC);
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return {};
}

FileResult copy_bytes(int from, int to, off_t size_hint, const FileSystemCalls& calls) {
    // The buffer is one byte larger than the expected size, clamped to 4 KiB to 1 MiB. A
    // 10,000-byte file gets 10,001 bytes, a hint of 0 or less gets 4,096, and a 5 MB file gets 1
    // MiB.
    std::vector<std::byte> buffer(
        std::clamp(static_cast<std::size_t>(std::max<off_t>(size_hint, 0)) + 1, smallest_buffer,
                   largest_buffer));
    for (;;) {
        const ssize_t got = read_some(from, buffer);
        if (got < 0) {
            return last_error();
        }
        // A zero count ends the copy as success.
        if (got == 0) {
            return {};
        }
        const FileResult written =
            write_all(to, buffer.data(), static_cast<std::size_t>(got), calls);
        if (!written.ok()) {
            return written;
        }
    }
}

// Whether `target` is the very entry `source` is; both are looked at without following a final
// link.
bool is_same_entry(const struct stat& source, const std::string& target) {
    struct stat existing {};
    return ::lstat(target.c_str(), &existing) == 0 && same_entry(source, existing);
}

} // namespace

// A static table that stays valid for the whole run.
const FileSystemCalls& system_file_calls() {
    static const FileSystemCalls calls{system_rename_noreplace, system_write};
    return calls;
}

FileResult delete_file(const std::string& path) {
    // unlink() removes a link itself and refuses a folder (EISDIR) on Linux.
    return ::unlink(path.c_str()) == 0 ? FileResult{} : last_error();
}

bool entry_exists(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0;
}

FileResult rename_file(const std::string& from, const std::string& to,
                       const FileSystemCalls& calls) {
    // lstat, so a symbolic link is renamed as the link itself.
    struct stat source {};
    if (::lstat(from.c_str(), &source) != 0) {
        return last_error();
    }
    if (S_ISDIR(source.st_mode)) {
        return failure(EISDIR);
    }
    // A no-replace rename fails with EEXIST when the target name is taken, which ends the call
    // below.
    if (calls.rename_noreplace(from.c_str(), to.c_str()) == 0) {
        return {};
    }
    // errno is read straight after the failing call. EINVAL (the file system lacks the flag) and
    // ENOSYS (the kernel lacks the call) lead to the fallback.
    if (errno != EINVAL && errno != ENOSYS) {
        return last_error();
    }
    // link() fails on a taken name just as the no-replace rename does.
    if (::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0) != 0) {
        return last_error();
    }
    // If the old name cannot be removed, the new link is undone so the file keeps a single name.
    // errno is saved first because the second unlink may change it.
    if (::unlink(from.c_str()) != 0) {
        const FileResult result = last_error();
        ::unlink(to.c_str());
        return result;
    }
    return {};
}

FileResult copy_file(const std::string& source, const std::string& target,
                     const FileSystemCalls& calls) {
    // O_NONBLOCK keeps the open from waiting on a FIFO, and the type check below then refuses
    // anything that is not a regular file.
    const FileDescriptor input(
        ::open(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY));
    if (!input.is_open()) {
        return last_error();
    }
    struct stat opened {};
    struct stat source_entry {};
    // fstat describes what was actually opened, after any links; lstat describes the source name
    // itself. Both are compared with the target.
    if (::fstat(input.get(), &opened) != 0 || ::lstat(source.c_str(), &source_entry) != 0) {
        return last_error();
    }
    if (S_ISDIR(opened.st_mode)) {
        return failure(EISDIR);
    }
    if (!S_ISREG(opened.st_mode)) {
        return failure(EINVAL);
    }
    struct stat existing {};
    if (::lstat(target.c_str(), &existing) == 0) {
        if (S_ISDIR(existing.st_mode)) {
            return failure(EISDIR);
        }
        // Refuses a target that is the source. If the source is a link to X and the target is X,
        // for example, the opened file matches the target and the call gives EINVAL.
        if (same_entry(existing, source_entry) || same_entry(existing, opened)) {
            return failure(EINVAL);
        }
    }
    // The temporary file sits in the target's folder, so the final rename stays on one file
    // system.
    TemporaryFile copy(folder_of(target));
    if (!copy.is_open()) {
        return last_error();
    }
    if (const FileResult copied = copy_bytes(input.get(), copy.fd(), opened.st_size, calls);
        !copied.ok()) {
        return copied;
    }
    // The permission bits only; a failure here costs nothing but those.
    ::fchmod(copy.fd(), opened.st_mode & 0777);
    // The data is synced before the rename, so the target name is not left pointing at unwritten
    // data after a crash.
    if (::fsync(copy.fd()) != 0 || !copy.close()) {
        return last_error();
    }
    if (::rename(copy.path().c_str(), target.c_str()) != 0) {
        return last_error();
    }
    // keep is called only after the rename has succeeded.
    copy.keep();
    return {};
}

FileResult move_file(const std::string& source, const std::string& target,
                     const FileSystemCalls& calls) {
    struct stat source_entry {};
    if (::lstat(source.c_str(), &source_entry) != 0) {
        return last_error();
    }
    if (S_ISDIR(source_entry.st_mode)) {
        return failure(EISDIR);
    }
    // A target that is the source entry itself gives EINVAL before anything changes.
    if (is_same_entry(source_entry, target)) {
        return failure(EINVAL);
    }
    // Any failed rename, for example across file systems (EXDEV), falls back to copying.
    if (rename_file(source, target, calls).ok()) {
        return {};
    }
    if (const FileResult copied = copy_file(source, target, calls); !copied.ok()) {
        return copied;
    }
    // The source goes only once the copy's name is on the disk too; otherwise both stay.
    if (flush_folder(folder_of(target))) {
        ::unlink(source.c_str());
    }
    // Success is reported even when the flush fails and the source is left in place.
    return {};
}

} // namespace keldra
