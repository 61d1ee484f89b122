// Reading and writing whole files: the one place where the program writes a file's contents, so
// that a reader or a crash never meets a half-written file and no write follows a planted link.
#pragma once

#include "platform/file_descriptor.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace keldra {

// The folder part of `path`: "." for a bare name, "/" for a name in the root.
std::string folder_of(const std::string& path);

// A new, hidden file in a folder under a name nobody else uses, removed again when the object
// goes unless keep() was called after it was renamed into place.
class TemporaryFile {
public:
    // Creates ".keldra-XXXXXX" in `folder` with mode 0600; is_open() tells whether that worked
    // (errno is set when it did not).
    explicit TemporaryFile(const std::string& folder);
    ~TemporaryFile();
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;

    [[nodiscard]] bool is_open() const { return descriptor_.is_open(); }
    [[nodiscard]] int fd() const { return descriptor_.get(); }
    [[nodiscard]] const std::string& path() const { return path_; }
    // Closes the file and reports whether the kernel accepted the close.
    bool close() { return descriptor_.close(); }
    // After a successful rename the name belongs to the target.
    void keep() { path_.clear(); }

private:
    std::string path_;
    FileDescriptor descriptor_;
};

// Flushes a folder's entries to the disk, so that a renamed-in file survives a crash. True as well
// on file systems that cannot flush a folder at all.
bool flush_folder(const std::string& folder);

// The file a write to `path` replaces: the target of a symbolic link at `path`, else `path` itself.
std::string replaced_file(const std::string& path);

// Whether a written file waits for the disk. A file the user keeps must survive a crash; one that
// is read at once and can be made again (a thumbnail) need not pay for the wait, which is most of
// the time its writing takes.
enum class Durability { flushed, unflushed };

// Writes `contents` to a new file beside `path` (beside the target when `path` is a symbolic link),
// flushes it to the disk (unless `durability` says unflushed) and renames it over `path`, keeping
// the old file's permission bits when there was one (else 0666 less the umask). Returns false, and
// leaves whatever was at `path` untouched and no temporary file behind, when anything fails: the
// folder cannot be written, the disk is full, the rename is refused.
bool replace_file(const std::string& path, std::span<const std::byte> contents,
                  Durability durability = Durability::flushed);

// Deletes any file at `path` (a failure is ignored), creates it anew (never following a link that
// appears in between) and writes `bytes`: for files at fixed names in folders the program owns.
// Returns nothing when it cannot be created, else the count of bytes written, which is less than
// bytes.size() after a write fault.
std::optional<std::size_t> write_new_file(const std::string& path,
                                          std::span<const std::uint8_t> bytes);

// A file's bytes and the size it had when it was opened.
struct FileContents {
    std::size_t size_on_disk = 0;
    std::vector<std::uint8_t> bytes; // what could be read; shorter than size_on_disk on a fault
};

// Reads the whole file at `path` in one piece. Returns nothing when it cannot be opened for
// reading. A read fault, or too little memory for the file, gives fewer bytes than its size.
std::optional<FileContents> read_whole_file(const std::string& path);

// Makes `folder` and whichever of its parents are missing, each with mode 0700, as the user's own
// folders under the base directories should be; folders that exist keep their modes. True when
// `folder` is a folder afterwards.
bool make_private_folders(const std::string& folder);

// True when `path` names an existing regular file (after following links). Folders and other
// kinds of files do not count; whether the file may be read is not asked.
bool is_existing_file(const std::string& path);

// True when both paths exist and name the same file (same device and inode).
bool name_same_file(const std::string& a, const std::string& b);

} // namespace keldra
