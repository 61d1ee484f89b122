#include "details/map_details.h"

#include "platform/archive_member.h"

namespace keldra {
namespace {

std::string_view as_text(const std::vector<std::uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

} // namespace

MapInfo resolve_trigger_strings(MapInfo info, const TriggerStrings& strings) {
    for (std::string* text :
         {&info.name, &info.author, &info.description, &info.players_recommended}) {
        *text = strings.resolve(*text);
    }
    return info;
}

bool refers_to_trigger_strings(const MapInfo& info) {
    for (const std::string* text :
         {&info.name, &info.author, &info.description, &info.players_recommended}) {
        if (trigger_string_number(*text)) {
            return true;
        }
    }
    return false;
}

std::optional<MapInfo> read_map_details(const std::string& map_path) {
    std::optional<MapInfo> info = parse_map_info(
        read_archive_member(map_path, map_info_member_name, max_map_info_member_size));
    if (!info || !refers_to_trigger_strings(*info)) {
        return info;
    }
    const std::vector<std::uint8_t> strings =
        read_archive_member(map_path, trigger_strings_member_name, max_map_info_member_size);
    return resolve_trigger_strings(std::move(*info), TriggerStrings::parse(as_text(strings)));
}

} // namespace keldra
