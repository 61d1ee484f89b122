// The details of a map as keldra-list --details prints them: one JSON object per map. Qt-free, so
// keldra-list starts without loading Qt.
#pragma once

#include "catalogue/row_name.h"
#include "details/map_info.h"

#include <optional>
#include <string>
#include <string_view>

namespace keldra {

// One JSON object on one line (no line break at its end) for one map: "file" (the file name, bytes
// that are not UTF-8 as replacement characters), "file_bytes" (the raw name in base64, only when it
// is not valid UTF-8), "header_name" (the list's cleaned name), "name_source" (where that name was
// read: "header" or "map_info"), and, with `details`: "name",
// "author", "description", "players_recommended" (raw texts with their colour codes; invalid
// UTF-8 as replacement characters), "players", "user_players", "tileset" (only for a letter the
// game knows), "width", "height", "melee", "custom_forces", "format_version", "game_version"
// (v27+) and "script_language" ("jass" or "lua", v28+), in this order. Every text is escaped by
// the JSON library, so a map's text cannot break the line or the object.
std::string details_json_line(std::string_view file_name, const RowName& row_name,
                              const std::optional<MapInfo>& details);

// `bytes` in base64 (RFC 4648, with "=" padding).
std::string base64(std::string_view bytes);

} // namespace keldra
