// Temporary folders and files the catalogue tests build their cases in.
#pragma once

#include "support/files.h"
#include "support/temp_folder.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace keldra::test {

// Names of the entries of `folder` in the order the file system lists them.
inline std::vector<std::string> entries_in_listing_order(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

} // namespace keldra::test
