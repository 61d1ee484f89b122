// The details of a map as the user sees them: rich text for the map list's tool tip, and the JSON
// object keldra-list prints. Qt Core only.
#pragma once

#include "details/map_info.h"

#include <QJsonObject>
#include <QString>
#include <optional>
#include <string_view>

namespace keldra {

// A map text (UTF-8 as stored; invalid bytes become replacement characters) as rich text:
// "|cAARRGGBB" starts a colour and "|r" ends it (letters in either case; alpha is ignored; a new
// colour ends the one before), "|n", LF, CR LF and CR break the line. Every other character is
// HTML-escaped, so the map's text can add no markup, link or image; "|c" without eight hexadecimal
// digits stays as text. The result is a fragment whose elements are all closed.
QString map_text_to_rich_text(std::string_view text);

// The tool tip over a map's row, as rich text ("<qt>..."): the name and description rendered by
// map_text_to_rich_text, then author, players recommended, player slots, tileset, size, melee and
// forces, format version, game version and script language as far as `details` gives them.
// Without details: `header_name` (the list's cleaned name; `file_name` when it is empty) and a note
// that the map has no readable map info.
QString details_tool_tip(const QString& file_name, const QString& header_name,
                         const std::optional<MapInfo>& details);

// The JSON object keldra-list --details prints for one map: "file" (the file name decoded as UTF-8,
// invalid bytes as replacement characters), "file_bytes" (the raw name in base64, only when it is
// not valid UTF-8), "header_name" (UTF-8), and, with `details`: "name", "author", "description",
// "players_recommended" (raw texts), "players", "user_players", "tileset" (only for a letter the
// game knows), "width", "height", "melee", "custom_forces", "format_version", "game_version"
// (v27+) and "script_language" ("jass" or "lua", v28+).
QJsonObject details_json(std::string_view file_name, std::string_view header_name,
                         const std::optional<MapInfo>& details);

// True when `bytes` is well-formed UTF-8 (no overlong forms, surrogates or code points past
// U+10FFFF).
bool is_valid_utf8(std::string_view bytes);

} // namespace keldra
