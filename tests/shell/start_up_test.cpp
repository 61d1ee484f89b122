// Start-up: the order of its steps, the previews question, settings restored, the connection test.
#include "shell/drive_box.h"
#include "support/window_fixture.h"

#include <QMenu>
#include <QMenuBar>

namespace keldra::test {
namespace {

using StartUpTest = WindowTest;

// The exact text the question must show when previews cannot be used.
const QString previews_question =
    QStringLiteral("请把本程序放在魔兽目录下运行 否则将无法使用地图预览功能");

TEST_F(StartUpTest, WithoutArchiveReaderAsksOnceAfterTheCaptionAndBeforeTheList) {
    const QByteArray folder = make_folder("maps");
    write_map(folder, "a.w3x", "A");
    write_settings(folder);
    QString caption_when_asked;
    QString folder_label_when_asked;
    int rows_when_asked = -1;
    // The handler records the caption, folder label and row count at the moment the question is
    // asked. This fixes the question's place in the start-up order.
    dialogs_.on_question = [&](const Question&) {
        caption_when_asked = window_->windowTitle();
        folder_label_when_asked = label_text("标签1");
        rows_when_asked = window_->map_list_model().row_count();
    };
    // false starts the window without the archive reader, the case in which the question is asked.
    start_window(false);
    wait_for_scan_end();

    ASSERT_EQ(dialogs_.questions.size(), 1U);
    const Question& question = dialogs_.questions.front();
    EXPECT_EQ(question.kind, Question::Kind::message);
    EXPECT_EQ(question.title, QStringLiteral("信息："));
    EXPECT_EQ(question.text, previews_question);
    EXPECT_EQ(question.buttons, MessageButtons::ok);
    EXPECT_EQ(question.icon, MessageIcon::none);
    // When asked, the caption is already set but the label still shows its initial text and the
    // list has no rows. So the question comes after the caption and before any rows are listed.
    EXPECT_EQ(caption_when_asked, QStringLiteral("Keldra 1.6正式版"));
    EXPECT_EQ(folder_label_when_asked, QStringLiteral("未设置"))
        << "asked after the folder was set";
    EXPECT_EQ(rows_when_asked, 0);
    EXPECT_FALSE(state_->previews_enabled);
    // Only after the question has been answered does the scan list the folder's one map.
    EXPECT_EQ(window_->map_list_model().row_count(), 1);
}

TEST_F(StartUpTest, WithArchiveReaderAsksNothingAndShowsPreviews) {
    start_window(true);
    EXPECT_TRUE(dialogs_.questions.empty());
    EXPECT_TRUE(state_->previews_enabled);
}

TEST_F(StartUpTest, ConnectionIsTestedOnceAfterTheFirstScanStarted) {
    const QByteArray folder = make_folder("maps");
    write_settings(folder);
    QString folder_label_when_tested;
    QByteArray scanned_folder_when_tested;
    // Records the folder label and the current folder at the moment the connection is tested.
    connection_.on_call = [&] {
        folder_label_when_tested = label_text("标签1");
        scanned_folder_when_tested = state_->current_folder;
    };
    start_window();
    // Checked straight after start_window, before waiting for the scan, so exactly one test
    // happened during start-up.
    EXPECT_EQ(connection_.calls, 1);
    // Both the label and current_folder carry a slash appended to the settings folder, e.g.
    // ".../maps" becomes ".../maps/".
    EXPECT_EQ(folder_label_when_tested, "当前选择目录为：" + QString::fromUtf8(folder) + "/");
    EXPECT_EQ(scanned_folder_when_tested, folder + "/");
    wait_for_scan_end();
    // The folder holds no maps, so the finished scan reports a count of 0.
    EXPECT_EQ(label_text("标签2"), QStringLiteral("找到地图文件：0"));
}

struct ConnectionCase {
    bool connected;
    const char* caption;
};

TEST_F(StartUpTest, UpdateMenuReflectsTheConnection) {
    // Each case starts a fresh window and resets it at the end, so the next case's connection
    // state is read at its own start-up.
    for (const ConnectionCase& c :
         {ConnectionCase{true, "更新"}, ConnectionCase{false, "没有连接网络 无法更新"}}) {
        SCOPED_TRACE(c.caption);
        connection_.connected = c.connected;
        start_window();
        // The update menu is the third top-level item of the menu bar.
        const QAction* update = window_->menuBar()->actions().at(2);
        EXPECT_EQ(update->text(), QString::fromUtf8(c.caption));
        EXPECT_EQ(update->isEnabled(), c.connected);
        // The rest of the menu bar stays as it was.
        for (int i : {0, 1, 3}) {
            EXPECT_TRUE(window_->menuBar()->actions().at(i)->isEnabled());
        }
        window_.reset();
    }
}

TEST_F(StartUpTest, SettingsRestoreTheDriveAndTheFolder) {
    const QByteArray folder = make_folder("恢复");
    write_map(folder, "m.w3m", "M");
    // The keys give the same folder as drive and folder. The leading comment line shows other
    // content does not stop them being read.
    write_file(settings_path(), "; kept\n[目录：]\n盘符：=" + folder + "\n目录：=" + folder + "\n");
    start_window();
    wait_for_scan_end();
    const auto* drive = control<DriveBox>("驱动器框1");
    // The drive box must select the volume whose mount point holds the folder. A negative index
    // means no volume matched.
    const qsizetype volume = volume_for_path(drive->mount_points(), folder);
    ASSERT_GE(volume, 0);
    EXPECT_EQ(drive->currentIndex(), volume);
    EXPECT_EQ(directory_box()->path(), folder);
    EXPECT_EQ(state_->current_folder, folder + "/");
    EXPECT_EQ(label_text("标签1"), "当前选择目录为：" + QString::fromUtf8(folder) + "/");
    EXPECT_EQ(listed_file_names(), QList<QByteArray>{"m.w3m"});
}

TEST_F(StartUpTest, MissingSettingsStartAtTheRootFolder) {
    write_file(settings_path(), "[其他]\nx=1\n");
    start_window();
    EXPECT_EQ(directory_box()->path(), QByteArray("/"));
    // With the keys missing both values fall back to the root, and appending the separator to "/"
    // gives "//".
    EXPECT_EQ(state_->current_folder, QByteArray("//"));
    EXPECT_EQ(label_text("标签1"), QStringLiteral("当前选择目录为：//"));
    const auto* drive = control<DriveBox>("驱动器框1");
    EXPECT_EQ(drive->value(), QByteArray("/"));
    // Stops the scan of the whole root folder, which this test does not wait for.
    window_->stop_refresh();
}

TEST_F(StartUpTest, AnEmptyFolderValueMeansTheWorkingDirectory) {
    const QByteArray folder = make_folder("work");
    write_map(folder, "w.w3x", "W");
    // Empty values for both keys make the window use the process working folder, which is set just
    // before start.
    write_file(settings_path(), "[目录：]\n盘符：=\n目录：=\n");
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(QFile::decodeName(folder)));
    start_window();
    wait_for_scan_end();
    // The working folder is put back right after the scan, before the checks, so a failing check
    // cannot leave it changed.
    QDir::setCurrent(previous);
    EXPECT_EQ(directory_box()->path(), folder);
    EXPECT_EQ(listed_file_names(), QList<QByteArray>{"w.w3x"});
}

TEST_F(StartUpTest, SaveDialogStartsOnTheDesktop) {
    const QByteArray desktop = make_folder("Desktop");
    const QByteArray config = make_folder("config");
    write_file(config + "/user-dirs.dirs", "XDG_DESKTOP_DIR=\"" + desktop + "\"\n");
    // The desktop is found through user-dirs.dirs under XDG_CONFIG_HOME, which ScopedEnvironment
    // sets for this test only.
    const ScopedEnvironment config_home("XDG_CONFIG_HOME", config);
    start_window();
    EXPECT_EQ(window_->save_dialog_initial_folder(), desktop + "/");
    const SaveFileRequest request = window_->save_dialog_request();
    EXPECT_EQ(request.title, QStringLiteral("保存到"));
    EXPECT_EQ(request.filter, QStringLiteral("图像文件(*.jpg)"));
    EXPECT_EQ(request.default_suffix, QStringLiteral("jpg"));
    EXPECT_EQ(request.initial_folder, desktop + "/");
    window_.reset();
    // With the desktop folder deleted, the next start gets an empty initial folder instead.
    QDir(QFile::decodeName(desktop)).removeRecursively();
    start_window();
    EXPECT_EQ(window_->save_dialog_initial_folder(), QByteArray()) << "desktop missing";
}

} // namespace
} // namespace keldra::test
