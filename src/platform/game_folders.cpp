/*
 * Builds the usual paths of the game's map folder under Wine from $WINEPREFIX, $HOME and the login
 * name, then picks the first that is a folder on disk. current_wine_environment gathers the three
 * values, game_map_folder_candidates turns them into paths, and first_game_map_folder tests them
 * in that order.
 */
#include "platform/game_folders.h"

#include "platform/environment.h"

#include <cstdlib>
#include <filesystem>
#include <pwd.h>
#include <unistd.h>

namespace keldra {
namespace {

std::string login_name() {
    std::string user = environment_variable("USER");
    if (!user.empty()) {
        return user;
    }
    // When $USER is empty or unset, the password entry of the effective user gives the name; it is
    // empty when that lookup fails too.
    const passwd* entry = ::getpwuid(::geteuid());
    return entry != nullptr && entry->pw_name != nullptr ? entry->pw_name : "";
}

} // namespace

WineEnvironment current_wine_environment() {
    return {environment_variable("WINEPREFIX"), environment_variable("HOME"), login_name()};
}

std::vector<std::string> game_map_folder_candidates(const WineEnvironment& environment) {
    std::vector<std::string> prefixes;
    // Only absolute values count. For example, WINEPREFIX=/games/w, an empty HOME and user "a"
    // give three paths, all under /games/w.
    if (environment.wine_prefix.starts_with('/')) {
        prefixes.push_back(environment.wine_prefix);
    }
    if (environment.home.starts_with('/')) {
        prefixes.push_back(environment.home + "/.wine");
    }
    std::vector<std::string> candidates;
    for (const std::string& prefix : prefixes) {
        const std::string drive = prefix + "/drive_c/";
        candidates.push_back(drive + "Program Files/Warcraft III/Maps");
        candidates.push_back(drive + "Program Files (x86)/Warcraft III/Maps");
        if (!environment.user.empty()) {
            candidates.push_back(drive + "users/" + environment.user +
                                 "/Documents/Warcraft III/Maps");
        }
    }
    return candidates;
}

std::optional<std::string> first_game_map_folder(const WineEnvironment& environment) {
    for (const std::string& candidate : game_map_folder_candidates(environment)) {
        std::error_code error;
        // With the error_code form, a path that cannot be checked counts as no folder instead of
        // throwing.
        if (std::filesystem::is_directory(candidate, error)) {
            return candidate;
        }
    }
    return std::nullopt;
}

} // namespace keldra
