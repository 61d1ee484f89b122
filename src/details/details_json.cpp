/*
 * Builds the one-line JSON description of a map and provides the base64 encoder used for file
 * names that are not valid UTF-8. details_json_line fills an ordered JSON object with the file and
 * header fields, adds the map details through add_details when present, and dumps it compactly.
 */
#include "details/details_json.h"

#include "platform/text_encoding.h"

#include <nlohmann/json.hpp>

namespace keldra {
namespace {

using Json = nlohmann::ordered_json;

// A JSON string of raw bytes; the library writes replacement characters for bytes that are not
// UTF-8 when the object is dumped.
Json text(std::string_view bytes) {
    return Json(std::string(bytes));
}

void add_details(Json& object, const MapInfo& details) {
    object["name"] = text(details.name);
    object["author"] = text(details.author);
    object["description"] = text(details.description);
    object["players_recommended"] = text(details.players_recommended);
    object["players"] = details.players;
    object["user_players"] = details.user_players;
    const std::string_view tileset = tileset_name(details.tileset);
    // An unrecognised tileset letter gives an empty name, and the key is left out.
    if (!tileset.empty()) {
        object["tileset"] = text(tileset);
    }
    object["width"] = details.width;
    object["height"] = details.height;
    object["melee"] = details.melee();
    object["custom_forces"] = details.custom_forces();
    object["format_version"] = details.format_version;
    if (details.game_version) {
        object["game_version"] = game_version_text(*details.game_version);
    }
    if (details.script_language) {
        // Any value other than lua is written as "jass".
        object["script_language"] =
            *details.script_language == ScriptLanguage::lua ? "lua" : "jass";
    }
}

} // namespace

std::string details_json_line(std::string_view file_name, const RowName& row_name,
                              const std::optional<MapInfo>& details) {
    // ordered_json keeps keys in insertion order, so the fields come out in the order they are set
    // here and in add_details.
    Json object = Json::object();
    object["file"] = text(file_name);
    if (!is_valid_utf8(file_name)) {
        object["file_bytes"] = base64(file_name);
    }
    object["header_name"] = text(row_name.map_name);
    object["name_source"] = row_name.source == NameSource::map_info ? "map_info" : "header";
    if (details) {
        add_details(object, *details);
    }
    // Indent -1 gives a compact dump with no line breaks; the replace handler writes replacement
    // characters for invalid UTF-8 instead of throwing.
    return object.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string base64(std::string_view bytes) {
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string encoded;
    // Every started group of three bytes becomes four characters, padding included.
    encoded.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t position = 0; position < bytes.size(); position += 3) {
        const std::size_t count = std::min<std::size_t>(3, bytes.size() - position);
        std::uint32_t group = 0;
        for (std::size_t index = 0; index < 3; ++index) {
            const auto byte =
                index < count ? static_cast<unsigned char>(bytes[position + index]) : 0U;
            // Missing bytes of the last group are zeros, so the group is split as if it were full.
            group = (group << 8) | byte;
        }
        for (std::size_t index = 0; index < 4; ++index) {
            // A group of count bytes yields count + 1 characters and '=' for the rest; example:
            // "M" gives group 0x4D0000, indices 19 and 16, so "TQ==".
            encoded += index <= count ? alphabet[(group >> (18 - 6 * index)) & 0x3f] : '=';
        }
    }
    return encoded;
}

} // namespace keldra
