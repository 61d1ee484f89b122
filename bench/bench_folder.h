// The scratch folder every benchmark writes its maps into, removed with everything in it at the
// end.
#pragma once

#include "platform/temp_folder.h"

#include <filesystem>
#include <string>
#include <system_error>
#include <unistd.h>

namespace keldra::bench {

class ScratchFolder {
public:
    // A fresh folder inside `base`; path() is empty when it cannot be made.
    explicit ScratchFolder(const std::string& base = system_temp_folder()) {
        std::string pattern = base + "/keldra-bench-XXXXXX";
        if (::mkdtemp(pattern.data()) != nullptr) {
            path_ = pattern;
        }
    }
    ~ScratchFolder() {
        std::error_code ignored;
        if (!path_.empty()) {
            std::filesystem::remove_all(path_, ignored);
        }
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace keldra::bench
