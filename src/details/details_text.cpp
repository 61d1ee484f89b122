/*
 * Turns map texts with colour codes into Qt rich text and assembles a map's tooltip from its
 * details. map_text_to_rich_text decodes the bytes as UTF-8 and walks the characters, feeding
 * RichTextBuilder, which escapes plain text, opens a span at each "|c" colour, closes it at "|r"
 * and writes breaks for "|n" and line endings. details_tool_tip joins the name, the description
 * and the table from detail_rows, each map text going through the same conversion.
 */
#include "details/details_text.h"

#include <QStringDecoder>

namespace keldra {
namespace {

constexpr qsizetype colour_code_length = 10; // "|c" and eight hexadecimal digits

// UTF-8 to QString; a byte-order mark at the start is kept as a character, as the bytes say.
QString decode_utf8(std::string_view bytes) {
    // Stateless keeps no partial sequence from one call to the next, so each text is decoded on
    // its own.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless |
                                                       QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

bool is_hex_digit(QChar c) {
    const char16_t u = c.unicode();
    return (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
}

bool is_colour_code_at(const QString& text, qsizetype position) {
    // The caller has already matched "|c"; only the length and the eight digits after it are
    // checked here.
    if (position + colour_code_length > text.size()) {
        return false;
    }
    for (qsizetype digit = position + 2; digit < position + colour_code_length; ++digit) {
        if (!is_hex_digit(text[digit])) {
            return false;
        }
    }
    return true;
}

// Builds the rich text: plain characters gather and leave escaped; at most one colour is open.
class RichTextBuilder {
public:
    void add_plain(QChar c) { plain_ += c; }
    void start_colour(const QString& rrggbb) {
        // Closing any open colour first means spans never nest, so colour codes without "|r"
        // between them stay balanced.
        end_colour();
        rich_ += QStringLiteral("<span style=\"color:#%1\">").arg(rrggbb.toLower());
        colour_open_ = true;
    }
    void end_colour() {
        // Pending plain text is escaped and written before any markup, keeping text and tags in
        // reading order.
        flush();
        if (colour_open_) {
            rich_ += QStringLiteral("</span>");
            colour_open_ = false;
        }
    }
    void line_break() {
        flush();
        rich_ += QStringLiteral("<br/>");
    }
    QString finish() {
        end_colour();
        // rich_ is moved out, so the builder is spent after this call.
        return std::move(rich_);
    }

private:
    void flush() {
        rich_ += plain_.toHtmlEscaped();
        plain_.clear();
    }
    QString rich_;
    QString plain_;
    bool colour_open_ = false;
};

QString row(const QString& label, const QString& rich_value) {
    // The two-argument arg substitutes both at once, so a "%1" inside a map's text is not replaced
    // again.
    return QStringLiteral("<tr><td>%1</td><td>%2</td></tr>").arg(label, rich_value);
}

QString plain(const QString& text) {
    return text.toHtmlEscaped();
}

QString detail_rows(const MapInfo& details) {
    QString rows;
    rows += row(QStringLiteral("作者："), map_text_to_rich_text(details.author));
    rows += row(QStringLiteral("推荐玩家："), map_text_to_rich_text(details.players_recommended));
    rows += row(QStringLiteral("玩家位置："),
                QStringLiteral("%1（用户控制 %2）").arg(details.players).arg(details.user_players));
    // A known tileset name is read as Latin-1 and escaped; an unknown letter shows a fixed
    // placeholder.
    const std::string_view tileset = tileset_name(details.tileset);
    rows += row(QStringLiteral("地形："),
                tileset.empty() ? QStringLiteral("未知")
                                : plain(QString::fromLatin1(
                                      tileset.data(), static_cast<qsizetype>(tileset.size()))));
    rows += row(QStringLiteral("地图大小："),
                QStringLiteral("%1 × %2").arg(details.width).arg(details.height));
    // melee and custom_forces each pick one of two fixed labels.
    rows += row(QStringLiteral("类型："),
                details.melee() ? QStringLiteral("对战地图") : QStringLiteral("自定义地图"));
    rows += row(QStringLiteral("势力："), details.custom_forces() ? QStringLiteral("自定义势力")
                                                                  : QStringLiteral("默认势力"));
    rows += row(QStringLiteral("格式版本："), QString::number(details.format_version));
    if (details.game_version) {
        rows += row(QStringLiteral("游戏版本："),
                    QString::fromStdString(game_version_text(*details.game_version)));
    }
    if (details.script_language) {
        rows += row(QStringLiteral("脚本语言："), *details.script_language == ScriptLanguage::lua
                                                      ? QStringLiteral("Lua")
                                                      : QStringLiteral("JASS"));
    }
    return rows;
}

} // namespace

QString map_text_to_rich_text(std::string_view text) {
    const QString decoded = decode_utf8(text);
    RichTextBuilder builder;
    for (qsizetype position = 0; position < decoded.size(); ++position) {
        const QChar c = decoded[position];
        // Markers are compared in lower case, so "|C", "|R" and "|N" work as well.
        const QChar marker =
            position + 1 < decoded.size() ? decoded[position + 1].toLower() : QChar();
        if (c == u'|' && marker == u'c' && is_colour_code_at(decoded, position)) {
            // The first two of the eight digits are skipped and the last six become the colour;
            // example: "|cffff0000" colours what follows with #ff0000.
            builder.start_colour(decoded.mid(position + 4, 6));
            // With the loop's own step this moves past all ten characters of the code.
            position += colour_code_length - 1;
        } else if (c == u'|' && marker == u'r') {
            // A "|r" with no open colour still flushes the plain text but adds no tag.
            builder.end_colour();
            ++position;
        } else if (c == u'|' && marker == u'n') {
            builder.line_break();
            ++position;
        } else if (c == u'\r' || c == u'\n') {
            builder.line_break();
            if (c == u'\r' && position + 1 < decoded.size() && decoded[position + 1] == u'\n') {
                ++position;
            }
        } else {
            // A '|' that starts no known code is kept as a plain character.
            builder.add_plain(c);
        }
    }
    return builder.finish();
}

QString details_tool_tip(const QString& file_name, const QString& header_name,
                         const std::optional<MapInfo>& details) {
    if (!details) {
        // Without details the header name is shown, or the file name when that is empty, with a
        // fixed note that no map information could be read.
        const QString shown = header_name.isEmpty() ? file_name : header_name;
        return QStringLiteral("<qt><b>%1</b><br/>没有可读的地图信息</qt>").arg(plain(shown));
    }
    // The map name goes through the colour conversion too, so its codes show as colours inside the
    // bold title.
    QString tip = QStringLiteral("<qt><b>%1</b>").arg(map_text_to_rich_text(details->name));
    if (!details->description.empty()) {
        tip += QStringLiteral("<br/>") + map_text_to_rich_text(details->description);
    }
    // The <qt> wrapper marks the string as rich text for Qt.
    tip += QStringLiteral("<table cellspacing=\"0\" cellpadding=\"1\">") + detail_rows(*details) +
           QStringLiteral("</table></qt>");
    return tip;
}

} // namespace keldra
