// Where the window starts: a folder or map file from the command line, a missing path, and the
// game's map folder on a first start.
#include "sample_maps/sample_maps.h"
#include "shell/picture_box.h"
#include "support/window_fixture.h"

namespace keldra::test {
namespace {

// The fixture leaves a settings file naming a remembered folder that holds only remembered.w3x.
// This lets each test tell a start place given on the command line apart from the folder the
// settings name.
class StartPathTest : public WindowTest {
protected:
    // Calls the base SetUp before writing anything. It leaves the remembered folder listed as the
    // fallback that the missing-path and first-start tests expect.
    void SetUp() override {
        WindowTest::SetUp();
        remembered_ = make_folder("remembered");
        write_map(remembered_, "remembered.w3x", "Remembered");
        write_settings(remembered_);
    }

    QString settings_text() const { return QString::fromUtf8(read_file(settings_path())); }

    QByteArray remembered_;
};

TEST_F(StartPathTest, AFolderIsListedInsteadOfTheRememberedOneAndRememberedAtClose) {
    // Not UTF-8: the bytes reach the file system unchanged.
    const QByteArray folder = make_folder("given-\xb5\xd8\xcd\xbc");
    write_map(folder, "given.w3x", "Given");
    start_path_ = folder;
    start_window();
    wait_for_scan_end();
    EXPECT_EQ(listed_file_names(), QList<QByteArray>{"given.w3x"});
    EXPECT_EQ(state_->current_folder, folder + '/');
    window_->close();
    // The settings are read back only after close, and must contain the folder's raw bytes.
    EXPECT_TRUE(read_file(settings_path()).contains(folder));
}

TEST_F(StartPathTest, AMapFileIsSelectedWithItsPicturesOnceTheScanFindsIt) {
    const QByteArray folder = make_folder("maps");
    write_map(folder, "first.w3x", "First");
    // The chosen map sits between two others and carries landscape members, so its second picture
    // can be checked. ASSERT stops the test if the file cannot be written.
    ASSERT_TRUE(write_map_file((folder + "/chosen.w3x").toStdString(), "Chosen",
                               landscape_members(3, 24, true)));
    write_map(folder, "last.w3x", "Last");
    start_path_ = folder + "/chosen.w3x";
    start_window();
    wait_for_scan_end();
    const qsizetype row = listed_file_names().indexOf("chosen.w3x");
    ASSERT_GE(row, 0);
    // Picture box 图片框1 starts with the placeholder. Waiting up to 5000 ms for it to change shows
    // that the chosen map's pictures arrived once the scan found the file.
    ASSERT_TRUE(wait_until(
        [&] { return control<PictureBox>("图片框1")->picture() != placeholder_picture(); }, 5000));
    const QModelIndexList selected = map_list()->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.constFirst().row(), row);
    // The second picture is expected as BMP data, which begins with the bytes BM.
    EXPECT_TRUE(control<PictureBox>("图片框2")->picture().startsWith("BM"));
}

TEST_F(StartPathTest, AMissingPathIsReportedAndTheRememberedFolderListed) {
    // The path lies inside the fixture's maps folder but names nothing that was created.
    start_path_ = QFile::encodeName(maps_dir_.path()) + "/no-such-folder";
    start_window();
    wait_for_scan_end();
    ASSERT_EQ(dialogs_.messages().size(), 1U);
    EXPECT_EQ(dialogs_.messages()[0].text,
              QStringLiteral("找不到文件或文件夹：") + QString::fromUtf8(start_path_));
    EXPECT_EQ(listed_file_names(), QList<QByteArray>{"remembered.w3x"});
}

TEST_F(StartPathTest, AFirstStartListsTheGamesMapFolderAndLaterStartsTheRememberedOne) {
    const QByteArray game = make_folder("wine/drive_c/Program Files/Warcraft III/Maps");
    write_map(game, "game.w3x", "Game");
    first_start_folder_ = game;

    start_window();
    wait_for_scan_end();
    // With SetUp's settings present, the game folder is not listed even though first_start_folder_
    // is set.
    EXPECT_EQ(listed_file_names(), QList<QByteArray>{"remembered.w3x"}) << "settings exist";
    window_.reset();

    // The settings file is removed and keep_settings_missing_ is set, so the next start is a first
    // start and lists the game folder.
    ASSERT_TRUE(QFile::remove(QFile::decodeName(settings_path())));
    keep_settings_missing_ = true;
    start_window();
    wait_for_scan_end();
    EXPECT_EQ(listed_file_names(), QList<QByteArray>{"game.w3x"});
}

} // namespace
} // namespace keldra::test
