/*
 * Checks the per-user private temporary folder, named keldra- plus the effective user id under the
 * system temp folder, and the per-process folders inside it named by process id. A folder is made
 * with mode 0700 only when asked, and refused when group or other bits, a symlink or a plain file
 * stand in its place. Tests of the global functions point TMPDIR at a fresh temp folder and put
 * the old value back at the end. The cleanup functions are checked for what they may remove: the
 * converter file only from a private folder, and process folders only of processes that no longer
 * run.
 */
#include "platform/temp_folder.h"
#include "support/temp_folder.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace keldra {
namespace {

namespace fs = std::filesystem;

class TempFolderTest : public ::testing::Test {
protected:
    void SetUp() override {
        base_ = temp_.path().string();
        // The folder the code under test is expected to use: keldra- plus the effective user id,
        // inside the test's own base.
        private_ = temp_.file("keldra-" + std::to_string(::geteuid()));
    }

    mode_t mode_of(const std::string& path) const {
        struct stat info {};
        // lstat, not stat, so a symlink reports its own type and mode rather than its target's.
        EXPECT_EQ(::lstat(path.c_str(), &info), 0);
        return info.st_mode;
    }

    test::TempFolder temp_;
    std::string base_;
    std::string private_;
};

TEST_F(TempFolderTest, CreatesAPrivateFolderOnlyWhenAsked) {
    // Without create, a missing folder gives nullopt and nothing is made.
    EXPECT_EQ(private_temp_folder_in(base_, false), std::nullopt);
    EXPECT_FALSE(fs::exists(private_));
    // The returned path ends in a slash, and a base given with a trailing slash yields the same
    // path.
    EXPECT_EQ(private_temp_folder_in(base_, true), private_ + "/");
    EXPECT_TRUE(S_ISDIR(mode_of(private_)));
    EXPECT_EQ(mode_of(private_) & 0777, 0700U);
    EXPECT_EQ(private_temp_folder_in(base_ + "/", false), private_ + "/");
}

TEST_F(TempFolderTest, RefusesFoldersOthersCouldTamperWith) {
    struct Case {
        const char* label;
        void (*make)(const std::string& path, const std::string& base);
    };
    // Each case leaves something at the private path that must be refused even when creation is
    // asked for.
    const Case cases[] = {
        {"group may write",
         [](const std::string& path, const std::string&) {
             fs::create_directory(path);
             ::chmod(path.c_str(), 0770);
         }},
        {"others may read",
         [](const std::string& path, const std::string&) {
             fs::create_directory(path);
             ::chmod(path.c_str(), 0704);
         }},
        {"a link to a private folder",
         [](const std::string& path, const std::string& base) {
             fs::create_directory(base + "/elsewhere");
             ::chmod((base + "/elsewhere").c_str(), 0700);
             // The target itself is 0700, so only the link in the folder's place makes it
             // unacceptable.
             fs::create_directory_symlink(base + "/elsewhere", path);
         }},
        {"a plain file",
         [](const std::string& path, const std::string&) { std::ofstream(path) << "x"; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // The folder and the link target are cleared before each case so one case's leftovers
        // cannot decide the next.
        fs::remove_all(private_);
        fs::remove_all(base_ + "/elsewhere");
        c.make(private_, base_);
        EXPECT_EQ(private_temp_folder_in(base_, true), std::nullopt);
    }
}

TEST_F(TempFolderTest, RemovesTheConverterOnlyFromThePrivateFolder) {
    const char* old_tmpdir = std::getenv("TMPDIR");
    // Kept so the real TMPDIR comes back afterwards; an unset variable is restored as unset rather
    // than as an empty string.
    const std::string saved = old_tmpdir != nullptr ? old_tmpdir : "";
    ::setenv("TMPDIR", base_.c_str(), 1);
    // An absolute TMPDIR is used as it stands.
    EXPECT_EQ(system_temp_folder(), base_);

    remove_converter_file(); // no folder: nothing happens, nothing is created
    EXPECT_FALSE(fs::exists(private_));

    ASSERT_TRUE(private_temp_folder(true).has_value());
    std::ofstream(private_ + "/conv.exe") << "x";
    std::ofstream(private_ + "/a.tga") << "x";
    remove_converter_file();
    EXPECT_FALSE(fs::exists(private_ + "/conv.exe"));
    EXPECT_TRUE(fs::exists(private_ + "/a.tga"));

    ::chmod(private_.c_str(), 0777);
    std::ofstream(private_ + "/conv.exe") << "x";
    remove_converter_file();
    EXPECT_TRUE(fs::exists(private_ + "/conv.exe")) << "deleted inside a folder others control";

    ::setenv("TMPDIR", "relative/path", 1);
    // A relative TMPDIR is ignored and /tmp used instead.
    EXPECT_EQ(system_temp_folder(), "/tmp");
    if (old_tmpdir != nullptr) {
        ::setenv("TMPDIR", saved.c_str(), 1);
    } else {
        ::unsetenv("TMPDIR");
    }
}

// A process id no process holds now: that of a child that has ended and been collected.
pid_t ended_process() {
    // The child exits at once and is reaped, so its id belongs to no running process.
    const pid_t child = ::fork();
    if (child == 0) {
        ::_exit(0);
    }
    ::waitpid(child, nullptr, 0);
    return child;
}

TEST_F(TempFolderTest, EachProcessHasAFolderOfItsOwnInThePrivateFolder) {
    const auto folder = private_temp_folder_in(base_, true);
    ASSERT_TRUE(folder.has_value());
    const pid_t other = ended_process();
    // Without create, this process's missing folder gives nullopt.
    EXPECT_EQ(process_temp_folder_in(*folder, ::getpid(), false), std::nullopt);
    const auto own = process_temp_folder_in(*folder, ::getpid(), true);
    const auto others = process_temp_folder_in(*folder, other, true);
    ASSERT_TRUE(own.has_value());
    ASSERT_TRUE(others.has_value());
    // The process folder is the private folder plus the pid and a trailing slash.
    EXPECT_EQ(*own, *folder + std::to_string(::getpid()) + "/");
    EXPECT_NE(*own, *others);
    EXPECT_EQ(mode_of(*own) & 0777, 0700U);

    ::chmod(others->c_str(), 0755);
    // Read bits for group and others make even an existing process folder refused.
    EXPECT_EQ(process_temp_folder_in(*folder, other, true), std::nullopt) << "others may read";
}

TEST_F(TempFolderTest, FoldersOfProcessesThatEndedAreRemovedAtTheNextStart) {
    const char* old_tmpdir = std::getenv("TMPDIR");
    const std::string saved = old_tmpdir != nullptr ? old_tmpdir : "";
    ::setenv("TMPDIR", base_.c_str(), 1);

    const auto own = process_temp_folder(true);
    ASSERT_TRUE(own.has_value());
    const std::string shared = private_ + "/";
    const auto stale = process_temp_folder_in(shared, ended_process(), true);
    // The parent runs for the whole test, so its folder must survive the cleanup.
    const auto parent = process_temp_folder_in(shared, ::getppid(), true);
    ASSERT_TRUE(stale && parent);
    for (const std::string& file : {*own + "a.tga", *stale + "a.tga", shared + "conv.exe"}) {
        std::ofstream(file) << "x";
    }
    // A folder whose name is not a process id is left alone by the cleanup.
    fs::create_directory(shared + "not-a-process");

    remove_stale_process_temp_folders();
    EXPECT_FALSE(fs::exists(*stale));
    EXPECT_TRUE(fs::exists(*own + "a.tga")) << "this process runs";
    EXPECT_TRUE(fs::exists(*parent)) << "the parent process runs";
    EXPECT_TRUE(fs::exists(shared + "conv.exe"));
    EXPECT_TRUE(fs::exists(shared + "not-a-process"));

    // Removes only this process's folder; the converter file in the shared folder stays.
    remove_process_temp_folder();
    EXPECT_FALSE(fs::exists(*own));
    EXPECT_TRUE(fs::exists(shared + "conv.exe"));

    if (old_tmpdir != nullptr) {
        ::setenv("TMPDIR", saved.c_str(), 1);
    } else {
        ::unsetenv("TMPDIR");
    }
}

} // namespace
} // namespace keldra
