// replace_file, flushed to the disk or not: the new contents in place, the old file's permission
// bits kept, and no temporary file left, whether it succeeds or fails.
#include "platform/whole_files.h"
#include "support/file_faults.h"
#include "support/files.h"
#include "support/temp_folder.h"

#include <gtest/gtest.h>
#include <string_view>
#include <sys/stat.h>

namespace keldra {
namespace {

// Views the characters of text as bytes without copying, so the span is valid only while the
// viewed string lives.
std::span<const std::byte> bytes_of(std::string_view text) {
    return std::as_bytes(std::span(text.data(), text.size()));
}

// Parameterised on Durability so every check runs both flushed and unflushed.
class ReplaceFile : public ::testing::TestWithParam<Durability> {};

TEST_P(ReplaceFile, NewContentsTakeThePlaceOfTheOldWithItsPermissionBits) {
    const test::TempFolder folder;
    const std::string path = folder.file("picture.png");
    // The old contents are longer than the new, so a file merely overwritten in place would keep a
    // tail of old bytes.
    test::write_file(path, std::string_view("old contents, longer than the new"));
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    ASSERT_TRUE(replace_file(path, bytes_of("new"), GetParam()));
    EXPECT_EQ(test::read_file(path), "new");
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // 07777 masks off the file-type bits and leaves the permission, setuid, setgid and sticky bits
    // to compare.
    EXPECT_EQ(info.st_mode & 07777, 0640U);
    // Only the target remains, so no temporary file was left beside it.
    EXPECT_EQ(test::entries(folder.path()), std::vector<std::string>{"picture.png"});
}

TEST_P(ReplaceFile, FolderThatDoesNotExistIsReportedAndNothingIsLeft) {
    const test::TempFolder folder;
    // The parent folder does not exist, so the write must fail and leave the temp folder empty.
    EXPECT_FALSE(replace_file(folder.file("missing/picture.png"), bytes_of("new"), GetParam()));
    EXPECT_TRUE(test::entries(folder.path()).empty());
}

INSTANTIATE_TEST_SUITE_P(, ReplaceFile,
                         ::testing::Values(Durability::flushed, Durability::unflushed),
                         [](const ::testing::TestParamInfo<Durability>& info) {
                             return info.param == Durability::flushed ? "flushed" : "unflushed";
                         });

} // namespace
} // namespace keldra
