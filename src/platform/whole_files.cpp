/*
 * Reads, writes and checks whole files through POSIX calls. replace_file resolves a link at the
 * path with replaced_file, then writes into a TemporaryFile in the target's folder. It copies the
 * mode, optionally fsyncs, closes and renames the file over the target, then calls keep() so the
 * destructor no longer unlinks that name, and last flushes the folder. write_new_file and
 * read_whole_file work on a FileDescriptor through the write_fully and read_fully helpers. The
 * rest are stat checks and folder creation.
 */
#include "platform/whole_files.h"

#include "platform/byte_buffer.h"

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace keldra {

// Examples: "maps/a.w3x" gives "maps", "a.w3x" gives ".", "/a.w3x" gives "/", and "maps/" gives
// "maps".
std::string folder_of(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// mkostemp rewrites the six X's in place, so it needs path_'s own writable buffer.
TemporaryFile::TemporaryFile(const std::string& folder) : path_(folder + "/.keldra-XXXXXX") {
    descriptor_ = FileDescriptor(::mkostemp(path_.data(), O_CLOEXEC));
    if (!descriptor_.is_open()) {
        // Clearing the name on failure keeps the destructor from unlinking a file that was never
        // created.
        path_.clear();
    }
}

// The file is closed before the unlink; a name cleared by keep() or a failed open is left alone.
TemporaryFile::~TemporaryFile() {
    descriptor_.close();
    if (!path_.empty()) {
        ::unlink(path_.c_str());
    }
}

bool flush_folder(const std::string& folder) {
    const FileDescriptor descriptor(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!descriptor.is_open()) {
        return false;
    }
    // Some file systems cannot flush a folder at all; their entries are as safe as they get.
    return ::fsync(descriptor.get()) == 0 || errno == EINVAL;
}

std::string replaced_file(const std::string& path) {
    struct stat info {};
    // lstat sees only a link at `path` itself, while realpath resolves the whole chain; a dangling
    // link fails realpath, and then the link itself is what gets replaced.
    if (::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        std::array<char, PATH_MAX> resolved{};
        if (::realpath(path.c_str(), resolved.data()) != nullptr) {
            return resolved.data();
        }
    }
    return path;
}

namespace {

// The bits a new file gets from open(..., 0666): the process's umask applied.
mode_t new_file_mode() {
    // The umask cannot be read without setting it, so it is set to 0 and put straight back.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // With a umask of 022 this gives 0644.
    return 0666 & ~mask;
}

} // namespace

bool replace_file(const std::string& path, std::span<const std::byte> contents,
                  Durability durability) {
    const std::string target = replaced_file(path);
    struct stat old_info {};
    const mode_t mode =
        ::stat(target.c_str(), &old_info) == 0 ? (old_info.st_mode & 07777) : new_file_mode();
    // Creating the file beside the target keeps the later rename within one file system.
    TemporaryFile file(folder_of(target));
    if (!file.is_open()) {
        return false;
    }
    const bool flush = durability == Durability::flushed;
    // The && chain runs in order and stops at the first failure; on any failure the TemporaryFile
    // destructor removes the half-made file.
    const bool written = write_fully(file.fd(), contents) == contents.size() &&
                         ::fchmod(file.fd(), mode) == 0 && (!flush || ::fsync(file.fd()) == 0) &&
                         file.close();
    if (!written || ::rename(file.path().c_str(), target.c_str()) != 0) {
        return false;
    }
    // From here the temporary name is the target's, so the destructor must not unlink it.
    file.keep();
    if (flush) {
        // The result is ignored: the new contents are already in place.
        flush_folder(folder_of(target));
    }
    return true;
}

std::optional<std::size_t> write_new_file(const std::string& path,
                                          std::span<const std::uint8_t> bytes) {
    ::unlink(path.c_str());
    const FileDescriptor file(
        ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
    if (!file.is_open()) {
        return std::nullopt;
    }
    return write_fully(file.get(), std::as_bytes(bytes));
}

std::optional<FileContents> read_whole_file(const std::string& path) {
    const FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat status {};
    if (!file.is_open() || ::fstat(file.get(), &status) != 0) {
        return std::nullopt;
    }
    FileContents contents;
    // The size comes from fstat on the descriptor that is read, not from a second lookup of the
    // path.
    contents.size_on_disk = static_cast<std::size_t>(status.st_size);
    // When try_resize reports false, bytes stays empty while size_on_disk keeps the full size, so
    // callers see it as a short read.
    if (try_resize(contents.bytes, contents.size_on_disk)) {
        // Shrinks the buffer to the bytes actually read.
        contents.bytes.resize(
            read_fully(file.get(), std::as_writable_bytes(std::span(contents.bytes))));
    }
    return contents;
}

bool make_private_folders(const std::string& folder) {
    const auto is_folder = [&folder] {
        struct stat status {};
        return ::stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
    };
    if (is_folder()) {
        return true;
    }
    // The search starts at 1 so a leading '/' gives no empty prefix; "/home/u/maps" creates
    // "/home", then "/home/u", then the folder itself. mkdir errors such as an existing folder are
    // ignored.
    for (std::size_t slash = folder.find('/', 1); slash != std::string::npos;
         slash = folder.find('/', slash + 1)) {
        ::mkdir(folder.substr(0, slash).c_str(), 0700);
    }
    ::mkdir(folder.c_str(), 0700);
    // Success is judged by the final state, so a folder made by another process at the same time
    // still counts.
    return is_folder();
}

bool is_existing_file(const std::string& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool name_same_file(const std::string& a, const std::string& b) {
    struct stat first {};
    struct stat second {};
    // stat follows links, so a link and its target compare equal.
    return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
           first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

} // namespace keldra
