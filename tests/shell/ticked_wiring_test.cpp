// The window's buttons and context-menu items reach the commands on ticked maps.
#include "sample_maps/sample_maps.h"
#include "support/window_fixture.h"

#include <QMenu>
#include <QPushButton>
#include <algorithm>
#include <filesystem>

namespace keldra::test {
namespace {

namespace fs = std::filesystem;

// Builds a window over five maps and adds helpers to click buttons, tick rows by file name and
// read the list back without relying on the scan's order.
class TickedWiringTest : public WindowTest {
protected:
    // A window listing maps a.w3x ... e.w3x of a folder; returns that folder.
    QByteArray start_on_maps() {
        const QByteArray folder = make_folder("maps");
        for (const char* name : {"a", "b", "c", "d", "e"}) {
            write_map(folder, QByteArray(name) + ".w3x", QByteArray("map ") + name);
        }
        write_settings(folder);
        start_window();
        wait_for_scan_end();
        return folder;
    }
    void click(const char* button) const {
        QTest::mouseClick(control<QPushButton>(button), Qt::LeftButton);
    }
    // Ticks the rows of the named files; the scan lists them in the file system's order.
    void tick(std::initializer_list<const char*> names) const {
        for (const char* name : names) {
            // indexOf gives -1 for an unlisted name. The ASSERT turns that into a failure naming
            // the file instead of ticking row -1.
            const int row = static_cast<int>(listed_file_names().indexOf(name));
            ASSERT_GE(row, 0) << name;
            window_->map_list_model().set_ticked(row, true);
        }
    }
    // Sorted because the scan lists files in the file system's order.
    QList<QByteArray> sorted_names() const {
        QList<QByteArray> names = listed_file_names();
        std::sort(names.begin(), names.end());
        return names;
    }
    QStringList balloons() const { return dialogs_.balloons(); }
    // One entry per row of the list model, in row order.
    std::vector<bool> ticks() const {
        std::vector<bool> found;
        const MapListModel& model = window_->map_list_model();
        for (int row = 0; row < model.row_count(); ++row) {
            found.push_back(model.row_at(row).ticked);
        }
        return found;
    }
};

TEST_F(TickedWiringTest, TickAllAndClearAllButtons) {
    start_on_maps();
    // 按钮4 ticks all five rows and 按钮6 clears them all.
    click("按钮4");
    EXPECT_EQ(ticks(), std::vector<bool>(5, true));
    click("按钮6");
    EXPECT_EQ(ticks(), std::vector<bool>(5, false));
}

// The delete button and the menu item both delete; the found count stays that of the scan, and
// the rows' own folder counts even after the window shows another one.
TEST_F(TickedWiringTest, DeleteFromTheButtonAndFromTheMenu) {
    const QByteArray folder = start_on_maps();
    const QString count = label_text("标签2");
    // Five maps were written, so the scan's count reads 5.
    ASSERT_EQ(count, "找到地图文件：5");
    const QByteArray elsewhere = make_folder("elsewhere");
    write_map(elsewhere, "b.w3x", "same name elsewhere");
    // Points the directory box at another folder holding a file with the same name as a row. This
    // checks that deletion uses each row's own folder, not the folder now shown.
    directory_box()->set_path(elsewhere);
    window_->apply_directory();

    tick({"b.w3x", "d.w3x"});
    // Each delete asks for confirmation, so one yes answer is queued before each.
    dialogs_.message_answers = {MessageAnswer::yes};
    click("按钮3");
    EXPECT_EQ(sorted_names(), QList<QByteArray>({"a.w3x", "c.w3x", "e.w3x"}));
    tick({"a.w3x"});
    dialogs_.message_answers = {MessageAnswer::yes};
    action("删除勾选文件")->trigger();

    EXPECT_EQ(sorted_names(), QList<QByteArray>({"c.w3x", "e.w3x"}));
    // One balloon per deleted file: two from the button and one from the menu item.
    EXPECT_EQ(balloons(), QStringList({"删除文件成功", "删除文件成功", "删除文件成功"}));
    EXPECT_EQ(label_text("标签2"), count);
    EXPECT_FALSE(fs::exists((folder + "/b.w3x").constData()));
    EXPECT_TRUE(fs::exists((folder + "/c.w3x").constData()));
    // The same-named file in the other folder keeps its bytes.
    EXPECT_EQ(read_file(elsewhere + "/b.w3x"), map_bytes("same name elsewhere"));
}

TEST_F(TickedWiringTest, MoveCopyAndRenameFromTheWindow) {
    const QByteArray folder = start_on_maps();
    const QByteArray copies = make_folder("copies");
    const QByteArray moved = make_folder("moved");
    tick({"a.w3x", "e.w3x"});
    // Folder answers are taken in order: the copy asks first and gets copies, then the move gets
    // moved.
    dialogs_.folder_answers = {copies, moved};
    action("复制勾选文件到...")->trigger();
    action("移动勾选文件到...")->trigger();
    tick({"b.w3x"});
    dialogs_.message_answers = {MessageAnswer::yes};
    // 按钮2 renames the ticked map after a yes, so b.w3x takes the name in its header, "map b".
    click("按钮2");

    EXPECT_EQ(balloons(), QStringList({"复制文件成功", "复制文件成功", "移动文件成功",
                                       "移动文件成功", "重命名成功"}));
    // a and e were moved away after being copied, and b now carries its map name.
    EXPECT_EQ(sorted_names(), QList<QByteArray>({"c.w3x", "d.w3x", "map b.w3x"}));
    EXPECT_EQ(read_file(copies + "/a.w3x"), map_bytes("map a"));
    EXPECT_EQ(read_file(copies + "/e.w3x"), map_bytes("map e"));
    EXPECT_EQ(read_file(moved + "/e.w3x"), map_bytes("map e"));
    EXPECT_EQ(read_file(folder + "/map b.w3x"), map_bytes("map b"));
    EXPECT_EQ(state_->captured_extension, "w3x");
}

// A map that starts with the archive is renamed to the name its map info gives the row.
TEST_F(TickedWiringTest, RenameToMapNameUsesTheMapInfoNameOfAMapWithoutTheHeaderBlock) {
    const QByteArray folder = make_folder("maps");
    SampleMapInfo info;
    info.name = "TRIGSTR_001";
    // The map info names the map through a trigger-string reference, and string 1 holds a
    // colour-coded name. The expected file name keeps only the plain text.
    ASSERT_TRUE(write_map_file_without_header(
        (folder + "/x1.w3m").toStdString(),
        {{"war3map.w3i", map_info_member(info)},
         {"war3map.wts", trigger_strings_member({{1, "|cff00ff00Green|r Hills"}})}}));
    // A second map with a header block checks that both kinds are renamed in one run.
    write_map(folder, "x2.w3x", "Header Map");
    // Read before the rename, to show the renamed file keeps the same bytes.
    const QByteArray bytes = read_file(folder + "/x1.w3m");
    write_settings(folder);
    start_window();
    wait_for_scan_end();
    tick({"x1.w3m", "x2.w3x"});
    dialogs_.message_answers = {MessageAnswer::yes};
    click("按钮2");

    EXPECT_EQ(balloons(), QStringList({"重命名成功", "重命名成功"}));
    EXPECT_EQ(sorted_names(), QList<QByteArray>({"Green Hills.w3m", "Header Map.w3x"}));
    EXPECT_EQ(read_file(folder + "/Green Hills.w3m"), bytes);
    EXPECT_FALSE(fs::exists((folder + "/x1.w3m").constData()));
}

} // namespace
} // namespace keldra::test
