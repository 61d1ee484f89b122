/*
 * Tests renaming ticked map files to their map names, first through the helpers that build and
 * check candidate names and plan one rename, then through the rename command on the TickedMapsTest
 * fixture with real files. The helper tests fix the series name, name~1, name~2 and so on, which
 * keeps the file's own extension, refuses names that leave the folder, and stops at the first free
 * name or at the file itself. The command tests queue a yes for the question and then check row
 * names, ticks, balloons and file bytes. Ticked rows are handled from the last to the first, and
 * one row's failure leaves the others going.
 */
#include "support/ticked_fixture.h"
#include "ticked/rename_candidates.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <set>

namespace keldra::test {
namespace {

namespace fs = std::filesystem;

TEST(RenameCandidates, TheSeriesIsNameThenNameTildeCounter) {
    // The extension is whatever follows the last dot, with its letter case kept ("W3m"); a name
    // without a dot gives an empty extension.
    EXPECT_EQ(captured_extension("a.b.W3m"), "W3m");
    EXPECT_EQ(captured_extension("noextension"), "");
    // Counter 0 gives name.ext, and a counter n above 0 puts "~n" before the dot. An empty name
    // still gets the counter and extension, so counter 0 gives ".w3m".
    EXPECT_EQ(candidate_name("地图", "w3x", 0), "地图.w3x");
    EXPECT_EQ(candidate_name("地图", "w3x", 1), "地图~1.w3x");
    EXPECT_EQ(candidate_name("", "w3m", 12), "~12.w3m");
    EXPECT_EQ(candidate_name("", "w3m", 0), ".w3m");
}

TEST(RenameCandidates, NamesThatLeaveTheFolderAreRefused) {
    // Dots refuse a name only as a whole ".." component, so "..name.w3x" and "name...w3x" stay.
    // Every case here with a ".." component is refused, even "sub/..", and so are absolute names.
    // The explicit length 7 keeps the NUL byte in "a\0b.w3x", which a plain literal would cut
    // short.
    const std::pair<QByteArray, bool> cases[] = {
        {"plain.w3x", true},
        {"sub/inner.w3x", true},
        {"..name.w3x", true},
        {"name...w3x", true},
        {"./here.w3x", true},
        {"../up.w3x", false},
        {"sub/../../up.w3x", false},
        {"sub/..", false},
        {"/etc/passwd.w3x", false},
        {"..", false},
        {QByteArray("a\0b.w3x", 7), false},
    };
    for (const auto& [name, stays] : cases) {
        // Streaming the name into the failure message shows which case broke.
        EXPECT_EQ(stays_in_folder(name), stays) << name.constData();
    }
}

// `taken` stands for the folder's entries; the plan never asks about a refused name.
RenamePlan plan(const QByteArray& file_name, const QByteArray& map_name,
                const std::set<QByteArray>& taken) {
    // The folder is fixed at "/maps/" and the extension is taken from the file's own name, as the
    // command does.
    return plan_rename("/maps/", file_name, map_name, captured_extension(file_name),
                       [&](const QByteArray& path) {
                           EXPECT_TRUE(path.startsWith("/maps/"));
                           // The existence callback drops the six characters of "/maps/" and looks
                           // the rest up in `taken`.
                           return taken.count(path.mid(6)) > 0;
                       });
}

TEST(RenameCandidates, TheFirstFreeNameOrTheFileItselfEndsTheSeries) {
    using Kind = RenamePlan::Kind;
    struct Case {
        const char* what;
        QByteArray file_name;
        QByteArray map_name;
        std::set<QByteArray> taken;
        Kind kind;
        QByteArray name;
    };
    // For "taken twice", foo.w3m and foo~1.w3m exist, so the plan takes foo~2.w3m. For "own letter
    // case", the extension from b.W3X gives foo.W3X, which differs from the taken foo.w3x, so no
    // counter is needed. For "series reaches itself", foo.w3x is taken and the next candidate is
    // the file's own name, so the plan is a rename rather than unchanged.
    const Case cases[] = {
        {"already named", "foo.w3x", "foo", {"foo.w3x"}, Kind::unchanged, "foo.w3x"},
        {"free name", "a.w3x", "foo", {"a.w3x"}, Kind::rename, "foo.w3x"},
        {"taken twice",
         "a.w3m",
         "foo",
         {"a.w3m", "foo.w3m", "foo~1.w3m"},
         Kind::rename,
         "foo~2.w3m"},
        {"own letter case", "b.W3X", "foo", {"b.W3X", "foo.w3x"}, Kind::rename, "foo.W3X"},
        {"case only differs", "FOO.w3x", "foo", {"FOO.w3x"}, Kind::rename, "foo.w3x"},
        {"series reaches itself",
         "foo~1.w3x",
         "foo",
         {"foo.w3x", "foo~1.w3x"},
         Kind::rename,
         "foo~1.w3x"},
        {"empty map name", "a.w3x", "", {"a.w3x"}, Kind::rename, ".w3x"},
        {"subfolder", "a.w3x", "sub/foo", {"a.w3x"}, Kind::rename, "sub/foo.w3x"},
        {"parent folder", "a.w3x", "../foo", {"a.w3x"}, Kind::refused, ""},
        {"absolute", "a.w3x", "/tmp/foo", {"a.w3x"}, Kind::refused, ""},
        {"dot name, no extension", "noext", ".", {"noext"}, Kind::refused, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const RenamePlan result = plan(c.file_name, c.map_name, c.taken);
        EXPECT_EQ(result.kind, c.kind);
        // A refused plan carries no name to compare.
        if (c.kind != Kind::refused) {
            EXPECT_EQ(result.name, c.name);
        }
    }
}

class RenameTest : public TickedMapsTest {
protected:
    // Queues a yes before the command so the question box is confirmed and the renames go ahead.
    void rename() {
        dialogs_.message_answers.push_back(MessageAnswer::yes);
        commands().rename_ticked_to_map_names();
    }
};

TEST_F(RenameTest, TheQuestionComesFirstAndNoEndsTheCommand) {
    add_map("a.w3x", "foo", true);
    // No answer is queued, so the question is not answered yes and nothing moves.
    commands().rename_ticked_to_map_names();
    ASSERT_EQ(dialogs_.messages().size(), 1u);
    const Question box = dialogs_.messages().front();
    EXPECT_EQ(box.title, "信息：");
    EXPECT_EQ(box.text, "将文件名重命名为地图名？");
    EXPECT_EQ(box.buttons, MessageButtons::yes_no);
    EXPECT_EQ(box.icon, MessageIcon::none);
    EXPECT_EQ(row_names(), QStringList({"a.w3x"}));
    EXPECT_TRUE(fs::exists(maps_ / "a.w3x"));
    EXPECT_EQ(balloons(), QStringList());
}

// Letter case counts in the comparison, and Linux names are case-sensitive, so FOO.w3x named foo
// becomes foo.w3x without a "~1"; a second press leaves files that carry their names alone.
TEST_F(RenameTest, FilesTakeTheirMapNamesAndKeepTickAndMapName) {
    add_map("FOO.w3x", "foo", true);
    add_map("b.W3M", "地图 b", true);
    add_map("c.w3x", "c", true);
    add_map("untouched.w3x", "other", false);
    rename();

    EXPECT_EQ(row_names(), QStringList({"foo.w3x", "地图 b.W3M", "c.w3x", "untouched.w3x"}));
    // Only two balloons appear: c.w3x already carries its map name, and untouched.w3x is not
    // ticked.
    EXPECT_EQ(balloons(), QStringList({"重命名成功", "重命名成功"}));
    EXPECT_EQ(row_ticks(), (std::vector<bool>{true, true, true, false}));
    EXPECT_EQ(model_.row_at(1).map_name, "地图 b");
    EXPECT_EQ(state_.captured_extension, "w3x");
    // The renamed file holds the bytes written for b.W3M, so the content moved with its new name.
    EXPECT_EQ(read_file(maps_ / "地图 b.W3M"), map_file_bytes("地图 b", "b.W3M"));
    EXPECT_TRUE(fs::exists(maps_ / "untouched.w3x"));

    // On the second press every ticked file already matches its name, so the balloon count stays
    // at two.
    rename();
    EXPECT_EQ(balloons().size(), 2);
    EXPECT_EQ(row_names(), QStringList({"foo.w3x", "地图 b.W3M", "c.w3x", "untouched.w3x"}));
}

// Rows 1 and 3 with one map name: row 3 goes first and takes the plain name.
TEST_F(RenameTest, TwoRowsWithOneMapNameGetTheSuffixInWalkOrder) {
    add_map("a.w3x", "other", false);
    add_map("b.w3x", "dup", true);
    add_map("c.w3x", "other", false);
    add_map("d.w3x", "dup", true);
    add_map("e.w3x", "dup", true);
    rename();
    // In walk order e.w3x takes dup.w3x, d.w3x finds it taken and takes dup~1.w3x, and b.w3x takes
    // dup~2.w3x.
    EXPECT_EQ(row_names(), QStringList({"a.w3x", "dup~2.w3x", "c.w3x", "dup~1.w3x", "dup.w3x"}));
    EXPECT_EQ(read_file(maps_ / "dup.w3x"), map_file_bytes("dup", "e.w3x"));
    EXPECT_EQ(read_file(maps_ / "dup~2.w3x"), map_file_bytes("dup", "b.w3x"));
}

// The series stops at the file's own name; the no-replace rename onto itself is refused by the
// file system, and that answer is what the balloon shows.
TEST_F(RenameTest, ASeriesThatReachesTheFileItselfReportsTheFileSystemsAnswer) {
    add_map("foo.w3x", "another", false);
    add_map("foo~1.w3x", "foo", true);
    rename();
    // The failure is reported under the file's current name, and the row and its bytes are left as
    // they were.
    EXPECT_EQ(balloons(), QStringList({"重命名失败" + path_text("foo~1.w3x") + " " + advice}));
    EXPECT_EQ(row_names(), QStringList({"foo.w3x", "foo~1.w3x"}));
    EXPECT_EQ(read_file(maps_ / "foo~1.w3x"), map_file_bytes("foo", "foo~1.w3x"));
}

TEST_F(RenameTest, AnEmptyMapNameGivesADotExtensionName) {
    add_map("a.w3x", "", true);
    rename();
    EXPECT_EQ(row_names(), QStringList({".w3x"}));
    EXPECT_TRUE(fs::exists(maps_ / ".w3x"));
}

// A "/" in a map name reaches an existing subfolder only; ".." and absolute names, which would
// reach any folder at all, are refused before anything moves.
TEST_F(RenameTest, MapNamesWithFoldersStayInsideTheRowsFolder) {
    fs::create_directory(maps_ / "sub");
    add_map("a.w3x", "sub/inner", true);
    add_map("b.w3x", "missing/inner", true);
    add_map("c.w3x", "../escaped", true);
    add_map("d.w3x", (temp_ / "absolute").string(), true);
    add_map("e.w3x", "sub/../../escaped", true);
    rename();

    // Failures come in walk order e, d, c, b. b.w3x fails because the folder "missing" does not
    // exist, even though its name stays inside the folder.
    EXPECT_EQ(balloons(),
              QStringList({"重命名失败" + path_text("e.w3x") + " " + advice,
                           "重命名失败" + path_text("d.w3x") + " " + advice,
                           "重命名失败" + path_text("c.w3x") + " " + advice,
                           "重命名失败" + path_text("b.w3x") + " " + advice, "重命名成功"}));
    EXPECT_EQ(row_names(), QStringList({"sub/inner.w3x", "b.w3x", "c.w3x", "d.w3x", "e.w3x"}));
    EXPECT_EQ(read_file(maps_ / "sub" / "inner.w3x"), map_file_bytes("sub/inner", "a.w3x"));
    // Listing the temporary root shows that nothing landed there through "../escaped" or the
    // absolute name built from temp_.
    std::vector<std::string> top;
    for (const auto& entry : fs::directory_iterator(temp_.path())) {
        top.push_back(entry.path().filename().string());
    }
    std::sort(top.begin(), top.end());
    EXPECT_EQ(top, (std::vector<std::string>{"maps", "other"}));
}

TEST_F(RenameTest, AVanishedFileOrAFolderInItsPlaceFailsAlone) {
    add_map("a.w3x", "first", true);
    add_map("b.w3x", "second", true);
    add_map("c.w3x", "third", true);
    fs::remove(maps_ / "a.w3x");
    fs::remove(maps_ / "b.w3x");
    // a.w3x is gone, and b.w3x is now a folder, which the rename must not move.
    fs::create_directory(maps_ / "b.w3x");
    rename();
    EXPECT_EQ(balloons(),
              QStringList({"重命名成功", "重命名失败" + path_text("b.w3x") + " " + advice,
                           "重命名失败" + path_text("a.w3x") + " " + advice}));
    // Failed rows keep their old names; only c.w3x is renamed.
    EXPECT_EQ(row_names(), QStringList({"a.w3x", "b.w3x", "third.w3x"}));
    EXPECT_TRUE(fs::is_directory(maps_ / "b.w3x"));
    EXPECT_FALSE(fs::exists(maps_ / "second.w3x"));
}

// Row y.w3x (map name "x") goes first and takes the name x.w3x, which is free because the file
// of row x.w3x vanished; that row must not rename y's file to its own map name.
TEST_F(RenameTest, ARowWhoseFileVanishedNeverRenamesAFileThisWalkNamed) {
    add_map("x.w3x", "foo", true);
    add_map("y.w3x", "x", true);
    fs::remove(maps_ / "x.w3x");
    rename();
    EXPECT_EQ(balloons(),
              QStringList({"重命名成功", "重命名失败" + path_text("x.w3x") + " " + advice}));
    EXPECT_EQ(row_names(), QStringList({"x.w3x", "x.w3x"}));
    // x.w3x holds y's bytes and no foo.w3x exists, so row x never took over y's renamed file.
    EXPECT_EQ(read_file(maps_ / "x.w3x"), map_file_bytes("x", "y.w3x"));
    EXPECT_FALSE(fs::exists(maps_ / "foo.w3x"));
}

} // namespace
} // namespace keldra::test
