#include "details/details_json.h"

#include <nlohmann/json.hpp>

namespace keldra {
namespace {

using Json = nlohmann::ordered_json;

// Length of the well-formed UTF-8 sequence at `position`, or 0 when none starts there.
std::size_t utf8_sequence_length(std::string_view bytes, std::size_t position) {
    const auto byte = [&](std::size_t offset) {
        return static_cast<unsigned char>(bytes[position + offset]);
    };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    unsigned char low = 0x80;  // bounds of the second byte, which rule out overlong forms,
    unsigned char high = 0xbf; // surrogates and code points past U+10FFFF
    if (lead >= 0xc2 && lead <= 0xdf) {
        length = 2;
    } else if (lead >= 0xe0 && lead <= 0xef) {
        length = 3;
        low = lead == 0xe0 ? 0xa0 : 0x80;
        high = lead == 0xed ? 0x9f : 0xbf;
    } else if (lead >= 0xf0 && lead <= 0xf4) {
        length = 4;
        low = lead == 0xf0 ? 0x90 : 0x80;
        high = lead == 0xf4 ? 0x8f : 0xbf;
    } else {
        return 0;
    }
    if (bytes.size() - position < length || byte(1) < low || byte(1) > high) {
        return 0;
    }
    for (std::size_t offset = 2; offset < length; ++offset) {
        if (byte(offset) < 0x80 || byte(offset) > 0xbf) {
            return 0;
        }
    }
    return length;
}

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
        object["script_language"] =
            *details.script_language == ScriptLanguage::lua ? "lua" : "jass";
    }
}

} // namespace

std::string details_json_line(std::string_view file_name, const RowName& row_name,
                              const std::optional<MapInfo>& details) {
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
    return object.dump(-1, ' ', false, Json::error_handler_t::replace);
}

bool is_valid_utf8(std::string_view bytes) {
    for (std::size_t position = 0; position < bytes.size();) {
        const std::size_t length = utf8_sequence_length(bytes, position);
        if (length == 0) {
            return false;
        }
        position += length;
    }
    return true;
}

std::string base64(std::string_view bytes) {
    static constexpr char alphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string encoded;
    encoded.reserve((bytes.size() + 2) / 3 * 4);
    for (std::size_t position = 0; position < bytes.size(); position += 3) {
        const std::size_t count = std::min<std::size_t>(3, bytes.size() - position);
        std::uint32_t group = 0;
        for (std::size_t index = 0; index < 3; ++index) {
            const auto byte =
                index < count ? static_cast<unsigned char>(bytes[position + index]) : 0U;
            group = (group << 8) | byte;
        }
        for (std::size_t index = 0; index < 4; ++index) {
            encoded += index <= count ? alphabet[(group >> (18 - 6 * index)) & 0x3f] : '=';
        }
    }
    return encoded;
}

} // namespace keldra
