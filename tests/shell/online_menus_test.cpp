// The items of the menus "更新", "更多" and "帮助" in the real window, with the version file on a
// server of the test's own.
#include "online/online_commands.h"
#include "support/loopback_http_server.h"
#include "support/window_fixture.h"

#include <QMenu>
#include <QMenuBar>

namespace keldra::test {
namespace {

// Fixture that points the window's three online addresses at a loopback server of the test's own,
// so every fetch and every opened page stays on this machine and can be counted.
class OnlineMenusTest : public WindowTest {
protected:
    void SetUp() override {
        WindowTest::SetUp();
        // The addresses below are built from the server's port, so a server that failed to bind
        // would make every address wrong; the assertion stops the test here instead.
        ASSERT_TRUE(server_.is_listening());
        // In order: the version file, the forum and the guest book; the cases below expect the
        // last two exactly as opened links.
        online_addresses_ = {server_.url("/new.html"), server_.url("/forum/"),
                             server_.url("/gbook/index.asp?username=keldra")};
    }

    // Chooses the item as the user does: the menu's own action, triggered.
    void choose(const char* caption) {
        QAction* item = action(caption);
        ASSERT_NE(item, nullptr);
        // Asserting the enabled state first means a greyed item fails with its caption, rather
        // than leaving the test to puzzle over a missing message.
        ASSERT_TRUE(item->isEnabled()) << caption;
        item->trigger();
    }

    QString last_message_text() const {
        const std::vector<Question> messages = dialogs_.messages();
        // With no message shown this gives an empty QString, which is what the forum case expects.
        return messages.empty() ? QString() : messages.back().text;
    }

    LoopbackHttpServer server_;
};

TEST_F(OnlineMenusTest, EveryItemRunsItsCommand) {
    // The version file's CRLF lines, in order: a name, the version, the download link, the notes
    // and the announcement; the update message joins the version and the notes, and the
    // announcement item shows the last line alone.
    server_.serve("/new.html",
                  "Keldra\r\n1.7正式版\r\nhttp://127.0.0.1:9/keldra-1.7.zip\r\n修复\r\n"
                  "新地图包已经发布\r\n");
    start_window();
    const QString forum = server_.url("/forum/").toString();
    const struct {
        const char* caption;
        QString text;
        std::vector<QUrl> opened;
    } cases[] = {
        {"检测更新",
         QStringLiteral("发现最新版本：1.7正式版\r\n修复\r\n是否打开下载连接？"),
         {QUrl(QStringLiteral("http://127.0.0.1:9/keldra-1.7.zip"))}},
        {"最新公告", QStringLiteral("新地图包已经发布"), {}},
        {"更新说明", update_notes_text(), {}},
        {"关于", about_text(server_.url("/forum/")), {}},
        {"使用帮助", usage_help_text(), {}},
        {"论坛", QString(), {server_.url("/forum/")}},
        {"给我留言",
         QStringLiteral("是否打开我的网页留言板？"),
         {server_.url("/gbook/index.asp?username=keldra")}},
    };
    // Each case starts with no messages and no opened links, and with one preset yes so a yes/no
    // question goes on to open its link.
    for (const auto& each : cases) {
        SCOPED_TRACE(each.caption);
        dialogs_.questions.clear();
        dialogs_.message_answers = {MessageAnswer::yes};
        opened_.clear();
        choose(each.caption);
        EXPECT_EQ(last_message_text(), each.text);
        EXPECT_EQ(opened_, each.opened);
    }
    // Only 检测更新 and 最新公告 fetch the file, once each; the other five items must not touch the
    // server.
    EXPECT_EQ(server_.requests().size(), 2) << "only the two update items read the version file";
}

TEST_F(OnlineMenusTest, FailedUpdateCheckLeavesTheWindowAsItWas) {
    // A 404 that still carries a well-formed body: the update check must go by the status and
    // ignore the body.
    server_.serve("/new.html", "Keldra\r\n1.7\r\nhttp://127.0.0.1:9/\r\nd\r\n", 404);
    const QByteArray folder = make_folder("maps");
    write_map(folder, "a.w3x", "Alpha");
    write_settings(folder);
    start_window();
    wait_for_scan_end();
    // The list and the folder label are taken before the check so the failure can be shown to
    // change neither.
    const QList<QByteArray> listed = listed_file_names();
    ASSERT_EQ(listed.size(), 1);
    const QString folder_label = label_text("标签1");
    choose("检测更新");
    EXPECT_EQ(last_message_text(), QStringLiteral("服务器没有提供版本信息（HTTP 404）。"));
    EXPECT_EQ(listed_file_names(), listed);
    EXPECT_EQ(label_text("标签1"), folder_label);
    EXPECT_TRUE(opened_.empty());
    // A failed check leaves the update menu usable for another try.
    EXPECT_TRUE(window_->menuBar()->findChild<QMenu*>(QStringLiteral("更新"))->isEnabled());
}

TEST_F(OnlineMenusTest, HomePageStaysGreyedAndUpdateItemsNeedAConnection) {
    // The connection is marked down before the window starts, because the window settles its menu
    // state at start.
    connection_.connected = false;
    start_window();
    EXPECT_FALSE(action("我的主页")->isEnabled());
    QMenu* update_menu = window_->menuBar()->findChild<QMenu*>(QStringLiteral("更新"));
    ASSERT_NE(update_menu, nullptr);
    EXPECT_FALSE(update_menu->menuAction()->isEnabled());
    // The greyed update menu carries the offline notice as its title.
    EXPECT_EQ(update_menu->title(), QStringLiteral("没有连接网络 无法更新"));
    for (const char* reachable : {"论坛", "给我留言", "关于", "使用帮助"}) {
        EXPECT_TRUE(action(reachable)->isEnabled()) << reachable;
    }
    choose("论坛");
    choose("关于");
    // Triggering other items does not enable the home page item either.
    EXPECT_FALSE(action("我的主页")->isEnabled()) << "nothing enables it";
    // Offline, nothing reaches the server, not even from 论坛 or 关于.
    EXPECT_TRUE(server_.requests().isEmpty());
}

} // namespace
} // namespace keldra::test
