// Saving a shown picture: the dialog it opens, the bytes it writes, and what a failure leaves.
#include "previews/picture_saving.h"
#include "support/scripted_dialogs.h"
#include "support/temp_folder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

namespace keldra {
namespace {

namespace fs = std::filesystem;
using test::Question;

// The given lengths keep the embedded zero bytes that a plain C string would cut short. The saver
// must tell bmp from jpg by these bytes alone, as the expected filters show.
const QByteArray bmp_picture("BM\x36\x00\x00\x00 pretend bitmap \x00\xff bytes", 31);
const QByteArray jpeg_picture("\xff\xd8\xff\xe0 pretend jpeg", 17);

// Reads the file back as raw bytes; a file that cannot be opened gives an empty string.
std::string read_text(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

class PictureSavingTest : public ::testing::Test {
protected:
    QByteArray path_of(const char* name) const {
        return QByteArray::fromStdString(folder_.file(name));
    }
    // Texts of the message boxes shown, in order; each is also checked to carry the information
    // title.
    std::vector<QString> messages() const {
        std::vector<QString> texts;
        for (const Question& question : dialogs_.messages()) {
            EXPECT_EQ(question.title, QStringLiteral("信息："));
            texts.push_back(question.text);
        }
        return texts;
    }

    test::TempFolder folder_;
    test::ScriptedDialogs dialogs_;
    // Declared after dialogs_, so the saver gets a dialog object that is already built.
    PictureSaver saver_{dialogs_};
};

// The second dialog opens with the first confirmed path as its file name. The jpeg saved as
// placeholder.jpg keeps its bytes even though its name differs.
TEST_F(PictureSavingTest, WritesTheBytesUnchangedUnderTheFilterOfTheirFormat) {
    saver_.set_initial_folder("/desktop/");
    dialogs_.save_file_answers = {path_of("preview.bmp"), path_of("placeholder.jpg")};
    saver_.save_shown_picture(bmp_picture);
    saver_.save_shown_picture(jpeg_picture);

    EXPECT_EQ(read_text(folder_ / "preview.bmp"), bmp_picture.toStdString());
    EXPECT_EQ(read_text(folder_ / "placeholder.jpg"), jpeg_picture.toStdString());
    ASSERT_EQ(dialogs_.save_file_requests.size(), 2U);
    const SaveFileRequest& first = dialogs_.save_file_requests[0];
    EXPECT_EQ(first.title, QStringLiteral("保存到"));
    EXPECT_EQ(first.filter, QStringLiteral("图像文件(*.bmp)"));
    EXPECT_EQ(first.default_suffix, QStringLiteral("bmp"));
    EXPECT_EQ(first.initial_folder, QByteArray("/desktop/"));
    EXPECT_EQ(first.file_name, QByteArray()) << "nothing chosen yet";
    const SaveFileRequest& second = dialogs_.save_file_requests[1];
    EXPECT_EQ(second.filter, QStringLiteral("图像文件(*.jpg)"));
    EXPECT_EQ(second.default_suffix, QStringLiteral("jpg"));
    EXPECT_EQ(second.file_name, path_of("preview.bmp")) << "the last confirmed name is kept";
    EXPECT_EQ(messages(), (std::vector<QString>{QStringLiteral("保存图片成功"),
                                                QStringLiteral("保存图片成功")}));
}

// An empty byte array only asks the user to pick a map first; no dialog opens.
TEST_F(PictureSavingTest, AnEmptyPictureAsksForAMapAndOpensNoDialog) {
    saver_.save_shown_picture({});
    EXPECT_TRUE(dialogs_.save_file_requests.empty());
    EXPECT_EQ(messages(), std::vector<QString>{QStringLiteral("没有读取到预览图 请先选择地图")});
}

// There are no scripted answers, so the one dialog is cancelled: no file, no message and no file
// name remembered.
TEST_F(PictureSavingTest, ACancelledDialogWritesNothingAndSaysNothing) {
    saver_.save_shown_picture(bmp_picture);
    EXPECT_EQ(dialogs_.save_file_requests.size(), 1U);
    EXPECT_TRUE(messages().empty());
    EXPECT_TRUE(fs::is_empty(folder_.path()));
    EXPECT_EQ(saver_.file_name(), QByteArray());
}

// Three targets that cannot be written: a missing folder, a read-only folder and a path inside a
// regular file. Root ignores the read-only bits, so the second case is checked only for other
// users.
TEST_F(PictureSavingTest, AFailedSaveKeepsTheOldFileAndLeavesNoPartialOne) {
    std::ofstream(folder_ / "kept.bmp") << "the user's own picture";
    fs::create_directory(folder_ / "read-only");
    fs::permissions(folder_ / "read-only", fs::perms::owner_read | fs::perms::owner_exec);
    const bool root = ::geteuid() == 0;
    dialogs_.save_file_answers = {path_of("gone/picture.bmp"), path_of("read-only/picture.bmp"),
                                  path_of("kept.bmp/inside")};
    for (int i = 0; i < 3; ++i) {
        saver_.save_shown_picture(bmp_picture);
    }
    const std::vector<QString> texts = messages();
    ASSERT_EQ(texts.size(), 3U);
    EXPECT_EQ(texts[0], QStringLiteral("保存图片失败..."));
    if (!root) {
        EXPECT_EQ(texts[1], QStringLiteral("保存图片失败..."));
        EXPECT_TRUE(fs::is_empty(folder_ / "read-only"));
    }
    EXPECT_EQ(texts[2], QStringLiteral("保存图片失败..."));
    EXPECT_EQ(read_text(folder_ / "kept.bmp"), "the user's own picture");
    // The last chosen name is kept even though its save failed.
    EXPECT_EQ(saver_.file_name(), path_of("kept.bmp/inside")) << "the chosen name is kept";
    EXPECT_FALSE(fs::exists(folder_ / "gone"));
}

// A 5000-byte file with owner-only read and write must end up holding just the new bytes, keep
// those bits, and have no temporary file beside it.
TEST_F(PictureSavingTest, SavingOverAnExistingFileReplacesItWhole) {
    std::ofstream(folder_ / "old.bmp") << std::string(5000, 'x');
    fs::permissions(folder_ / "old.bmp", fs::perms::owner_read | fs::perms::owner_write);
    dialogs_.save_file_answers = {path_of("old.bmp")};
    saver_.save_shown_picture(bmp_picture);
    EXPECT_EQ(read_text(folder_ / "old.bmp"), bmp_picture.toStdString());
    EXPECT_EQ(fs::status(folder_ / "old.bmp").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder_.path()), fs::directory_iterator()), 1);
}

} // namespace
} // namespace keldra
