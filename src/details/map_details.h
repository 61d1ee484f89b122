// The details of one map file: its map info with the trigger strings it refers to resolved.
#pragma once

#include "details/map_info.h"
#include "details/trigger_strings.h"

#include <optional>
#include <string>
#include <vector>

namespace keldra {

// The archive members the details come from.
inline constexpr const char* map_info_member_name = "war3map.w3i";
inline constexpr const char* trigger_strings_member_name = "war3map.wts";

// `info` with every text that is a "TRIGSTR_n" reference replaced by its entry in `strings`
// (missing entries leave the text as it is).
MapInfo resolve_trigger_strings(MapInfo info, const TriggerStrings& strings);

// True when one of the texts of `info` is a "TRIGSTR_n" reference.
bool refers_to_trigger_strings(const MapInfo& info);

// Reads the map info of the map file at `map_path` (raw bytes) and, only when one of its texts
// refers to them, the trigger strings, each through read_archive_member with
// max_map_info_member_size as limit, so it may run on any thread. Returns the map info with its
// references resolved; std::nullopt when the file has no map info member, it is larger than the
// limit, or parse_map_info turns it down. A missing or unreadable trigger strings member leaves
// the references as they are.
std::optional<MapInfo> read_map_details(const std::string& map_path);

// read_map_details for each of `map_paths`, in order, with the reads in flight together
// (read_archive_members): first the map infos of all, then the trigger strings of those that
// refer to them. What a listing of many maps' details calls, instead of two round trips to the
// reader for each map.
std::vector<std::optional<MapInfo>> read_maps_details(const std::vector<std::string>& map_paths);

// The map name of the map file at `map_path` (raw bytes) as its map info gives it: the raw text
// (colour codes kept), with a "TRIGSTR_n" reference resolved as read_map_details resolves it. Only
// the map info is read, and the trigger strings only when the name refers to them: a scan calls
// this for every map that starts with the archive. Empty when read_map_details would give no
// details. Safe on any thread.
std::string read_map_info_name(const std::string& map_path);

// read_map_info_name for each of `map_paths`, in order, with the map info reads in flight together
// (read_archive_members): what a scan calls for a group of maps that start with the archive.
std::vector<std::string> read_map_info_names(const std::vector<std::string>& map_paths);

} // namespace keldra
