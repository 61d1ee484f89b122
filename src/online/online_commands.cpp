#include "online/online_commands.h"

#include "online/version_file.h"
#include "platform/version.h"

namespace keldra {
namespace {

const QString message_title = QStringLiteral("信息：");

// Maps the fetch status to a message; a 404 answer, for example, gives the HTTP text with 404
// filled in. Status failed, and ok (which read_version_file never passes here), fall through to
// the general network message.
QString fetch_failure_text(const FetchResult& fetched) {
    switch (fetched.status) {
    case FetchResult::Status::timed_out:
        return QStringLiteral("读取版本信息超时，请稍后再试。");
    case FetchResult::Status::too_large:
        return QStringLiteral("版本信息文件过大，已拒绝读取。");
    case FetchResult::Status::http_error:
        return QStringLiteral("服务器没有提供版本信息（HTTP %1）。").arg(fetched.http_status);
    case FetchResult::Status::failed:
    case FetchResult::Status::ok:
        break;
    }
    return QStringLiteral("无法读取版本信息，请检查网络连接后再试。");
}

} // namespace

// The version name follows the program name with no separator, then the fixed text, then the forum
// address as text.
QString about_text(const QUrl& forum) {
    return QStringLiteral("Keldra") + QString::fromUtf8(program_version_name) +
           QStringLiteral(
               "欢迎大家使用测试Bug\r\n"
               "平常玩魔兽的时候是不是总是玩些新地图呢？这些新地图会下载到您的电脑中，慢慢"
               "的越来越多，如果想删除一些地图却不知道地图文件名，这时候如果用上《Keldra》"
               "的话就方便了，运行后它会告诉你哪个地图文件是干什么的，这样删除起来就方便多"
               "了，管理起来自然也方便了\r\n"
               "联系作者：请到论坛 ") +
           forum.toString() + QStringLiteral(" 或网页留言板留言");
}

QString usage_help_text() {
    return QStringLiteral("选择魔兽争霸地图目录将自动读取\r\n地图目录为魔兽争霸下的Mpas目录");
}

QString update_notes_text() {
    return QString::fromUtf8(program_version_name) +
           QStringLiteral("更新说明：\r\n1.解决360等杀软的误报\r\n2.修复一些小细节");
}

OnlineCommands::OnlineCommands(UserDialogs& dialogs, std::function<void(const QUrl&)> open_url,
                               OnlineAddresses addresses, FetchLimits limits)
    : dialogs_(dialogs), open_url_(std::move(open_url)), addresses_(std::move(addresses)),
      limits_(limits) {}

// Every call fetches anew with the stored limits; nothing is cached between commands.
std::optional<QStringList> OnlineCommands::read_version_file() {
    const FetchResult fetched = fetch_bytes(addresses_.version_file, limits_);
    if (fetched.status != FetchResult::Status::ok) {
        tell(fetch_failure_text(fetched));
        return std::nullopt;
    }
    return version_file_lines(fetched.body);
}

void OnlineCommands::check_for_updates() {
    const std::optional<QStringList> lines = read_version_file();
    if (!lines) {
        return;
    }
    const UpdateCheckOutcome outcome = decide_update_check(*lines);
    switch (outcome.kind) {
    case UpdateCheckOutcome::Kind::too_few_lines:
        tell(QStringLiteral("版本信息不完整，无法检测更新。"));
        return;
    case UpdateCheckOutcome::Kind::up_to_date:
        tell(outcome.text);
        return;
    case UpdateCheckOutcome::Kind::newer_version:
        // The download address is opened only on Yes; No, or closing the box, ends the command
        // without a message.
        if (dialogs_.show_message(message_title, outcome.text, MessageButtons::yes_no,
                                  MessageIcon::none) == MessageAnswer::yes) {
            open_download_address(outcome.download_address);
        }
        return;
    }
}

void OnlineCommands::open_download_address(const QString& line) {
    const QUrl address = web_address(line);
    if (address.isEmpty()) {
        tell(QStringLiteral("下载地址不是网页地址，无法打开：") + line);
        return;
    }
    open_url_(address);
}

void OnlineCommands::show_announcement() {
    const std::optional<QStringList> lines = read_version_file();
    if (!lines) {
        return;
    }
    // announcement_line is 5, so a four-line file gets this message rather than an out-of-range
    // line_at.
    if (lines->size() < announcement_line) {
        tell(QStringLiteral("版本信息不完整，无法显示公告。"));
        return;
    }
    tell(line_at(*lines, announcement_line));
}

void OnlineCommands::show_about() {
    tell(about_text(addresses_.forum));
}

void OnlineCommands::show_usage_help() {
    tell(usage_help_text());
}

void OnlineCommands::show_update_notes() {
    tell(update_notes_text());
}

void OnlineCommands::open_forum() {
    open_url_(addresses_.forum);
}

void OnlineCommands::leave_message() {
    if (dialogs_.show_message(message_title, QStringLiteral("是否打开我的网页留言板？"),
                              MessageButtons::yes_no, MessageIcon::none) == MessageAnswer::yes) {
        open_url_(addresses_.guestbook);
    }
}

// The answer is ignored: an OK box only informs.
void OnlineCommands::tell(const QString& text) {
    dialogs_.show_message(message_title, text, MessageButtons::ok, MessageIcon::none);
}

} // namespace keldra
