/*
 * Tests the commands on ticked rows, which collect ticked rows, delete, move, copy, tick all and
 * clear all, against the model and real files in the fixture's maps_ and other_ folders. Dialog
 * answers are queued on dialogs_: delete asks a yes/no question, while move and copy ask for a
 * target folder. Delete, move and copy walk the ticked rows from the last to the first. Each file
 * gives a balloon, and a failure names the full path and advice while the walk goes on. The
 * fixture's calls_ can replace the plain no-replace move, which the cross-file-system test uses to
 * force the copy path.
 */
#include "support/file_faults.h"
#include "support/read_only_folder.h"
#include "support/ticked_fixture.h"

#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>

namespace keldra::test {
namespace {

namespace fs = std::filesystem;

TEST_F(TickedMapsTest, TickedRowsAreCollectedInAscendingOrder) {
    // Rows are ticked in the order 6, 0, 3, but ticked_rows returns them ascending; an empty model
    // gives an empty list.
    add_maps(8, {6, 0, 3});
    EXPECT_EQ(ticked_rows(model_), (std::vector<int>{0, 3, 6}));
    model_.set_ticked(3, false);
    EXPECT_EQ(ticked_rows(model_), (std::vector<int>{0, 6}));
    EXPECT_EQ(ticked_rows(MapListModel()), std::vector<int>{});
}

// Rows 2 and 5 ticked: row 5 goes first, so its balloon comes first and row 2's replaces it.
TEST_F(TickedMapsTest, DeleteGoesFromTheLastTickedRowToTheFirst) {
    add_maps(7, {2, 5});
    dialogs_.message_answers = {MessageAnswer::yes};
    QList<QStringList> rows_at_balloon;
    // Recording the rows at each balloon shows whether a row is removed before the next file is
    // handled.
    dialogs_.on_question = [&](const Question& question) {
        if (question.kind == Question::Kind::balloon) {
            rows_at_balloon.append(row_names());
        }
    };
    commands().delete_ticked_maps();

    ASSERT_EQ(dialogs_.messages().size(), 1u);
    const Question box = dialogs_.messages().front();
    EXPECT_EQ(box.title, "注意");
    EXPECT_EQ(box.text, "确定删除选中项目 删除后不可恢复？");
    EXPECT_EQ(box.buttons, MessageButtons::yes_no);
    EXPECT_EQ(box.icon, MessageIcon::exclamation);
    EXPECT_EQ(balloons(), QStringList({"删除文件成功", "删除文件成功"}));
    ASSERT_EQ(rows_at_balloon.size(), 2);
    // At the first balloon only m5.w3x has left the list, so row 5 was handled alone before row 2.
    EXPECT_EQ(rows_at_balloon[0],
              QStringList({"m0.w3x", "m1.w3x", "m2.w3x", "m3.w3x", "m4.w3x", "m6.w3x"}));
    EXPECT_EQ(row_names(), QStringList({"m0.w3x", "m1.w3x", "m3.w3x", "m4.w3x", "m6.w3x"}));
    EXPECT_EQ(entries(maps_),
              (std::vector<std::string>{"m0.w3x", "m1.w3x", "m3.w3x", "m4.w3x", "m6.w3x"}));
}

// A file that cannot be deleted (here a folder took its name, there it vanished) is reported
// with its full path; its row stays ticked and the walk goes on.
TEST_F(TickedMapsTest, AFailedDeleteKeepsItsTickedRowAndTheOthersGoOn) {
    // Rows 1, 2 and 5 are ticked. m2.w3x is replaced by a folder and m1.w3x is removed, so only
    // row 5 can succeed.
    add_maps(7, {1, 2, 5});
    fs::remove(maps_ / "m2.w3x");
    fs::create_directory(maps_ / "m2.w3x");
    fs::remove(maps_ / "m1.w3x");
    dialogs_.message_answers = {MessageAnswer::yes};
    commands().delete_ticked_maps();

    EXPECT_EQ(balloons(),
              QStringList({"删除文件成功", "删除失败" + path_text("m2.w3x") + " " + advice,
                           "删除失败" + path_text("m1.w3x") + " " + advice}));
    EXPECT_EQ(row_names(),
              QStringList({"m0.w3x", "m1.w3x", "m2.w3x", "m3.w3x", "m4.w3x", "m6.w3x"}));
    // The rows that failed stay in the list and stay ticked; only the deleted row 5 is gone.
    EXPECT_EQ(row_ticks(), (std::vector<bool>{false, true, true, false, false, false}));
    EXPECT_TRUE(fs::is_directory(maps_ / "m2.w3x"));
}

TEST_F(TickedMapsTest, ANoOrNothingTickedDeletesNothing) {
    add_maps(3, {0, 2});
    commands().delete_ticked_maps(); // the box is closed: No
    EXPECT_EQ(row_names().size(), 3);
    EXPECT_EQ(entries(maps_).size(), 3u);

    model_.set_ticked(0, false);
    model_.set_ticked(2, false);
    dialogs_.message_answers = {MessageAnswer::yes};
    commands().delete_ticked_maps();
    // The question is still asked with nothing ticked, which makes two boxes in all, but no file
    // is touched and no balloon appears.
    EXPECT_EQ(dialogs_.messages().size(), 2u);
    EXPECT_EQ(balloons(), QStringList());
    EXPECT_EQ(entries(maps_).size(), 3u);
}

// The row keeps the folder it was found in; the folder the window shows now does not count.
TEST_F(TickedMapsTest, CommandsUseTheRowsOwnFolderNotTheCurrentOne) {
    add_maps(2, {0, 1});
    write_file(other_ / "m0.w3x", "same name, other folder");
    write_file(other_ / "m1.w3x", "same name, other folder");
    // The shown folder is switched to other_, which holds files of the same names, before the
    // delete.
    state_.current_folder = folder_of(other_);
    dialogs_.message_answers = {MessageAnswer::yes};
    commands().delete_ticked_maps();

    EXPECT_EQ(entries(maps_), std::vector<std::string>{});
    EXPECT_EQ(read_file(other_ / "m0.w3x"), "same name, other folder");
    EXPECT_EQ(read_file(other_ / "m1.w3x"), "same name, other folder");
}

TEST_F(TickedMapsTest, MoveTakesTheTickedFilesAndTheirRowsAway) {
    add_maps(5, {1, 3, 4});
    write_file(other_ / "m3.w3x", "older map of the same name");
    fs::remove(maps_ / "m4.w3x");
    dialogs_.folder_answers = {QByteArray::fromStdString(other_.string())};
    commands().move_ticked_maps();

    ASSERT_EQ(dialogs_.questions.front().kind, Question::Kind::folder);
    EXPECT_EQ(dialogs_.questions.front().title, "选择你要移动到的文件夹");
    // A move failure also carries the bare file name before the advice, unlike a delete failure.
    // Walk order is m4, m3, m1, so the vanished m4.w3x fails first.
    EXPECT_EQ(balloons(), QStringList({"移动失败" + path_text("m4.w3x") + " m4.w3x" + advice,
                                       "移动文件成功", "移动文件成功"}));
    EXPECT_EQ(row_names(), QStringList({"m0.w3x", "m2.w3x", "m4.w3x"}));
    // Moved rows leave the list, while the failed m4.w3x row stays and stays ticked.
    EXPECT_EQ(row_ticks(), (std::vector<bool>{false, false, true}));
    EXPECT_EQ(entries(maps_), (std::vector<std::string>{"m0.w3x", "m2.w3x"}));
    EXPECT_EQ(entries(other_), (std::vector<std::string>{"m1.w3x", "m3.w3x"}));
    // The older m3.w3x in other_ is replaced by the moved map's bytes.
    EXPECT_EQ(read_file(other_ / "m3.w3x"), map_file_bytes("map 3", "m3.w3x"));
}

TEST_F(TickedMapsTest, CopyLeavesTheRowsAndReplacesFilesOfTheSameName) {
    add_maps(4, {0, 2});
    write_file(other_ / "m2.w3x", "older map of the same name");
    dialogs_.folder_answers = {QByteArray::fromStdString(other_.string())};
    commands().copy_ticked_maps();

    EXPECT_EQ(dialogs_.questions.front().title, "选择你要复制到的文件夹");
    EXPECT_EQ(balloons(), QStringList({"复制文件成功", "复制文件成功"}));
    EXPECT_EQ(row_names(), QStringList({"m0.w3x", "m1.w3x", "m2.w3x", "m3.w3x"}));
    // Copy keeps every row and its tick, and the files stay in maps_.
    EXPECT_EQ(row_ticks(), (std::vector<bool>{true, false, true, false}));
    EXPECT_EQ(entries(maps_).size(), 4u);
    EXPECT_EQ(read_file(other_ / "m2.w3x"), map_file_bytes("map 2", "m2.w3x"));
    EXPECT_EQ(read_file(other_ / "m0.w3x"), map_file_bytes("map 0", "m0.w3x"));
}

// A cancelled or empty folder browser ends the command; so does a list with nothing ticked.
TEST_F(TickedMapsTest, NoFolderOrNoTickedRowMovesAndCopiesNothing) {
    add_maps(2, {0, 1});
    // A cancelled browser (nullopt) and an empty path are each tried once for move and once for
    // copy.
    dialogs_.folder_answers = {std::nullopt, QByteArray(), std::nullopt, QByteArray()};
    commands().move_ticked_maps();
    commands().move_ticked_maps();
    commands().copy_ticked_maps();
    commands().copy_ticked_maps();
    model_.set_ticked(0, false);
    model_.set_ticked(1, false);
    dialogs_.folder_answers = {QByteArray::fromStdString(other_.string()),
                               QByteArray::fromStdString(other_.string())};
    commands().move_ticked_maps();
    commands().copy_ticked_maps();

    // Six questions: the four answered above plus two more, because the folder is still asked for
    // with nothing ticked.
    EXPECT_EQ(dialogs_.questions.size(), 6u);
    EXPECT_EQ(balloons(), QStringList());
    EXPECT_EQ(entries(maps_).size(), 2u);
    EXPECT_EQ(entries(other_), std::vector<std::string>{});
    EXPECT_EQ(row_names().size(), 2);
}

// Choosing the row's own folder (directly, with a trailing "/", or through a link to it) would
// make the designed move copy each file onto itself and then delete it.
TEST_F(TickedMapsTest, MovingOrCopyingIntoTheRowsOwnFolderKeepsEveryFile) {
    add_maps(2, {0, 1});
    fs::create_directory_symlink(maps_, temp_ / "link");
    // The target is given three ways: the folder itself, the same folder with a trailing "/", and
    // a symlink to it.
    const QByteArray folders[] = {QByteArray::fromStdString(maps_.string()),
                                  QByteArray::fromStdString(maps_.string() + "/"),
                                  QByteArray::fromStdString((temp_ / "link").string())};
    for (const QByteArray& folder : folders) {
        dialogs_.folder_answers = {folder, folder};
        commands().move_ticked_maps();
        commands().copy_ticked_maps();
    }
    const QString m1 = path_text("m1.w3x");
    const QString m0 = path_text("m0.w3x");
    QStringList expected;
    // Each of the three rounds runs a move and then a copy. Each command walks m1 then m0, and
    // every file fails while its bytes stay intact.
    for (int round = 0; round < 3; ++round) {
        expected << "移动失败" + m1 + " m1.w3x" + advice << "移动失败" + m0 + " m0.w3x" + advice
                 << "复制失败" + m1 + " m1.w3x" + advice << "复制失败" + m0 + " m0.w3x" + advice;
    }
    EXPECT_EQ(balloons(), expected);
    EXPECT_EQ(row_names(), QStringList({"m0.w3x", "m1.w3x"}));
    EXPECT_EQ(read_file(maps_ / "m0.w3x"), map_file_bytes("map 0", "m0.w3x"));
    EXPECT_EQ(read_file(maps_ / "m1.w3x"), map_file_bytes("map 1", "m1.w3x"));
}

TEST_F(TickedMapsTest, AReadOnlyTargetFolderFailsEveryFileAndLosesNone) {
    add_maps(3, {0, 2});
    write_file(other_ / "m2.w3x", "older map");
    ReadOnlyFolder read_only(other_);
    // Where the folder cannot be made read-only the test has nothing to check, so it is skipped.
    if (!read_only.effective()) {
        GTEST_SKIP() << "this system writes into read-only folders";
    }
    dialogs_.folder_answers = {QByteArray::fromStdString(other_.string()),
                               QByteArray::fromStdString(other_.string())};
    commands().copy_ticked_maps();
    commands().move_ticked_maps();
    read_only.restore();

    EXPECT_EQ(balloons(), QStringList({"复制失败" + path_text("m2.w3x") + " m2.w3x" + advice,
                                       "复制失败" + path_text("m0.w3x") + " m0.w3x" + advice,
                                       "移动失败" + path_text("m2.w3x") + " m2.w3x" + advice,
                                       "移动失败" + path_text("m0.w3x") + " m0.w3x" + advice}));
    EXPECT_EQ(row_names().size(), 3);
    EXPECT_EQ(entries(maps_).size(), 3u);
    // other_ still holds only the older m2.w3x with its old bytes, and maps_ keeps all three
    // files.
    EXPECT_EQ(entries(other_), std::vector<std::string>{"m2.w3x"});
    EXPECT_EQ(read_file(other_ / "m2.w3x"), "older map");
}

// Where the plain move reports another file system, the move copies, flushes and then deletes.
TEST_F(TickedMapsTest, AMoveAcrossFileSystemsGoesThroughTheCopy) {
    add_maps(3, {0, 1, 2});
    write_file(other_ / "m1.w3x", "older map");
    int plain_moves = 0;
    // The fake no-replace move counts its calls and fails with EXDEV, the errno for a move between
    // file systems. This forces each file through the copy-then-delete path.
    calls_.rename_noreplace = [&](const char*, const char*) {
        ++plain_moves;
        errno = EXDEV;
        return -1;
    };
    dialogs_.folder_answers = {QByteArray::fromStdString(other_.string())};
    commands().move_ticked_maps();

    // Each file tries the plain move once before falling back to the copy.
    EXPECT_EQ(plain_moves, 3);
    EXPECT_EQ(balloons(), QStringList({"移动文件成功", "移动文件成功", "移动文件成功"}));
    EXPECT_EQ(row_names(), QStringList());
    EXPECT_EQ(entries(maps_), std::vector<std::string>{});
    for (int i = 0; i < 3; ++i) {
        const std::string name = "m" + std::to_string(i) + ".w3x";
        // The older m1.w3x in other_ is replaced, and each target holds the original map's bytes.
        EXPECT_EQ(read_file(other_ / name), map_file_bytes("map " + std::to_string(i), name));
    }
}

TEST_F(TickedMapsTest, TickAllAndClearAllSetEveryRowAndSayNothing) {
    // On an empty list both commands do nothing and ask nothing.
    commands().tick_all();
    commands().clear_all();
    add_maps(4, {1});
    commands().tick_all();
    EXPECT_EQ(row_ticks(), (std::vector<bool>{true, true, true, true}));
    commands().clear_all();
    EXPECT_EQ(row_ticks(), (std::vector<bool>{false, false, false, false}));
    // Neither command asks a question, and no file is touched.
    EXPECT_TRUE(dialogs_.questions.empty());
    EXPECT_EQ(entries(maps_).size(), 4u);
}

} // namespace
} // namespace keldra::test
