// The map list filled by the folder scan: choosing a folder, refresh, stop refresh.
#include "sample_maps/sample_maps.h"
#include "support/window_fixture.h"

#include <QSet>
#include <filesystem>
#include <map>

namespace keldra::test {
namespace {

// Fixture with helpers for folders of generated maps and for comparing listed names while ignoring
// their order.
class ScanWiringTest : public WindowTest {
protected:
    // A folder of `count` maps, named "<prefix>N.w3x".
    QByteArray folder_of_maps(const QByteArray& name, int count) const {
        // The name serves as folder and prefix: ("maps", 2) gives maps/maps0.w3x and
        // maps/maps1.w3x, named "Map 0" and "Map 1".
        const QByteArray folder = make_folder(name);
        for (int i = 0; i < count; ++i) {
            write_map(folder, name + QByteArray::number(i) + ".w3x",
                      "Map " + QByteArray::number(i));
        }
        return folder;
    }
    // A set ignores order and folds duplicates; comparing its size with the list's size is how
    // duplicates are caught.
    static QSet<QByteArray> unique(const QList<QByteArray>& names) {
        return QSet<QByteArray>(names.begin(), names.end());
    }
};

TEST_F(ScanWiringTest, ChoosingAFolderListsItsMaps) {
    const QByteArray folder = make_folder("maps");
    write_map(folder, "b.w3x", "Beta");
    write_map(folder, "a.w3m", "Alpha");
    write_map(folder, "C.W3N", "Gamma");
    // Map bytes under a .txt name, a .w3x that is not a map, and a folder named like a map: none
    // may be listed.
    write_file(folder + "/notes.txt", map_bytes("not a map name"));
    write_file(folder + "/broken.w3x", "HM3X-not-a-map");
    make_folder("maps/Campaign.w3m");
    start_window();
    wait_for_scan_end();
    // The count label before the choice, to show that the scan rewrites it.
    const QString count_before = label_text("标签2");

    choose_folder(folder);
    // The chosen folder is stored with a trailing slash.
    EXPECT_EQ(state_->current_folder, folder + "/");
    EXPECT_EQ(label_text("标签1"), "当前选择目录为：" + QString::fromUtf8(folder) + "/");
    wait_for_scan_end();

    // Extensions match regardless of case, so C.W3N is listed.
    EXPECT_EQ(unique(listed_file_names()), (QSet<QByteArray>{"a.w3m", "b.w3x", "C.W3N"}));
    EXPECT_EQ(window_->map_list_model().row_count(), 3);
    EXPECT_EQ(label_text("标签2"), QStringLiteral("找到地图文件：3"));
    EXPECT_NE(count_before, label_text("标签2"));
    for (int row = 0; row < 3; ++row) {
        EXPECT_EQ(window_->map_list_model().row_at(row).folder, folder + "/");
    }
}

// The sample folder holds maps with the header block and maps that start with the archive: all
// of them are listed in the file system's order, the latter named by their map info.
TEST_F(ScanWiringTest, TheSampleFolderListsMapsWithAndWithoutTheHeaderBlock) {
    const QByteArray folder = make_folder("samples");
    // The helper reports 14 maps written, matching the table below.
    ASSERT_EQ(write_sample_folder(folder.toStdString()), 14);
    // The expected name for each file; an empty name belongs to maps with no name to show.
    const std::map<QByteArray, QString> names = {
        {"(2)EchoIsles.w3x", "Echo Isles"},
        {"(4)TwistedMeadows.w3x", "Twisted Meadows"},
        {"(2)冰封王座.w3x", "冰封王座 v1.0"},
        {"(8)守卫雅典娜.w3x", "守卫雅典娜"},
        {"(6)Korean.w3m", ""},
        {"(4)Lost Temple.w3m", "Lost Temple"},
        {"(3)MinimapOnly.w3x", "只有小地图"},
        {"(3)PreviewOnly.w3x", "Preview Only"},
        {"(1)NoPictures.w3x", "没有图片"},
        {"(2)TurtleRock.w3m", "Turtle Rock"},
        {"(2)Reforged Arena.w3x", "Reforged Arena"},
        {"(4)无头之城.w3x", "无头之城"},
        {"(2)NoMapInfo.w3m", ""},
        {"(2)Broken.w3x", "损坏的地图"},
    };
    QList<QByteArray> in_listing_order;
    // The folder's own listing order, which the map list must reproduce exactly.
    for (const auto& entry : std::filesystem::directory_iterator(folder.constData())) {
        in_listing_order.append(QByteArray::fromStdString(entry.path().filename().string()));
    }
    write_settings(folder);
    start_window();
    wait_for_scan_end();

    EXPECT_EQ(listed_file_names(), in_listing_order);
    const MapListModel& model = window_->map_list_model();
    for (int row = 0; row < model.row_count(); ++row) {
        EXPECT_EQ(model.row_at(row).map_name, names.at(model.row_at(row).file_name))
            << model.row_at(row).file_name.constData();
    }
    EXPECT_EQ(label_text("标签2"), QStringLiteral("找到地图文件：14"));
}

TEST_F(ScanWiringTest, RefreshTwiceListsEachMapOnce) {
    const QByteArray folder = folder_of_maps("maps", 300);
    write_settings(folder);
    start_window();
    wait_for_scan_end();
    QAction* refresh = action("刷新");
    QAction* stop = action("停止刷新");

    // A second refresh while the first scan runs; stop refresh is enabled meanwhile.
    refresh->trigger();
    EXPECT_TRUE(stop->isEnabled());
    refresh->trigger();
    wait_for_scan_end();

    const QList<QByteArray> names = listed_file_names();
    EXPECT_EQ(names.size(), 300);
    // 300 names with 300 distinct: the overlapping scans did not add any map twice.
    EXPECT_EQ(unique(names).size(), 300);
    EXPECT_EQ(label_text("标签2"), QStringLiteral("找到地图文件：300"));
    EXPECT_TRUE(refresh->isEnabled());
    EXPECT_FALSE(stop->isEnabled()) << "a completed scan disables stop refresh";
}

TEST_F(ScanWiringTest, RefreshRereadsTheDirectoryBox) {
    const QByteArray first = folder_of_maps("first", 2);
    const QByteArray second = folder_of_maps("second", 3);
    write_settings(first);
    start_window();
    wait_for_scan_end();
    // The box is changed without a folder choice, so only refresh can pick the new path up.
    directory_box()->set_path(second); // as a drive change would leave it
    action("刷新")->trigger();
    EXPECT_EQ(label_text("标签1"), "当前选择目录为：" + QString::fromUtf8(second) + "/");
    wait_for_scan_end();
    EXPECT_EQ(window_->map_list_model().row_count(), 3);
}

TEST_F(ScanWiringTest, StopRefreshKeepsTheRowsFound) {
    // 15000 maps, so the scan is still running when its first rows come in.
    const QByteArray folder = folder_of_maps("many", 15000);
    start_window();
    wait_for_scan_end();
    const QString count_caption = label_text("标签2");
    QAction* stop = action("停止刷新");
    int rows_at_stop = -1;
    // On the first inserted rows, records the row count and triggers stop once; the stop action is
    // the connection's context object.
    QObject::connect(&window_->map_list_model(), &QAbstractItemModel::rowsInserted, stop, [&] {
        if (rows_at_stop < 0) {
            rows_at_stop = window_->map_list_model().row_count();
            stop->trigger();
        }
    });
    directory_box()->set_path(folder);
    action("刷新")->trigger();
    wait_for_scan_end();

    const QList<QByteArray> names = listed_file_names();
    ASSERT_GT(rows_at_stop, 0);
    EXPECT_GE(names.size(), rows_at_stop);
    // Fewer than all the maps were listed, so the stop took effect before the end.
    EXPECT_LT(names.size(), 15000) << "the scan ran to its end despite the stop";
    EXPECT_EQ(unique(names).size(), names.size());
    // Stopping leaves the count caption as it was before the refresh.
    EXPECT_EQ(label_text("标签2"), count_caption);
    // Unlike a completed scan, a stopped one leaves stop refresh enabled.
    EXPECT_TRUE(stop->isEnabled());

    // A second stop on an already stopped scan must change neither the rows nor the caption.
    stop->trigger(); // again: nothing changes
    QCoreApplication::processEvents();
    EXPECT_EQ(listed_file_names(), names);
    EXPECT_EQ(label_text("标签2"), count_caption);
}

struct SwitchCase {
    const char* label;
    bool wait_for_first_rows;
};

TEST_F(ScanWiringTest, AnotherFolderMidScanLeavesOnlyItsMaps) {
    const QByteArray first = folder_of_maps("first", 4000);
    const QByteArray second = folder_of_maps("second", 5);
    for (const SwitchCase& c :
         {SwitchCase{"at once", false}, SwitchCase{"after rows came", true}}) {
        SCOPED_TRACE(c.label);
        start_window();
        wait_for_scan_end();
        choose_folder(first);
        if (c.wait_for_first_rows) {
            // Waits until the first folder's rows are in the list, so the switch must also remove
            // rows already shown.
            ASSERT_TRUE(wait_until([&] { return window_->map_list_model().row_count() > 0; }));
        }
        choose_folder(second);
        wait_for_scan_end();
        EXPECT_EQ(unique(listed_file_names()),
                  (QSet<QByteArray>{"second0.w3x", "second1.w3x", "second2.w3x", "second3.w3x",
                                    "second4.w3x"}));
        EXPECT_EQ(window_->map_list_model().row_count(), 5);
        EXPECT_EQ(label_text("标签2"), QStringLiteral("找到地图文件：5"));
        // The window is destroyed so the next case starts a fresh one.
        window_.reset();
    }
}

TEST_F(ScanWiringTest, AMissingFolderCompletesWithNoMaps) {
    const QByteArray folder = folder_of_maps("maps", 2);
    write_settings(folder);
    start_window();
    wait_for_scan_end();
    // A subfolder that does not exist, chosen by calling the handler directly.
    directory_box()->set_path(folder + "/gone");
    window_->directory_chosen();
    wait_for_scan_end();
    EXPECT_EQ(window_->map_list_model().row_count(), 0);
    // The scan completes with the count shown as 0 rather than keeping the earlier caption.
    EXPECT_EQ(label_text("标签2"), QStringLiteral("找到地图文件：0"));
}

} // namespace
} // namespace keldra::test
