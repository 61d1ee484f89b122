// The update check, the announcement and the information commands, against a version file served
// on the loopback address; what the user sees goes through scripted dialogs and an injected
// opener.
#include "online/online_commands.h"
#include "support/loopback_http_server.h"
#include "support/scripted_dialogs.h"

#include <QRegularExpression>
#include <QUrlQuery>
#include <gtest/gtest.h>

namespace keldra {
namespace {

using test::LoopbackHttpServer;
using test::Question;
using test::ScriptedDialogs;

// Every message the commands show must carry this title; only_message checks it.
const QString title = QStringLiteral("信息：");
// Nothing listens at this address in the tests; the injected opener only records it.
const QByteArray download = "http://127.0.0.1:9/keldra-1.7.zip";
// "1.6正式版" and "1.7正式版" and "修复" in GB2312.
const QByteArray own_version_gb2312 = "1.6\xD5\xFD\xCA\xBD\xB0\xE6";
const QByteArray newer_version_gb2312 = "1.7\xD5\xFD\xCA\xBD\xB0\xE6";
const QByteArray mended_gb2312 = "\xD0\xDE\xB8\xB4";

// A byte string literal with its zero bytes.
template <std::size_t size> QByteArray raw(const char (&literal)[size]) {
    // Size - 1 drops only the literal's terminating zero and keeps any zero bytes inside it, which
    // a plain char pointer would cut at.
    return QByteArray(literal, size - 1);
}

// Five lines each ended by CR LF: a first line, the newest version, the download address, the
// description and the news.
QByteArray version_file(const QByteArray& newest, const QByteArray& address = download,
                        const QByteArray& description = "faster", const QByteArray& news = "news") {
    return "Keldra\r\n" + newest + "\r\n" + address + "\r\n" + description + "\r\n" + news + "\r\n";
}

class OnlineCommandsTest : public ::testing::Test {
protected:
    // Every test fetches from the server, so it has to be listening first.
    void SetUp() override { ASSERT_TRUE(server_.is_listening()); }

    // A new OnlineCommands for each call, with the version file, forum and guestbook on the
    // loopback server and an opener that only records the URL.
    OnlineCommands commands(FetchLimits limits = {}) {
        return OnlineCommands(
            dialogs_, [this](const QUrl& url) { opened_.push_back(url); },
            {server_.url("/new.html"), server_.url("/forum/"),
             server_.url("/gbook/index.asp?username=keldra")},
            limits);
    }

    // The one message the command showed: its title, text and buttons, without an icon.
    Question only_message() const {
        const std::vector<Question> messages = dialogs_.messages();
        EXPECT_EQ(messages.size(), 1U);
        // After the failed count check, an empty Question is returned so messages[0] is never read
        // from an empty vector.
        if (messages.empty()) {
            return {};
        }
        EXPECT_EQ(messages[0].title, title);
        EXPECT_EQ(messages[0].icon, MessageIcon::none);
        return messages[0];
    }

    LoopbackHttpServer server_;
    ScriptedDialogs dialogs_;
    std::vector<QUrl> opened_;
};

struct UpdateCase {
    const char* name;
    QByteArray file;
    MessageButtons buttons;
    QString text;
};

TEST_F(OnlineCommandsTest, UpdateCheckShowsWhatLineTwoSays) {
    const QString question_end = QStringLiteral("\r\nfaster\r\n是否打开下载连接？");
    const UpdateCase cases[] = {
        {"same version", version_file("1.6正式版"), MessageButtons::ok,
         QStringLiteral("当前版本已为最新版本1.6正式版")},
        {"newer version", version_file("1.7正式版"), MessageButtons::yes_no,
         QStringLiteral("发现最新版本：1.7正式版") + question_end},
        {"trailing space", version_file("1.6正式版 "), MessageButtons::yes_no,
         QStringLiteral("发现最新版本：1.6正式版 ") + question_end},
        {"older version", version_file("1.5测试版"), MessageButtons::yes_no,
         QStringLiteral("发现最新版本：1.5测试版") + question_end},
        {"empty line 1", "\r\n1.6正式版\r\n", MessageButtons::ok,
         QStringLiteral("当前版本已为最新版本1.6正式版")},
        {"empty description", version_file("2.0", download, ""), MessageButtons::yes_no,
         QStringLiteral("发现最新版本：2.0\r\n\r\n是否打开下载连接？")},
        {"zero byte ends line 2", raw("x\r\n1.6正式版\0 beta\r\na\r\nb\r\n"), MessageButtons::ok,
         QStringLiteral("当前版本已为最新版本1.6正式版")},
        {"GB2312 same version", version_file(own_version_gb2312), MessageButtons::ok,
         QStringLiteral("当前版本已为最新版本1.6正式版")},
        {"GB2312 newer version", version_file(newer_version_gb2312, download, mended_gb2312),
         MessageButtons::yes_no,
         QStringLiteral("发现最新版本：1.7正式版\r\n修复\r\n是否打开下载连接？")},
        {"LF-only lines", "x\n1.7\nhttp://127.0.0.1/\nfaster\nnews\n", MessageButtons::ok,
         QStringLiteral("版本信息不完整，无法检测更新。")},
        {"newer version without line 4", "x\r\n1.7\r\n" + download + "\r\n", MessageButtons::ok,
         QStringLiteral("版本信息不完整，无法检测更新。")},
        {"empty file", "", MessageButtons::ok, QStringLiteral("版本信息不完整，无法检测更新。")},
        {"zero byte before line 2", raw("x\0\r\n1.6正式版\r\n"), MessageButtons::ok,
         QStringLiteral("版本信息不完整，无法检测更新。")},
    };
    for (const UpdateCase& each : cases) {
        SCOPED_TRACE(each.name);
        server_.serve("/new.html", each.file);
        // Recorded messages are cleared for each case; with no scripted answers the reply is No.
        dialogs_.questions.clear();
        commands().check_for_updates();
        const Question shown = only_message();
        EXPECT_EQ(shown.buttons, each.buttons);
        EXPECT_EQ(shown.text, each.text);
        EXPECT_TRUE(opened_.empty()) << "No (the scripted default) opens nothing";
    }
}

TEST_F(OnlineCommandsTest, YesOpensOnlyAWebAddressFromLineThree) {
    const struct {
        QByteArray line;
        bool opened;
    } cases[] = {
        {download, true},
        {"https://127.0.0.1:9/dl?v=1.7&x=y", true},
        {"", false},
        {"file:///usr/bin/xterm", false},
        {"/usr/bin/xterm", false},
        {"javascript:alert(1)", false},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.line.toStdString());
        server_.serve("/new.html", version_file("1.7", each.line));
        dialogs_.questions.clear();
        dialogs_.message_answers = {MessageAnswer::yes};
        opened_.clear();
        commands().check_for_updates();
        const std::vector<Question> messages = dialogs_.messages();
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages[0].buttons, MessageButtons::yes_no);
        if (each.opened) {
            ASSERT_EQ(opened_.size(), 1U);
            EXPECT_EQ(opened_[0].toEncoded(), each.line);
            EXPECT_EQ(messages.size(), 1U);
        } else {
            EXPECT_TRUE(opened_.empty());
            ASSERT_EQ(messages.size(), 2U);
            EXPECT_EQ(messages[1].buttons, MessageButtons::ok);
            EXPECT_EQ(messages[1].text, QStringLiteral("下载地址不是网页地址，无法打开：") +
                                            QString::fromUtf8(each.line));
        }
    }
}

TEST_F(OnlineCommandsTest, AnnouncementShowsLineFive) {
    const struct {
        const char* name;
        QByteArray file;
        QString text;
    } cases[] = {
        {"five lines", version_file("1.7", download, "d", "新地图包已经发布"),
         QStringLiteral("新地图包已经发布")},
        {"more lines", "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\n7", QStringLiteral("5")},
        {"empty fifth line", "1\r\n2\r\n3\r\n4\r\n\r\n", QString()},
        {"GB2312", version_file("1.7", download, "d", mended_gb2312), QStringLiteral("修复")},
        {"four lines", "1\r\n2\r\n3\r\n4\r\n", QStringLiteral("版本信息不完整，无法显示公告。")},
        {"LF-only lines", "1\n2\n3\n4\n5\n", QStringLiteral("版本信息不完整，无法显示公告。")},
        {"zero byte in line 4", raw("1\r\n2\r\n3\r\n\0\r\n5\r\n"),
         QStringLiteral("版本信息不完整，无法显示公告。")},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        server_.serve("/new.html", each.file);
        dialogs_.questions.clear();
        commands().show_announcement();
        const Question shown = only_message();
        EXPECT_EQ(shown.buttons, MessageButtons::ok);
        EXPECT_EQ(shown.text, each.text);
    }
}

TEST_F(OnlineCommandsTest, FailedFetchesSaySoAndDoNothingElse) {
    // A valid file, so in the failing cases any error comes only from how it is served.
    const QByteArray valid = version_file("1.7");
    const struct {
        const char* name;
        std::function<void()> prepare;
        QString text;
    } cases[] = {
        {"404 with a version file as body", [&] { server_.serve("/new.html", valid, 404); },
         QStringLiteral("服务器没有提供版本信息（HTTP 404）。")},
        {"500", [&] { server_.serve("/new.html", valid, 500); },
         QStringLiteral("服务器没有提供版本信息（HTTP 500）。")},
        {"silent server", [&] { server_.stay_silent("/new.html"); },
         QStringLiteral("读取版本信息超时，请稍后再试。")},
        {"too large", [&] { server_.serve("/new.html", valid + QByteArray(1024 * 1024, 'x')); },
         QStringLiteral("版本信息文件过大，已拒绝读取。")},
        {"redirect to a file", [&] { server_.redirect("/new.html", "file:///etc/hostname"); },
         QStringLiteral("无法读取版本信息，请检查网络连接后再试。")},
    };
    // Each failure must give the same text for the update check and the announcement, and even
    // with a scripted Yes nothing is opened.
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        each.prepare();
        for (const bool announcement : {false, true}) {
            dialogs_.questions.clear();
            dialogs_.message_answers = {MessageAnswer::yes};
            // The 400 ms limit keeps the silent server case short while still ending in the
            // timeout message.
            OnlineCommands online = commands({.time_limit = std::chrono::milliseconds(400)});
            announcement ? online.show_announcement() : online.check_for_updates();
            const Question shown = only_message();
            EXPECT_EQ(shown.buttons, MessageButtons::ok);
            EXPECT_EQ(shown.text, each.text);
            EXPECT_TRUE(opened_.empty());
        }
    }
}

// A redirect to a relative path on the same server is followed and the file found there is used.
TEST_F(OnlineCommandsTest, RedirectedVersionFileIsRead) {
    server_.serve("/moved/new.html", version_file("1.6正式版"));
    server_.redirect("/new.html", "/moved/new.html");
    commands().check_for_updates();
    EXPECT_EQ(only_message().text, QStringLiteral("当前版本已为最新版本1.6正式版"));
}

TEST(OnlineCommands, UnreachableServerSaysSo) {
    quint16 closed_port = 0;
    {
        LoopbackHttpServer gone;
        // The port comes from a server that is destroyed at the end of this block, so nothing is
        // listening on it afterwards.
        closed_port = gone.url("/").port();
    }
    ScriptedDialogs dialogs;
    std::vector<QUrl> opened;
    const QUrl closed(QStringLiteral("http://127.0.0.1:%1/new.html").arg(closed_port));
    OnlineCommands online(dialogs, [&](const QUrl& url) { opened.push_back(url); },
                          {closed, closed, closed});
    online.check_for_updates();
    online.show_announcement();
    // Both commands report the unreachable server, each with its own single message.
    ASSERT_EQ(dialogs.messages().size(), 2U);
    for (const Question& shown : dialogs.messages()) {
        EXPECT_EQ(shown.text, QStringLiteral("无法读取版本信息，请检查网络连接后再试。"));
    }
    EXPECT_TRUE(opened.empty());
}

TEST_F(OnlineCommandsTest, InformationBoxesShowTheirTextsLineByLine) {
    const QString forum = server_.url("/forum/").toString();
    const struct {
        const char* name;
        // Each case names the command through a pointer to member, called on a fresh
        // OnlineCommands.
        void (OnlineCommands::*command)();
        QStringList lines;
    } cases[] = {
        {"使用帮助",
         &OnlineCommands::show_usage_help,
         {"选择魔兽争霸地图目录将自动读取", "地图目录为魔兽争霸下的Mpas目录"}},
        {"更新说明",
         &OnlineCommands::show_update_notes,
         {"1.6正式版更新说明：", "1.解决360等杀软的误报", "2.修复一些小细节"}},
        {"关于",
         &OnlineCommands::show_about,
         {"Keldra1.6正式版欢迎大家使用测试Bug",
          "平常玩魔兽的时候是不是总是玩些新地图呢？这些新地图会下载到您的电脑中，慢慢的越来越多，"
          "如果想删除一些地图却不知道地图文件名，这时候如果用上《Keldra》的话就方便了，运行后它会"
          "告诉你哪个地图文件是干什么的，这样删除起来就方便多了，管理起来自然也方便了",
          "联系作者：请到论坛 " + forum + " 或网页留言板留言"}},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.name);
        dialogs_.questions.clear();
        OnlineCommands online = commands();
        (online.*each.command)();
        const Question shown = only_message();
        EXPECT_EQ(shown.buttons, MessageButtons::ok);
        // The expected text is the lines joined with CR LF.
        EXPECT_EQ(shown.text, each.lines.join(QStringLiteral("\r\n")));
        EXPECT_FALSE(
            shown.text.contains(QRegularExpression(QStringLiteral("\n(?<!\r\n)|\r(?!\n)"))))
            << "every line break is a CR LF pair";
    }
    // The information boxes are built locally, so the server receives no request at all.
    EXPECT_TRUE(server_.requests().isEmpty()) << "no information command fetches anything";
    EXPECT_TRUE(opened_.empty());
}

TEST_F(OnlineCommandsTest, ForumAndGuestbookOpenTheirAddresses) {
    commands().open_forum();
    ASSERT_EQ(opened_.size(), 1U);
    EXPECT_EQ(opened_[0], server_.url("/forum/"));
    EXPECT_TRUE(dialogs_.questions.empty()) << "the forum opens without a question";

    opened_.clear();
    // The guestbook asks first; with no scripted answer the reply is No and nothing opens.
    commands().leave_message();
    EXPECT_TRUE(opened_.empty()) << "No opens nothing";
    dialogs_.message_answers = {MessageAnswer::yes};
    commands().leave_message();
    ASSERT_EQ(opened_.size(), 1U);
    EXPECT_EQ(opened_[0], server_.url("/gbook/index.asp?username=keldra"));
    ASSERT_EQ(dialogs_.messages().size(), 2U);
    for (const Question& asked : dialogs_.messages()) {
        EXPECT_EQ(asked.text, QStringLiteral("是否打开我的网页留言板？"));
        EXPECT_EQ(asked.buttons, MessageButtons::yes_no);
        EXPECT_EQ(asked.title, title);
    }
    // Opening the forum or the guestbook only hands the address to the opener and never fetches
    // it.
    EXPECT_TRUE(server_.requests().isEmpty());
}

// The configured addresses must be http or https with a host, and the guestbook must have a path
// of /gbook/index.asp with one non-empty username query item.
TEST(ConfiguredAddresses, AreWebAddressesOfTheDocumentedForm) {
    const OnlineAddresses configured = configured_online_addresses();
    for (const QUrl& address : {configured.version_file, configured.forum, configured.guestbook}) {
        EXPECT_TRUE(address.isValid()) << address.toString().toStdString();
        EXPECT_TRUE(address.scheme() == "http" || address.scheme() == "https");
        EXPECT_FALSE(address.host().isEmpty());
    }
    EXPECT_EQ(configured.guestbook.path(), QStringLiteral("/gbook/index.asp"));
    const QUrlQuery query(configured.guestbook);
    ASSERT_EQ(query.queryItems().size(), 1);
    EXPECT_EQ(query.queryItems()[0].first, QStringLiteral("username"));
    EXPECT_FALSE(query.queryItems()[0].second.isEmpty());
}

} // namespace
} // namespace keldra
