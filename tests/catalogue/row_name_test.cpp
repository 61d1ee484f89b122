/*
 * Checks how a map file gets its list row name and in what order rows come out. read_row_name_at
 * takes the name from the HM3W header, or, for a file that starts with the archive identifier,
 * asks a MapInfoNameReader callback. Colour codes are stripped, and names the Gb2312Codec cannot
 * take are emptied. RowNamer gathers archive files into groups, names each group through a
 * callback on other threads, and hands rows out in the order their files were added. Header rows
 * wait behind unnamed groups. The concurrency tests use promises to prove that naming overlaps the
 * scan or other groups: a sequential namer would see the wait time out.
 */
#include "catalogue/row_name.h"
#include "platform/file_descriptor.h"
#include "platform/text_encoding.h"
#include "support/test_folder.h"

#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <map>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace keldra {

// Lets gtest print a RowName, showing its source as a word.
void PrintTo(const RowName& row_name, std::ostream* out) {
    *out << (row_name.source == NameSource::header ? "header" : "map_info") << " \""
         << row_name.map_name << '"';
}

namespace {

using test::map_file_bytes;
using test::TempFolder;
using test::write_file;
using namespace std::string_literals;

// Carries the archive identifier followed by bytes that no archive reader could use. Names for
// these files come only from the test callbacks.
const std::string archive_bytes = "MPQ\x1A\x20\0\0\0garbage"s;

// What the namers' map info readers below give: "Name " and the file's name, for each path.
std::vector<std::string> names_of(const std::vector<std::string>& paths) {
    // Each path becomes "Name " plus its file name, so every row can be checked against its own
    // file after grouping.
    std::vector<std::string> names;
    names.reserve(paths.size());
    for (const std::string& path : paths) {
        names.push_back("Name " + std::filesystem::path(path).filename().string());
    }
    return names;
}

// The directory descriptor that the *_at readers resolve file names against. O_DIRECTORY makes the
// open fail on anything but a directory.
FileDescriptor open_folder(const TempFolder& folder) {
    return FileDescriptor(::open(folder.path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
}

// reads_map_info says whether the callback must be asked. A row of nullopt means the file gets no
// row.
struct RowNameCase {
    const char* label;
    std::string file_bytes;
    std::string map_info_name;  // what the map info reader gives
    std::optional<RowName> row; // std::nullopt: no row
    bool reads_map_info;
};

void PrintTo(const RowNameCase& test_case, std::ostream* out) {
    *out << test_case.label;
}

// A header file never asks the callback, so "Ignored" never shows up. An archive with an
// unresolved TRIGSTR_ string keeps it as plain text. An archive whose callback gives an unusable
// or empty name still gets a row, with an empty map_info name. Files with neither identifier, in
// either case, get no row.
std::vector<RowNameCase> row_name_cases() {
    // Builds the expected map_info result, where coloured_name is set only when codes were
    // stripped.
    const auto from_map_info = [](std::string name, std::string coloured_name = {}) {
        return RowName{std::move(name), NameSource::map_info, std::move(coloured_name)};
    };
    return {
        {"header_name", map_file_bytes("|cffff0000Red|r Map"), "Ignored",
         RowName{"Red Map", NameSource::header, "|cffff0000Red|r Map"}, false},
        {"header_without_name", "HM3W", "Ignored", RowName{"", NameSource::header}, false},
        {"plain_map_info_name", archive_bytes, "Footmen Frenzy", from_map_info("Footmen Frenzy"),
         true},
        {"colour_codes", archive_bytes, "|cffffcc00Twisted|r Meadows|R",
         from_map_info("Twisted Meadows", "|cffffcc00Twisted|r Meadows|R"), true},
        {"chinese_name", archive_bytes, "澄海|cff00ff003C|r地图",
         from_map_info("澄海3C地图", "澄海|cff00ff003C|r地图"), true},
        // Codes in a name the list cannot show are not drawn either.
        {"colour_codes_outside_gb2312", archive_bytes, "|cffff0000\xED\x95\x9C", from_map_info(""),
         true},
        {"unresolved_trigger_string", archive_bytes, "TRIGSTR_007", from_map_info("TRIGSTR_007"),
         true},
        {"hangul_name", archive_bytes, "\xED\x95\x9C\xEA\xB5\xAD", from_map_info(""), true},
        {"invalid_utf8", archive_bytes, "Map\xFF", from_map_info(""), true},
        {"no_map_info", archive_bytes, "", from_map_info(""), true},
        {"small_letters_archive", "mpq\x1A\0\0\0\0"s, "Ignored", std::nullopt, false},
        {"small_letters_header", "hm3w\0\0\0\0Name\0"s, "Ignored", std::nullopt, false},
        {"replay", "Warcraft III recorded game\x1A\0"s, "Ignored", std::nullopt, false},
        {"empty_file", "", "Ignored", std::nullopt, false},
    };
}

class RowNameOfFile : public testing::TestWithParam<RowNameCase> {};

// Runs each RowNameCase against a real file and checks both the result and which path, if any, the
// callback was given.
TEST_P(RowNameOfFile, ComesFromTheHeaderOrTheMapInfoOfAnArchive) {
    const TempFolder folder;
    write_file(folder / "map.w3x", GetParam().file_bytes);
    const FileDescriptor folder_fd = open_folder(folder);
    ASSERT_TRUE(folder_fd.is_open());
    std::vector<std::string> asked;
    // Records each path the callback is asked for and answers with the case's name.
    const MapInfoNameReader reader = [&](const std::string& map_path) {
        asked.push_back(map_path);
        return GetParam().map_info_name;
    };
    Gb2312Codec codec;
    // The same folder is spelled two ways, as the path object's string and as folder.folder().
    // Either way, the callback must get the same joined path, folder / "map.w3x".
    for (const std::string& folder_path : {folder.path().string(), folder.folder()}) {
        asked.clear();
        EXPECT_EQ(read_row_name_at(folder_fd.get(), folder_path, "map.w3x", reader, codec),
                  GetParam().row)
            << folder_path;
        // Archive cases ask exactly once with the full path; every other case never asks.
        const std::vector<std::string> expected_asked =
            GetParam().reads_map_info ? std::vector<std::string>{(folder / "map.w3x").string()}
                                      : std::vector<std::string>{};
        EXPECT_EQ(asked, expected_asked) << folder_path;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, RowNameOfFile, testing::ValuesIn(row_name_cases()),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(RowName, WithoutAMapInfoReaderAnArchiveStillGetsARowWithoutAName) {
    const TempFolder folder;
    write_file(folder / "map.w3m", archive_bytes);
    const FileDescriptor folder_fd = open_folder(folder);
    Gb2312Codec codec;
    // An empty MapInfoNameReader still gives an archive a row, with an empty name, instead of
    // dropping it.
    EXPECT_EQ(read_row_name_at(folder_fd.get(), folder.folder(), "map.w3m", {}, codec),
              (RowName{"", NameSource::map_info}));
}

// Rows come out in the order their files went in, archive files named a group at a time; one
// archive file among many others holds back at most 8 rows per group place, never the whole scan.
TEST(RowNamer, GroupsKeepTheOrderAndAFewArchivesHoldBackOnlyAFewRows) {
    const TempFolder folder;
    write_file(folder / "archive.w3x", archive_bytes);
    for (int i = 0; i < 100; ++i) {
        write_file(folder / ("header" + std::to_string(i) + ".w3x"),
                   map_file_bytes("H" + std::to_string(i)));
    }
    const FileDescriptor folder_fd = open_folder(folder);
    std::vector<std::size_t> group_sizes;
    RowNamer namer(
        [&](const std::vector<std::string>& paths) {
            group_sizes.push_back(paths.size());
            // Every path gets the same name, so only the order and the source of each row are
            // checked.
            return std::vector<std::string>(paths.size(), "From map info");
        },
        {.first_group = 4});
    Gb2312Codec codec;
    std::vector<NamedRow> ready;
    namer.add(folder_fd.get(), folder.folder(), "archive.w3x", codec, ready);
    std::size_t added = 1;
    // The loop stops once anything is ready. added counts the archive plus every header added,
    // since ++added runs after each add.
    for (int i = 0; i < 100 && ready.empty(); ++i, ++added) {
        namer.add(folder_fd.get(), folder.folder(), "header" + std::to_string(i) + ".w3x", codec,
                  ready);
    }
    // The archive plus 31 headers make 32 waiting rows, the 4 × 8 cap. At that point the one-file
    // group is named and everything waiting is released.
    EXPECT_EQ(added, 32U) << "4 group places x 8 rows wait at most";
    ASSERT_EQ(ready.size(), 32U);
    EXPECT_EQ(ready[0].file_name, "archive.w3x");
    EXPECT_EQ(ready[0].name, (RowName{"From map info", NameSource::map_info}));
    EXPECT_EQ(ready[31].file_name, "header30.w3x");
    EXPECT_EQ(ready[31].name, (RowName{"H30", NameSource::header}));
    // A single group of one file was named; header files never reach the callback.
    EXPECT_EQ(group_sizes, (std::vector<std::size_t>{1}));
    namer.add(folder_fd.get(), folder.folder(), "header31.w3x", codec, ready);
    EXPECT_EQ(ready.size(), 33U) << "with nothing waiting, a header row goes at once";
}

// A full group is named while the scan goes on: the reads of the first group wait until the scan
// has handed over a file after it, which a namer that names a group before it takes the next file
// would never do. Two full groups may be with the namer's thread; a third waits for the first.
// Rows still come out in order, each with its own name, once their group is named.
TEST(RowNamer, AGroupIsNamedWhileTheScanGathersTheNext) {
    // With groups of 2, the files form the groups {a0,a1}, {a2,a3}, {a4,a5} and {a6}, with h0
    // waiting between the first two.
    const TempFolder folder;
    const std::vector<std::string> files = {"a0.w3x", "a1.w3x", "h0.w3x", "a2.w3x",
                                            "a3.w3x", "a4.w3x", "a5.w3x", "a6.w3x"};
    for (const std::string& file : files) {
        write_file(folder / file, file.starts_with('h') ? map_file_bytes("Header") : archive_bytes);
    }
    const FileDescriptor folder_fd = open_folder(folder);
    // The promise is fulfilled on the test thread after a1 is added. The first group's callback
    // sees it ready only if it runs while add keeps returning to the scan.
    std::promise<void> scan_went_on;
    const std::shared_future<void> went_on = scan_went_on.get_future().share();
    std::mutex mutex;
    std::vector<std::size_t> group_sizes;
    bool first_group_overlapped = false;
    bool first_group_on_scan_thread = true;
    const auto scan_thread = std::this_thread::get_id();
    RowNamer namer(
        [&](const std::vector<std::string>& paths) {
            // Each callback call is recorded under the mutex, because it runs off the test thread
            // and the test reads the records later.
            bool first = false;
            {
                const std::scoped_lock lock(mutex);
                first = group_sizes.empty();
                group_sizes.push_back(paths.size());
            }
            if (first) {
                // Not a time bound: a namer that waits here for its own reads would never end.
                const bool overlapped =
                    went_on.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
                const std::scoped_lock lock(mutex);
                first_group_overlapped = overlapped;
                // Records whether the first group was named on the thread that called add.
                first_group_on_scan_thread = std::this_thread::get_id() == scan_thread;
            }
            return names_of(paths);
        },
        {.first_group = 2});
    Gb2312Codec codec;
    std::vector<NamedRow> ready;
    namer.add(folder_fd.get(), folder.folder(), "a0.w3x", codec, ready);
    namer.add(folder_fd.get(), folder.folder(), "a1.w3x", codec, ready);
    // The first group is already full and handed over when the scan moves on.
    scan_went_on.set_value();
    EXPECT_TRUE(ready.empty());
    namer.add(folder_fd.get(), folder.folder(), "h0.w3x", codec, ready);
    EXPECT_TRUE(ready.empty()) << "a header row waits behind the group being named";
    namer.add(folder_fd.get(), folder.folder(), "a2.w3x", codec, ready);
    namer.add(folder_fd.get(), folder.folder(), "a3.w3x", codec, ready);
    namer.add(folder_fd.get(), folder.folder(), "a4.w3x", codec, ready);
    EXPECT_TRUE(ready.empty()) << "two groups are being named";
    namer.add(folder_fd.get(), folder.folder(), "a5.w3x", codec, ready);
    // Adding a5 fills a third group while two are still out. add waits for the first, then
    // releases a0, a1 and h0.
    EXPECT_EQ(ready.size(), 3U) << "the third full group hands on the rows of the first";
    namer.add(folder_fd.get(), folder.folder(), "a6.w3x", codec, ready);
    // Hands over the partial group {a6}, waits for every group to be named and appends the
    // remaining rows in order.
    namer.flush(codec, ready);

    std::vector<std::pair<std::string, RowName>> rows;
    for (const NamedRow& row : ready) {
        rows.emplace_back(row.file_name, row.name);
    }
    const auto from_map_info = [](const std::string& file) {
        return RowName{"Name " + file, NameSource::map_info};
    };
    EXPECT_EQ(rows, (std::vector<std::pair<std::string, RowName>>{
                        {"a0.w3x", from_map_info("a0.w3x")},
                        {"a1.w3x", from_map_info("a1.w3x")},
                        {"h0.w3x", RowName{"Header", NameSource::header}},
                        {"a2.w3x", from_map_info("a2.w3x")},
                        {"a3.w3x", from_map_info("a3.w3x")},
                        {"a4.w3x", from_map_info("a4.w3x")},
                        {"a5.w3x", from_map_info("a5.w3x")},
                        {"a6.w3x", from_map_info("a6.w3x")},
                    }));
    // The lock pairs with the callback's writes on the namer's threads.
    const std::scoped_lock lock(mutex);
    // The trailing 1 is the partial group that flush sent.
    EXPECT_EQ(group_sizes, (std::vector<std::size_t>{2, 2, 2, 1}));
    // The wait succeeded, so the first group was named after the scan had moved past it.
    EXPECT_TRUE(first_group_overlapped);
    EXPECT_FALSE(first_group_on_scan_thread);
}

// Groups grow from the first size to the largest, doubling with each group a thread takes, and
// rows keep their order and names across the growing groups.
TEST(RowNamer, GroupsGrowToTheLargestSize) {
    const TempFolder folder;
    std::vector<std::string> files;
    for (int i = 0; i < 40; ++i) {
        files.push_back("a" + std::to_string(i) + ".w3x");
        write_file(folder / files.back(), archive_bytes);
    }
    const FileDescriptor folder_fd = open_folder(folder);
    std::mutex mutex;
    // Keyed by each group's first file, because with two threads the callbacks can finish in
    // either order.
    std::map<std::string, std::size_t> group_sizes; // by the group's first file; threads race

    RowNamer namer(
        [&](const std::vector<std::string>& paths) {
            {
                const std::scoped_lock lock(mutex);
                group_sizes[std::filesystem::path(paths.front()).filename().string()] =
                    paths.size();
            }
            return names_of(paths);
        },
        {.first_group = 2, .largest_group = 8, .threads = 2});
    Gb2312Codec codec;
    std::vector<NamedRow> ready;
    for (const std::string& file : files) {
        namer.add(folder_fd.get(), folder.folder(), file, codec, ready);
    }
    namer.flush(codec, ready);

    // Rows come out in the order added, each with its own name, even across groups named on
    // different threads.
    ASSERT_EQ(ready.size(), files.size());
    for (std::size_t index = 0; index < files.size(); ++index) {
        EXPECT_EQ(ready[index].file_name, files[index]);
        EXPECT_EQ(ready[index].name.map_name, "Name " + files[index]);
    }
    const std::scoped_lock lock(mutex);
    EXPECT_EQ(group_sizes, (std::map<std::string, std::size_t>{{"a0.w3x", 2},
                                                               {"a2.w3x", 4},
                                                               {"a6.w3x", 8},
                                                               {"a14.w3x", 8},
                                                               {"a22.w3x", 8},
                                                               {"a30.w3x", 8},
                                                               {"a38.w3x", 2}}));
}

// With two naming threads, groups go to them in turn and are named at once: the first group's
// reads wait until the second group's have begun, which one thread naming one group after another
// would never let happen. Rows still come out in scan order with their own names.
TEST(RowNamer, TwoNamingThreadsNameTwoGroupsAtOnceAndKeepTheOrder) {
    const TempFolder folder;
    // With groups of 2, the callback is called three times, for {a0,a1}, {a2,a3} and, at flush,
    // {a4}.
    const std::vector<std::string> files = {"a0.w3x", "a1.w3x", "h0.w3x",
                                            "a2.w3x", "a3.w3x", "a4.w3x"};
    for (const std::string& file : files) {
        write_file(folder / file, file.starts_with('h') ? map_file_bytes("Header") : archive_bytes);
    }
    const FileDescriptor folder_fd = open_folder(folder);
    std::promise<void> second_began;
    const std::shared_future<void> began = second_began.get_future().share();
    std::mutex mutex;
    std::vector<std::thread::id> threads;
    bool groups_overlapped = false;
    RowNamer namer(
        [&](const std::vector<std::string>& paths) {
            // Numbers the calls by arrival under the mutex, so exactly one call takes each role.
            std::size_t call = 0;
            {
                const std::scoped_lock lock(mutex);
                call = threads.size();
                threads.push_back(std::this_thread::get_id());
            }
            // The first call waits for the second to start. On a single naming thread the second
            // could not start until the first returned, so the wait would time out.
            if (call == 0) {
                // Not a time bound: naming one group after another would never get past here.
                const bool overlapped =
                    began.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
                const std::scoped_lock lock(mutex);
                groups_overlapped = overlapped;
            } else if (call == 1) {
                // The second call releases the first, which proves the two calls overlapped.
                second_began.set_value();
            }
            return names_of(paths);
        },
        {.first_group = 2, .threads = 2});
    Gb2312Codec codec;
    std::vector<NamedRow> ready;
    for (const std::string& file : files) {
        namer.add(folder_fd.get(), folder.folder(), file, codec, ready);
    }
    namer.flush(codec, ready);

    std::vector<std::string> rows;
    for (const NamedRow& row : ready) {
        rows.push_back(row.file_name + ": " + row.name.map_name);
    }
    EXPECT_EQ(rows, (std::vector<std::string>{"a0.w3x: Name a0.w3x", "a1.w3x: Name a1.w3x",
                                              "h0.w3x: Header", "a2.w3x: Name a2.w3x",
                                              "a3.w3x: Name a3.w3x", "a4.w3x: Name a4.w3x"}));
    const std::scoped_lock lock(mutex);
    EXPECT_TRUE(groups_overlapped);
    // Two full groups plus the remainder flush sent make three calls.
    ASSERT_EQ(threads.size(), 3U);
    // The first two groups were named on different threads.
    EXPECT_NE(threads[0], threads[1]);
}

} // namespace
} // namespace keldra
