// The version file's text, its lines and the update check's decision, without any network.
#include "online/version_file.h"

#include <gtest/gtest.h>

namespace keldra {
namespace {

// "1.6正式版" in GB2312.
const QByteArray own_version_gb2312 = QByteArray("1.6\xD5\xFD\xCA\xBD\xB0\xE6");

// One case: a label printed on failure, the input text and the lines split_version_lines must
// return.
struct SplitCase {
    const char* name;
    QString text;
    QStringList lines;
};

// Only the two-character CR LF sequence separates lines. A final pair ends the last line without
// adding an empty one, so "a\r\n" gives one line while "a\r\n\r\n" gives two.
TEST(SplitVersionLines, SplitsAtCrLfPairsOnly) {
    const SplitCase cases[] = {
        {"empty text", "", {}},
        {"one line without end", "a", {"a"}},
        {"a closing pair adds no line", "a\r\n", {"a"}},
        {"an empty line between pairs counts", "a\r\n\r\n", {"a", ""}},
        {"empty first line", "\r\nb", {"", "b"}},
        {"lone LF and CR do not split", "a\nb\rc", {"a\nb\rc"}},
        {"CR before the pair stays", "a\r\r\nb", {"a\r", "b"}},
        {"LF after the pair stays", "a\r\n\nb", {"a", "\nb"}},
        {"only a pair", "\r\n", {""}},
        {"five lines", "1\r\n2\r\n3\r\n4\r\n5\r\n6", {"1", "2", "3", "4", "5", "6"}},
    };
    for (const SplitCase& each : cases) {
        EXPECT_EQ(split_version_lines(each.text), each.lines) << each.name;
    }
}

// The explicit lengths keep the embedded NUL in the array. For the 10-byte input only "a\r\nb"
// survives, and a leading NUL gives a null QString and no lines at all.
TEST(VersionFileText, EndsAtTheFirstZeroByte) {
    EXPECT_EQ(version_file_text(QByteArray("a\r\nb\0c\r\nd", 10)), QStringLiteral("a\r\nb"));
    EXPECT_EQ(version_file_text(QByteArray("\0a", 2)), QString());
    EXPECT_EQ(version_file_lines(QByteArray("\0a\r\nb", 5)), QStringList());
}

// Valid UTF-8 is taken as it is. Bytes that are not UTF-8 but are valid GB2312 must decode to the
// same text.
TEST(VersionFileText, ReadsUtf8AndFallsBackToGb2312) {
    EXPECT_EQ(version_file_text(QByteArray("x\r\n1.6正式版")), QStringLiteral("x\r\n1.6正式版"));
    EXPECT_EQ(version_file_text("x\r\n" + own_version_gb2312), QStringLiteral("x\r\n1.6正式版"));
    // Neither UTF-8 nor GB2312: the lines survive, the bad byte becomes U+FFFD.
    EXPECT_EQ(version_file_lines(QByteArray("a\r\n\xFF\r\nc")),
              (QStringList{"a", QStringLiteral("\uFFFD"), "c"}));
}

// Element 1 is compared with own_version_name character for character. A match gives up_to_date
// even with only two lines. Any difference, a trailing space or a lower version included, counts
// as newer and needs four lines: element 2 becomes the download address and element 3 the
// description in the message.
TEST(DecideUpdateCheck, ComparesLineTwoExactly) {
    using Kind = UpdateCheckOutcome::Kind;
    const UpdateCheckOutcome same = decide_update_check({"", own_version_name});
    EXPECT_EQ(same.kind, Kind::up_to_date) << "line 4 is not needed when the versions match";
    EXPECT_EQ(same.text, QStringLiteral("当前版本已为最新版本1.6正式版"));

    for (const QString& newest :
         {QStringLiteral("1.6正式版 "), QStringLiteral("1.5正式版"), QStringLiteral("1.6")}) {
        const UpdateCheckOutcome outcome =
            decide_update_check({"", newest, "http://127.0.0.1/get", "desc"});
        EXPECT_EQ(outcome.kind, Kind::newer_version) << newest.toStdString();
        EXPECT_EQ(outcome.text,
                  QStringLiteral("发现最新版本：") + newest + "\r\ndesc\r\n是否打开下载连接？");
        EXPECT_EQ(outcome.download_address, QStringLiteral("http://127.0.0.1/get"));
    }
    // An empty address and description still build the whole message, with the description line
    // left empty.
    EXPECT_EQ(decide_update_check({"", "2.0", "", ""}).text,
              QStringLiteral("发现最新版本：2.0\r\n\r\n是否打开下载连接？"));
    // Three lines with a differing version, a single line, or no lines all give too_few_lines.
    EXPECT_EQ(decide_update_check({"", "2.0", "http://127.0.0.1/get"}).kind, Kind::too_few_lines);
    EXPECT_EQ(decide_update_check({own_version_name}).kind, Kind::too_few_lines);
    EXPECT_EQ(decide_update_check({}).kind, Kind::too_few_lines);
}

// web_address returns an empty string for rejected text. The scheme check ignores case, but a
// leading space, a missing host, a missing scheme or a bare path are all refused.
TEST(WebAddress, AcceptsOnlyHttpAndHttpsWithAHost) {
    const struct {
        const char* text;
        bool accepted;
    } cases[] = {
        {"http://127.0.0.1/keldra.zip", true}, {"https://keldra.example/download?v=1.7", true},
        {"HTTPS://keldra.example/", true},     {"", false},
        {"file:///etc/passwd", false},         {"ftp://keldra.example/keldra.zip", false},
        {"javascript:alert(1)", false},        {"http:///no-host", false},
        {"keldra.example/download", false},    {"/usr/bin/xterm", false},
        {" http://keldra.example/", false},
    };
    for (const auto& each : cases) {
        // Only whether the result is empty is checked, not the form of an accepted address.
        EXPECT_EQ(web_address(QString::fromUtf8(each.text)).isEmpty(), !each.accepted) << each.text;
    }
}

} // namespace
} // namespace keldra
