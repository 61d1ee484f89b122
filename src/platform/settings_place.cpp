/*
 * Picks the settings file's place: beside the program when its folder is writable and outside
 * /usr, otherwise under the user's configuration folder. It also makes that folder on request.
 */
#include "platform/settings_place.h"

#include "platform/environment.h"
#include "platform/whole_files.h"

#include <cstdlib>
#include <unistd.h>

namespace keldra {
namespace {

bool is_system_folder(const std::string& folder) {
    // The trailing slash keeps a folder such as "/usrlocal" from counting as part of the system's
    // tree.
    return folder == "/usr" || folder.starts_with("/usr/");
}

std::string config_folder(const SettingsEnvironment& environment) {
    // An empty or relative $XDG_CONFIG_HOME is ignored in favour of the home folder's ".config".
    if (environment.xdg_config_home.starts_with('/')) {
        return environment.xdg_config_home;
    }
    return home_folder(environment.home) + "/.config";
}

} // namespace

SettingsEnvironment current_settings_environment() {
    return {environment_variable("XDG_CONFIG_HOME"), environment_variable("HOME")};
}

std::string settings_file_path(const std::string& program_folder,
                               const SettingsEnvironment& environment) {
    // access checks the process's real user and group ids, not the effective ones.
    if (!is_system_folder(program_folder) && ::access(program_folder.c_str(), W_OK) == 0) {
        return program_folder + "/Keldra.ini";
    }
    return config_folder(environment) + "/keldra/Keldra.ini";
}

bool make_settings_folder(const std::string& settings_file) {
    return make_private_folders(folder_of(settings_file));
}

} // namespace keldra
