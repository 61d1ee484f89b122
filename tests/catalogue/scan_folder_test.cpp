/*
 * Checks the folder scan, which opens one folder and walks its listing. Each regular file whose
 * name passes is_map_file_name goes to a callback as a ScanEntry, which carries the folder's
 * descriptor and the file name. The scan returns completed, stopped or folder_unreadable.
 * is_map_file_name is tested alone with a case table. The scan tests cover a hostile folder built
 * by the support code, names that are not UTF-8, unreadable files and folders, the stop flag's
 * timing, and the folder being removed or replaced while it is scanned.
 */
#include "catalogue/map_header.h"
#include "catalogue/row_name.h"
#include "catalogue/scan_folder.h"
#include "platform/text_encoding.h"
#include "support/hostile_folder.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace keldra {
namespace {

using test::map_file_bytes;
using test::TempFolder;
using test::write_file;
using Rows = std::vector<std::pair<std::string, std::string>>;

// outcome is what scan_folder returned; rows holds file and map name pairs in the order they were
// handed on.
struct ScanResult {
    ScanOutcome outcome;
    Rows rows;
};

// What the map list would get: the scan with the row names, as the worker reads them, only
// without an archive reader (the hostile folder's archives have no readable map info anyway).
ScanResult scan_rows(const std::string& folder, const std::atomic<int>& stop_flag) {
    // The outcome starts as completed and is always overwritten by the scan's result.
    ScanResult result{ScanOutcome::completed, {}};
    Gb2312Codec codec;
    // Each row is read through entry.folder_fd, so the file name resolves in the folder the scan
    // opened. The empty reader gives archives an empty name.
    result.outcome = scan_folder(folder, stop_flag, [&](const ScanEntry& entry) {
        if (auto row_name = read_row_name_at(entry.folder_fd, folder, entry.file_name, {}, codec))
            result.rows.emplace_back(entry.file_name, row_name->map_name);
    });
    return result;
}

// taken is the expected result of is_map_file_name for name.
struct NameCase {
    const char* label;
    std::string name;
    bool taken;
};

void PrintTo(const NameCase& test_case, std::ostream* out) {
    *out << test_case.label;
}

class MapFileName : public testing::TestWithParam<NameCase> {};

TEST_P(MapFileName, TakesDotW3PlusOneCharacter) {
    EXPECT_EQ(is_map_file_name(GetParam().name), GetParam().taken);
}

// The rule these cases fix: ".w3" in any letter case, then exactly one more character. That
// character can be one byte of any value or one multibyte UTF-8 character, but never two. Nothing
// is needed before the dot, so ".w3m" counts, but the dot is required.
INSTANTIATE_TEST_SUITE_P(
    Cases, MapFileName,
    testing::Values(NameCase{"w3m", "a.w3m", true}, NameCase{"w3x_capitals", "A.W3X", true},
                    NameCase{"mixed_case", "a.W3m", true}, NameCase{"only_extension", ".w3m", true},
                    NameCase{"any_last_byte", "a.w3\xFF", true},
                    NameCase{"chinese_last_character", "a.w3图", true},
                    NameCase{"digit_last", "a.w31", true}, NameCase{"no_last", "a.w3", false},
                    NameCase{"two_last", "a.w3mm", false}, NameCase{"wrong_digit", "a.w4m", false},
                    NameCase{"no_dot", "aw3m", false}, NameCase{"short", "w3m", false},
                    NameCase{"empty", "", false}, NameCase{"other", "a.txt", false},
                    NameCase{"two_characters_utf8", "a.w3éé", false}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(ScanFolder, ListsOnlyMapsOfAHostileFolderInListingOrder) {
    const TempFolder folder;
    // The expected rows follow the directory listing order given by the support code, not sorted
    // order.
    const Rows expected = test::in_listing_order(folder.path(), test::make_hostile_folder(folder));
    const std::atomic<int> stop_flag{0};
    const ScanResult result = scan_rows(folder.folder(), stop_flag);
    EXPECT_EQ(result.outcome, ScanOutcome::completed);
    EXPECT_EQ(result.rows, expected);
}

// Everything that is not a regular file is left out before it is opened; regular files with map
// names are handed on whatever they hold.
TEST(ScanFolder, HandsOnOnlyRegularFilesWithMapNames) {
    const TempFolder folder;
    test::make_hostile_folder(folder);
    std::vector<std::string> expected;
    // Only regular files with map names, in listing order, are expected to be handed on.
    for (const std::string& name : test::entries_in_listing_order(folder.path())) {
        if (is_map_file_name(name) && std::filesystem::is_regular_file(folder / name))
            expected.push_back(name);
    }
    const std::atomic<int> stop_flag{0};
    std::vector<std::string> handed_on;
    scan_folder(folder.folder(), stop_flag,
                [&](const ScanEntry& entry) { handed_on.emplace_back(entry.file_name); });
    EXPECT_EQ(handed_on, expected);
    // These entries are never handed on, whatever the support code placed behind their names.
    for (const char* never : {"pipe.w3m", "Campaign.w3m", "folder-link.w3m", "broken.w3m"})
        EXPECT_EQ(std::count(handed_on.begin(), handed_on.end(), never), 0) << never;
    // A regular file with a map name is handed on exactly once, whatever it holds.
    EXPECT_EQ(std::count(handed_on.begin(), handed_on.end(), "text.w3m"), 1);
}

TEST(ScanFolder, NameThatIsNotUtf8StaysReachable) {
    const TempFolder folder;
    write_file(folder / test::not_utf8_name, map_file_bytes("Raw"));
    const std::atomic<int> stop_flag{0};
    const ScanResult result = scan_rows(folder.folder(), stop_flag);
    ASSERT_EQ(result.rows.size(), 1u);
    // The handed-on name, appended to folder.folder(), still reaches the file. So the scan passes
    // the raw name bytes through unconverted.
    EXPECT_EQ(read_map_header(folder.folder() + result.rows[0].first).map_name, "Raw");
}

TEST(ScanFolder, UnreadableFileGetsNoRow) {
    if (::geteuid() == 0)
        GTEST_SKIP() << "root reads a file whatever its mode";
    const TempFolder folder;
    write_file(folder / "locked.w3m", map_file_bytes("Locked"));
    write_file(folder / "open.w3m", map_file_bytes("Open"));
    ::chmod((folder / "locked.w3m").c_str(), 0);
    const std::atomic<int> stop_flag{0};
    // The unreadable file gets no row, but the scan goes on to the readable one.
    EXPECT_EQ(scan_rows(folder.folder(), stop_flag).rows, (Rows{{"open.w3m", "Open"}}));
}

TEST(ScanFolder, FolderThatCannotBeOpened) {
    const TempFolder folder;
    write_file(folder / "file.w3m", map_file_bytes("File"));
    const std::atomic<int> stop_flag{0};
    for (const std::string& path :
         {(folder / "missing").string(), (folder / "file.w3m").string(), std::string()}) {
        int calls = 0;
        EXPECT_EQ(scan_folder(path, stop_flag, [&](const ScanEntry&) { ++calls; }),
                  ScanOutcome::folder_unreadable)
            << path;
        EXPECT_EQ(calls, 0);
    }
}

TEST(ScanFolder, EmptyFolderCompletes) {
    const TempFolder folder;
    const std::atomic<int> stop_flag{0};
    const ScanResult result = scan_rows(folder.folder(), stop_flag);
    EXPECT_EQ(result.outcome, ScanOutcome::completed);
    EXPECT_TRUE(result.rows.empty());
}

TEST(ScanFolder, FolderPathWithoutTrailingSlash) {
    const TempFolder folder;
    write_file(folder / "a.w3m", map_file_bytes("A"));
    const std::atomic<int> stop_flag{0};
    // folder.path() has no trailing separator, and the scan must still join names correctly.
    EXPECT_EQ(scan_rows(folder.path().string(), stop_flag).rows, (Rows{{"a.w3m", "A"}}));
}

void make_maps(const TempFolder& folder, int count) {
    for (int i = 0; i < count; ++i)
        write_file(folder / ("m" + std::to_string(i) + ".w3m"), map_file_bytes("M"));
}

TEST(ScanFolderStop, StopFlagBeforeTheFirstFileReadsNothing) {
    const TempFolder folder;
    make_maps(folder, 3);
    // The flag is already set, so the scan stops before handing on any file.
    const std::atomic<int> stop_flag{1};
    int calls = 0;
    EXPECT_EQ(scan_folder(folder.folder(), stop_flag, [&](const ScanEntry&) { ++calls; }),
              ScanOutcome::stopped);
    EXPECT_EQ(calls, 0);
}

TEST(ScanFolderStop, StopFlagIsReadBeforeEachFile) {
    const TempFolder folder;
    make_maps(folder, 5);
    std::atomic<int> stop_flag{0};
    int calls = 0;
    const ScanOutcome outcome = scan_folder(folder.folder(), stop_flag, [&](const ScanEntry&) {
        // Setting the flag during the second file stops the scan before the third of five, so the
        // result is stopped.
        if (++calls == 2)
            stop_flag.store(1);
    });
    EXPECT_EQ(outcome, ScanOutcome::stopped);
    EXPECT_EQ(calls, 2);
}

// The enumeration running out decides completion, whatever the flag holds by then.
TEST(ScanFolderStop, StopDuringTheLastFileStillCompletes) {
    const TempFolder folder;
    make_maps(folder, 1);
    std::atomic<int> stop_flag{0};
    // With one file, the listing runs out before the next check, so a flag set during that file
    // still gives completed.
    EXPECT_EQ(
        scan_folder(folder.folder(), stop_flag, [&](const ScanEntry&) { stop_flag.store(1); }),
        ScanOutcome::completed);
}

TEST(ScanFolderChanges, FolderRemovedMidScanEnds) {
    const TempFolder parent;
    const auto folder = parent / "maps";
    std::filesystem::create_directory(folder);
    for (int i = 0; i < 200; ++i)
        write_file(folder / ("m" + std::to_string(i) + ".w3m"), map_file_bytes("M"));
    const std::atomic<int> stop_flag{0};
    int calls = 0;
    int rows = 0;
    const ScanOutcome outcome =
        scan_folder(folder.string() + "/", stop_flag, [&](const ScanEntry& entry) {
            // The folder and its files are removed during the first callback. Entries already
            // listed may still be handed on (calls ≤ 200), but every read through folder_fd fails.
            if (++calls == 1)
                std::filesystem::remove_all(folder);
            if (read_map_header_at(entry.folder_fd, std::string(entry.file_name)).start !=
                MapStart::other)
                ++rows;
        });
    // Running out of entries is still completion, even though the folder is gone.
    EXPECT_EQ(outcome, ScanOutcome::completed);
    EXPECT_LE(calls, 200);
    EXPECT_EQ(rows, 0);
}

// Renaming the folder and putting another one at its path does not switch the scan over.
TEST(ScanFolderChanges, ScanReadsTheFolderItStartedOn) {
    const TempFolder parent;
    const auto folder = parent / "maps";
    std::filesystem::create_directory(folder);
    for (int i = 0; i < 20; ++i)
        write_file(folder / ("m" + std::to_string(i) + ".w3m"), map_file_bytes("Original"));
    const std::atomic<int> stop_flag{0};
    Rows rows;
    const ScanOutcome outcome =
        scan_folder(folder.string() + "/", stop_flag, [&](const ScanEntry& entry) {
            // On the first file, the folder is moved away and a new one with the same names is
            // made at its path.
            if (rows.empty()) {
                std::filesystem::rename(folder, parent / "moved");
                std::filesystem::create_directory(folder);
                for (int i = 0; i < 20; ++i)
                    write_file(folder / ("m" + std::to_string(i) + ".w3m"),
                               map_file_bytes("Impostor"));
            }
            const std::string name(entry.file_name);
            const MapHeader header = read_map_header_at(entry.folder_fd, name);
            rows.emplace_back(name,
                              header.start == MapStart::header_block ? header.map_name : "none");
        });
    EXPECT_EQ(outcome, ScanOutcome::completed);
    ASSERT_EQ(rows.size(), 20u);
    // Every read went through the descriptor of the moved folder, so none sees "Impostor".
    for (const auto& row : rows)
        EXPECT_EQ(row.second, "Original") << row.first;
}

} // namespace
} // namespace keldra
