// The folders where the game keeps its maps when it runs under Wine, for a first start that has
// no remembered folder yet.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace keldra {

// What the search depends on: $WINEPREFIX, $HOME and the user's login name (empty when unknown).
struct WineEnvironment {
    std::string wine_prefix;
    std::string home;
    std::string user;
};

// The environment of this process.
WineEnvironment current_wine_environment();

// The game's usual map folders, most likely first: "Warcraft III/Maps" under "Program Files",
// "Program Files (x86)" and the user's "Documents" of each Wine prefix ($WINEPREFIX first, then
// ~/.wine).
std::vector<std::string> game_map_folder_candidates(const WineEnvironment& environment);

// The first of the candidates that is a folder; nullopt when none is.
std::optional<std::string> first_game_map_folder(const WineEnvironment& environment);

} // namespace keldra
