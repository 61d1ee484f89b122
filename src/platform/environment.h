// The environment variables the program reads, each read here and nowhere else.
#pragma once

#include <string>

namespace keldra {

// The value of the environment variable `name`; empty when it is unset.
std::string environment_variable(const char* name);

// The user's home folder: `home_variable` (the value of $HOME) when it is set, else the home
// folder the user database gives for the effective user; empty when neither knows one.
std::string home_folder(const std::string& home_variable);

// The system's temporary folder: $TMPDIR as it stands when it is set to an absolute path, else
// "/tmp". A relative $TMPDIR would move with the working directory, which the program
// changes at start.
std::string system_temp_folder();

} // namespace keldra
