// The shell's units without the window: where a path from the command line starts the window, and
// the folder settings read and written back.
#include "shell/folder_settings.h"
#include "shell/start_path.h"
#include "support/files.h"
#include "support/temp_folder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <unistd.h>

namespace keldra::test {
namespace {

TEST(StartPlace, AFolderIsListedAFileListsItsFolderAndNothingGivesNoPlace) {
    const TempFolder folder;
    const QByteArray base = QByteArray::fromStdString(folder.path().string());
    std::filesystem::create_directory(folder.path() / "maps");
    write_file(folder.path() / "maps" / "a.w3x", map_file_bytes("A"));
    struct Case {
        QByteArray path;
        std::optional<StartPlace> expected;
    };
    // A folder lists itself with no map. A map file lists its folder and names the file. A missing
    // file gives no place. The root stays "/" rather than becoming empty.
    const Case cases[] = {
        {base + "/maps", StartPlace{base + "/maps", {}}},
        {base + "/maps/a.w3x", StartPlace{base + "/maps", "a.w3x"}},
        {base + "/maps/missing.w3x", std::nullopt},
        {"/", StartPlace{"/", {}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.constData());
        const std::optional<StartPlace> place = start_place_for(c.path);
        // Presence is compared with ASSERT first, so folder and file name are read only when both
        // sides hold a place.
        ASSERT_EQ(place.has_value(), c.expected.has_value());
        if (place) {
            EXPECT_EQ(place->folder, c.expected->folder);
            EXPECT_EQ(place->map_file_name, c.expected->map_file_name);
        }
    }
}

TEST(StartPlace, RelativePathsAreTakenFromTheWorkingFolderAndLoseTrailingSlashes) {
    const TempFolder folder;
    const std::filesystem::path saved = std::filesystem::current_path();
    // Moves the process into the temporary folder so relative paths have a known base. The saved
    // folder is restored at the end, and EXPECT failures do not skip that restore.
    std::filesystem::current_path(folder.path());
    // The working folder is read back from current_path rather than taken from TempFolder, so the
    // expectation matches however the system reports it.
    const QByteArray working = QByteArray::fromStdString(std::filesystem::current_path().string());
    EXPECT_EQ(absolute_start_path("maps/"), working + "/maps");
    // Repeated trailing slashes are all dropped. The root keeps its single slash, and an empty
    // path stays empty instead of becoming the working folder.
    EXPECT_EQ(absolute_start_path("/srv/maps//"), "/srv/maps");
    EXPECT_EQ(absolute_start_path("/"), "/");
    EXPECT_EQ(absolute_start_path(""), "");
    std::filesystem::current_path(saved);
}

TEST(FolderSettings, TheFirstStartUsesTheStartFolderAndALaterStartTheSavedOne) {
    const TempFolder folder;
    const QByteArray settings = QByteArray::fromStdString((folder.path() / "Keldra.ini").string());
    // No settings file exists yet, so drive and folder both come from the start folder.
    const FolderSettings first = read_folder_settings(settings, "/games/maps");
    EXPECT_EQ(first.drive, "/games/maps");
    EXPECT_EQ(first.folder, "/games/maps");

    // A settings file without the folder keys is not a first start, so both values fall back to
    // the root.
    write_file(folder.path() / "Keldra.ini", "; kept\n[其他]\nx=1\n");
    const FolderSettings missing_keys = read_folder_settings(settings, "/games/maps");
    EXPECT_EQ(missing_keys.drive, "/") << "a settings file exists: no first start";
    EXPECT_EQ(missing_keys.folder, "/");

    save_folder_settings(settings, {"/media", "/media/地图"});
    const FolderSettings saved = read_folder_settings(settings, "/games/maps");
    EXPECT_EQ(saved.drive, "/media");
    EXPECT_EQ(saved.folder, "/media/地图");
    // Saving must keep the file's other content: the comment and the unrelated section are still
    // found verbatim afterwards.
    EXPECT_NE(read_file(folder.path() / "Keldra.ini").find("; kept\n[其他]\nx=1\n"),
              std::string::npos);
}

} // namespace
} // namespace keldra::test
