// keldra-list --details as a black box: a folder of generated maps, every output line read back
// with Qt's JSON parser.
#include "sample_maps/sample_maps.h"
#include "support/temp_folder.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>

namespace keldra {
namespace {

using test::TempFolder;

// exit_code stays -1 when the run timed out or did not end normally.
struct Listing {
    int exit_code = -1;
    QByteArray out;
    QByteArray err;
};

// Starts the program at KELDRA_LIST_PATH and waits up to 60000 ms for it. On a timeout or an
// abnormal exit, the process is killed and reaped, and the default Listing comes back with -1 and
// empty outputs.
Listing run_keldra_list(const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral(KELDRA_LIST_PATH), arguments);
    Listing listing;
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit) {
        // Killing without the wait would leave the process unreaped when QProcess goes.
        process.kill();
        process.waitForFinished();
        return listing;
    }
    // Both streams are read only after the process has finished, so each holds the whole output.
    listing.exit_code = process.exitCode();
    listing.out = process.readAllStandardOutput();
    listing.err = process.readAllStandardError();
    return listing;
}

// The JSON objects of the output by their "file_bytes" (base64 decoded) or "file"; fails the test
// on a line that is not one JSON object.
std::map<std::string, QJsonObject> objects_by_file(const QByteArray& out) {
    std::map<std::string, QJsonObject> objects;
    // Each object must end with a newline, including the last.
    EXPECT_TRUE(out.isEmpty() || out.endsWith('\n'));
    // The trailing newline leaves an empty final piece, which is skipped.
    for (const QByteArray& line : out.split('\n')) {
        if (line.isEmpty()) {
            continue;
        }
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(line, &error);
        EXPECT_EQ(error.error, QJsonParseError::NoError) << line.toStdString();
        EXPECT_TRUE(document.isObject()) << line.toStdString();
        const QJsonObject object = document.object();
        // When "file_bytes" is present, its decoded bytes are the key, so a name that is not valid
        // UTF-8 is found under its raw bytes rather than under the shown "file" text.
        const std::string key =
            object.contains("file_bytes")
                ? QByteArray::fromBase64(object["file_bytes"].toString().toLatin1()).toStdString()
                : object["file"].toString().toStdString();
        // Two lines for the same file fail the test.
        EXPECT_EQ(objects.count(key), 0U) << key;
        objects[key] = object;
    }
    return objects;
}

// Parses an expected object written in the test; a parse error fails the test and yields an empty
// object.
QJsonObject json(const char* text) {
    QJsonParseError error{};
    const QJsonObject object = QJsonDocument::fromJson(text, &error).object();
    EXPECT_EQ(error.error, QJsonParseError::NoError) << text;
    return object;
}

// Each test gets a fresh temporary folder of its own.
class KeldraListDetails : public ::testing::Test {
protected:
    void write_map(const std::string& file_name, const std::string& header_name,
                   const std::vector<ArchiveMember>& members) const {
        // A fatal assertion here ends only this helper; the test body continues.
        ASSERT_TRUE(write_map_file(folder_.file(file_name), header_name, members)) << file_name;
    }

    // Map info plus a trigger-string table with entries 1 and 2, whose texts hold colour codes,
    // quotes, CR LF, "|n", a tab and markup.
    static std::vector<ArchiveMember> details_members(SampleMapInfo info) {
        return {{"war3map.w3i", map_info_member(info)},
                {"war3map.wts", trigger_strings_member({{1, "|cff00ff00Green|r \"Hills\""},
                                                        {2, "Line one\r\nLine two|nthree\t<b>"}})}};
    }

    TempFolder folder_;
};

TEST_F(KeldraListDetails, PrintsOneJsonObjectPerMapWithTheKeysItsMapInfoGives) {
    // Name and description refer to trigger strings 1 and 2, while players_recommended refers to
    // 404, which the table lacks.
    SampleMapInfo v18;
    v18.format_version = 18;
    v18.name = "TRIGSTR_001";
    v18.author = "Old Author";
    v18.description = "TRIGSTR_002";
    v18.players_recommended = "TRIGSTR_404";
    v18.tileset = 'A';
    v18.flags = 0x0040;
    v18.complements = {1, 2, 3, 4};
    v18.playable_width = 60;
    v18.playable_height = 70;
    // The header name carries a colour code; the expected header_name has it stripped, while
    // "name" keeps the codes.
    write_map("(2)v18.w3m", "|cffff0000Old|r Map", details_members(v18));

    // v31 starts as a copy of v18, so it shares the trigger-string references.
    SampleMapInfo v31 = v18;
    v31.format_version = 31;
    v31.author = "作者";
    v31.tileset = 'E'; // no tileset the game knows
    v31.flags = 0x0004;
    v31.script_language = 1;
    v31.players = {{1, "A"}, {2, "B"}, {1, "C"}};
    // The 0xff byte makes the file name invalid UTF-8.
    write_map("(3)v31\xff.w3x", "New", details_members(v31));

    // No war3map.w3i, so only the file and header keys are expected.
    write_map("none.w3x", "Pictures only", landscape_members(1, 24, false));
    SampleMapInfo lying = v18;
    // 29 players; the expected object has no map-info keys, as with a map that has none.
    lying.players.assign(29, SamplePlayer{});
    write_map("lying.w3x", "Lying", details_members(lying));
    // Not a map, so it gets no line; five files give four objects.
    std::ofstream(folder_.file("not-a-map.w3x")) << "no header";

    const Listing listing =
        run_keldra_list({"--details", QString::fromStdString(folder_.folder())});
    ASSERT_EQ(listing.exit_code, 0) << listing.err.toStdString();
    EXPECT_EQ(listing.err, "");
    const auto objects = objects_by_file(listing.out);
    ASSERT_EQ(objects.size(), 4U);

    // The unresolved TRIGSTR_404 is kept as written, and tileset 'A' is reported as "Ashenvale".
    EXPECT_EQ(objects.at("(2)v18.w3m"), json(R"({
        "file": "(2)v18.w3m", "header_name": "Old Map", "name_source": "header",
        "name": "|cff00ff00Green|r \"Hills\"", "author": "Old Author",
        "description": "Line one\r\nLine two|nthree\t<b>", "players_recommended": "TRIGSTR_404",
        "players": 2, "user_players": 2, "tileset": "Ashenvale", "width": 63, "height": 77,
        "melee": false, "custom_forces": true, "format_version": 18})"));
    // "file" shows the 0xff byte as U+FFFD, and "file_bytes" carries the raw bytes. "tileset" is
    // absent for 'E', and only v31 has game_version and script_language.
    EXPECT_EQ(objects.at("(3)v31\xff.w3x"), json(R"({
        "file": "(3)v31\uFFFD.w3x", "file_bytes": "KDMpdjMx/y53M3g=", "header_name": "New",
        "name_source": "header",
        "name": "|cff00ff00Green|r \"Hills\"", "author": "作者",
        "description": "Line one\r\nLine two|nthree\t<b>", "players_recommended": "TRIGSTR_404",
        "players": 3, "user_players": 2, "width": 63, "height": 77,
        "melee": true, "custom_forces": false, "format_version": 31,
        "game_version": "1.32.8.15801", "script_language": "lua"})"));
    // Only the three header-derived keys.
    EXPECT_EQ(objects.at("none.w3x"), json(R"({"file": "none.w3x", "header_name": "Pictures only",
                       "name_source": "header"})"));
    EXPECT_EQ(objects.at("lying.w3x"), json(R"({"file": "lying.w3x", "header_name": "Lying",
                                                "name_source": "header"})"));
}

// Maps that start with the archive are listed beside those with the header block, named by their
// map info; the list keeps the file system's order.
TEST_F(KeldraListDetails, MapsWithoutTheHeaderBlockAreNamedByTheirMapInfo) {
    // Name and description refer to trigger strings, so name_source "map_info" shows the resolved
    // name.
    SampleMapInfo referring;
    referring.name = "TRIGSTR_001";
    referring.description = "TRIGSTR_002";
    SampleMapInfo chinese = referring;
    chinese.name = "|cffff0000守卫|r雅典娜";
    SampleMapInfo unresolved = referring;
    unresolved.name = "TRIGSTR_404";
    write_map("header.w3x", "|cff00ff00Header|r Name", details_members(referring));
    const auto write_without_header = [&](const std::string& file_name,
                                          const std::vector<ArchiveMember>& members) {
        ASSERT_TRUE(write_map_file_without_header(folder_.file(file_name), members)) << file_name;
    };
    write_without_header("trigger-string.w3x", details_members(referring));
    write_without_header("chinese.w3m", details_members(chinese));
    write_without_header("unresolved.w3x", details_members(unresolved));
    write_without_header("no-map-info.w3x", landscape_members(1, 24, false));
    // It starts with the archive signature but holds no archive, and is listed with an empty name.
    // The explicit length of 22 keeps the embedded zero bytes.
    std::ofstream(folder_.file("garbage.w3x"), std::ios::binary)
        << std::string("MPQ\x1A\x20\0\0\0not an archive", 22);
    // Lowercase "mpq" is not the signature; the file is absent from expected, so it must not be
    // listed.
    std::ofstream(folder_.file("small-letters.w3x"), std::ios::binary) << "mpq\x1Amap";
    // Each listed file's expected header_name and name_source.
    const std::map<std::string, std::pair<std::string, std::string>> expected = {
        {"header.w3x", {"Header Name", "header"}},
        {"trigger-string.w3x", {"Green \"Hills\"", "map_info"}},
        {"chinese.w3m", {"守卫雅典娜", "map_info"}},
        {"unresolved.w3x", {"TRIGSTR_404", "map_info"}},
        {"no-map-info.w3x", {"", "map_info"}},
        {"garbage.w3x", {"", "map_info"}},
    };

    const Listing plain = run_keldra_list({QString::fromStdString(folder_.folder())});
    ASSERT_EQ(plain.exit_code, 0) << plain.err.toStdString();
    std::string in_listing_order;
    // The expected order is the directory iterator's own, matching the program's listing; the
    // plain output is the name, a tab and the header_name.
    for (const auto& entry : std::filesystem::directory_iterator(folder_.path())) {
        const std::string file_name = entry.path().filename().string();
        if (expected.count(file_name) != 0) {
            in_listing_order += file_name + "\t" + expected.at(file_name).first + "\n";
        }
    }
    EXPECT_EQ(plain.out.toStdString(), in_listing_order);

    const Listing details =
        run_keldra_list({"--details", QString::fromStdString(folder_.folder())});
    ASSERT_EQ(details.exit_code, 0) << details.err.toStdString();
    const auto objects = objects_by_file(details.out);
    // Equal sizes also prove that not-a-map-style files such as small-letters.w3x got no line.
    ASSERT_EQ(objects.size(), expected.size());
    for (const auto& [file_name, name] : expected) {
        SCOPED_TRACE(file_name);
        const QJsonObject& object = objects.at(file_name);
        EXPECT_EQ(object["header_name"].toString().toStdString(), name.first);
        EXPECT_EQ(object["name_source"].toString().toStdString(), name.second);
    }
    EXPECT_EQ(objects.at("trigger-string.w3x")["name"], "|cff00ff00Green|r \"Hills\"");
    EXPECT_EQ(objects.at("chinese.w3m")["description"], "Line one\r\nLine two|nthree\t<b>");
    // With no map info there is no name to report, so the key is omitted rather than left empty.
    EXPECT_FALSE(objects.at("no-map-info.w3x").contains("name"));
}

TEST_F(KeldraListDetails, WithoutTheOptionTheListStaysTabSeparated) {
    write_map("a.w3x", "A", {});
    const Listing plain = run_keldra_list({QString::fromStdString(folder_.folder())});
    EXPECT_EQ(plain.exit_code, 0);
    EXPECT_EQ(plain.out, "a.w3x\tA\n");
    // --details without a folder, with a missing path, or the unknown option --detail each exit
    // with 2.
    EXPECT_EQ(run_keldra_list({"--details"}).exit_code, 2);
    EXPECT_EQ(
        run_keldra_list({"--details", QString::fromStdString(folder_.file("missing"))}).exit_code,
        2);
    EXPECT_EQ(run_keldra_list({"--detail", QString::fromStdString(folder_.folder())}).exit_code, 2);
}

} // namespace
} // namespace keldra
