// Where the settings file lives, and the game's map folders a first start looks for under Wine.
#include "platform/game_folders.h"
#include "platform/settings_place.h"
#include "support/temp_folder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <unistd.h>

namespace keldra {
namespace {

namespace fs = std::filesystem;

TEST(SettingsPlace, BesideAWritableProgramElseInTheUsersConfigFolder) {
    const test::TempFolder program;
    const std::string folder = program.path().string();
    struct Case {
        std::string program_folder;
        SettingsEnvironment environment;
        std::string expected;
    };
    // A writable program folder gets the file beside it; otherwise the environment's first value
    // plus /keldra is used, and when that value is empty or relative the second value plus
    // /.config/keldra; a program folder that does not exist counts as not writable.
    const Case cases[] = {
        {folder, {"/xdg", "/home/player"}, folder + "/Keldra.ini"},
        {"/usr/bin", {"/xdg", "/home/player"}, "/xdg/keldra/Keldra.ini"},
        {"/usr/local/bin", {"", "/home/player"}, "/home/player/.config/keldra/Keldra.ini"},
        {"/usr/games", {"relative/xdg", "/home/player"}, "/home/player/.config/keldra/Keldra.ini"},
        {folder + "/missing", {"/xdg", "/home/player"}, "/xdg/keldra/Keldra.ini"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(settings_file_path(c.program_folder, c.environment), c.expected)
            << c.program_folder;
    }
}

TEST(SettingsPlace, AReadOnlyProgramFolderSendsTheFileToTheConfigFolder) {
    // Root passes permission checks regardless of mode bits, so the read-only folder would still
    // be writable and the case would not hold.
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root may write into any folder";
    }
    const test::TempFolder program;
    // The owner may list and enter the folder but not create files in it.
    fs::permissions(program.path(), fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_EQ(settings_file_path(program.path().string(), {"/xdg", "/home/player"}),
              "/xdg/keldra/Keldra.ini");
}

TEST(SettingsPlace, TheConfigFolderIsMadePrivateWhenMissing) {
    const test::TempFolder home;
    const std::string file = home.file("config/keldra/Keldra.ini");
    // Both config and config/keldra are missing here; each must come out with mode 0700 and no
    // group or other bits.
    ASSERT_TRUE(make_settings_folder(file));
    EXPECT_EQ(fs::status(home / "config/keldra").permissions() & fs::perms::all,
              fs::perms::owner_all);
    EXPECT_EQ(fs::status(home / "config").permissions() & fs::perms::all, fs::perms::owner_all)
        << "a missing parent is made private too";
    EXPECT_TRUE(make_settings_folder(file)) << "an existing folder is fine";
    fs::create_directories(home / "blocked");
    std::ofstream(home / "blocked/file") << "a file where a folder would go";
    // A plain file where a folder is needed makes the call return false.
    EXPECT_FALSE(make_settings_folder(home.file("blocked/file/keldra/Keldra.ini")));
}

TEST(GameFolders, FindsTheFirstMapFolderOfTheWinePrefixes) {
    const test::TempFolder home;
    const std::string prefix = home.file("games/wc3-prefix");
    const WineEnvironment environment{prefix, home.path().string(), "player"};
    // Six candidates built from the prefix, the home folder and the user name, in search order;
    // the prefix's come first and the home's .wine ones last.
    const std::vector<std::string> candidates = game_map_folder_candidates(environment);
    ASSERT_EQ(candidates.size(), 6U);
    EXPECT_EQ(candidates[0], prefix + "/drive_c/Program Files/Warcraft III/Maps");
    EXPECT_EQ(candidates[2], prefix + "/drive_c/users/player/Documents/Warcraft III/Maps");
    EXPECT_EQ(candidates[4], home.file(".wine/drive_c/Program Files (x86)/Warcraft III/Maps"));

    // None of the candidates exists yet in the fresh home, so there is no answer.
    EXPECT_EQ(first_game_map_folder(environment), std::nullopt);
    fs::create_directories(candidates[5]);
    EXPECT_EQ(first_game_map_folder(environment), candidates[5]);
    fs::create_directories(candidates[1]);
    // Once candidate 1 exists it wins over 5, because the candidates are tried in order.
    EXPECT_EQ(first_game_map_folder(environment), candidates[1]) << "$WINEPREFIX comes first";
    // A file in a folder's place does not count.
    fs::remove_all(candidates[1]);
    // Parent recreated so a plain file can be written at candidate 1's exact path.
    fs::create_directories(fs::path(candidates[1]).parent_path());
    std::ofstream(candidates[1]) << "not a folder";
    EXPECT_EQ(first_game_map_folder(environment), candidates[5]);
}

TEST(GameFolders, RelativeOrMissingPrefixesAreNotSearched) {
    // A relative prefix with an empty home gives no candidates; an empty prefix with an absolute
    // home leaves only the two home ones.
    EXPECT_TRUE(game_map_folder_candidates({"relative", "", "player"}).empty());
    EXPECT_EQ(game_map_folder_candidates({"", "/home/player", ""}).size(), 2U);
}

} // namespace
} // namespace keldra
