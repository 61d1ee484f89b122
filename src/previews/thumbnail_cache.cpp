#include "previews/thumbnail_cache.h"

#include "platform/environment.h"
#include "platform/file_descriptor.h"
#include "platform/version.h"
#include "platform/whole_files.h"
#include "previews/map_thumbnail.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <initializer_list>
#include <span>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace keldra {
namespace {

using Bytes = std::vector<std::uint8_t>;

// ---- URI and name -------------------------------------------------------------------------------

bool stays_in_path(unsigned char byte) {
    // RFC 2396's path characters, which GLib keeps; ";" separates parameters there, so it goes.
    constexpr std::string_view kept = "-._~/!$&'()*+,:=@";
    // Every byte not listed, including each byte of a multi-byte UTF-8 character, is escaped by
    // thumbnail_uri.
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
           (byte >= '0' && byte <= '9') || kept.find(static_cast<char>(byte)) != kept.npos;
}

// ---- Folders and files --------------------------------------------------------------------------

// `name` inside the folder `parent` when it is a real folder of the user's that nobody else may
// write, opened without following a link; with `create`, made (mode 0700) when missing.
FileDescriptor open_own_folder(int parent, const char* name, bool create) {
    // An existing entry is accepted here because the open and checks below decide whether it is
    // usable.
    if (create && ::mkdirat(parent, name, 0700) != 0 && errno != EEXIST) {
        return FileDescriptor();
    }
    // O_NOFOLLOW makes a symbolic link at this step fail to open instead of being followed.
    FileDescriptor folder(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    // The 022 mask refuses group or other write bits, so a folder of mode 0775 is rejected even
    // when it is the user's own.
    if (!folder.is_open() || ::fstat(folder.get(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::geteuid() || (info.st_mode & 022) != 0) {
        return FileDescriptor();
    }
    return folder;
}

// The folder `names` leads to below the cache root, each step checked by open_own_folder.
FileDescriptor open_cache_folder(const std::string& root, std::initializer_list<const char*> names,
                                 bool create) {
    const std::string parent = folder_of(root);
    // Everything after the last slash, for example "thumbnails" for "/home/u/.cache/thumbnails"; a
    // root ending in "/", "/." or "/.." is refused below.
    const std::string name = root.substr(root.rfind('/') + 1);
    if (!root.starts_with('/') || name.empty() || name == "." || name == "..") {
        return FileDescriptor();
    }
    // Above the root the user may have linked folders elsewhere on purpose.
    FileDescriptor above(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!above.is_open() && create) {
        // Parent folders are only made when writing, so a lookup never creates anything.
        make_private_folders(parent);
        above = FileDescriptor(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    if (!above.is_open()) {
        return FileDescriptor();
    }
    FileDescriptor folder = open_own_folder(above.get(), name.c_str(), create);
    // Each name is opened relative to the folder before it, and the first step that fails ends the
    // walk with a closed descriptor.
    for (const char* step : names) {
        if (!folder.is_open()) {
            break;
        }
        folder = open_own_folder(folder.get(), step, create);
    }
    return folder;
}

std::string failure_folder_name() {
    // Each program version keeps its own failures, so a new version retries maps an older one
    // could not draw.
    return std::string("keldra-") + program_version_number;
}

// The bytes of the regular file `name` in `folder`, not through a link and at most
// max_cached_thumbnail_bytes; nothing otherwise.
std::optional<Bytes> read_cached_file(int folder, const std::string& name) {
    const FileDescriptor file(
        ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat info {};
    // Empty files are refused, and oversized ones before any buffer is allocated.
    if (!file.is_open() || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_size <= 0 ||
        static_cast<std::uint64_t>(info.st_size) > max_cached_thumbnail_bytes) {
        return std::nullopt;
    }
    Bytes bytes(static_cast<std::size_t>(info.st_size));
    // A short read, such as from a file that shrank after fstat, counts as no file.
    if (read_fully(file.get(), std::as_writable_bytes(std::span(bytes))) != bytes.size()) {
        return std::nullopt;
    }
    return bytes;
}

// A file being written under a unique name in a cache folder; removed again unless it was renamed
// into place.
class PendingFile {
public:
    PendingFile(int folder, const std::string& final_name) : folder_(folder) {
        // Shared by every PendingFile in the process; with the pid it gives names such as
        // "x.png.keldra-1234-7" that differ between calls and processes.
        static std::atomic<unsigned> counter{0};
        // O_EXCL makes an existing name fail with EEXIST, which tries the next number, up to 100
        // times; any other error stops at once.
        for (int attempt = 0; attempt < 100 && !file_.is_open(); ++attempt) {
            name_ = final_name + ".keldra-" + std::to_string(::getpid()) + "-" +
                    std::to_string(counter.fetch_add(1));
            file_ = FileDescriptor(::openat(
                folder, name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
            if (!file_.is_open() && errno != EEXIST) {
                break;
            }
        }
        // Records whether there is a file of ours to remove, so the destructor never unlinks a
        // name another writer holds.
        created_ = file_.is_open();
    }
    ~PendingFile() {
        // After a failed write or rename the temporary file is removed; after a successful rename
        // its name no longer exists.
        if (created_ && !placed_) {
            ::unlinkat(folder_, name_.c_str(), 0);
        }
    }
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // Writes `bytes`, closes the file and renames it to `final_name`.
    bool place(std::span<const std::uint8_t> bytes, const std::string& final_name) {
        // The close's result is part of success, so an error reported only at close fails the
        // write.
        const bool written = created_ &&
                             write_fully(file_.get(), std::as_bytes(bytes)) == bytes.size() &&
                             file_.close();
        // rename replaces any existing entry of final_name in one step, so readers see the old
        // file or the whole new one.
        placed_ = written && ::renameat(folder_, name_.c_str(), folder_, final_name.c_str()) == 0;
        return placed_;
    }

private:
    int folder_;
    std::string name_;
    FileDescriptor file_;
    bool created_ = false;
    bool placed_ = false;
};

bool write_cached_file(const std::string& root, std::initializer_list<const char*> folders,
                       const std::string& name, std::span<const std::uint8_t> bytes) {
    const FileDescriptor folder = open_cache_folder(root, folders, true);
    if (!folder.is_open()) {
        return false;
    }
    PendingFile file(folder.get(), name);
    return file.place(bytes, name);
}

std::optional<Bytes> stamped_png(const QImage& picture, const std::string& uri,
                                 const FileStamp& stamp) {
    const auto png = thumbnail_png(picture);
    if (!png) {
        return std::nullopt;
    }
    return with_stamp_chunks(
        std::span(reinterpret_cast<const std::uint8_t*>(png->constData()), png->size()), uri,
        stamp);
}

// A file that is not a readable PNG gives a null picture, which lookup treats as no thumbnail.
QImage decoded(const Bytes& png, ThumbnailSize size) {
    QImage picture;
    picture.loadFromData(png.data(), static_cast<int>(png.size()), "PNG");
    if (picture.isNull()) {
        return picture;
    }
    // Another program may have put a larger picture here than the folder allows.
    return scale_to_fit(picture.convertToFormat(QImage::Format_ARGB32), thumbnail_side(size));
}

// Whether the cached file `name` in the folder `names` leads to is a PNG made from the file of
// `uri` as `stamp` describes it; its bytes when it is.
std::optional<Bytes> matching_file(const std::string& root,
                                   std::initializer_list<const char*> names,
                                   const std::string& name, const std::string& uri,
                                   const FileStamp& stamp) {
    // Opened without create, so a lookup never makes folders.
    const FileDescriptor folder = open_cache_folder(root, names, false);
    if (!folder.is_open()) {
        return std::nullopt;
    }
    auto bytes = read_cached_file(folder.get(), name);
    if (!bytes) {
        return std::nullopt;
    }
    const auto text = read_thumbnail_text(*bytes);
    // A PNG whose chunks name another URI or an older stamp is stale and ignored.
    if (!text || !describes(*text, uri, stamp)) {
        return std::nullopt;
    }
    return bytes;
}

} // namespace

int thumbnail_side(ThumbnailSize size) {
    // These are the pixel sides of the "large" and "normal" folders.
    return size == ThumbnailSize::large ? 256 : 128;
}

const char* thumbnail_folder_name(ThumbnailSize size) {
    return size == ThumbnailSize::large ? "large" : "normal";
}

std::string thumbnail_uri(const std::string& path) {
    static constexpr std::string_view hex = "0123456789ABCDEF";
    std::string uri = "file://";
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (stays_in_path(byte)) {
            uri += c;
        } else {
            uri += '%';
            uri += hex[byte >> 4];
            uri += hex[byte & 0xf];
        }
    }
    return uri;
}

std::string thumbnail_file_name(const std::string& uri) {
    const QByteArray sum =
        QCryptographicHash::hash(QByteArray::fromStdString(uri), QCryptographicHash::Md5);
    return sum.toHex().toStdString() + ".png";
}

std::string thumbnail_root(const std::string& xdg_cache_home, const std::string& home) {
    // A relative or empty XDG_CACHE_HOME is ignored in favour of the home folder's ".cache".
    if (xdg_cache_home.starts_with('/')) {
        return xdg_cache_home + "/thumbnails";
    }
    return home_folder(home) + "/.cache/thumbnails";
}

std::string default_thumbnail_root() {
    return thumbnail_root(environment_variable("XDG_CACHE_HOME"), environment_variable("HOME"));
}

std::optional<FileStamp> file_stamp(const std::string& path) {
    struct stat info {};
    // stat follows links, so a link to a map is stamped by its target; only whole seconds of the
    // modification time are kept.
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    return FileStamp{static_cast<std::int64_t>(info.st_mtim.tv_sec),
                     static_cast<std::uint64_t>(info.st_size)};
}

ThumbnailCache::ThumbnailCache(std::string root) : root_(std::move(root)) {
    // Trailing slashes go so the last name can be split off: "/x/cache//" becomes "/x/cache".
    while (root_.size() > 1 && root_.ends_with('/')) {
        root_.pop_back();
    }
}

CachedThumbnail ThumbnailCache::lookup(const std::string& path, const FileStamp& stamp,
                                       ThumbnailSize size) const {
    // Without an absolute path there is no URI to hash, so the default result is returned as for a
    // miss.
    if (!path.starts_with('/')) {
        return {};
    }
    const std::string uri = thumbnail_uri(path);
    const std::string name = thumbnail_file_name(uri);
    // A matching file that fails to decode falls through to the failure check.
    if (const auto png = matching_file(root_, {thumbnail_folder_name(size)}, name, uri, stamp)) {
        QImage picture = decoded(*png, size);
        if (!picture.isNull()) {
            return {CachedThumbnail::State::found, std::move(picture)};
        }
    }
    const std::string failures = failure_folder_name();
    // A failure entry only counts while its stamp still matches, so a changed map is tried again.
    if (matching_file(root_, {"fail", failures.c_str()}, name, uri, stamp)) {
        return {CachedThumbnail::State::failed, {}};
    }
    return {};
}

bool ThumbnailCache::store(const std::string& path, const FileStamp& stamp, ThumbnailSize size,
                           const QImage& picture) const {
    if (!path.starts_with('/') || picture.isNull()) {
        return false;
    }
    const std::string uri = thumbnail_uri(path);
    const auto png = stamped_png(picture, uri, stamp);
    return png &&
           write_cached_file(root_, {thumbnail_folder_name(size)}, thumbnail_file_name(uri), *png);
}

bool ThumbnailCache::store_failure(const std::string& path, const FileStamp& stamp) const {
    if (!path.starts_with('/')) {
        return false;
    }
    const std::string uri = thumbnail_uri(path);
    // The failure marker is a 1 x 1 transparent PNG with the same chunks as a thumbnail, so
    // matching_file checks it the same way.
    QImage blank(1, 1, QImage::Format_ARGB32);
    blank.fill(Qt::transparent);
    const auto png = stamped_png(blank, uri, stamp);
    const std::string failures = failure_folder_name();
    return png &&
           write_cached_file(root_, {"fail", failures.c_str()}, thumbnail_file_name(uri), *png);
}

QImage cached_map_thumbnail(const ThumbnailCache& cache, const std::string& path,
                            ThumbnailSize size) {
    // Taken before the drawing: a file that changes meanwhile leaves a stale entry, never a
    // picture of the old contents under the new time.
    const auto stamp = file_stamp(path);
    if (!stamp) {
        return {};
    }
    CachedThumbnail cached = cache.lookup(path, *stamp, size);
    if (cached.state == CachedThumbnail::State::found) {
        return std::move(cached.image);
    }
    if (cached.state == CachedThumbnail::State::failed) {
        return {};
    }
    const auto picture = draw_map_picture(path);
    if (!picture) {
        // Its result is not checked: a failed write only means the next call draws again.
        cache.store_failure(path, *stamp);
        return {};
    }
    // Scaled before storing, so the caller and the cache get the same picture.
    QImage thumbnail = scale_to_fit(*picture, thumbnail_side(size));
    // A failed store still returns the drawn thumbnail.
    cache.store(path, *stamp, size, thumbnail);
    return thumbnail;
}

} // namespace keldra
