/*
 * Drives FolderScan against real temporary folders and checks what the shared MapListModel holds
 * afterwards. A scan started by restart reads the folder on a worker thread and hands its rows
 * over through the Qt event loop, so each test pumps events, through QSignalSpy::wait or the
 * helpers here, before it looks at the model. Rows must follow the folder's own listing order, and
 * the completed signal carries the number of rows. The stop flag shared with the scan is set to 1
 * by a test that wants to stop, and also by the scan once it completes or is destroyed. A restart
 * must drop an earlier scan's rows and its completion.
 */
#include "catalogue/folder_scan.h"
#include "catalogue/map_header.h"
#include "details/map_details.h"
#include "sample_maps/sample_maps.h"
#include "support/hostile_folder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <future>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace keldra {
namespace {

using test::map_file_bytes;
using test::TempFolder;
using test::write_file;
using Rows = std::vector<std::pair<std::string, std::string>>;

// One limit for every wait, so a worker that hangs fails the test after 60 seconds instead of
// blocking the run.
constexpr int wait_limit_ms = 60000;

// Turns the model into plain string pairs, so EXPECT_EQ can compare them with the expected Rows
// and print both on failure.
Rows model_rows(const MapListModel& model) {
    Rows rows;
    for (int row = 0; row < model.row_count(); ++row)
        rows.emplace_back(model.row_at(row).file_name.toStdString(),
                          model.row_at(row).map_name.toStdString());
    return rows;
}

// Makes `count` maps named by their number, so that a row tells which folder it came from.
Rows make_maps(const TempFolder& folder, int count, const std::string& map_name) {
    Rows rows;
    for (int i = 0; i < count; ++i) {
        const std::string name = "map" + std::to_string(i) + ".w3m";
        write_file(folder / name, map_file_bytes(map_name));
        rows.emplace_back(name, map_name);
    }
    // Rows are reordered into the order the directory lists its entries, because the scan follows
    // that order and not the order the files were written in.
    return test::in_listing_order(folder.path(), rows);
}

// Runs the event loop until `done` holds or the limit passes.
template <typename Condition> bool process_events_until(Condition done) {
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < wait_limit_ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    // The condition is checked once more after the loop, so one that became true on the last pass
    // still counts as met.
    return done();
}

// Lets every delivery the ended worker posted arrive.
void drain_events(const FolderScan& scan) {
    process_events_until([&] { return !scan.is_running(); });
    // Once is_running is false, posted deliveries may still sit in the queue, so five more passes
    // let them reach the model before the test checks it.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// The order of the members matters: the model and the stop flag are declared before the scan that
// keeps references to them, and the spy after the scan it watches.
class FolderScanTest : public testing::Test {
protected:
    MapListModel model;
    std::atomic<int> stop_flag{0};
    // The window's reader unless a test puts its own in place before it starts a scan.
    MapInfoNameReader map_info_reader = read_map_info_name;
    // The lambda reads map_info_reader at each call through this, so a test can swap in its own
    // reader after construction as long as it does so before restart.
    FolderScan scan{model, stop_flag,
                    [this](const std::string& map_path) { return map_info_reader(map_path); }};
    // Records each completed emission, and argument 0 of each is the row count.
    QSignalSpy completed{&scan, &FolderScan::completed};
};

TEST_F(FolderScanTest, FillsTheListWithTheHostileFoldersMapsThenCompletes) {
    const TempFolder folder;
    const Rows expected = test::in_listing_order(folder.path(), test::make_hostile_folder(folder));
    scan.restart(QByteArray::fromStdString(folder.folder()));
    ASSERT_TRUE(completed.wait(wait_limit_ms));
    EXPECT_EQ(model_rows(model), expected);
    // completed[0][0] is the first argument of the first emission: the number of rows listed.
    EXPECT_EQ(completed[0][0].toInt(), static_cast<int>(expected.size()));
    // A scan that ends normally leaves the shared flag at 1.
    EXPECT_EQ(stop_flag.load(), 1);
    EXPECT_FALSE(scan.is_running());
    for (int row = 0; row < model.row_count(); ++row) {
        EXPECT_EQ(model.row_at(row).folder, QByteArray::fromStdString(folder.folder()));
        // Every listed file is recognised as a map by its header, either as a header block or as
        // an archive.
        EXPECT_NE(read_map_header(model.file_path(row).toStdString()).start, MapStart::other)
            << row;
    }
}

// Generated maps of both kinds in one folder: each gets its row in the file system's order, named
// by its header block or by its map info.
TEST_F(FolderScanTest, ListsMapsWithAndWithoutTheHeaderBlockSideBySide) {
    const TempFolder folder;
    // Builds a war3map.w3i archive member that carries the given map name.
    const auto map_info = [](const std::string& name) {
        SampleMapInfo info;
        info.name = name;
        return ArchiveMember{"war3map.w3i", map_info_member(info)};
    };
    // String 1 of the trigger strings, so the name TRIGSTR_001 should resolve to it, with its
    // colour codes removed.
    const ArchiveMember trigger_strings{
        "war3map.wts", trigger_strings_member({{1, "|cff80c0ffReforged|r Arena"}})};
    ASSERT_TRUE(write_map_file(folder.file("header.w3x"), "|cffff0000Red|r Header", {}));
    ASSERT_TRUE(write_map_file(folder.file("header-and-info.w3x"), "Header Wins",
                               {map_info("Map Info Loses")}));
    ASSERT_TRUE(write_map_file_without_header(folder.file("plain.w3x"),
                                              {map_info("|cffffcc00Twisted|r Meadows")}));
    ASSERT_TRUE(write_map_file_without_header(folder.file("chinese.w3m"),
                                              {map_info("|cffff0000守卫|r雅典娜")}));
    ASSERT_TRUE(write_map_file_without_header(folder.file("trigger-string.w3x"),
                                              {map_info("TRIGSTR_001"), trigger_strings}));
    ASSERT_TRUE(
        write_map_file_without_header(folder.file("unresolved.w3x"), {map_info("TRIGSTR_002")}));
    ASSERT_TRUE(write_map_file_without_header(folder.file("hangul.w3x"), {map_info("한국어")}));
    ASSERT_TRUE(write_map_file_without_header(folder.file("no-map-info.w3x"),
                                              landscape_members(1, 24, false)));
    // Starts with a lower-case signature, and the test expects no row for it: nine files are
    // written, but only eight rows are expected.
    write_file(folder / "small-letters.w3x", "mpq\x1A" + std::string(600, 'm'));
    // What the test expects: colour codes removed, the header block's name winning over the map
    // info, an unresolved TRIGSTR name kept as it stands, and an empty name for the hangul map and
    // for the map without map info.
    const Rows expected =
        test::in_listing_order(folder.path(), {{"header.w3x", "Red Header"},
                                               {"header-and-info.w3x", "Header Wins"},
                                               {"plain.w3x", "Twisted Meadows"},
                                               {"chinese.w3m", "守卫雅典娜"},
                                               {"trigger-string.w3x", "Reforged Arena"},
                                               {"unresolved.w3x", "TRIGSTR_002"},
                                               {"hangul.w3x", ""},
                                               {"no-map-info.w3x", ""}});
    scan.restart(QByteArray::fromStdString(folder.folder()));
    ASSERT_TRUE(completed.wait(wait_limit_ms));
    EXPECT_EQ(model_rows(model), expected);
    EXPECT_EQ(completed[0][0].toInt(), 8);
}

// The window's scan names maps that start with the archive in groups: each row still lands in
// the listing order among the maps with a header block, every group is at most as large as asked,
// its reads run on the worker, and the last, partial group is named too.
TEST_F(FolderScanTest, ArchiveMapsNamedInGroupsKeepTheirPlacesAmongTheOthers) {
    const TempFolder folder;
    Rows expected;
    // Files 0, 3, …, 42 (15 of them) carry a header block; the other 30 hold only the archive
    // signature and must be named by the group reader.
    for (int i = 0; i < 45; ++i) {
        const std::string name = "map" + std::to_string(i) + ".w3x";
        if (i % 3 == 0) {
            write_file(folder / name, test::map_file_bytes("Header " + std::to_string(i)));
            expected.emplace_back(name, "Header " + std::to_string(i));
        } else {
            write_file(folder / name, std::string("MPQ\x1A", 4));
            expected.emplace_back(name, "Read " + name);
        }
    }
    const auto ui_thread = std::this_thread::get_id();
    std::vector<std::size_t> group_sizes;
    bool read_on_ui_thread = false;
    // This scan takes a reader of whole groups of paths instead of one path at a time, with groups
    // capped at 8 and one reading thread.
    FolderScan grouped(
        model, stop_flag,
        [&](const std::vector<std::string>& map_paths) {
            // Stays true once any group has been read on the test's own thread.
            read_on_ui_thread = read_on_ui_thread || std::this_thread::get_id() == ui_thread;
            group_sizes.push_back(map_paths.size());
            std::vector<std::string> names;
            for (const std::string& path : map_paths)
                names.push_back("Read " + std::filesystem::path(path).filename().string());
            return names;
        },
        {.first_group = 8, .largest_group = 8, .threads = 1});
    QSignalSpy grouped_completed(&grouped, &FolderScan::completed);
    grouped.restart(QByteArray::fromStdString(folder.folder()));
    ASSERT_TRUE(grouped_completed.wait(wait_limit_ms));
    EXPECT_EQ(model_rows(model), test::in_listing_order(folder.path(), expected));
    // 30 archive maps in groups of at most 8 give 8 + 8 + 8 = 24, and the remaining 6 form the
    // last, partial group.
    EXPECT_EQ(group_sizes, (std::vector<std::size_t>{8, 8, 8, 6}));
    EXPECT_FALSE(read_on_ui_thread);
}

// Damaged and lying archives cost a row its name, never the scan its end.
TEST_F(FolderScanTest, AFolderOfHostileArchivesStillCompletes) {
    const TempFolder folder;
    const std::string whole_path = folder.file("whole.w3x");
    ASSERT_TRUE(write_map_file_without_header(
        whole_path, {{"war3mapPreview.tga", std::vector<std::uint8_t>(30000, 9)}}));
    const std::string whole = test::read_file(whole_path);
    std::filesystem::remove(whole_path);
    Rows expected;
    for (int i = 0; i < 60; ++i) {
        // Each file is a growing prefix of a valid archive: 32 bytes for i = 0, and 32 +
        // 59·size/61 bytes for i = 59.
        std::string bytes = whole.substr(0, 32 + static_cast<std::size_t>(i) * whole.size() / 61);
        if (i % 3 == 1)
            bytes[27] = '\x08'; // a hash table of 2 GiB
        if (i % 3 == 2)
            bytes = "MPQ\x1A" + std::string(static_cast<std::size_t>(i) * 97, static_cast<char>(i));
        const std::string name = "hostile" + std::to_string(i) + ".w3x";
        write_file(folder / name, bytes);
        // Every hostile file still gets a row, with an empty name.
        expected.emplace_back(name, "");
    }
    scan.restart(QByteArray::fromStdString(folder.folder()));
    ASSERT_TRUE(completed.wait(wait_limit_ms));
    EXPECT_EQ(model_rows(model), test::in_listing_order(folder.path(), expected));
}

// The user stops the scan while the worker waits for an archive: the worker finishes that file and
// reads no other; the rows so far stay and the scan does not complete.
TEST_F(FolderScanTest, AStopDuringAnArchiveReadEndsTheScanBeforeTheNextFile) {
    const TempFolder folder;
    Rows all;
    for (int i = 0; i < 100; ++i) {
        const std::string name = "archive" + std::to_string(i) + ".w3x";
        // Archive-only files, so every name comes from the test's reader and every read can be
        // counted.
        write_file(folder / name, std::string("MPQ\x1A", 4));
        all.emplace_back(name, "Read " + name);
    }
    all = test::in_listing_order(folder.path(), all);
    const auto ui_thread = std::this_thread::get_id();
    std::atomic<int> reads{0};
    std::atomic<bool> read_on_ui_thread{false};
    std::promise<void> stopped;
    // A shared future lets the reader, on the worker thread, block at its 40th read until the test
    // has set the stop flag.
    std::shared_future<void> stop_done = stopped.get_future().share();
    map_info_reader = [&](const std::string& map_path) {
        read_on_ui_thread = read_on_ui_thread || std::this_thread::get_id() == ui_thread;
        if (++reads == 40)
            stop_done.wait(); // the user stops meanwhile
        return "Read " + std::filesystem::path(map_path).filename().string();
    };
    scan.restart(QByteArray::fromStdString(folder.folder()));
    ASSERT_TRUE(process_events_until([&] { return reads.load() == 40; }));
    // The flag is set before the reader is released, so the worker sees the stop when it returns
    // from the 40th file.
    stop_flag.store(1);
    stopped.set_value();
    // The worker posts its last rows after it has left its loop.
    EXPECT_TRUE(process_events_until([&] { return model.rowCount() == 40; }));
    drain_events(scan);
    // Exactly 40 reads: no file was read after the stop.
    EXPECT_EQ(reads.load(), 40);
    EXPECT_FALSE(read_on_ui_thread.load());
    EXPECT_EQ(model_rows(model), Rows(all.begin(), all.begin() + 40));
    EXPECT_EQ(completed.size(), 0);
}

TEST_F(FolderScanTest, RestartTwiceDuringArchiveReadsListsEachMapOnce) {
    const TempFolder folder;
    Rows expected;
    for (int i = 0; i < 2000; ++i) {
        const std::string name = "archive" + std::to_string(i) + ".w3m";
        write_file(folder / name, std::string("MPQ\x1A", 4));
        expected.emplace_back(name, "Read " + name);
    }
    map_info_reader = [](const std::string& map_path) {
        return "Read " + std::filesystem::path(map_path).filename().string();
    };
    scan.restart(QByteArray::fromStdString(folder.folder()));
    // The second restart comes once the first rows have arrived, while archive reads are still
    // going on.
    ASSERT_TRUE(process_events_until([&] { return model.row_count() > 0; }));
    scan.restart(QByteArray::fromStdString(folder.folder()));
    ASSERT_TRUE(completed.wait(wait_limit_ms));
    drain_events(scan);
    EXPECT_EQ(model_rows(model), test::in_listing_order(folder.path(), expected));
    // Only one completion, from the second scan; the first one ends without emitting.
    EXPECT_EQ(completed.size(), 1);
}

TEST_F(FolderScanTest, MissingFolderCompletesWithNoRows) {
    const TempFolder folder;
    // A stale row placed beforehand must be cleared by the restart even though the folder does not
    // exist.
    model.append_row(MapRow{"/old/", "old.w3m", "Old", false});
    scan.restart(QByteArray::fromStdString((folder / "missing").string() + "/"));
    ASSERT_TRUE(completed.wait(wait_limit_ms));
    EXPECT_EQ(completed[0][0].toInt(), 0);
    EXPECT_EQ(model.row_count(), 0);
}

TEST_F(FolderScanTest, RowsArriveProgressivelyInListingOrder) {
    const TempFolder folder;
    const Rows expected = make_maps(folder, 5000, "M");
    // Counts the batches in which rows were inserted.
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    scan.restart(QByteArray::fromStdString(folder.folder()));
    ASSERT_TRUE(completed.wait(wait_limit_ms));
    EXPECT_EQ(model_rows(model), expected);
    // More than one insertion shows that rows arrive in batches during the scan rather than all at
    // the end.
    EXPECT_GT(inserted.size(), 1);
}

TEST_F(FolderScanTest, StopKeepsTheRowsFoundSoFarAndDoesNotComplete) {
    const TempFolder folder;
    const Rows expected = make_maps(folder, 5000, "M");
    const auto stop_at_first_rows =
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&] { stop_flag.store(1); });
    scan.restart(QByteArray::fromStdString(folder.folder()));
    ASSERT_TRUE(process_events_until([&] { return model.row_count() > 0; }));
    QObject::disconnect(stop_at_first_rows);
    drain_events(scan);
    EXPECT_EQ(completed.size(), 0);
    const Rows rows = model_rows(model);
    ASSERT_LT(rows.size(), expected.size());
    // Whatever rows were kept form an exact prefix of the full listing.
    EXPECT_TRUE(std::equal(rows.begin(), rows.end(), expected.begin()));
    EXPECT_EQ(stop_flag.load(), 1);
}

TEST_F(FolderScanTest, RestartTwiceQuicklyListsEachMapOnce) {
    const TempFolder folder;
    const Rows expected = make_maps(folder, 2000, "M");
    scan.restart(QByteArray::fromStdString(folder.folder()));
    scan.restart(QByteArray::fromStdString(folder.folder()));
    ASSERT_TRUE(completed.wait(wait_limit_ms));
    drain_events(scan);
    EXPECT_EQ(model_rows(model), expected);
    EXPECT_EQ(completed.size(), 1);
}

TEST_F(FolderScanTest, RestartOnAnotherFolderMidScanLeavesOnlyTheNewFoldersRows) {
    const TempFolder first;
    const TempFolder second;
    make_maps(first, 5000, "First");
    // The second folder has far fewer maps than the first, so any leftover rows from the first
    // would show in the count.
    const Rows expected = make_maps(second, 300, "Second");
    scan.restart(QByteArray::fromStdString(first.folder()));
    ASSERT_TRUE(process_events_until([&] { return model.row_count() > 0; }));
    scan.restart(QByteArray::fromStdString(second.folder()));
    ASSERT_TRUE(completed.wait(wait_limit_ms));
    drain_events(scan);
    EXPECT_EQ(model_rows(model), expected);
    for (int row = 0; row < model.row_count(); ++row)
        EXPECT_EQ(model.row_at(row).folder, QByteArray::fromStdString(second.folder()));
    ASSERT_EQ(completed.size(), 1);
    // The single completion reports the second folder's 300 rows.
    EXPECT_EQ(completed[0][0].toInt(), 300);
}

TEST_F(FolderScanTest, FolderRemovedMidScanEnds) {
    const TempFolder parent;
    const auto folder = parent / "maps";
    std::filesystem::create_directory(folder);
    for (int i = 0; i < 5000; ++i)
        write_file(folder / ("m" + std::to_string(i) + ".w3m"), map_file_bytes("M"));
    scan.restart(QByteArray::fromStdString(folder.string() + "/"));
    ASSERT_TRUE(process_events_until([&] { return model.row_count() > 0; }));
    // The folder disappears while the worker is still listing it.
    std::filesystem::remove_all(folder);
    ASSERT_TRUE(process_events_until([&] { return !scan.is_running(); }));
    drain_events(scan);
    // Only bounds are checked: the scan may or may not complete, but it ends and lists no more
    // rows than there were files.
    EXPECT_LE(model.row_count(), 5000);
    EXPECT_LE(completed.size(), 1);
}

TEST(FolderScanLifetime, DestroyingTheScanStopsAndWaitsForTheWorker) {
    const TempFolder folder;
    make_maps(folder, 3000, "M");
    MapListModel model;
    std::atomic<int> stop_flag{0};
    auto scan = std::make_unique<FolderScan>(model, stop_flag, read_map_info_name);
    scan->restart(QByteArray::fromStdString(folder.folder()));
    // Destroys the scan while its worker is still running.
    scan.reset();
    // Destruction sets the shared stop flag, just as a finished scan does.
    EXPECT_EQ(stop_flag.load(), 1);
    // Deliveries the worker posted before it ended must not reach the model afterwards.
    const int rows_now = model.row_count();
    // Five passes of the event loop must leave the row count unchanged.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(model.row_count(), rows_now);
}

} // namespace
} // namespace keldra
