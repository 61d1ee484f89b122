// The details of a map as rich text for the map list's tool tip. Qt Core only.
#pragma once

#include "details/map_info.h"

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

} // namespace keldra
