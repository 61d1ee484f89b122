// The menu "查看": the list and the picture grid show one model, with one selection, the same
// ticks and the same commands, and the chosen view is remembered.
#include "platform/ini_file.h"
#include "previews/thumbnail_cache.h"
#include "sample_maps/sample_maps.h"
#include "shell/map_grid.h"
#include "shell/picture_box.h"
#include "support/window_fixture.h"

#include <QCursor>
#include <QHelpEvent>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>

namespace keldra::test {
namespace {

// Writes four maps: both.w3x has landscape members that give it a picture, and the three others
// are plain. The settings point the window at this folder, and the first scan is waited for.
class MapViewsTest : public WindowTest {
protected:
    void start_on_maps() {
        folder_ = make_folder("maps");
        ASSERT_TRUE(write_map_file((folder_ + "/both.w3x").toStdString(), "Both",
                                   landscape_members(1, 24, true)));
        for (const char* name : {"alpha", "beta", "gamma"}) {
            write_map(folder_, QByteArray(name) + ".w3x", QByteArray("map ") + name);
        }
        write_settings(folder_);
        start_window();
        wait_for_scan_end();
    }
    MapGrid* grid() const { return control<MapGrid>("缩略图框1"); }
    // Gives the row of a file in the listed order, or -1 when it is not listed.
    int row_of(const QByteArray& file_name) const {
        return static_cast<int>(listed_file_names().indexOf(file_name));
    }
    // The tile's rectangle in the grid viewport's coordinates, where the clicks land.
    QRect tile(int row) const { return grid()->visualRect(grid()->model()->index(row, 0)); }
    void click_tile(const QByteArray& file_name, QPoint offset = {}) const {
        const int row = row_of(file_name);
        ASSERT_GE(row, 0) << file_name.constData();
        // With no offset, the click hits the tile's centre. An offset counts from the tile's
        // top-left corner; (14, 14) is used to hit the tile's check box.
        const QPoint at = offset.isNull() ? tile(row).center() : tile(row).topLeft() + offset;
        QTest::mouseClick(grid()->viewport(), Qt::LeftButton, {}, at);
    }
    // "MISSING" is returned when the key is absent, which keeps it apart from any value the window
    // writes.
    std::string remembered_view() const {
        return read_ini_value(settings_path().toStdString(), "查看：", "缩略图：", "MISSING");
    }
    // The raw bytes that the preview box is showing.
    QByteArray preview() const { return control<PictureBox>("图片框1")->picture(); }

    QByteArray folder_;
};

TEST_F(MapViewsTest, TheViewMenuSwitchesViewsAndTheChoiceIsRemembered) {
    start_on_maps();
    QStringList menus;
    for (const QAction* menu : window_->menuBar()->actions()) {
        menus.append(menu->text());
    }
    EXPECT_EQ(menus, QStringList({"选项", "更多", "更新", "查看", "帮助"}));
    QAction* list_item = action("列表");
    QAction* grid_item = action("缩略图");
    EXPECT_EQ(list_item->shortcut(), QKeySequence(QStringLiteral("Ctrl+1")));
    EXPECT_EQ(grid_item->shortcut(), QKeySequence(QStringLiteral("Ctrl+2")));
    EXPECT_TRUE(list_item->isChecked());
    EXPECT_TRUE(map_list()->isVisible());
    EXPECT_FALSE(grid()->isVisible());
    // The remembered view is written only when the user chooses one from the menu.
    EXPECT_EQ(remembered_view(), "MISSING") << "nothing written until the user chooses";

    grid_item->trigger();
    EXPECT_TRUE(grid()->isVisible());
    EXPECT_FALSE(map_list()->isVisible());
    EXPECT_TRUE(grid_item->isChecked());
    EXPECT_FALSE(list_item->isChecked());
    // The grid is stored as "1" and the list as "0".
    EXPECT_EQ(remembered_view(), "1");
    // Writing the view must not drop the folder section of the same file.
    EXPECT_EQ(read_ini_value(settings_path().toStdString(), "目录：", "目录：", ""),
              folder_.toStdString())
        << "the folder section stays";
    // The window is closed and destroyed, so the next start_window reads the settings again.
    window_->close();
    window_.reset();

    start_window();
    EXPECT_EQ(window_->shown_view(), MapView::grid);
    EXPECT_TRUE(grid()->isVisible());
    EXPECT_TRUE(action("缩略图")->isChecked());
    action("列表")->trigger();
    EXPECT_TRUE(map_list()->isVisible());
    EXPECT_EQ(remembered_view(), "0");
}

TEST_F(MapViewsTest, UnknownRememberedValuesGiveTheList) {
    // Only "1" gives the grid. Each of these values, including an empty one, must fall back to the
    // list.
    for (const char* value : {"0", "2", "yes", ""}) {
        SCOPED_TRACE(value);
        // The settings file is written directly, with the folder set to the empty folder, so no
        // scan has maps to find.
        write_file(settings_path(), QByteArray("[目录：]\n盘符：=/\n目录：=") + empty_folder_ +
                                        "\n[查看：]\n缩略图：=" + value + "\n");
        start_window();
        EXPECT_EQ(window_->shown_view(), MapView::list);
        EXPECT_TRUE(map_list()->isVisible());
        // The window is destroyed before the next value is tried.
        window_.reset();
    }
}

// A tile's click selects the row and shows its pictures; its check box ticks the row; the list
// then shows the same selection and ticks, and the other way round.
TEST_F(MapViewsTest, TicksAndSelectionAreTheRowsWhicheverViewShowsThem) {
    start_on_maps();
    action("缩略图")->trigger();
    // Both views share one model and one selection model, so a tick or a selection made in one
    // shows in the other with no copying.
    ASSERT_EQ(grid()->model(), map_list()->model());
    ASSERT_EQ(grid()->selectionModel(), map_list()->selectionModel());

    click_tile("both.w3x");
    // "BM" is how a BMP file begins, so this is a decoded map picture rather than the placeholder.
    EXPECT_TRUE(preview().startsWith("BM")) << "the map's own preview, not the placeholder";
    // A click at the check box ticks the row.
    click_tile("beta.w3x", QPoint(14, 14));
    const int beta = row_of("beta.w3x");
    EXPECT_TRUE(window_->map_list_model().row_at(beta).ticked);

    action("列表")->trigger();
    // The row clicked as a tile is the row selected in the list.
    EXPECT_EQ(map_list()->selectionModel()->selectedRows().value(0).row(), beta);
    EXPECT_EQ(map_list()->model()->index(beta, 0).data(Qt::CheckStateRole).toInt(), Qt::Checked);
    map_list()->selectRow(row_of("gamma.w3x"));
    action("缩略图")->trigger();
    EXPECT_EQ(grid()->currentIndex().row(), row_of("gamma.w3x"));

    // A second click on the box takes the tick away again; Space on the current tile toggles it.
    click_tile("beta.w3x", QPoint(14, 14));
    // A second click on the same check box removes the tick.
    EXPECT_FALSE(window_->map_list_model().row_at(beta).ticked);
    grid()->setFocus();
    grid()->setCurrentIndex(grid()->model()->index(beta, 0));
    // Space on the current tile ticks it again.
    QTest::keyClick(grid(), Qt::Key_Space);
    EXPECT_TRUE(window_->map_list_model().row_at(beta).ticked);
}

TEST_F(MapViewsTest, ArrowKeysMoveThroughTheTilesAndShowTheirPictures) {
    start_on_maps();
    action("缩略图")->trigger();
    const QByteArray placeholder = placeholder_picture();
    const int both = row_of("both.w3x");
    // The other maps have no pictures; start beside "both" and step onto it.
    const int start = both == 0 ? 1 : both - 1;
    grid()->setFocus();
    grid()->setCurrentIndex(grid()->model()->index(start, 0));
    QTest::keyClick(grid(), both == 0 ? Qt::Key_Left : Qt::Key_Right);
    EXPECT_EQ(grid()->currentIndex().row(), both);
    EXPECT_TRUE(preview().startsWith("BM"));
    // The picture shown must be the map's own, not the placeholder.
    EXPECT_NE(preview(), placeholder);
}

// The commands act on the rows, whichever view shows them: delete a ticked tile, filter by a
// keyword; the count label and the grid follow the model.
TEST_F(MapViewsTest, CommandsAndTheFilterActOnTheRowsTheGridShows) {
    start_on_maps();
    action("缩略图")->trigger();
    click_tile("alpha.w3x", QPoint(14, 14));
    // The delete button asks for confirmation, and the scripted answer is yes.
    dialogs_.message_answers = {MessageAnswer::yes};
    QTest::mouseClick(control<QPushButton>("按钮3"), Qt::LeftButton);
    EXPECT_FALSE(QFile::exists(QFile::decodeName(folder_ + "/alpha.w3x")));
    EXPECT_EQ(row_of("alpha.w3x"), -1);
    // The deleted map's file and row are gone, leaving three of the four rows.
    EXPECT_EQ(grid()->model()->rowCount(), 3);

    dialogs_.text_answers.push_back(QStringLiteral("gamma"));
    QTest::mouseClick(control<QPushButton>("按钮1"), Qt::LeftButton);
    // Filtering by keyword changes the same model, so the grid keeps only "gamma" and the count
    // label follows.
    EXPECT_EQ(listed_file_names(), QList<QByteArray>({"gamma.w3x"}));
    EXPECT_EQ(label_text("标签2"), "找到地图文件：1");
    // A valid rectangle shows that the grid has laid out the one remaining row.
    EXPECT_TRUE(grid()->visualRect(grid()->model()->index(0, 0)).isValid());

    action("刷新")->trigger();
    wait_for_scan_end();
    // The refresh brings back all three maps still on disk, since alpha.w3x was deleted.
    EXPECT_EQ(grid()->model()->rowCount(), 3);
    QTest::mouseClick(control<QPushButton>("按钮4"), Qt::LeftButton);
    for (int row = 0; row < 3; ++row) {
        // 按钮4 ticks every row, in the model the grid shows.
        EXPECT_TRUE(window_->map_list_model().row_at(row).ticked);
    }
}

// The tiles show the maps' pictures from the desktop's thumbnail cache, drawn and stored there on
// first sight; a map without a picture shows the placeholder. The next window takes them from the
// cache as they are.
TEST_F(MapViewsTest, TilesShowThePicturesKeptInTheSharedThumbnailCache) {
    start_on_maps();
    action("缩略图")->trigger();
    const QByteArray both = folder_ + "/both.w3x";
    const QByteArray alpha = folder_ + "/alpha.w3x";
    // Pictures are loaded without blocking, so the test waits until both tiles have one.
    ASSERT_TRUE(wait_until(
        [&] { return !grid()->picture_of(both).isNull() && !grid()->picture_of(alpha).isNull(); }));
    const QImage placeholder = QImage::fromData(placeholder_picture());
    EXPECT_EQ(grid()->picture_of(alpha), placeholder);
    const QImage picture = grid()->picture_of(both);
    EXPECT_NE(picture, placeholder);
    // The larger side is 128 pixels, the size the thumbnail cache uses for normal thumbnails.
    EXPECT_EQ(std::max(picture.width(), picture.height()), 128);

    // The cache root lies under the test's temporary folder. The stored file's name comes from the
    // map's URI.
    const std::string root =
        QFile::encodeName(temp_dir_.path()).toStdString() + "/cache/thumbnails";
    const std::string stored =
        root + "/normal/" + thumbnail_file_name(thumbnail_uri(both.toStdString()));
    struct stat first {};
    ASSERT_EQ(::stat(stored.c_str(), &first), 0) << stored;
    // The stored thumbnail is readable and writable only by its owner.
    EXPECT_EQ(first.st_mode & 0777, 0600U);
    // A map with no picture is recorded in the cache as failed, not left without an entry.
    EXPECT_EQ(
        ThumbnailCache(root)
            .lookup(alpha.toStdString(), *file_stamp(alpha.toStdString()), ThumbnailSize::normal)
            .state,
        CachedThumbnail::State::failed);

    window_.reset();
    start_window();
    ASSERT_TRUE(wait_until([&] { return !grid()->picture_of(both).isNull(); }));
    EXPECT_EQ(grid()->picture_of(both).convertToFormat(QImage::Format_ARGB32),
              picture.convertToFormat(QImage::Format_ARGB32));
    struct stat second {};
    ASSERT_EQ(::stat(stored.c_str(), &second), 0);
    // An unchanged inode shows that the stored file was kept as it was, not written again.
    EXPECT_EQ(second.st_ino, first.st_ino) << "taken from the cache, not drawn and stored again";
}

// Resting the pointer on a tile shows the map's details, as over a row of the list.
TEST_F(MapViewsTest, ATilesToolTipShowsTheMapsDetails) {
    folder_ = make_folder("maps");
    SampleMapInfo info;
    info.name = "Info Map";
    info.author = "Tile Author";
    ASSERT_TRUE(write_map_file((folder_ + "/info.w3x").toStdString(), "Info Map",
                               {{"war3map.w3i", map_info_member(info)}}));
    write_settings(folder_);
    start_window();
    wait_for_scan_end();
    action("缩略图")->trigger();
    // The tool-tip event is sent by hand, with the tile's centre in both viewport and global
    // coordinates, and the cursor is moved to the same spot.
    const QPoint local = tile(0).center();
    const QPoint global = grid()->viewport()->mapToGlobal(local);
    QCursor::setPos(global);
    QHelpEvent event(QEvent::ToolTip, local, global);
    QCoreApplication::sendEvent(grid()->viewport(), &event);
    // The row's details tool tip is filled in later, so the test waits for the author's name to
    // appear in it.
    EXPECT_TRUE(wait_until([&] {
        return window_->map_list_model().row_at(0).details_tool_tip.contains("Tile Author");
    }));
}

// A map cut short (its archive's tables lost), or no archive past its header, shows the
// placeholder.
TEST_F(MapViewsTest, DamagedMapsShowThePlaceholderTile) {
    folder_ = make_folder("maps");
    // Map header bytes followed by 4096 filler bytes, with no archive after the header.
    write_file(folder_ + "/garbage.w3x", map_bytes("Garbage") + QByteArray(4096, '\x5a'));
    ASSERT_TRUE(write_map_file((folder_ + "/cut.w3x").toStdString(), "Cut",
                               landscape_members(3, 24, true)));
    QByteArray cut = read_file(folder_ + "/cut.w3x");
    // Keeps only the first half of a valid map with a picture.
    cut.truncate(cut.size() / 2);
    write_file(folder_ + "/cut.w3x", cut);
    write_settings(folder_);
    start_window();
    wait_for_scan_end();
    action("缩略图")->trigger();
    const QImage placeholder = QImage::fromData(placeholder_picture());
    for (const char* name : {"/garbage.w3x", "/cut.w3x"}) {
        SCOPED_TRACE(name);
        const QByteArray path = folder_ + name;
        ASSERT_TRUE(wait_until([&] { return !grid()->picture_of(path).isNull(); }));
        EXPECT_EQ(grid()->picture_of(path), placeholder);
    }
}

// A map changed on disk shows its new picture after a refresh, not the one drawn before.
TEST_F(MapViewsTest, ARefreshShowsTheNewPictureOfAChangedMap) {
    start_on_maps();
    action("缩略图")->trigger();
    const QByteArray both = folder_ + "/both.w3x";
    ASSERT_TRUE(wait_until([&] { return !grid()->picture_of(both).isNull(); }));
    const QImage before = grid()->picture_of(both);
    ASSERT_TRUE(write_map_file(both.toStdString(), "Both", landscape_members(7, 24, true)));
    // Later by whole seconds, as the cache compares them.
    const timespec later[2] = {{::time(nullptr) + 10, 0}, {::time(nullptr) + 10, 0}};
    // Both the access and the modification time are moved ten seconds ahead. The cache then sees a
    // new stamp even if the rewrite fell within the same second as the first picture.
    ASSERT_EQ(::utimensat(AT_FDCWD, both.constData(), later, 0), 0);

    action("刷新")->trigger();
    wait_for_scan_end();
    ASSERT_TRUE(wait_until([&] { return !grid()->picture_of(both).isNull(); }));
    // After the refresh, the tile must show the picture drawn from the changed map.
    EXPECT_NE(grid()->picture_of(both), before);
}

// The name under a tile is drawn with its colour codes as colours.
TEST_F(MapViewsTest, TileNamesShowTheirColourCodes) {
    start_window();
    MapListModel& model = window_->map_list_model();
    // The rows are appended straight to the model, without a scan. Only the first one has a
    // coloured name, with a red colour code around its letters.
    model.append_row({.folder = empty_folder_ + '/',
                      .file_name = "red.w3x",
                      .map_name = QStringLiteral("Red"),
                      .coloured_name = QStringLiteral("|cffff0000RRRRRRRRRR|r")});
    model.append_row({.folder = empty_folder_ + '/',
                      .file_name = "plain.w3x",
                      .map_name = QStringLiteral("PPPPPPPPPP")});
    action("缩略图")->trigger();
    const QImage shot = grid()->viewport()->grab().toImage();
    const auto count_red = [&](int row) {
        // The name area runs from 136 pixels below the tile's top down to its bottom edge, below
        // the picture.
        const QRect name_area = tile(row).adjusted(0, 136, 0, 0);
        int red = 0;
        for (int y = name_area.top(); y <= name_area.bottom(); ++y) {
            for (int x = name_area.left(); x <= name_area.right(); ++x) {
                const QColor colour = shot.pixelColor(x, y);
                // A pixel counts as red when its red channel is above 150 and its green and blue
                // channels are both below 80.
                red += colour.red() > 150 && colour.green() < 80 && colour.blue() < 80 ? 1 : 0;
            }
        }
        return red;
    };
    // The coloured name must draw more than 20 red pixels, and the plain name none at all.
    EXPECT_GT(count_red(0), 20);
    EXPECT_EQ(count_red(1), 0);
}

} // namespace
} // namespace keldra::test
