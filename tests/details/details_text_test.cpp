// Map texts as rich text (checked by letting Qt's rich-text engine read them back), the tool tip,
// and the JSON line of keldra-list --details (checked by Qt's JSON parser).
#include "details/details_json.h"
#include "details/details_text.h"
#include "platform/text_encoding.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>
#include <gtest/gtest.h>

namespace keldra {
namespace {

// What Qt makes of rich text: the text a user sees, one entry per coloured or plain run, and
// whether any link or image came through.
struct Rendered {
    QString plain;
    QStringList colours; // "#rrggbb" of each run with a colour of its own, else ""
    bool has_link_or_image = false;
};

// Feeds the markup to QTextDocument::setHtml and walks every block and fragment, so each run of
// equal formatting adds one entry to colours.
Rendered render(const QString& rich) {
    QTextDocument document;
    document.setHtml(rich);
    Rendered rendered;
    rendered.plain = document.toPlainText();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto run = block.begin(); !run.atEnd(); ++run) {
            const QTextCharFormat format = run.fragment().charFormat();
            // Any anchor, href or image in any fragment sets the flag, and once set it stays set.
            rendered.has_link_or_image = rendered.has_link_or_image || format.isAnchor() ||
                                         !format.anchorHref().isEmpty() || format.isImageFormat();
            // Only a foreground set on the fragment itself counts; a fragment using the default
            // colour gives an empty entry.
            rendered.colours.append(format.hasProperty(QTextFormat::ForegroundBrush)
                                        ? format.foreground().color().name()
                                        : QString());
        }
    }
    return rendered;
}

TEST(MapTextToRichText, ColourCodesAndLineBreaks) {
    struct Case {
        const char* text;
        const char16_t* plain; // as displayed
        QStringList colours;
    };
    // A colour code is |c or |C followed by eight hex digits, alpha first. The alpha pair is
    // dropped, so |c8000ff00 gives #00ff00. With six digits or a non-hex digit the code is shown
    // as typed. |r and |R are removed and end a colour, and other pipes stay as text. |n, \r\n, \n
    // and \r each become one line break.
    const Case cases[] = {
        {"Plain", u"Plain", {""}},
        {"|cffff0000Red|r plain", u"Red plain", {"#ff0000", ""}},
        {"|CFF00FF00Green|R", u"Green", {"#00ff00"}},
        {"|c8000ff00Alpha ignored", u"Alpha ignored", {"#00ff00"}},
        {"|cffff0000Red|cff0000ffBlue|rPlain", u"RedBluePlain", {"#ff0000", "#0000ff", ""}},
        {"|r|r|rNo colour", u"No colour", {""}},
        {"|cffff00Short", u"|cffff00Short", {""}},
        {"|cffgg0000Bad hex", u"|cffgg0000Bad hex", {""}},
        {"Pipes | and || and |x", u"Pipes | and || and |x", {""}},
        {"One|nTwo\r\nThree\nFour\rFive", u"One\nTwo\nThree\nFour\nFive", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const Rendered rendered = render(map_text_to_rich_text(c.text));
        EXPECT_EQ(rendered.plain, QString::fromUtf16(c.plain));
        // An empty expected list skips the run check; the line-break case uses it because its run
        // count is not pinned.
        if (!c.colours.isEmpty()) {
            EXPECT_EQ(rendered.colours, c.colours);
        }
        EXPECT_FALSE(rendered.has_link_or_image);
    }
}

TEST(MapTextToRichText, MapTextsCannotInjectMarkup) {
    const char* const hostile[] = {
        "<a href=\"http://evil.example/\">click</a>",
        "<img src=\"file:///etc/passwd\">",
        "|cff\"><img src=x>ff0000x",
        "|cffff0000<a href=x>in colour</a>|r",
        "&lt;b&gt;entity&amp;",
        "</span></qt><b>bold</b>",
        "<style>*{color:red}</style><script>x</script>",
    };
    for (const char* text : hostile) {
        SCOPED_TRACE(text);
        // The produced markup itself must not contain these tags; failing to render them is not
        // enough.
        const QString rich = map_text_to_rich_text(text);
        EXPECT_FALSE(rich.contains(u"<a ") || rich.contains(u"<img") || rich.contains(u"<b>") ||
                     rich.contains(u"<style") || rich.contains(u"<script"));
        // Wrapping in <qt> makes Qt read the string as rich text, so any markup that slipped
        // through would be parsed.
        const Rendered rendered = render(QStringLiteral("<qt>%1</qt>").arg(rich));
        EXPECT_FALSE(rendered.has_link_or_image);
        // Every character of the map text is shown as it is (colour codes aside).
        QString expected = QString::fromUtf8(text);
        // Only these two codes occur as real codes in the hostile texts. |cff followed by a quote
        // is not followed by eight hex digits, so it stays visible.
        expected.remove(QStringLiteral("|cffff0000")).remove(QStringLiteral("|r"));
        EXPECT_EQ(rendered.plain, expected);
    }
}

TEST(MapTextToRichText, TextThatIsNotUtf8ShowsReplacementCharacters) {
    // \xff and \xfe are not valid UTF-8 and show as U+FFFD. Only the two ends are checked, so the
    // number of replacement characters is left open.
    const Rendered rendered = render(map_text_to_rich_text("Bad \xff\xfe bytes"));
    EXPECT_TRUE(rendered.plain.startsWith(u"Bad \uFFFD"));
    EXPECT_TRUE(rendered.plain.endsWith(u" bytes"));
}

// One value in every field the tool tip and JSON line show. Below, flags 0x0004 show up as melee
// with default forces, tileset 'Y' as Cityscape and lua as Lua.
MapInfo sample_details() {
    MapInfo details;
    details.format_version = 31;
    details.name = "|cffff0000Red <Ridge>|r";
    details.author = "A & B";
    details.description = "First|nSecond";
    details.players_recommended = "4v4";
    details.game_version = std::array<std::uint32_t, 4>{1, 32, 8, 15801};
    details.script_language = ScriptLanguage::lua;
    details.width = 128;
    details.height = 96;
    details.flags = 0x0004;
    details.tileset = 'Y';
    details.players = 8;
    details.user_players = 6;
    return details;
}

TEST(DetailsToolTip, ShowsEveryDetailWithTheColouredNameAndDescription) {
    const QString tip = details_tool_tip("file.w3x", "Header", sample_details());
    // Qt picks plain or rich text by this test, so the tip must pass it or its markup would be
    // printed literally.
    ASSERT_TRUE(Qt::mightBeRichText(tip));
    const Rendered rendered = render(tip);
    EXPECT_FALSE(rendered.has_link_or_image);
    // The name's |cffff0000 code survives as red, while the angle brackets and the ampersand in
    // name and author appear as text.
    EXPECT_TRUE(rendered.colours.contains("#ff0000"));
    for (const char16_t* shown :
         {u"Red <Ridge>", u"First\nSecond", u"A & B", u"4v4", u"8（用户控制 6）", u"Cityscape",
          u"128 × 96", u"对战地图", u"默认势力", u"31", u"1.32.8.15801", u"Lua"}) {
        EXPECT_TRUE(rendered.plain.contains(QString::fromUtf16(shown)))
            << QString::fromUtf16(shown).toStdString() << " in " << rendered.plain.toStdString();
    }
}

TEST(DetailsToolTip, OlderVersionsLeaveOutWhatTheyDoNotHave) {
    // At version 25, without game version or script language, those rows vanish entirely. Tileset
    // '?' shows the unknown label, and flags 0x0040 switch both the map kind and the forces to
    // their custom labels.
    MapInfo details = sample_details();
    details.format_version = 25;
    details.game_version.reset();
    details.script_language.reset();
    details.tileset = '?';
    details.flags = 0x0040;
    const QString plain = render(details_tool_tip("f.w3x", "H", details)).plain;
    EXPECT_FALSE(plain.contains(u"游戏版本"));
    EXPECT_FALSE(plain.contains(u"脚本语言"));
    EXPECT_TRUE(plain.contains(u"未知"));
    EXPECT_TRUE(plain.contains(u"自定义地图"));
    EXPECT_TRUE(plain.contains(u"自定义势力"));
}

TEST(DetailsToolTip, WithoutDetailsShowsTheHeaderNameEscaped) {
    // With no details the header name heads the tip, its markup escaped into visible text; an
    // empty header name falls back to the file name.
    const Rendered rendered = render(details_tool_tip("f.w3x", "<img src=x>Name", std::nullopt));
    EXPECT_FALSE(rendered.has_link_or_image);
    EXPECT_TRUE(rendered.plain.startsWith(u"<img src=x>Name"));
    EXPECT_TRUE(render(details_tool_tip("f.w3x", "", std::nullopt)).plain.startsWith(u"f.w3x"));
}

// The object of details_json_line, read back by Qt's JSON parser; fails on anything but one
// object on one line.
QJsonObject parsed(const std::string& line) {
    // A newline anywhere would split the record into more than one line.
    EXPECT_EQ(line.find('\n'), std::string::npos);
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(line), &error);
    EXPECT_EQ(error.error, QJsonParseError::NoError) << line;
    EXPECT_TRUE(document.isObject()) << line;
    return document.object();
}

TEST(DetailsJson, HoldsTheDetailsUnderTheirKeys) {
    const QJsonObject object = parsed(
        details_json_line("(8)Red.w3x", {"Red Ridge", NameSource::header}, sample_details()));
    // Tileset, flags and version become a name, two booleans and a dotted string. Texts keep their
    // colour codes and |n raw, unlike in the tool tip.
    const QJsonObject expected = QJsonDocument::fromJson(R"({
        "file": "(8)Red.w3x", "header_name": "Red Ridge", "name_source": "header",
        "name": "|cffff0000Red <Ridge>|r", "author": "A & B", "description": "First|nSecond",
        "players_recommended": "4v4", "players": 8, "user_players": 6, "tileset": "Cityscape",
        "width": 128, "height": 96, "melee": true, "custom_forces": false, "format_version": 31,
        "game_version": "1.32.8.15801", "script_language": "lua"})")
                                     .object();
    // QJsonObject equality compares keys and values, not the order the keys were written in.
    EXPECT_EQ(object, expected);
}

TEST(DetailsJson, TextsThatCouldBreakTheLineOrTheObjectAreEscaped) {
    MapInfo details = sample_details();
    // Holds a quote, a backslash, CR, LF, a control byte and a tab, each of which must be escaped
    // to keep one line and one object.
    details.name = "Quote \" backslash \\ line\r\nbreak \x01 tab\t";
    // The explicit length keeps the embedded NUL, which would end a plain literal, and it must
    // come back unchanged.
    details.description = std::string("zero \0 inside", 13);
    // Two bad bytes and a three-byte sequence cut after two bytes; the expected text below gives
    // one U+FFFD for each bad byte and one for the cut sequence.
    details.author = "Bad \xff\xfe bytes \xe5\x86";
    const QJsonObject object = parsed(details_json_line("f.w3x", {}, details));
    EXPECT_EQ(object["name"].toString().toStdString(), details.name);
    EXPECT_EQ(object["description"].toString().toStdString(), details.description);
    EXPECT_EQ(object["author"].toString(), QString::fromUtf16(u"Bad \uFFFD\uFFFD bytes \uFFFD"));
}

TEST(DetailsJson, LeavesOutWhatIsAbsentAndKeepsFileNamesThatAreNotUtf8) {
    MapInfo details = sample_details();
    details.game_version.reset();
    details.script_language.reset();
    // 'M' gives no tileset name, so the key is dropped rather than written empty.
    details.tileset = 'M';
    const QJsonObject older =
        parsed(details_json_line("a.w3x", {"A", NameSource::header}, details));
    EXPECT_FALSE(older.contains("game_version"));
    EXPECT_FALSE(older.contains("script_language"));
    EXPECT_FALSE(older.contains("tileset"));
    // file_bytes appears only for file names that are not valid UTF-8.
    EXPECT_FALSE(older.contains("file_bytes"));

    const std::string raw_name = "bad\xff\xfe.w3x";
    const QJsonObject none =
        parsed(details_json_line(raw_name, {"", NameSource::map_info}, std::nullopt));
    // keys() returns the keys sorted, so this pins the set of keys written, not their order; the
    // empty header name is still written.
    EXPECT_EQ(none.keys(), (QStringList{"file", "file_bytes", "header_name", "name_source"}));
    EXPECT_EQ(none["name_source"].toString(), "map_info");
    // The readable file name has U+FFFD for each bad byte, while file_bytes keeps the exact bytes
    // in base64.
    EXPECT_EQ(none["file"].toString(), QString::fromUtf16(u"bad\uFFFD\uFFFD.w3x"));
    EXPECT_EQ(QByteArray::fromBase64(none["file_bytes"].toString().toLatin1()).toStdString(),
              raw_name);
}

TEST(DetailsJson, Utf8ValidityAndBase64) {
    EXPECT_TRUE(is_valid_utf8(""));
    EXPECT_TRUE(is_valid_utf8("plain"));
    EXPECT_TRUE(is_valid_utf8("冰封王座 한국어 \xf0\x9f\x97\xba \xf4\x8f\xbf\xbf"));
    EXPECT_TRUE(is_valid_utf8("\xef\xbb\xbf"
                              "bom"));
    // The invalid set holds lone high and continuation bytes, overlong encodings, an encoded
    // surrogate, values above the Unicode range, and sequences cut short at the end or broken by a
    // following ASCII byte.
    for (const char* invalid : {"\xff", "\x80", "\xc0\xaf", "\xc1\xbf", "\xe0\x80\xaf",
                                "\xed\xa0\x80", "\xf0\x80\x80\x80", "\xf4\x90\x80\x80",
                                "\xf5\x80\x80\x80", "cut \xe5\x86", "\xe5\x86 cut"}) {
        EXPECT_FALSE(is_valid_utf8(invalid)) << invalid;
    }
    // Against Qt's encoder, for every length up to two whole groups and both paddings.
    const std::string bytes = "\x00\xff\x10 base64 \xfe\x80";
    for (std::size_t length = 0; length <= bytes.size(); ++length) {
        const std::string part = bytes.substr(0, length);
        EXPECT_EQ(base64(part), QByteArray::fromStdString(part).toBase64().toStdString());
    }
}

} // namespace
} // namespace keldra
