// The desktop's shared thumbnail cache ($XDG_CACHE_HOME/thumbnails): a map's picture drawn once is
// found again by this program and by file managers, and theirs by it.
#pragma once

#include "previews/thumbnail_stamp.h"

#include <QImage>
#include <cstdint>
#include <optional>
#include <string>

namespace keldra {

// The cache's two sizes: normal pictures fit in 128 x 128, large ones in 256 x 256.
enum class ThumbnailSize { normal, large };

int thumbnail_side(ThumbnailSize size);

// The folder of `size` inside the cache: "normal" or "large".
const char* thumbnail_folder_name(ThumbnailSize size);

// Files larger than this in the cache are not read: a 256-pixel picture is far smaller, and a
// planted file must not make the program read gigabytes.
inline constexpr std::size_t max_cached_thumbnail_bytes = std::size_t{4} * 1024 * 1024;

// "file://" and the absolute path `path` (raw bytes), spelled as GLib's g_filename_to_uri spells
// it, since the cache's names are the MD5 sums of these texts and must match every other program's:
// ASCII letters, digits, "-._~/" and "!$&'()*+,:=@" stay, every other byte becomes "%XX" with
// upper-case hex digits. Nothing is resolved or normalised.
std::string thumbnail_uri(const std::string& path);

// The cache's name of the picture for `uri`: its MD5 sum in lower-case hex, then ".png".
std::string thumbnail_file_name(const std::string& uri);

// The cache's folder: "<xdg_cache_home>/thumbnails" when `xdg_cache_home` is an absolute path,
// else "<home>/.cache/thumbnails" (the user database's home folder when `home` is empty).
std::string thumbnail_root(const std::string& xdg_cache_home, const std::string& home);

// thumbnail_root() of this process's $XDG_CACHE_HOME and $HOME.
std::string default_thumbnail_root();

// The stamp of the regular file at `path` (links followed); nothing for anything else.
std::optional<FileStamp> file_stamp(const std::string& path);

// The outcome of a look-up: a picture, a recorded failure (the map had no picture when it looked
// as it does now), or nothing usable.
struct CachedThumbnail {
    enum class State { found, failed, missing };
    State state = State::missing;
    QImage image; // set when found
};

// One cache folder. Its last component (normally "thumbnails") and everything below it must be
// real folders owned by the user that nobody else may write; folders above it are the user's own
// choice and may be links. Where that does not hold, nothing is read or written there, so a
// planted link never leads a write elsewhere. Paths given to the members must be absolute; for a
// relative one nothing is found and nothing stored. Safe to use from several threads at once.
class ThumbnailCache {
public:
    explicit ThumbnailCache(std::string root = default_thumbnail_root());

    [[nodiscard]] const std::string& root() const { return root_; }

    // The picture cached for the file at `path` as `stamp` describes it: found when the size's
    // folder holds a readable PNG whose Thumb::URI is the file's URI, whose Thumb::MTime is the
    // stamp's, and whose Thumb::Size, when it has one, the stamp's; failed when this program's
    // failure entry matches the same way; missing otherwise (stale, another file's, damaged, a
    // link, larger than max_cached_thumbnail_bytes).
    [[nodiscard]] CachedThumbnail lookup(const std::string& path, const FileStamp& stamp,
                                         ThumbnailSize size) const;

    // Writes `picture` (fitted to the size already) as the size's picture of the file at `path`
    // made from `stamp`: a temporary file of mode 0600 renamed into place, missing folders made
    // with mode 0700. False when the cache cannot take it.
    bool store(const std::string& path, const FileStamp& stamp, ThumbnailSize size,
               const QImage& picture) const;

    // Records in "fail/keldra-<version>/" that the file at `path` as `stamp` describes has no
    // picture, so it is not drawn again until it changes. False when the cache cannot take it.
    bool store_failure(const std::string& path, const FileStamp& stamp) const;

private:
    std::string root_;
};

// The picture of the map at `path` fitted in `size`: from `cache` when it holds one for the file as
// it is now, else drawn (draw_map_picture), stored and returned. A null image when the map has no
// picture (a failure entry is then recorded) or the file is gone. A cache that cannot be written
// costs only the storing: the picture is still returned.
QImage cached_map_thumbnail(const ThumbnailCache& cache, const std::string& path,
                            ThumbnailSize size = ThumbnailSize::normal);

} // namespace keldra
