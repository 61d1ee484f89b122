/*
 * Reads the map info and trigger strings members of map archives and resolves the info's TRIGSTR
 * references. The batch readers first read the map info of every path, then fetch trigger strings
 * only for the maps whose texts refer to them. The single-map readers go through the same code or
 * the same name logic, so their results agree with a listing's.
 */
#include "details/map_details.h"

#include "platform/archive_member.h"

namespace keldra {
namespace {

// Views the member's bytes as characters without copying. The view lives only as long as `bytes`,
// so it is parsed before the vector goes away.
std::string_view as_text(const std::vector<std::uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), bytes.size()};
}

std::optional<MapInfo> read_map_info(const std::string& map_path) {
    return parse_map_info(
        read_archive_member(map_path, map_info_member_name, max_map_info_member_size));
}

TriggerStrings read_trigger_strings(const std::string& map_path) {
    const std::vector<std::uint8_t> strings =
        read_archive_member(map_path, trigger_strings_member_name, max_map_info_member_size);
    return TriggerStrings::parse(as_text(strings));
}

} // namespace

// Only the four text fields are resolved. `info` is taken by value so callers can move it in.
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
    // A one-element batch whose only result is taken, so a single read resolves references exactly
    // as a listing does.
    return std::move(read_maps_details({map_path}).front());
}

std::vector<std::optional<MapInfo>> read_maps_details(const std::vector<std::string>& map_paths) {
    std::vector<std::optional<MapInfo>> details;
    details.reserve(map_paths.size());
    std::vector<std::size_t> referring;
    std::vector<std::string> referring_paths;
    for (const std::vector<std::uint8_t>& member :
         read_archive_members(map_paths, map_info_member_name, max_map_info_member_size)) {
        // Members come back in the order of `map_paths`, so details.size() - 1 indexes both
        // vectors. For example, if only the second of three maps refers to trigger strings,
        // referring = {1} and referring_paths holds map_paths[1].
        details.push_back(parse_map_info(member));
        if (details.back() && refers_to_trigger_strings(*details.back())) {
            referring.push_back(details.size() - 1);
            referring_paths.push_back(map_paths[referring.back()]);
        }
    }
    if (referring.empty()) {
        return details;
    }
    // strings[index] belongs to referring_paths[index], and so to details[referring[index]].
    const std::vector<std::vector<std::uint8_t>> strings = read_archive_members(
        referring_paths, trigger_strings_member_name, max_map_info_member_size);
    for (std::size_t index = 0; index < referring.size(); ++index) {
        std::optional<MapInfo>& info = details[referring[index]];
        info = resolve_trigger_strings(std::move(*info),
                                       TriggerStrings::parse(as_text(strings[index])));
    }
    return details;
}

namespace {

// The optional is taken by value so a plain name can be moved out. The trigger strings member is
// read only when the name itself is a reference.
std::string map_info_name(const std::string& map_path, std::optional<MapInfo> info) {
    if (!info) {
        return {};
    }
    if (!trigger_string_number(info->name)) {
        return std::move(info->name);
    }
    return read_trigger_strings(map_path).resolve(info->name);
}

} // namespace

std::string read_map_info_name(const std::string& map_path) {
    return map_info_name(map_path, read_map_info(map_path));
}

std::vector<std::string> read_map_info_names(const std::vector<std::string>& map_paths) {
    const std::vector<std::vector<std::uint8_t>> members =
        read_archive_members(map_paths, map_info_member_name, max_map_info_member_size);
    std::vector<std::string> names;
    names.reserve(map_paths.size());
    for (std::size_t index = 0; index < map_paths.size(); ++index) {
        names.push_back(map_info_name(map_paths[index], parse_map_info(members[index])));
    }
    return names;
}

} // namespace keldra
