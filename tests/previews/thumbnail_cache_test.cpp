// The shared thumbnail cache: names other programs agree on, the stamp written into each picture
// and read back, entries that must not count (stale, another file's, damaged, planted links),
// failure entries, and a cache folder someone else controls.
#include "platform/byte_order.h"
#include "platform/version.h"
#include "previews/map_thumbnail.h"
#include "previews/thumbnail_cache.h"
#include "sample_maps/sample_maps.h"
#include "support/files.h"
#include "support/read_only_folder.h"
#include "support/temp_folder.h"

#include <QImage>
#include <filesystem>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace keldra {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// ---- Names --------------------------------------------------------------------------------------

struct UriCase {
    const char* label;
    std::string path;
    // GLib escapes a byte as %XX unless it is unreserved or in the set it keeps, such as
    // `!$&'()*+,=:@` and `/`. Non-UTF-8 bytes are escaped one at a time.
    const char* uri;  // as GLib.filename_to_uri spells it
    // Lowercase hex of the MD5 of the URI string.
    const char* name; // md5 of that URI, as file managers name the picture
};

class ThumbnailNames : public ::testing::TestWithParam<UriCase> {};

TEST_P(ThumbnailNames, UriAndFileNameAreGlibs) {
    const UriCase& item = GetParam();
    EXPECT_EQ(thumbnail_uri(item.path), item.uri);
    // The file name comes from the URI, not from the path, so every escaping rule above changes
    // the name.
    EXPECT_EQ(thumbnail_file_name(item.uri), std::string(item.name) + ".png");
}

INSTANTIATE_TEST_SUITE_P(
    , ThumbnailNames,
    ::testing::Values(
        UriCase{"plain", "/home/jens/photos/me.png", "file:///home/jens/photos/me.png",
                "c6ee772d9e49320e97ec29a7eb5b1697"},
        UriCase{"space_brackets_semicolon", "/maps/a b[1];x.w3x",
                "file:///maps/a%20b%5B1%5D%3Bx.w3x", "d06cb7f7a1db7400c0609394229ef5b8"},
        UriCase{"reserved_glib_keeps", "/maps/!$&'()*+,=:@.w3m", "file:///maps/!$&'()*+,=:@.w3m",
                "1e6c8fa844f21db19edd7b8e10be6e1a"},
        UriCase{"unreserved", "/maps/-._~", "file:///maps/-._~",
                "998c929312deabcb0ad208ba53253dd6"},
        UriCase{"percent", "/maps/100%.w3x", "file:///maps/100%25.w3x",
                "4a1143f37cbe41888e59fd9bb8541490"},
        UriCase{"chinese_utf8", "/maps/中文地图.w3x",
                "file:///maps/%E4%B8%AD%E6%96%87%E5%9C%B0%E5%9B%BE.w3x",
                "bd4d72a57ad3ee7442ad1c848c4260dc"},
        UriCase{"not_utf8", "/maps/\xFF\xFEmap.w3m", "file:///maps/%FF%FEmap.w3m",
                "f0b7be6a540579c0dcd01ddc27eb63ea"},
        UriCase{"fragment_and_query", "/maps/a#b?c", "file:///maps/a%23b%3Fc",
                "eec494628787329e5eec5654c750ddd0"},
        UriCase{"other_punctuation", "/maps/\"<>\\^`{|}",
                "file:///maps/%22%3C%3E%5C%5E%60%7B%7C%7D", "680400673c2fc21db94b27d0a1adda3d"},
        UriCase{"control_bytes", std::string("/maps/\x01\x7f", 8), "file:///maps/%01%7F",
                "2b5d61450f17e439d3f7009ab49809d2"},
        UriCase{"double_slash", "/maps//x.w3x", "file:///maps//x.w3x",
                "3c04ca7bef855cbe8f7828534d9c0894"}),
    [](const ::testing::TestParamInfo<UriCase>& info) { return std::string(info.param.label); });

TEST(ThumbnailRoot, XdgCacheHomeOnlyWhenAbsoluteElseHome) {
    // XDG_CACHE_HOME is used only when it is absolute. A relative or empty value falls back to
    // `<home>/.cache/thumbnails`.
    EXPECT_EQ(thumbnail_root("/xdg/cache", "/home/player"), "/xdg/cache/thumbnails");
    EXPECT_EQ(thumbnail_root("relative/cache", "/home/player"), "/home/player/.cache/thumbnails");
    EXPECT_EQ(thumbnail_root("", "/home/player"), "/home/player/.cache/thumbnails");
}

// ---- A cache in a temporary folder --------------------------------------------------------------

// The chunks of a PNG file in order: type and data.
std::vector<std::pair<std::string, Bytes>> png_chunks(const Bytes& png) {
    std::vector<std::pair<std::string, Bytes>> chunks;
    // The 8-byte PNG signature is skipped. Each chunk takes 12 bytes (length, type, CRC) plus its
    // data, so a 13-byte IHDR at offset 8 is followed by a chunk at offset 33.
    std::size_t offset = 8;
    while (offset + 12 <= png.size()) {
        const std::size_t length = read_u32_big_endian(png, offset);
        // A chunk that runs past the end stops the listing. CRCs are not checked here.
        if (offset + 12 + length > png.size()) {
            break;
        }
        chunks.emplace_back(std::string(png.begin() + std::ptrdiff_t(offset) + 4,
                                        png.begin() + std::ptrdiff_t(offset) + 8),
                            Bytes(png.begin() + std::ptrdiff_t(offset) + 8,
                                  png.begin() + std::ptrdiff_t(offset + 8 + length)));
        offset += 12 + length;
    }
    return chunks;
}

std::string text_of(const Bytes& data) {
    // tEXt data is the keyword, a zero byte and the text, so a chunk compares directly with `key +
    // '\0' + value`.
    return {data.begin(), data.end()};
}

mode_t mode_of(const fs::path& path) {
    struct stat info {};
    // lstat reports a link itself, not the file it points to. The 07777 mask keeps the permission
    // bits along with setuid, setgid and sticky.
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

QImage solid(int width, int height, QRgb colour) {
    QImage picture(width, height, QImage::Format_ARGB32);
    picture.fill(colour);
    return picture;
}

// Every file below `folder`, links included, as paths relative to it.
std::vector<std::string> entries_below(const fs::path& folder) {
    std::vector<std::string> entries;
    std::error_code error;
    // Iteration stops quietly on any error, so a folder that is missing or cannot be read gives an
    // empty list. Links are listed but not followed.
    for (auto it = fs::recursive_directory_iterator(folder, error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
        entries.push_back(fs::relative(it->path(), folder).string());
    }
    // Sorting makes the comparison independent of the order of directory entries.
    std::sort(entries.begin(), entries.end());
    return entries;
}

class ThumbnailCacheTest : public ::testing::Test {
protected:
    std::string write_map(const std::string& name, std::uint32_t seed, unsigned preview_bits,
                          bool with_minimap) {
        const std::string path = maps_.file(name);
        EXPECT_TRUE(
            write_map_file(path, name, landscape_members(seed, preview_bits, with_minimap)));
        return path;
    }
    std::string write_pictureless_map(const std::string& name) {
        const std::string path = maps_.file(name);
        // A map that holds only a three-byte war3map.w3i has neither a preview nor a minimap.
        EXPECT_TRUE(write_map_file(path, name, {{"war3map.w3i", {1, 2, 3}}}));
        return path;
    }
    // Where the picture of `map` of `size` lives.
    fs::path entry_of(const std::string& map, const char* folder) const {
        // `folder` is a size folder such as `normal` or `large`. The name is the MD5 of the map's
        // URI plus `.png`.
        return root() / folder / thumbnail_file_name(thumbnail_uri(map));
    }
    fs::path failure_entry_of(const std::string& map) const {
        // Failure entries sit under `fail/keldra-<version>/`, so each program version records its
        // own failures.
        return root() / "fail" / (std::string("keldra-") + program_version_number) /
               thumbnail_file_name(thumbnail_uri(map));
    }
    // `cache_` is declared after `home_`, so its initialiser calls root() only once `home_`
    // exists.
    fs::path root() const { return home_ / "cache" / "thumbnails"; }
    static FileStamp stamp(const std::string& path) {
        const auto stamp = file_stamp(path);
        EXPECT_TRUE(stamp.has_value()) << path;
        // A stamp that cannot be read fails the test and gives an empty FileStamp, so the test can
        // carry on.
        return stamp.value_or(FileStamp{});
    }

    test::TempFolder maps_;
    test::TempFolder home_;
    ThumbnailCache cache_{root().string()};
};

TEST_F(ThumbnailCacheTest, StoredPictureCarriesItsStampInTextChunksAfterTheHeader) {
    const std::string map = write_map("stamped map.w3x", 1, 24, true);
    const FileStamp map_stamp = stamp(map);
    // Storing gets the map's current stamp, and those exact values have to come back in the text
    // chunks.
    ASSERT_TRUE(cache_.store(map, map_stamp, ThumbnailSize::normal, solid(128, 64, 0xff3080c0)));

    const Bytes png = test::read_file_bytes(entry_of(map, "normal"));
    const auto chunks = png_chunks(png);
    ASSERT_GE(chunks.size(), 5U);
    ASSERT_EQ(chunks[0].first, "IHDR");
    // Offsets 8 and 9 of the IHDR data hold the bit depth and colour type. 8 and 6 mean eight bits
    // per channel, RGBA.
    EXPECT_EQ(chunks[0].second[8], 8) << "bit depth";
    EXPECT_EQ(chunks[0].second[9], 6) << "colour type RGBA";
    const std::vector<std::string> texts{
        "Thumb::URI" + std::string(1, '\0') + thumbnail_uri(map),
        "Thumb::MTime" + std::string(1, '\0') + std::to_string(map_stamp.mtime),
        "Thumb::Size" + std::string(1, '\0') + std::to_string(map_stamp.size)};
    for (std::size_t i = 0; i < texts.size(); ++i) {
        // The three text chunks come right after IHDR, in the order URI, MTime, Size. The loop
        // checks them by position.
        EXPECT_EQ(chunks[1 + i].first, "tEXt");
        EXPECT_EQ(text_of(chunks[1 + i].second), texts[i]);
    }
    EXPECT_EQ(chunks.back().first, "IEND");
    for (const auto& [type, data] : chunks) {
        // Only plain tEXt is allowed, with no compressed or international text.
        EXPECT_NE(type, "zTXt");
        EXPECT_NE(type, "iTXt");
    }

    // libpng drops a text chunk whose CRC is wrong, so Qt seeing the texts proves them sound.
    QImage decoded;
    ASSERT_TRUE(decoded.loadFromData(png.data(), static_cast<int>(png.size()), "PNG"));
    EXPECT_EQ(decoded.text("Thumb::URI").toStdString(), thumbnail_uri(map));
    EXPECT_EQ(decoded.text("Thumb::MTime").toStdString(), std::to_string(map_stamp.mtime));
    EXPECT_EQ(decoded.convertToFormat(QImage::Format_ARGB32), solid(128, 64, 0xff3080c0));

    // The picture is 0600. Every folder from `cache` down, including the size folder, is 0700.
    EXPECT_EQ(mode_of(entry_of(map, "normal")), 0600U);
    EXPECT_EQ(mode_of(root() / "normal"), 0700U);
    EXPECT_EQ(mode_of(root()), 0700U);
    EXPECT_EQ(mode_of(home_ / "cache"), 0700U);
    // Only the picture is left in the size folder, with no other file beside it.
    EXPECT_EQ(entries_below(root() / "normal"),
              std::vector<std::string>{thumbnail_file_name(thumbnail_uri(map))});
}

TEST_F(ThumbnailCacheTest, LookupFindsOnlyAPictureOfTheFileAsItIsNow) {
    const std::string map = write_map("a.w3x", 2, 24, false);
    const FileStamp now = stamp(map);
    ASSERT_TRUE(cache_.store(map, now, ThumbnailSize::large, solid(200, 100, 0xff102030)));

    const auto found = cache_.lookup(map, now, ThumbnailSize::large);
    ASSERT_EQ(found.state, CachedThumbnail::State::found);
    EXPECT_EQ(found.image, solid(200, 100, 0xff102030));

    // A change of one second either way, or of one byte in size, must make the entry count as
    // missing.
    const std::vector<FileStamp> changed{
        {now.mtime + 1, now.size}, {now.mtime - 1, now.size}, {now.mtime, now.size + 1}};
    for (const FileStamp& other : changed) {
        EXPECT_EQ(cache_.lookup(map, other, ThumbnailSize::large).state,
                  CachedThumbnail::State::missing)
            << other.mtime << " " << other.size;
    }
    // A picture stored as `large` does not answer a lookup for `normal`.
    EXPECT_EQ(cache_.lookup(map, now, ThumbnailSize::normal).state,
              CachedThumbnail::State::missing);
}

TEST_F(ThumbnailCacheTest, AnotherFilesPictureUnderTheNameDoesNotCount) {
    const std::string first = write_map("first.w3x", 3, 24, false);
    const std::string second = write_map("second.w3x", 4, 24, false);
    ASSERT_TRUE(cache_.store(first, stamp(first), ThumbnailSize::normal, solid(8, 8, 0xffff0000)));
    // The copy carries the first map's URI under the second map's name.
    fs::copy_file(entry_of(first, "normal"), entry_of(second, "normal"));
    // Same time and size, so only the URI tells them apart.
    EXPECT_EQ(cache_.lookup(second, stamp(first), ThumbnailSize::normal).state,
              CachedThumbnail::State::missing);
    EXPECT_EQ(cache_.lookup(first, stamp(first), ThumbnailSize::normal).state,
              CachedThumbnail::State::found);
}

TEST_F(ThumbnailCacheTest, PictureWithoutSizeChunkCountsWhenUriAndTimeMatch) {
    const std::string map = write_map("other-program.w3x", 5, 24, false);
    const FileStamp now = stamp(map);
    ASSERT_TRUE(cache_.store(map, now, ThumbnailSize::normal, solid(4, 4, 0xff00ff00)));
    const fs::path entry = entry_of(map, "normal");
    Bytes png = test::read_file_bytes(entry);
    // Rename the size chunk's key, as a writer that leaves it out would.
    const std::string key = "Thumb::Size";
    auto at = std::search(png.begin(), png.end(), key.begin(), key.end());
    ASSERT_NE(at, png.end());
    *(at + 6) = 'Z';
    test::write_file(entry, png);
    EXPECT_EQ(cache_.lookup(map, now, ThumbnailSize::normal).state, CachedThumbnail::State::found);
    // When there is no Size chunk, size is not compared: a stamp 7 bytes larger still finds the
    // picture.
    EXPECT_EQ(cache_.lookup(map, {now.mtime, now.size + 7}, ThumbnailSize::normal).state,
              CachedThumbnail::State::found);
}

// Rewrites the file at `entry` from its sound contents.
using Damage = void (*)(const fs::path& entry, const Bytes& sound);

struct DamageCase {
    const char* label;
    Damage damage;
};

class DamagedEntry : public ThumbnailCacheTest, public ::testing::WithParamInterface<DamageCase> {};

TEST_P(DamagedEntry, CountsAsMissingWithoutHarm) {
    const std::string map = write_map("damaged.w3x", 6, 24, false);
    const FileStamp now = stamp(map);
    ASSERT_TRUE(cache_.store(map, now, ThumbnailSize::normal, solid(64, 64, 0xff445566)));
    const fs::path entry = entry_of(map, "normal");
    const Bytes sound = test::read_file_bytes(entry);
    // The sound entry is removed first, so each damage case writes, links or creates at a free
    // name.
    fs::remove(entry);
    GetParam().damage(entry, sound);
    EXPECT_EQ(cache_.lookup(map, now, ThumbnailSize::normal).state,
              CachedThumbnail::State::missing);
}

INSTANTIATE_TEST_SUITE_P(
    , DamagedEntry,
    ::testing::Values(
        DamageCase{"without_its_end",
                   [](const fs::path& entry, const Bytes& sound) {
                       // The last 12 bytes are the empty IEND chunk: length, type and CRC with no
                       // data.
                       test::write_file(entry, std::span(sound).first(sound.size() - 12));
                   }},
        DamageCase{"cut_in_half",
                   [](const fs::path& entry, const Bytes& sound) {
                       test::write_file(entry, std::span(sound).first(sound.size() / 2));
                   }},
        DamageCase{"signature_only",
                   [](const fs::path& entry, const Bytes& sound) {
                       // Only the 8-byte PNG signature is left.
                       test::write_file(entry, std::span(sound).first(8));
                   }},
        DamageCase{"empty",
                   [](const fs::path& entry, const Bytes&) { test::write_file(entry, ""); }},
        DamageCase{"not_a_png",
                   [](const fs::path& entry, const Bytes&) {
                       test::write_file(entry, std::string_view("Thumb::URI file:///maps"));
                   }},
        DamageCase{"pixels_damaged",
                   [](const fs::path& entry, const Bytes& sound) {
                       Bytes broken = sound;
                       const std::string idat = "IDAT";
                       auto at =
                           std::search(broken.begin(), broken.end(), idat.begin(), idat.end());
                       // 36 bytes right after the IDAT type are set to 0xff, spoiling the
                       // compressed pixel data.
                       std::fill(at + 4, at + 40, std::uint8_t{0xff});
                       test::write_file(entry, broken);
                   }},
        DamageCase{"header_claims_a_huge_picture",
                   [](const fs::path& entry, const Bytes& sound) {
                       Bytes huge = sound;
                       // Offsets 16 and 20 are the IHDR width and height: 8 signature bytes, 4
                       // length bytes, then 4 type bytes.
                       write_u32_big_endian(huge, 16, 100000);
                       write_u32_big_endian(huge, 20, 100000);
                       test::write_file(entry, huge);
                   }},
        DamageCase{"larger_than_the_limit",
                   [](const fs::path& entry, const Bytes& sound) {
                       Bytes padded = sound;
                       // The entry is padded to one byte over max_cached_thumbnail_bytes, while
                       // its PNG content is left whole.
                       padded.resize(max_cached_thumbnail_bytes + 1, 0);
                       test::write_file(entry, padded);
                   }},
        DamageCase{"link_to_a_sound_picture_elsewhere",
                   [](const fs::path& entry, const Bytes& sound) {
                       const fs::path elsewhere =
                           entry.parent_path().parent_path() / "elsewhere.png";
                       test::write_file(elsewhere, sound);
                       fs::create_symlink(elsewhere, entry);
                   }},
        DamageCase{"folder",
                   [](const fs::path& entry, const Bytes&) { fs::create_directory(entry); }},
        DamageCase{"fifo",
                   [](const fs::path& entry, const Bytes&) { ::mkfifo(entry.c_str(), 0600); }}),
    [](const ::testing::TestParamInfo<DamageCase>& info) { return std::string(info.param.label); });

// ---- Failure entries and the whole job ----------------------------------------------------------

TEST_F(ThumbnailCacheTest, MapWithoutPictureIsRecordedAndRetriedOnlyAfterItChanges) {
    const std::string map = write_pictureless_map("bare.w3x");
    // A map without pictures gives no image and leaves a failure entry: a PNG that carries the
    // map's URI.
    EXPECT_TRUE(cached_map_thumbnail(cache_, map).isNull());
    const Bytes entry = test::read_file_bytes(failure_entry_of(map));
    QImage blank;
    ASSERT_TRUE(blank.loadFromData(entry.data(), static_cast<int>(entry.size()), "PNG"));
    EXPECT_EQ(blank.text("Thumb::URI").toStdString(), thumbnail_uri(map));
    EXPECT_EQ(mode_of(failure_entry_of(map)), 0600U);
    EXPECT_EQ(mode_of(failure_entry_of(map).parent_path()), 0700U);
    // The failure entry answers a lookup for the normal size with the `failed` state.
    EXPECT_EQ(cache_.lookup(map, stamp(map), ThumbnailSize::normal).state,
              CachedThumbnail::State::failed);

    // The same file gains a picture and a later time: drawn now.
    ASSERT_TRUE(write_map_file(map, "bare", landscape_members(7, 24, false)));
    // The stamp records whole seconds, so a rewrite in the same second could keep the old mtime
    // and still match the failure entry. Pushing mtime 5 seconds forward makes the map count as
    // changed. UTIME_OMIT leaves the access time alone.
    const timespec later[2] = {{0, UTIME_OMIT}, {stamp(map).mtime + 5, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, map.c_str(), later, 0), 0);
    const QImage drawn = cached_map_thumbnail(cache_, map);
    ASSERT_FALSE(drawn.isNull());
    EXPECT_EQ(cache_.lookup(map, stamp(map), ThumbnailSize::normal).state,
              CachedThumbnail::State::found);
}

TEST_F(ThumbnailCacheTest, MatchingFailureEntryIsHonouredEvenForAMapWithAPicture) {
    const std::string map = write_map("recorded.w3x", 8, 24, true);
    ASSERT_TRUE(cache_.store_failure(map, stamp(map)));
    // A matching failure entry is honoured even though this map has a preview: no picture is drawn
    // and no normal entry is written.
    EXPECT_TRUE(cached_map_thumbnail(cache_, map).isNull());
    EXPECT_FALSE(fs::exists(entry_of(map, "normal")));
}

TEST_F(ThumbnailCacheTest, WholeJobDrawsFitsStoresAndThenReadsTheCache) {
    const std::string map = write_map("job.w3x", 9, 32, true);
    const auto full = draw_map_picture(map);
    ASSERT_TRUE(full.has_value());
    // At more than 128 wide, the full picture really has to be scaled down for each size.
    ASSERT_GT(full->width(), 128);
    for (const ThumbnailSize size : {ThumbnailSize::normal, ThumbnailSize::large}) {
        const QImage expected = scale_to_fit(*full, thumbnail_side(size));
        EXPECT_EQ(cached_map_thumbnail(cache_, map, size).convertToFormat(QImage::Format_ARGB32),
                  expected.convertToFormat(QImage::Format_ARGB32));
        EXPECT_TRUE(fs::exists(entry_of(map, thumbnail_folder_name(size))));
    }
    // A picture put in the cache by someone else for the same file is what comes back now.
    ASSERT_TRUE(cache_.store(map, stamp(map), ThumbnailSize::normal, solid(5, 7, 0xff0000ff)));
    EXPECT_EQ(cached_map_thumbnail(cache_, map), solid(5, 7, 0xff0000ff));
}

TEST_F(ThumbnailCacheTest, GoneFileGivesNothingAndRecordsNothing) {
    const std::string map = maps_.file("gone.w3x");
    // A file that does not exist gets no failure entry, so it is tried again once it appears.
    EXPECT_TRUE(cached_map_thumbnail(cache_, map).isNull());
    EXPECT_FALSE(fs::exists(failure_entry_of(map)));
}

// ---- A cache folder someone else controls -------------------------------------------------------

struct HostileCase {
    const char* label;
    // Links part of the cache to `elsewhere` before anything is written.
    void (*plant)(const fs::path& root, const fs::path& elsewhere);
};

class HostileCache : public ThumbnailCacheTest,
                     public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileCache, NothingIsWrittenElsewhereAndThePictureStillComes) {
    const fs::path elsewhere = home_ / "elsewhere";
    fs::create_directories(elsewhere);
    // Only the parent of the root is made, so a plant can create the root itself as a link.
    fs::create_directories(root().parent_path());
    GetParam().plant(root(), elsewhere);
    const std::string map = write_map("victim.w3x", 10, 24, false);
    const std::string bare = write_pictureless_map("bare.w3x");

    // One map with a picture and one without reach both the picture entries and the failure
    // entries. The picture still arrives even though it cannot be stored.
    EXPECT_FALSE(cached_map_thumbnail(cache_, map).isNull());
    EXPECT_TRUE(cached_map_thumbnail(cache_, bare).isNull());
    EXPECT_EQ(entries_below(elsewhere), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(
    , HostileCache,
    ::testing::Values(HostileCase{"root_is_a_link",
                                  [](const fs::path& root, const fs::path& elsewhere) {
                                      fs::create_directory_symlink(elsewhere, root);
                                  }},
                      HostileCase{"size_folder_and_fail_folder_are_links",
                                  [](const fs::path& root, const fs::path& elsewhere) {
                                      fs::create_directory(root);
                                      ::chmod(root.c_str(), 0700);
                                      fs::create_directory_symlink(elsewhere, root / "normal");
                                      fs::create_directory_symlink(elsewhere, root / "fail");
                                  }},
                      HostileCase{"version_folder_is_a_link",
                                  [](const fs::path& root, const fs::path& elsewhere) {
                                      fs::create_directories(root / "fail");
                                      ::chmod(root.c_str(), 0700);
                                      ::chmod((root / "fail").c_str(), 0700);
                                      fs::create_directory_symlink(
                                          elsewhere,
                                          root / "fail" /
                                              (std::string("keldra-") + program_version_number));
                                  }}),
    [](const ::testing::TestParamInfo<HostileCase>& info) {
        return std::string(info.param.label);
    });

TEST_F(ThumbnailCacheTest, FolderOthersMayWriteIsNotUsed) {
    fs::create_directories(root() / "normal");
    ::chmod(root().c_str(), 0700);
    ::chmod((root() / "normal").c_str(), 0777);
    const std::string map = write_map("shared.w3x", 11, 24, false);
    EXPECT_FALSE(cached_map_thumbnail(cache_, map).isNull());
    EXPECT_EQ(entries_below(root() / "normal"), std::vector<std::string>{});
}

TEST_F(ThumbnailCacheTest, LinkPlantedAtTheNameIsReplacedNotFollowed) {
    const std::string map = write_map("planted.w3x", 12, 24, false);
    fs::create_directories(root() / "normal");
    ::chmod(root().c_str(), 0700);
    ::chmod((root() / "normal").c_str(), 0700);
    const fs::path precious = home_ / "precious.txt";
    test::write_file(precious, std::string_view("keep me"));
    // A link sits at the exact name the picture would get, pointing at a file outside the cache.
    fs::create_symlink(precious, entry_of(map, "normal"));

    EXPECT_FALSE(cached_map_thumbnail(cache_, map).isNull());
    // The link's target keeps its contents, and the name becomes a regular file that lookup finds.
    EXPECT_EQ(test::read_file(precious), "keep me");
    EXPECT_FALSE(fs::is_symlink(entry_of(map, "normal")));
    EXPECT_EQ(cache_.lookup(map, stamp(map), ThumbnailSize::normal).state,
              CachedThumbnail::State::found);
}

TEST_F(ThumbnailCacheTest, ReadOnlyCacheCostsOnlyTheStoring) {
    fs::create_directories(root() / "normal");
    ::chmod(root().c_str(), 0700);
    ::chmod((root() / "normal").c_str(), 0700);
    test::ReadOnlyFolder read_only(root() / "normal");
    // When the folder stays writable for the test, for example because of the process's
    // privileges, there is nothing to check, so the test is skipped.
    if (!read_only.effective()) {
        GTEST_SKIP() << "this system lets the test write into a read-only folder";
    }
    const std::string map = write_map("readonly.w3x", 13, 24, false);
    // The picture still arrives, and the only cost is that nothing is written to the read-only
    // folder.
    EXPECT_FALSE(cached_map_thumbnail(cache_, map).isNull());
    EXPECT_EQ(entries_below(root() / "normal"), std::vector<std::string>{});
}

TEST_F(ThumbnailCacheTest, RelativePathIsNeitherStoredNorLookedUp) {
    // A URI needs the absolute path; a relative one would name another file after a folder change.
    const FileStamp any{1700000000, 1234};
    // A relative path is refused by store, store_failure and lookup alike. The cache root is never
    // even created.
    EXPECT_FALSE(
        cache_.store("maps/relative.w3x", any, ThumbnailSize::normal, solid(4, 4, 0xff000000)));
    EXPECT_FALSE(cache_.store_failure("maps/relative.w3x", any));
    EXPECT_EQ(cache_.lookup("maps/relative.w3x", any, ThumbnailSize::normal).state,
              CachedThumbnail::State::missing);
    EXPECT_FALSE(fs::exists(root()));
}

} // namespace
} // namespace keldra
