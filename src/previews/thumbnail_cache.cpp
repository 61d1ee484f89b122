#include "previews/thumbnail_cache.h"

#include "platform/byte_order.h"
#include "platform/environment.h"
#include "platform/file_descriptor.h"
#include "platform/version.h"
#include "platform/whole_files.h"
#include "previews/map_thumbnail.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <charconv>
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

constexpr std::string_view uri_key = "Thumb::URI";
constexpr std::string_view mtime_key = "Thumb::MTime";
constexpr std::string_view size_key = "Thumb::Size";

// The widest picture any size of the shared cache holds (its "xx-large" folder); a header that
// claims more is not decoded.
constexpr std::uint32_t max_cached_side = 1024;

constexpr std::array<std::uint8_t, 8> png_signature{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
constexpr std::size_t chunk_overhead = 12; // length, type and CRC around a chunk's data
constexpr std::size_t ihdr_data_size = 13;
constexpr std::size_t after_ihdr = png_signature.size() + chunk_overhead + ihdr_data_size;

// ---- URI and name -------------------------------------------------------------------------------

bool stays_in_path(unsigned char byte) {
    // RFC 2396's path characters, which GLib keeps; ";" separates parameters there, so it goes.
    constexpr std::string_view kept = "-._~/!$&'()*+,:=@";
    return (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
           (byte >= '0' && byte <= '9') || kept.find(static_cast<char>(byte)) != kept.npos;
}

// ---- PNG chunks ---------------------------------------------------------------------------------

constexpr std::array<std::uint32_t, 256> crc_table = [] {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t n = 0; n < 256; ++n) {
        std::uint32_t c = n;
        for (int k = 0; k < 8; ++k) {
            c = (c & 1) != 0 ? 0xedb88320U ^ (c >> 1) : c >> 1;
        }
        table[n] = c;
    }
    return table;
}();

std::uint32_t crc32(std::span<const std::uint8_t> bytes) {
    std::uint32_t c = 0xffffffffU;
    for (const std::uint8_t byte : bytes) {
        c = crc_table[(c ^ byte) & 0xff] ^ (c >> 8);
    }
    return c ^ 0xffffffffU;
}

// An uncompressed text chunk: desktop readers of the cache look at tEXt only.
Bytes text_chunk(std::string_view key, std::string_view value) {
    const std::size_t data_size = key.size() + 1 + value.size();
    Bytes chunk(chunk_overhead + data_size, 0);
    write_u32_big_endian(chunk, 0, static_cast<std::uint32_t>(data_size));
    std::copy_n("tEXt", 4, chunk.begin() + 4);
    std::copy(key.begin(), key.end(), chunk.begin() + 8);
    std::copy(value.begin(), value.end(), chunk.begin() + 8 + std::ptrdiff_t(key.size()) + 1);
    const std::span<const std::uint8_t> typed(chunk.data() + 4, 4 + data_size);
    write_u32_big_endian(chunk, 8 + data_size, crc32(typed));
    return chunk;
}

bool starts_with_ihdr(std::span<const std::uint8_t> png) {
    return png.size() >= after_ihdr &&
           std::equal(png_signature.begin(), png_signature.end(), png.begin()) &&
           read_u32_big_endian(png, 8) == ihdr_data_size &&
           std::string_view(reinterpret_cast<const char*>(png.data()) + 12, 4) == "IHDR";
}

// `png` with the stamp's text chunks right after its header chunk; nothing when `png` does not
// start as a PNG file does.
std::optional<Bytes> with_stamp_chunks(std::span<const std::uint8_t> png, const std::string& uri,
                                       const FileStamp& stamp) {
    if (!starts_with_ihdr(png)) {
        return std::nullopt;
    }
    Bytes file(png.begin(), png.begin() + after_ihdr);
    for (const Bytes& chunk :
         {text_chunk(uri_key, uri), text_chunk(mtime_key, std::to_string(stamp.mtime)),
          text_chunk(size_key, std::to_string(stamp.size))}) {
        file.insert(file.end(), chunk.begin(), chunk.end());
    }
    file.insert(file.end(), png.begin() + after_ihdr, png.end());
    return file;
}

// What a cached file says about itself.
struct ThumbnailText {
    std::optional<std::string> uri;
    std::optional<std::string> mtime;
    std::optional<std::string> size;
};

void take_text(std::span<const std::uint8_t> data, ThumbnailText& text) {
    const std::string_view chunk(reinterpret_cast<const char*>(data.data()), data.size());
    const std::size_t end_of_key = chunk.find('\0');
    if (end_of_key == chunk.npos) {
        return;
    }
    const std::string_view key = chunk.substr(0, end_of_key);
    const std::string value(chunk.substr(end_of_key + 1));
    auto* field = key == uri_key     ? &text.uri
                  : key == mtime_key ? &text.mtime
                  : key == size_key  ? &text.size
                                     : nullptr;
    if (field != nullptr && !field->has_value()) {
        *field = value;
    }
}

// The text chunks of a whole PNG file with a header of sane sides; nothing for a file that is not
// one, is cut short before its end chunk, or claims a picture larger than the cache ever holds.
std::optional<ThumbnailText> png_text(std::span<const std::uint8_t> png) {
    if (!starts_with_ihdr(png)) {
        return std::nullopt;
    }
    const std::uint32_t width = read_u32_big_endian(png, 16);
    const std::uint32_t height = read_u32_big_endian(png, 20);
    if (width == 0 || height == 0 || width > max_cached_side || height > max_cached_side) {
        return std::nullopt;
    }
    ThumbnailText text;
    std::size_t offset = after_ihdr;
    while (png.size() - offset >= chunk_overhead) {
        const std::size_t length = read_u32_big_endian(png, offset);
        if (length > png.size() - offset - chunk_overhead) {
            return std::nullopt;
        }
        const std::string_view type(reinterpret_cast<const char*>(png.data()) + offset + 4, 4);
        if (type == "IEND") {
            return text;
        }
        if (type == "tEXt") {
            take_text(png.subspan(offset + 8, length), text);
        }
        offset += chunk_overhead + length;
    }
    return std::nullopt;
}

template <typename Number> std::optional<Number> decimal(const std::string& text) {
    Number number{};
    const char* end = text.data() + text.size();
    const auto [rest, error] = std::from_chars(text.data(), end, number);
    if (text.empty() || error != std::errc{} || rest != end) {
        return std::nullopt;
    }
    return number;
}

bool describes(const ThumbnailText& text, const std::string& uri, const FileStamp& stamp) {
    return text.uri == uri && text.mtime && decimal<std::int64_t>(*text.mtime) == stamp.mtime &&
           (!text.size || decimal<std::uint64_t>(*text.size) == stamp.size);
}

// ---- Folders and files --------------------------------------------------------------------------

// `name` inside the folder `parent` when it is a real folder of the user's that nobody else may
// write, opened without following a link; with `create`, made (mode 0700) when missing.
FileDescriptor open_own_folder(int parent, const char* name, bool create) {
    if (create && ::mkdirat(parent, name, 0700) != 0 && errno != EEXIST) {
        return FileDescriptor();
    }
    FileDescriptor folder(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat info {};
    if (!folder.is_open() || ::fstat(folder.get(), &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::geteuid() || (info.st_mode & 022) != 0) {
        return FileDescriptor();
    }
    return folder;
}

// Makes the folders of `path` that are missing, each with mode 0700 as the user's cache home.
void make_folders(const std::string& path) {
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        ::mkdir(path.substr(0, slash).c_str(), 0700);
    }
    ::mkdir(path.c_str(), 0700);
}

// The folder `names` leads to below the cache root, each step checked by open_own_folder.
FileDescriptor open_cache_folder(const std::string& root, std::initializer_list<const char*> names,
                                 bool create) {
    const std::string parent = folder_of(root);
    const std::string name = root.substr(root.rfind('/') + 1);
    if (!root.starts_with('/') || name.empty() || name == "." || name == "..") {
        return FileDescriptor();
    }
    // Above the root the user may have linked folders elsewhere on purpose.
    FileDescriptor above(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!above.is_open() && create) {
        make_folders(parent);
        above = FileDescriptor(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    }
    if (!above.is_open()) {
        return FileDescriptor();
    }
    FileDescriptor folder = open_own_folder(above.get(), name.c_str(), create);
    for (const char* step : names) {
        if (!folder.is_open()) {
            break;
        }
        folder = open_own_folder(folder.get(), step, create);
    }
    return folder;
}

std::string failure_folder_name() {
    return std::string("keldra-") + program_version_number;
}

// The bytes of the regular file `name` in `folder`, not through a link and at most
// max_cached_thumbnail_bytes; nothing otherwise.
std::optional<Bytes> read_cached_file(int folder, const std::string& name) {
    const FileDescriptor file(
        ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    struct stat info {};
    if (!file.is_open() || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_size <= 0 ||
        static_cast<std::uint64_t>(info.st_size) > max_cached_thumbnail_bytes) {
        return std::nullopt;
    }
    Bytes bytes(static_cast<std::size_t>(info.st_size));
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
        static std::atomic<unsigned> counter{0};
        for (int attempt = 0; attempt < 100 && !file_.is_open(); ++attempt) {
            name_ = final_name + ".keldra-" + std::to_string(::getpid()) + "-" +
                    std::to_string(counter.fetch_add(1));
            file_ = FileDescriptor(::openat(
                folder, name_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
            if (!file_.is_open() && errno != EEXIST) {
                break;
            }
        }
        created_ = file_.is_open();
    }
    ~PendingFile() {
        if (created_ && !placed_) {
            ::unlinkat(folder_, name_.c_str(), 0);
        }
    }
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // Writes `bytes`, closes the file and renames it to `final_name`.
    bool place(std::span<const std::uint8_t> bytes, const std::string& final_name) {
        const bool written = created_ &&
                             write_fully(file_.get(), std::as_bytes(bytes)) == bytes.size() &&
                             file_.close();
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
    const FileDescriptor folder = open_cache_folder(root, names, false);
    if (!folder.is_open()) {
        return std::nullopt;
    }
    auto bytes = read_cached_file(folder.get(), name);
    if (!bytes) {
        return std::nullopt;
    }
    const auto text = png_text(*bytes);
    if (!text || !describes(*text, uri, stamp)) {
        return std::nullopt;
    }
    return bytes;
}

} // namespace

int thumbnail_side(ThumbnailSize size) {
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
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    return FileStamp{static_cast<std::int64_t>(info.st_mtim.tv_sec),
                     static_cast<std::uint64_t>(info.st_size)};
}

ThumbnailCache::ThumbnailCache(std::string root) : root_(std::move(root)) {
    while (root_.size() > 1 && root_.ends_with('/')) {
        root_.pop_back();
    }
}

CachedThumbnail ThumbnailCache::lookup(const std::string& path, const FileStamp& stamp,
                                       ThumbnailSize size) const {
    if (!path.starts_with('/')) {
        return {};
    }
    const std::string uri = thumbnail_uri(path);
    const std::string name = thumbnail_file_name(uri);
    if (const auto png = matching_file(root_, {thumbnail_folder_name(size)}, name, uri, stamp)) {
        QImage picture = decoded(*png, size);
        if (!picture.isNull()) {
            return {CachedThumbnail::State::found, std::move(picture)};
        }
    }
    const std::string failures = failure_folder_name();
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
        cache.store_failure(path, *stamp);
        return {};
    }
    QImage thumbnail = scale_to_fit(*picture, thumbnail_side(size));
    cache.store(path, *stamp, size, thumbnail);
    return thumbnail;
}

} // namespace keldra
