// Delete, rename, move and copy of single files, built so that no call ever replaces or destroys a
// file it was not asked to replace, and an overwrite never leaves a half-written file behind.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <sys/types.h>

namespace keldra {

// The outcome of one file operation: `error` is 0 on success, else the errno value that describes
// the failure (EEXIST for a taken name, EISDIR for a folder where a file was expected, EINVAL for a
// target that is the source itself, ...).
struct FileResult {
    int error = 0;
    [[nodiscard]] bool ok() const noexcept { return error == 0; }
};

// The system calls the operations below go through where a test needs to force a failure the
// file system would rarely give on its own. Both members must be set.
struct FileSystemCalls {
    // renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE): 0, or -1 with errno set.
    std::function<int(const char* from, const char* to)> rename_noreplace;
    // write(2): the bytes written, or -1 with errno set (ENOSPC for a full disk, say).
    std::function<ssize_t(int fd, const void* data, std::size_t size)> write;
};

// The real system calls.
const FileSystemCalls& system_file_calls();

// Removes the file or symbolic link at `path` for good; a link's target stays. A folder is never
// removed (EISDIR).
[[nodiscard]] FileResult delete_file(const std::string& path);

// Gives the file or link at `from` the name `to`, failing with EEXIST when anything exists at
// `to`. Where the file system lacks renameat2's no-replace flag (EINVAL, ENOSYS) the name is
// linked and the old one unlinked, which fails the same way on a taken name. A folder at `from`
// is refused (EISDIR). The same as a plain move inside one file system; EXDEV across two.
[[nodiscard]] FileResult rename_file(const std::string& from, const std::string& to,
                                     const FileSystemCalls& calls = system_file_calls());

// Copies the file at `source` (a link is followed) to `target`, replacing a file there. The bytes
// are written to a hidden temporary file in the target's folder, flushed to the disk and only then
// renamed over `target`, so any failure (full disk, vanished source, read-only folder) leaves the
// target as it was and no temporary file behind. The copy takes the source's permission bits.
// Fails with EINVAL when `target` names the very file at `source` (the same path, a hard link, or
// through a linked folder) or the source is no regular file (a FIFO, a device: never opened for
// long, never blocks), and with EISDIR when either names a folder.
[[nodiscard]] FileResult copy_file(const std::string& source, const std::string& target,
                                   const FileSystemCalls& calls = system_file_calls());

// Moves `source` to `target`: first a plain move (rename_file), which never replaces a file;
// when that fails (a taken name, another file system), copy_file() over `target`, the target's
// folder flushed, then `source` deleted. Succeeds when the plain move or the copy did; a source
// that cannot be deleted after a complete copy does not change that. A target that is the source
// itself fails with EINVAL before anything is touched, since the copy would otherwise end by
// deleting the only copy.
[[nodiscard]] FileResult move_file(const std::string& source, const std::string& target,
                                   const FileSystemCalls& calls = system_file_calls());

// Whether an entry (file, folder, link, anything) exists at `path`, without following a final
// link.
[[nodiscard]] bool entry_exists(const std::string& path);

} // namespace keldra
