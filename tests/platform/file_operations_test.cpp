/*
 * Tests delete, rename, move, copy and entry_exists on real files in a temporary folder. A
 * FileSystemCalls table passed to the operations lets a test swap single system calls. The helpers
 * below build that table from the real calls, with the no-replace rename failing with a chosen
 * errno or with writes reporting a full disk after a set number of bytes. Each test checks the
 * returned error and then the folder listings and file contents, so a failed operation must leave
 * every file as it was. Tests that need a second file system or effective read-only folders skip
 * when the system cannot provide them.
 */
#include "platform/file_operations.h"
#include "support/file_faults.h"
#include "support/files.h"
#include "support/read_only_folder.h"
#include "support/temp_folder.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace keldra {
namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::ReadOnlyFolder;
using test::TempFolder;
using test::write_file;

// The system's calls with one of them replaced.
FileSystemCalls with_rename(std::function<int(const char*, const char*)> rename) {
    // Starts from the real calls so that only the renaming entry differs.
    FileSystemCalls calls = system_file_calls();
    calls.rename_noreplace = std::move(rename);
    return calls;
}

FileSystemCalls failing_rename(int error) {
    // The replacement follows the system call's failure convention: set errno, then return -1.
    return with_rename([error](const char*, const char*) {
        errno = error;
        return -1;
    });
}

// Lets the first `allowed` bytes through, then reports a full disk.
FileSystemCalls disk_full_after(std::size_t allowed) {
    // Every call except the writes that fill_disk_after adjusts stays the real one.
    FileSystemCalls calls = system_file_calls();
    test::fill_disk_after(calls, allowed);
    return calls;
}

class FileOperationsTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directory(source_folder_);
        fs::create_directory(target_folder_);
    }
    // The default name a.w3x is the single map most tests work with.
    std::string source(const std::string& name = "a.w3x") const {
        return (source_folder_ / name).string();
    }
    std::string target(const std::string& name = "a.w3x") const {
        return (target_folder_ / name).string();
    }

    TempFolder temp_;
    // Members are initialised in declaration order, so temp_ must stay declared above the two
    // paths built from it.
    fs::path source_folder_ = temp_ / "source";
    fs::path target_folder_ = temp_ / "target";
};

// Deleting the symlink removes only the link; the file it points to in the target folder keeps its
// content. A folder gives EISDIR and a missing name ENOENT, leaving the folder as the only entry.
TEST_F(FileOperationsTest, DeleteRemovesAFileOrALinkButNeverAFolderOrALinksTarget) {
    write_file(source("file.w3x"), "file");
    write_file(target("pointed.w3x"), "pointed");
    fs::create_symlink(target("pointed.w3x"), source("link.w3x"));
    fs::create_directory(source("folder.w3x"));

    EXPECT_TRUE(delete_file(source("file.w3x")).ok());
    EXPECT_TRUE(delete_file(source("link.w3x")).ok());
    EXPECT_EQ(delete_file(source("folder.w3x")).error, EISDIR);
    EXPECT_EQ(delete_file(source("missing.w3x")).error, ENOENT);

    EXPECT_EQ(test::entries(source_folder_), std::vector<std::string>{"folder.w3x"});
    EXPECT_EQ(read_file(target("pointed.w3x")), "pointed");
}

// Both ways of renaming (renameat2, and link + unlink where the flag is missing) must refuse a
// taken name and leave both files whole.
TEST_F(FileOperationsTest, RenameNeverReplacesAnExistingEntry) {
    // Failing the no-replace rename with EINVAL or with ENOSYS drives rename_file onto its
    // link-and-unlink path.
    const std::pair<const char*, FileSystemCalls> ways[] = {
        {"renameat2", system_file_calls()},
        {"link and unlink", failing_rename(EINVAL)},
        {"no renameat2 at all", failing_rename(ENOSYS)},
    };
    for (const auto& [way, calls] : ways) {
        SCOPED_TRACE(way);
        write_file(source("a.w3x"), "old name");
        write_file(source("b.w3x"), "taken name");
        fs::create_directory(source("folder"));

        // A taken file name, an existing folder and the source's own name all give EEXIST.
        EXPECT_EQ(rename_file(source("a.w3x"), source("b.w3x"), calls).error, EEXIST);
        EXPECT_EQ(rename_file(source("a.w3x"), source("folder"), calls).error, EEXIST);
        EXPECT_EQ(rename_file(source("a.w3x"), source("a.w3x"), calls).error, EEXIST);
        EXPECT_EQ(read_file(source("a.w3x")), "old name");
        EXPECT_EQ(read_file(source("b.w3x")), "taken name");

        ASSERT_TRUE(rename_file(source("a.w3x"), source("c.w3x"), calls).ok());
        EXPECT_EQ(test::entries(source_folder_),
                  (std::vector<std::string>{"b.w3x", "c.w3x", "folder"}));
        EXPECT_EQ(read_file(source("c.w3x")), "old name");
        // A link count of 1 shows the fallback's unlink removed the old name instead of leaving
        // two names for one file.
        EXPECT_EQ(fs::hard_link_count(source("c.w3x")), 1u);
        // The source folder is rebuilt so the next way starts from an empty folder.
        fs::remove_all(source_folder_);
        fs::create_directory(source_folder_);
    }
}

// A folder source gives EISDIR and a missing source ENOENT from all three operations. The folder's
// content and the empty target folder stay untouched.
TEST_F(FileOperationsTest, RenameAndMoveRefuseAFolderOrAMissingSource) {
    fs::create_directory(source("folder.w3x"));
    write_file(source("folder.w3x/inside"), "inside");
    EXPECT_EQ(rename_file(source("folder.w3x"), source("moved.w3x")).error, EISDIR);
    EXPECT_EQ(move_file(source("folder.w3x"), target("folder.w3x")).error, EISDIR);
    EXPECT_EQ(copy_file(source("folder.w3x"), target("folder.w3x")).error, EISDIR);
    EXPECT_EQ(read_file(source("folder.w3x/inside")), "inside");

    EXPECT_EQ(rename_file(source("gone.w3x"), source("moved.w3x")).error, ENOENT);
    EXPECT_EQ(move_file(source("gone.w3x"), target("gone.w3x")).error, ENOENT);
    EXPECT_EQ(copy_file(source("gone.w3x"), target("gone.w3x")).error, ENOENT);
    EXPECT_EQ(test::entries(target_folder_), std::vector<std::string>{});
}

// A plain move where the name is free; through the copy where it is taken or where the plain
// move reports another file system. The old file at the target goes only by the rename over it.
TEST_F(FileOperationsTest, MoveLandsTheBytesAtTheTargetAndRemovesTheSource) {
    // target_taken puts an older file at the target first. The calls choose the plain rename, or
    // EXDEV to force the copy path.
    struct Case {
        const char* name;
        bool target_taken;
        FileSystemCalls calls;
    };
    const Case cases[] = {
        {"free name", false, system_file_calls()},
        {"taken name", true, system_file_calls()},
        {"other file system", false, failing_rename(EXDEV)},
        {"other file system, taken name", true, failing_rename(EXDEV)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The explicit length keeps the four NUL bytes. Putting the case name in the content means
        // a file left over from an earlier case cannot match.
        const std::string bytes = std::string("HM3W\0\0\0\0", 8) + c.name + std::string(5000, 'x');
        write_file(source(), bytes);
        ::chmod(source().c_str(), 0640);
        if (c.target_taken) {
            write_file(target(), "older map");
        }
        ASSERT_TRUE(move_file(source(), target(), c.calls).ok());
        EXPECT_EQ(read_file(target()), bytes);
        EXPECT_EQ(fs::status(target()).permissions(),
                  fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
        EXPECT_EQ(test::entries(source_folder_), std::vector<std::string>{});
        EXPECT_EQ(test::entries(target_folder_), std::vector<std::string>{"a.w3x"});
        fs::remove(target());
    }
}

// A real move across devices needs /dev/shm on a different st_dev and writable; otherwise the test
// is skipped. The file is moved out to that folder and another one is moved back in.
TEST_F(FileOperationsTest, MoveToAnotherRealFileSystem) {
    struct stat disk {};
    struct stat shm {};
    if (::stat(temp_.path().c_str(), &disk) != 0 || ::stat("/dev/shm", &shm) != 0 ||
        disk.st_dev == shm.st_dev || ::access("/dev/shm", W_OK) != 0) {
        GTEST_SKIP() << "no second file system under /dev/shm";
    }
    // mkdtemp rewrites the XXXXXX in place, so pattern then holds the created folder's path.
    char pattern[] = "/dev/shm/keldra-test-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const fs::path other = pattern;
    const std::string bytes(300'000, 'm');
    write_file(source(), bytes);
    write_file(other / "b.w3x", "older map");

    EXPECT_TRUE(move_file(source(), (other / "a.w3x").string()).ok());
    EXPECT_TRUE(move_file((other / "b.w3x").string(), source("b.w3x")).ok());
    EXPECT_EQ(read_file(other / "a.w3x"), bytes);
    EXPECT_EQ(read_file(source("b.w3x")), "older map");
    EXPECT_EQ(test::entries(source_folder_), std::vector<std::string>{"b.w3x"});
    EXPECT_EQ(test::entries(other), std::vector<std::string>{"a.w3x"});
    fs::remove_all(other);
}

// The design's move would copy a file onto itself and then delete it; here every way of naming
// the same file again leaves it alone.
TEST_F(FileOperationsTest, MoveOrCopyOntoTheSourceItselfFailsAndKeepsTheFile) {
    // Each target names the same file: the plain path, a doubled slash, a path through a directory
    // symlink, and a hard link. Each must give EINVAL on the rename path, the EXDEV copy path and
    // for copy.
    write_file(source(), "the only copy");
    fs::create_directory_symlink(source_folder_, temp_ / "linked");
    fs::create_hard_link(source(), source("hard.w3x"));
    fs::create_symlink(source(), source("soft.w3x"));
    const std::string same_file[] = {
        source(),
        source_folder_.string() + "//a.w3x",
        (temp_ / "linked" / "a.w3x").string(),
        source("hard.w3x"),
    };
    for (const std::string& target : same_file) {
        SCOPED_TRACE(target);
        EXPECT_EQ(move_file(source(), target).error, EINVAL);
        EXPECT_EQ(move_file(source(), target, failing_rename(EXDEV)).error, EINVAL);
        EXPECT_EQ(copy_file(source(), target).error, EINVAL);
        EXPECT_EQ(read_file(source()), "the only copy");
    }
    // A link moved onto the file it points to would delete the link after "copying" the file
    // onto itself.
    EXPECT_FALSE(move_file(source("soft.w3x"), source()).ok());
    EXPECT_FALSE(copy_file(source("soft.w3x"), source()).ok());
    EXPECT_EQ(read_file(source()), "the only copy");
    EXPECT_EQ(read_file(source("hard.w3x")), "the only copy");
    // The symlink itself survives next to both names of the file.
    EXPECT_TRUE(fs::is_symlink(source("soft.w3x")));
    EXPECT_EQ(test::entries(source_folder_),
              (std::vector<std::string>{"a.w3x", "hard.w3x", "soft.w3x"}));
}

TEST_F(FileOperationsTest, CopyReplacesTheTargetAndKeepsTheSource) {
    // Copying through a symlink must give a regular file holding the pointed file's bytes, not a
    // new link.
    const std::string bytes(3 * 1024 * 1024 + 17, 'c');
    write_file(source(), bytes);
    write_file(target(), "older map");
    fs::create_symlink(source(), source("link.w3x"));

    ASSERT_TRUE(copy_file(source(), target()).ok());
    ASSERT_TRUE(copy_file(source("link.w3x"), target("from-link.w3x")).ok());
    EXPECT_EQ(read_file(source()), bytes);
    EXPECT_EQ(read_file(target()), bytes);
    EXPECT_FALSE(fs::is_symlink(target("from-link.w3x")));
    EXPECT_EQ(read_file(target("from-link.w3x")), bytes);
    EXPECT_EQ(test::entries(target_folder_), (std::vector<std::string>{"a.w3x", "from-link.w3x"}));
}

// A full disk at any point of the copy, before the first byte or in the middle of a file larger
// than one buffer, must leave the old target whole and no temporary file behind; a move then
// keeps its source.
TEST_F(FileOperationsTest, AFullDiskKeepsTheOldTargetAndTheSource) {
    const std::string bytes(3 * 1024 * 1024, 's');
    // With a 3 MiB source (3,145,728 bytes) the full disk hits before the first byte, after 1,000
    // bytes, or after 2,097,152 bytes, partway through.
    for (const std::size_t allowed : {std::size_t{0}, std::size_t{1000}, std::size_t{1} << 21}) {
        SCOPED_TRACE(allowed);
        write_file(source(), bytes);
        write_file(target(), "older map");
        EXPECT_EQ(copy_file(source(), target(), disk_full_after(allowed)).error, ENOSPC);
        FileSystemCalls exdev_and_full = disk_full_after(allowed);
        // The rename reports EXDEV so the move takes the copy path, and that copy's writes run
        // into the full disk.
        exdev_and_full.rename_noreplace = failing_rename(EXDEV).rename_noreplace;
        EXPECT_EQ(move_file(source(), target(), exdev_and_full).error, ENOSPC);
        // Without EXDEV, the taken target still sends the move through the copy, so the full disk
        // fails it the same way.
        EXPECT_EQ(move_file(source(), target(), disk_full_after(allowed)).error, ENOSPC);
        EXPECT_EQ(read_file(source()), bytes);
        EXPECT_EQ(read_file(target()), "older map");
        EXPECT_EQ(test::entries(target_folder_), std::vector<std::string>{"a.w3x"});
    }
}

TEST_F(FileOperationsTest, AReadOnlyTargetFolderChangesNothing) {
    write_file(source(), "map");
    write_file(target(), "older map");
    // effective() is false when the process can still write into the folder despite the removed
    // permission.
    ReadOnlyFolder read_only(target_folder_);
    if (!read_only.effective()) {
        GTEST_SKIP() << "this system writes into read-only folders";
    }
    EXPECT_FALSE(copy_file(source(), target()).ok());
    EXPECT_FALSE(move_file(source(), target()).ok());
    EXPECT_FALSE(move_file(source(), target("free.w3x")).ok());
    EXPECT_FALSE(move_file(source(), target("free.w3x"), failing_rename(EXDEV)).ok());
    // Permission is restored before the checks so the folder is writable again for cleanup.
    read_only.restore();
    EXPECT_EQ(read_file(source()), "map");
    EXPECT_EQ(read_file(target()), "older map");
    EXPECT_EQ(test::entries(target_folder_), std::vector<std::string>{"a.w3x"});
}

// As designed, a move whose copy is complete counts as done although the source cannot go.
TEST_F(FileOperationsTest, AMoveWhoseSourceCannotGoStillSucceedsWithBothFiles) {
    write_file(source(), "map");
    ReadOnlyFolder read_only(source_folder_);
    if (!read_only.effective()) {
        GTEST_SKIP() << "this system deletes from read-only folders";
    }
    // EXDEV forces copy then delete; the delete fails in the read-only source folder, yet the move
    // reports ok.
    EXPECT_TRUE(move_file(source(), target(), failing_rename(EXDEV)).ok());
    read_only.restore();
    EXPECT_EQ(read_file(source()), "map");
    EXPECT_EQ(read_file(target()), "map");
}

TEST_F(FileOperationsTest, CopyRefusesAFolderTargetAndAFifoSourceWithoutBlocking) {
    write_file(source(), "map");
    fs::create_directory(target());
    // A folder at the target gives EISDIR for copy, the move fails too, and the folder stays.
    EXPECT_EQ(copy_file(source(), target()).error, EISDIR);
    EXPECT_FALSE(move_file(source(), target()).ok());
    EXPECT_EQ(read_file(source()), "map");
    EXPECT_TRUE(fs::is_directory(target()));

    ASSERT_EQ(::mkfifo(source("pipe.w3x").c_str(), 0600), 0);
    // Opening a FIFO for reading would wait for a writer; copy must instead return EINVAL at once
    // and create nothing at the target.
    EXPECT_EQ(copy_file(source("pipe.w3x"), target("pipe.w3x")).error, EINVAL);
    EXPECT_EQ(test::entries(target_folder_), std::vector<std::string>{"a.w3x"});
}

TEST_F(FileOperationsTest, EntryExistsSeesFilesFoldersAndDanglingLinks) {
    write_file(source(), "map");
    fs::create_symlink(source("nowhere"), source("dangling"));
    // A dangling link counts as an entry while its missing target does not, so links are not
    // followed. The name match is case-sensitive.
    EXPECT_TRUE(entry_exists(source()));
    EXPECT_TRUE(entry_exists(source_folder_.string()));
    EXPECT_TRUE(entry_exists(source("dangling")));
    EXPECT_FALSE(entry_exists(source("A.W3X")));
    EXPECT_FALSE(entry_exists(source("nowhere")));
}

} // namespace
} // namespace keldra
