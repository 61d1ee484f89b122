// What the file-operation tests share: a folder's entries, and a disk that fills up.
#pragma once

#include "platform/file_operations.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace keldra::test {

// The names in `folder`, sorted.
inline std::vector<std::string> entries(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Makes the writes of `calls` let the first `allowed` bytes through, then report a full disk.
inline void fill_disk_after(FileSystemCalls& calls, std::size_t allowed) {
    auto left = std::make_shared<std::size_t>(allowed);
    calls.write = [left](int fd, const void* data, std::size_t size) -> ssize_t {
        if (*left == 0) {
            errno = ENOSPC;
            return -1;
        }
        const std::size_t now = std::min(size, *left);
        *left -= now;
        return ::write(fd, data, now);
    };
}

} // namespace keldra::test
