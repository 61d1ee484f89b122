// The version file's text and lines, and the update check's decision, without any network.
#pragma once

#include "platform/version.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace keldra {

// The program's own version name, which line 2 of the version file is compared with.
inline const QString own_version_name = QString::fromUtf8(program_version_name);

// The line numbers (from 1) the commands read.
inline constexpr int newest_version_line = 2;
inline constexpr int download_address_line = 3;
inline constexpr int description_line = 4;
inline constexpr int announcement_line = 5;

// The text of a version file body: the bytes up to the first zero byte, read as UTF-8 or, when
// they are not valid UTF-8, as GB2312 (the code page the file was first written in; bytes that
// are not GB2312 either become U+FFFD). Empty bytes give empty text.
QString version_file_text(const QByteArray& body);

// Splits `text` at every CR LF pair; a lone CR or LF stays inside its line. An empty line
// between two pairs counts; the text after the last pair counts only when it is not empty.
// Empty text gives no lines.
QStringList split_version_lines(const QString& text);

// version_file_text followed by split_version_lines.
QStringList version_file_lines(const QByteArray& body);

// Line `number` (from 1) of `lines`; the caller has made sure it exists.
inline const QString& line_at(const QStringList& lines, int number) {
    return lines.at(number - 1);
}

// What the update check shows for the lines it read.
struct UpdateCheckOutcome {
    enum class Kind {
        too_few_lines, // the file lacks line 2, or line 4 where line 2 names another version
        up_to_date,    // line 2 is the own version name: an OK box with `text`
        newer_version, // any other line 2: a Yes/No box with `text`; Yes opens `download_address`
    } kind;
    QString text;
    QString download_address; // line 3 as it stands (may be empty or not a web address)
};

// The exact comparison of line 2 with own_version_name (no ordering of versions: any other
// text, an older one or one with a trailing space included, counts as newer) and the texts.
UpdateCheckOutcome decide_update_check(const QStringList& lines);

// The web address `text` names, when it is an absolute http or https address with a host;
// otherwise an empty QUrl. Surrounding spaces are not trimmed: a line is used as it stands.
QUrl web_address(const QString& text);

} // namespace keldra
