// Feeds arbitrary bytes to the map info reader and, as trigger strings, to their reader, resolves
// the one by the other and writes the JSON line keldra-list prints: nothing may crash, what comes
// back must fit the input, and the line must stay one line.
#include "details/details_json.h"
#include "details/map_details.h"
#include "platform/text_encoding.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> bytes(data, size);
    const keldra::TriggerStrings strings =
        keldra::TriggerStrings::parse({reinterpret_cast<const char*>(data), size});
    const auto info = keldra::parse_map_info(bytes);
    if (!info) {
        return 0;
    }
    if (info->players < 0 || info->players > keldra::max_map_info_players ||
        info->user_players > info->players ||
        info->name.size() + info->author.size() + info->description.size() +
                info->players_recommended.size() >
            size) {
        __builtin_trap();
    }
    const keldra::MapInfo resolved = keldra::resolve_trigger_strings(*info, strings);
    if (resolved.description.size() > size || resolved.name.size() > size) {
        __builtin_trap();
    }
    const std::string line = keldra::details_json_line(
        resolved.name, {resolved.author, keldra::NameSource::map_info}, resolved);
    if (line.find('\n') != std::string::npos || !keldra::is_valid_utf8(line)) {
        __builtin_trap();
    }
    return 0;
}
