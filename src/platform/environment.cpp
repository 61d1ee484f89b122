#include "platform/environment.h"

#include <cstdlib>

namespace keldra {

std::string environment_variable(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

std::string system_temp_folder() {
    std::string folder = environment_variable("TMPDIR");
    return folder.starts_with('/') ? folder : "/tmp";
}

} // namespace keldra
