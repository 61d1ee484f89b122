// The map list's selection shows the selected map's pictures in the real window, and the picture
// buttons save what the boxes show.
#include "platform/archive_member.h"
#include "previews/tga_picture.h"
#include "sample_maps/sample_maps.h"
#include "shell/picture_box.h"
#include "support/reader_processes.h"
#include "support/window_fixture.h"

#include <QPushButton>
#include <csignal>
#include <filesystem>
#include <future>

namespace keldra::test {
namespace {

namespace fs = std::filesystem;

// Copies the bytes into a QByteArray; the size is cast to qsizetype because QByteArray takes a
// signed length.
QByteArray to_qbytes(const std::vector<std::uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())};
}

// Fixture for a folder of three maps that differ in which pictures they hold; the picture boxes
// are read back as the bytes they show.
class PreviewsWiringTest : public WindowTest {
protected:
    // A folder with maps holding both pictures, only the preview, and neither.
    void start_on_maps(bool archive_reader_available = true) {
        // The seed 1 and the 24 bits reappear in the expected preview below; by the tests below,
        // the last argument decides whether a minimap is included.
        folder_ = make_folder("maps");
        ASSERT_TRUE(write_map_file((folder_ + "/both.w3x").toStdString(), "Both",
                                   landscape_members(1, 24, true)));
        ASSERT_TRUE(write_map_file((folder_ + "/preview.w3x").toStdString(), "Preview",
                                   landscape_members(2, 32, false)));
        // No members at all, so this map has neither picture.
        ASSERT_TRUE(write_map_file((folder_ + "/neither.w3x").toStdString(), "Neither", {}));
        write_settings(folder_);
        // The flag passes through so one test can start without an archive reader.
        start_window(archive_reader_available);
        wait_for_scan_end();
    }

    // The row follows the list's current order, which is the file system's; indexOf gives -1 for a
    // name not listed.
    int row_of(const QByteArray& file_name) const {
        return static_cast<int>(listed_file_names().indexOf(file_name));
    }

    void click_row(const QByteArray& file_name) const {
        const int row = row_of(file_name);
        ASSERT_GE(row, 0) << file_name.constData();
        QTableView* list = map_list();
        // Clicks the centre of the row's cell in column 1, selecting the row as a user would.
        const QRect cell = list->visualRect(list->model()->index(row, 1));
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, cell.center());
    }

    QByteArray preview() const { return control<PictureBox>("图片框1")->picture(); }
    QByteArray minimap() const { return control<PictureBox>("图片框2")->picture(); }
    // The window's private folder is the temporary folder plus "/keldra-" and the effective user
    // id, e.g. ".../keldra-1000/"; the converter lives there.
    std::string private_folder() const {
        return QFile::encodeName(temp_dir_.path()).toStdString() + "/keldra-" +
               std::to_string(::geteuid()) + "/";
    }

    QByteArray folder_;
    // Taken once, so every comparison below is against the same placeholder bytes.
    const QByteArray placeholder_ = placeholder_picture();
};

// The tool tips' reader is stuck on a map that holds it (the tests' reader build does that on
// request); a click still shows both pictures, read by the UI thread's own reader.
TEST_F(PreviewsWiringTest, AClickShowsThePicturesWhileTheToolTipsReaderIsStuck) {
    // The real reader is remembered so it can be put back once the probe build has been used.
    const std::string real_reader = map_reader_program();
    use_map_reader_program(KELDRA_MAP_READER_PROBE_PATH);
    start_on_maps();
    const std::string stalling = (folder_ + "/neither.w3x").toStdString();
    // On its own thread, asks the background reader for the probe's hold request, which never
    // answers until the reader is killed.
    auto stuck = std::async(std::launch::async,
                            [&] { return read_archive_member(stalling, "probe:hold-map"); });
    // The stuck reader holds /dev/null three times, its socket and the map.
    ASSERT_TRUE(wait_until([] {
        const pid_t reader = map_reader_status(ReaderLane::background).running;
        // Five open descriptors means the reader has reached the map and is holding it; clicking
        // before that would not prove the click avoids a busy reader.
        return reader > 0 && open_descriptors(reader).size() == 5;
    }));
    click_row("both.w3x");
    EXPECT_EQ(preview(),
              tga_to_bmp(to_qbytes(preview_tga(landscape_pixels(256, 256, 1), 256, 256, 24))));
    EXPECT_TRUE(minimap().startsWith("BM"));
    EXPECT_NE(minimap(), placeholder_);
    // The stuck request is still unanswered, so the pictures came from another reader.
    EXPECT_EQ(stuck.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    ::kill(map_reader_status(ReaderLane::background).running, SIGKILL);
    EXPECT_TRUE(stuck.get().empty());
    use_map_reader_program(real_reader);
}

TEST_F(PreviewsWiringTest, AClickShowsTheMapsPicturesAndNeverAnEarlierMinimap) {
    start_on_maps();
    click_row("both.w3x");
    EXPECT_EQ(preview(),
              tga_to_bmp(to_qbytes(preview_tga(landscape_pixels(256, 256, 1), 256, 256, 24))));
    EXPECT_TRUE(minimap().startsWith("BM"));
    EXPECT_NE(minimap(), placeholder_);

    // Seed 2 at 32 bits; this map has no minimap, so the box must fall back to the placeholder
    // rather than keep the previous map's.
    click_row("preview.w3x");
    EXPECT_EQ(preview(),
              tga_to_bmp(to_qbytes(preview_tga(landscape_pixels(256, 256, 2), 256, 256, 32))));
    EXPECT_EQ(minimap(), placeholder_) << "no minimap: the placeholder, not the last map's";

    click_row("neither.w3x");
    EXPECT_EQ(preview(), placeholder_);
    EXPECT_EQ(minimap(), placeholder_);

    // The converter stays in the private folder while the window runs, but the intermediate a.blp
    // and a.tga do not stay behind after a conversion.
    EXPECT_TRUE(fs::exists(private_folder() + "conv.exe"));
    EXPECT_FALSE(fs::exists(private_folder() + "a.blp"));
    EXPECT_FALSE(fs::exists(private_folder() + "a.tga"));
    window_->close();
    EXPECT_FALSE(fs::exists(private_folder() + "conv.exe")) << "deleted when the window closes";
}

TEST_F(PreviewsWiringTest, ArrowKeyReleasesShowTheNewRowAndOtherKeysDoNot) {
    start_on_maps();
    click_row("neither.w3x");
    ASSERT_EQ(preview(), placeholder_);
    QTableView* list = map_list();
    const int both = row_of("both.w3x");
    const int neither = row_of("neither.w3x");
    // The listing order is the file system's, so the key that moves from "neither" to "both" is
    // worked out, not assumed.
    const Qt::Key towards_both = both > neither ? Qt::Key_Down : Qt::Key_Up;
    list->setFocus();

    // Of three rows, "neither" cannot be both first and last: Home or End leaves it, silently.
    QTest::keyClick(list, Qt::Key_Home);
    QTest::keyClick(list, Qt::Key_End);
    EXPECT_EQ(preview(), placeholder_);
    EXPECT_EQ(minimap(), placeholder_);

    // Back on "neither", then arrow keys until "both" is current; each press is followed by its
    // release.
    list->selectRow(neither);
    while (list->currentIndex().row() != both) {
        QTest::keyClick(list, towards_both);
    }
    EXPECT_NE(minimap(), placeholder_);
    EXPECT_TRUE(preview().startsWith("BM"));
}

TEST_F(PreviewsWiringTest, AMapThatStartsWithTheArchiveShowsItsPictures) {
    folder_ = make_folder("maps");
    // Seed 4 with a minimap, plus a map info member whose name carries colour markers; the listed
    // name expected below is "No Header", without them.
    std::vector<ArchiveMember> members = landscape_members(4, 24, true);
    SampleMapInfo info;
    info.name = "|cff00ff00No|r Header";
    members.push_back({"war3map.w3i", map_info_member(info)});
    // Written without the header block, so the archive starts at the file's first byte.
    ASSERT_TRUE(write_map_file_without_header((folder_ + "/no-header.w3x").toStdString(), members));
    ASSERT_TRUE(write_map_file((folder_ + "/header.w3x").toStdString(), "Header",
                               landscape_members(5, 32, false)));
    write_settings(folder_);
    start_window();
    wait_for_scan_end();
    ASSERT_EQ(window_->map_list_model().row_count(), 2);
    EXPECT_EQ(window_->map_list_model().row_at(row_of("no-header.w3x")).map_name, "No Header");

    // Another map is shown first, so the pictures checked after the second click must have
    // replaced it.
    click_row("header.w3x");
    click_row("no-header.w3x");
    EXPECT_EQ(preview(),
              tga_to_bmp(to_qbytes(preview_tga(landscape_pixels(256, 256, 4), 256, 256, 24))));
    EXPECT_TRUE(minimap().startsWith("BM"));
    EXPECT_NE(minimap(), placeholder_);
}

TEST_F(PreviewsWiringTest, WithoutAnArchiveReaderThePlaceholdersStay) {
    // Without an archive reader nothing can be read out of the map, so both boxes keep the
    // placeholder.
    start_on_maps(false);
    click_row("both.w3x");
    EXPECT_EQ(preview(), placeholder_);
    EXPECT_EQ(minimap(), placeholder_);
}

TEST_F(PreviewsWiringTest, AConverterThatNeverEndsIsStoppedAndShowsThePlaceholder) {
    // The converter becomes a script that sleeps for 60 seconds; with a 300 ms limit the window
    // must stop it rather than wait.
    const std::string endless = "#!/bin/sh\nexec sleep 60\n";
    const std::vector<std::uint8_t> program(endless.begin(), endless.end());
    converter_program_ = program;
    converter_time_limit_ = std::chrono::milliseconds(300);
    start_on_maps();
    QElapsedTimer clock;
    clock.start();
    click_row("both.w3x");
    // Well under the script's 60 seconds: the converter was stopped near its limit.
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(minimap(), placeholder_);
    EXPECT_TRUE(preview().startsWith("BM")) << "the preview does not need the converter";
}

TEST_F(PreviewsWiringTest, TheButtonsSaveWhatTheBoxesShowUnderTheirRealFormat) {
    start_on_maps();
    const QByteArray placeholder_path = folder_ + "/saved-placeholder.jpg";
    const QByteArray preview_path = folder_ + "/saved-preview.bmp";
    const QByteArray minimap_path = folder_ + "/saved-minimap.bmp";
    // Three answers, used in order by the three save clicks below.
    dialogs_.save_file_answers = {placeholder_path, preview_path, minimap_path};
    // Clicked before any map is chosen, so this saves the placeholder, offered as a .jpg; after
    // the click on "both", 按钮5 saves the preview and 按钮7 the minimap, both as .bmp.
    control<QPushButton>("按钮7")->click();
    click_row("both.w3x");
    control<QPushButton>("按钮5")->click();
    control<QPushButton>("按钮7")->click();

    EXPECT_EQ(read_file(placeholder_path), placeholder_);
    EXPECT_EQ(read_file(preview_path), preview());
    EXPECT_EQ(read_file(minimap_path), minimap());
    ASSERT_EQ(dialogs_.save_file_requests.size(), 3U);
    EXPECT_EQ(dialogs_.save_file_requests[0].filter, QStringLiteral("图像文件(*.jpg)"));
    EXPECT_EQ(dialogs_.save_file_requests[1].filter, QStringLiteral("图像文件(*.bmp)"));
    // The third save dialog opens on the path the second one saved to.
    EXPECT_EQ(dialogs_.save_file_requests[2].file_name, preview_path);
    for (const Question& message : dialogs_.messages()) {
        EXPECT_EQ(message.text, QStringLiteral("保存图片成功"));
    }
    // One success message per save, so no save was skipped or reported twice.
    EXPECT_EQ(dialogs_.messages().size(), 3U);
}

} // namespace
} // namespace keldra::test
