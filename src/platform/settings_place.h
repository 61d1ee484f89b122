// Where the settings file lives: beside the program for a portable copy or a build folder, in the
// user's configuration folder for a program installed where the user cannot write.
#pragma once

#include <string>

namespace keldra {

// What the choice depends on besides the program's folder: $XDG_CONFIG_HOME and $HOME (empty when
// unset).
struct SettingsEnvironment {
    std::string xdg_config_home;
    std::string home;
};

// The environment of this process.
SettingsEnvironment current_settings_environment();

// The settings file's path. "<program_folder>/Keldra.ini" when the program's folder is writable by
// the user and not part of the system's own tree (/usr, where a package installed it, even for
// root); otherwise "<config>/keldra/Keldra.ini", where <config> is $XDG_CONFIG_HOME when it is an
// absolute path, else "$HOME/.config". Decided once per start; the folder is not created here.
std::string settings_file_path(const std::string& program_folder,
                               const SettingsEnvironment& environment);

// Makes the folder of `settings_file` (and its parents, mode 0700) when it is missing; true when
// it exists afterwards.
bool make_settings_folder(const std::string& settings_file);

} // namespace keldra
