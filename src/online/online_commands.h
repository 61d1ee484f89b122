// The commands of the menus "更新", "更多" and "帮助": the update check, the announcement, the
// information boxes and the web pages.
#pragma once

#include "contracts/user_dialogs.h"
#include "online/online_addresses.h"
#include "online/version_fetch.h"

#include <QStringList>
#include <QUrl>
#include <functional>
#include <optional>

namespace keldra {

// The texts of the information commands; "\r\n" marks each line break.
QString about_text(const QUrl& forum);
QString usage_help_text();
QString update_notes_text();

// Every command runs on the UI thread to completion, asks and tells the user only through
// `dialogs` (title "信息：", no icon) and changes no state of the program. The version file is
// fetched afresh on every use; a fetch that fails, times out or is refused, and a file with too
// few lines, end in a message that says so and nothing else.
class OnlineCommands {
public:
    // `dialogs` must outlive the object. `open_url` hands an address to the browser and must be
    // callable. `limits` bound each fetch of the version file.
    OnlineCommands(UserDialogs& dialogs, std::function<void(const QUrl&)> open_url,
                   OnlineAddresses addresses, FetchLimits limits = {});

    // "检测更新": line 2 against the own version name; offers to open line 3 when it differs.
    void check_for_updates();
    // "最新公告": line 5 in an OK box.
    void show_announcement();
    // "关于", "使用帮助", "更新说明": their texts in an OK box.
    void show_about();
    void show_usage_help();
    void show_update_notes();
    // "论坛": opens the forum address without a question.
    void open_forum();
    // "给我留言": asks, and Yes opens the guestbook address.
    void leave_message();

private:
    // The version file's lines, or nullopt after telling the user why there are none.
    std::optional<QStringList> read_version_file();
    void open_download_address(const QString& line);
    void tell(const QString& text);

    UserDialogs& dialogs_;
    std::function<void(const QUrl&)> open_url_;
    OnlineAddresses addresses_;
    FetchLimits limits_;
};

} // namespace keldra
