/*
 * Turns a fetched version file body into lines and decides the outcome of the update check,
 * without any network. The bytes are cut at the first zero, decoded strictly as UTF-8 and, on any
 * decoding error, converted from GB2312 instead. The text is then split at CR LF pairs.
 */
#include "online/version_file.h"

#include "platform/text_encoding.h"

#include <QStringDecoder>

namespace keldra {

QString version_file_text(const QByteArray& body) {
    // For example, the body "a\0b" keeps only "a".
    const qsizetype zero = body.indexOf('\0');
    const QByteArray bytes = zero < 0 ? body : body.left(zero);
    // Stateless means no partial sequence is carried over, so hasError covers this one decode.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError()) {
        return text;
    }
    return QString::fromStdString(gb2312_to_utf8(bytes.toStdString()));
}

QStringList split_version_lines(const QString& text) {
    QStringList lines = text.split(QStringLiteral("\r\n"), Qt::KeepEmptyParts);
    // Also turns empty text, which split() returns as one empty part, into no lines.
    if (lines.constLast().isEmpty()) {
        lines.removeLast();
    }
    return lines;
}

QStringList version_file_lines(const QByteArray& body) {
    return split_version_lines(version_file_text(body));
}

UpdateCheckOutcome decide_update_check(const QStringList& lines) {
    using Kind = UpdateCheckOutcome::Kind;
    if (lines.size() < newest_version_line) {
        return {Kind::too_few_lines, {}, {}};
    }
    const QString& newest = line_at(lines, newest_version_line);
    // An exact match is needed: "1.0 " with a trailing space counts as different.
    if (newest == own_version_name) {
        return {Kind::up_to_date, QStringLiteral("当前版本已为最新版本") + newest, {}};
    }
    if (lines.size() < description_line) {
        return {Kind::too_few_lines, {}, {}};
    }
    return {Kind::newer_version,
            QStringLiteral("发现最新版本：") + newest + QStringLiteral("\r\n") +
                line_at(lines, description_line) + QStringLiteral("\r\n是否打开下载连接？"),
            line_at(lines, download_address_line)};
}

QUrl web_address(const QString& text) {
    QUrl address(text, QUrl::StrictMode);
    const QString scheme = address.scheme();
    if (!address.isValid() || address.host().isEmpty() ||
        (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        return {};
    }
    return address;
}

} // namespace keldra
