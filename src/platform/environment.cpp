/*
 * Reads the environment and the user database, turning unset values into empty strings. TMPDIR is
 * used only when it starts with a slash.
 */
#include "platform/environment.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace keldra {

std::string environment_variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::string home_folder(const std::string& home_variable) {
    if (!home_variable.empty()) {
        return home_variable;
    }
    const passwd* user = ::getpwuid(::geteuid());
    return user != nullptr && user->pw_dir != nullptr ? user->pw_dir : "";
}

std::string system_temp_folder() {
    std::string folder = environment_variable("TMPDIR");
    // An empty or relative value, such as "tmp", gives "/tmp".
    return folder.starts_with('/') ? folder : "/tmp";
}

} // namespace keldra
