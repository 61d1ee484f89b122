// Shut-down: the stop flag, the converter file, the settings written and read back next time.
#include "platform/ini_file.h"
#include "platform/temp_folder.h"
#include "shell/drive_box.h"
#include "support/window_fixture.h"

#include <sys/wait.h>
#include <unistd.h>

namespace keldra::test {
namespace {

// Fixture that points TMPDIR at a folder of its own, so the converter file and the picture folders
// are created where the test can check them.
class ShutDownTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        ASSERT_TRUE(temp_dir_.isValid());
        // TMPDIR is set before the private folder is made; it is reset after the base TearDown, so
        // the window's shut-down still sees it.
        tmpdir_ =
            std::make_unique<ScopedEnvironment>("TMPDIR", QFile::encodeName(temp_dir_.path()));
        const auto folder = private_temp_folder(true);
        ASSERT_TRUE(folder.has_value());
        // The converter's path in the private folder, which close must delete.
        converter_ = QByteArray::fromStdString(*folder) + "conv.exe";
    }
    void TearDown() override {
        WindowTest::TearDown();
        tmpdir_.reset();
    }

    std::string setting(const char* key) const {
        // "MISSING" comes back for an absent key, so a key never written cannot look like a saved
        // value.
        return read_ini_value(settings_path().toStdString(), "目录：", key, "MISSING");
    }

    QTemporaryDir temp_dir_;
    std::unique_ptr<ScopedEnvironment> tmpdir_;
    QByteArray converter_;
};

struct CloseCase {
    const char* label;
    void (*close)(MainWindow& window);
};

// The two ways of closing, through the close box and through the 退出 action; both must save and
// clean up the same way.
const CloseCase close_cases[] = {
    {"close box", [](MainWindow& window) { window.close(); }},
    {"退出",
     [](MainWindow& window) { window.findChild<QAction*>(QStringLiteral("退出"))->trigger(); }},
};

TEST_F(ShutDownTest, ClosingWritesTheSettingsAndDeletesTheConverter) {
    for (const CloseCase& c : close_cases) {
        SCOPED_TRACE(c.label);
        const QByteArray start = make_folder("start");
        const QByteArray chosen = make_folder(QByteArray("chosen-") + c.label);
        // A comment, an extra key and another section, which the exact comparison below requires
        // to stay as they were while only the two values change.
        write_file(settings_path(),
                   "; 注释\n[目录：]\n盘符：=/\n目录：=" + start + "\nextra=kept\n[其他]\nx=1\n");
        // A converter file is placed so that closing can be seen to delete it.
        write_file(converter_, "converter");
        start_window();
        choose_folder(chosen);
        wait_for_scan_end();

        c.close(*window_);
        EXPECT_FALSE(window_->isVisible());
        // Closing sets the stop flag to 1.
        EXPECT_EQ(state_->stop_flag.load(), 1);
        EXPECT_FALSE(QFile::exists(QFile::decodeName(converter_)));
        const auto* drive = control<DriveBox>("驱动器框1");
        const QByteArray volume = drive->value();
        EXPECT_EQ(setting("目录："), chosen.toStdString());
        // The saved drive is whatever the drive box shows at close.
        EXPECT_EQ(setting("盘符："), volume.toStdString());
        EXPECT_EQ(read_file(settings_path()), "; 注释\n[目录：]\n盘符：=" + volume + "\n目录：=" +
                                                  chosen + "\nextra=kept\n[其他]\nx=1\n");
        // The next case needs a fresh window.
        window_.reset();
    }
}

TEST_F(ShutDownTest, TheNextStartRestoresWhatTheLastOneLeft) {
    const QByteArray first = make_folder("first");
    const QByteArray second = make_folder("second");
    write_map(second, "kept.w3x", "Kept");
    write_settings(first);
    start_window();
    wait_for_scan_end();
    choose_folder(second);
    wait_for_scan_end();
    window_->close();
    // The second start reads the settings this window wrote as it closed.
    window_.reset();

    start_window();
    wait_for_scan_end();
    EXPECT_EQ(directory_box()->path(), second);
    EXPECT_EQ(label_text("标签1"), "当前选择目录为：" + QString::fromUtf8(second) + "/");
    EXPECT_EQ(listed_file_names(), QList<QByteArray>{"kept.w3x"});
}

TEST_F(ShutDownTest, ClosingMidScanSavesTheBoxesAndEndsAtOnce) {
    const QByteArray big = make_folder("big");
    // 2000 maps, so the scan is very likely still running when the window closes.
    for (int i = 0; i < 2000; ++i) {
        write_map(big, "map" + QByteArray::number(i) + ".w3x", "Map");
    }
    start_window();
    choose_folder(big);
    window_->close();
    EXPECT_EQ(state_->stop_flag.load(), 1);
    window_.reset(); // waits only for the file the worker is reading
    EXPECT_EQ(setting("目录："), big.toStdString());
}

// Each window keeps its pictures in a folder of its own; one left by a window that was killed
// goes at the next start, one of a window still running stays, and closing removes the window's.
TEST_F(ShutDownTest, PictureFoldersOfEndedWindowsGoAtStartAndTheWindowsOwnAtClose) {
    // chopped(8) drops "conv.exe", eight bytes, leaving the shared folder above each window's own
    // folder.
    const std::string shared = converter_.chopped(8).toStdString();
    // The child exits at once and is reaped, so its pid names a process that has ended.
    const pid_t ended = ::fork();
    if (ended == 0) {
        ::_exit(0);
    }
    ::waitpid(ended, nullptr, 0);
    const auto killed_window = process_temp_folder_in(shared, ended, true);
    // The parent of the test process is running, so its folder must survive the start.
    const auto running_window = process_temp_folder_in(shared, ::getppid(), true);
    ASSERT_TRUE(killed_window && running_window);
    write_file(QByteArray::fromStdString(*killed_window + "a.tga"), "killed window's picture");
    write_file(QByteArray::fromStdString(*running_window + "a.tga"), "running window's picture");
    write_settings(empty_folder_);
    start_window();
    // At start the ended process's folder is gone, while the running one's picture stays.
    EXPECT_FALSE(QFileInfo::exists(QFile::decodeName(killed_window->c_str())));
    EXPECT_TRUE(QFileInfo::exists(QFile::decodeName((*running_window + "a.tga").c_str())));

    const auto own = process_temp_folder(true);
    ASSERT_TRUE(own.has_value());
    window_->close();
    EXPECT_FALSE(QFileInfo::exists(QFile::decodeName(own->c_str())));
    EXPECT_TRUE(QFileInfo::exists(QFile::decodeName(running_window->c_str())));
}

TEST_F(ShutDownTest, AnUnwritableSettingsFileIsNoError) {
    write_settings(empty_folder_);
    start_window();
    // A folder in the file's place cannot be replaced by the new settings.
    QFile::remove(QFile::decodeName(settings_path()));
    QDir().mkpath(QFile::decodeName(settings_path()));
    window_->close();
    EXPECT_FALSE(window_->isVisible());
    // Closing still ends the window, and the folder is left standing.
    EXPECT_TRUE(QFileInfo(QFile::decodeName(settings_path())).isDir());
}

} // namespace
} // namespace keldra::test
