/*
 * Lists the subfolders of a folder, links to folders included, in ASCII case-insensitive order,
 * and reads the working directory.
 */
#include "shell/subfolders.h"

#include "platform/text_encoding.h"

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace keldra {
namespace {

struct FolderCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

bool is_folder_entry(DIR* dir, const dirent& entry) {
    // Most entries are settled by d_type; only links and entries the file system leaves typeless
    // need fstatat, which follows links, so a link to a folder counts as a folder.
    if (entry.d_type == DT_DIR) {
        return true;
    }
    if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN) {
        return false;
    }
    struct stat info {};
    return ::fstatat(::dirfd(dir), entry.d_name, &info, 0) == 0 && S_ISDIR(info.st_mode);
}

std::string folded(std::string name) {
    std::transform(name.begin(), name.end(), name.begin(), ascii_lower);
    return name;
}

bool sorts_before(const std::string& a, const std::string& b) {
    const std::string folded_a = folded(a);
    const std::string folded_b = folded(b);
    // Names equal after folding, such as "Maps" and "maps", fall back to their raw bytes, so
    // "Maps" comes first and the order is the same on every run.
    return folded_a != folded_b ? folded_a < folded_b : a < b;
}

} // namespace

std::vector<std::string> list_subfolders(const std::string& folder) {
    std::vector<std::string> names;
    const std::unique_ptr<DIR, FolderCloser> dir(::opendir(folder.c_str()));
    // A folder that cannot be opened gives an empty list, the same as one with no subfolders.
    if (!dir) {
        return names;
    }
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == ".." || !is_folder_entry(dir.get(), *entry)) {
            continue;
        }
        names.emplace_back(name);
    }
    std::sort(names.begin(), names.end(), sorts_before);
    return names;
}

std::string working_directory() {
    // A null buffer of size 0 lets getcwd allocate one of the needed size, hence std::free; a
    // failure gives an empty string.
    const std::unique_ptr<char, decltype(&std::free)> path(::getcwd(nullptr, 0), &std::free);
    return path ? std::string(path.get()) : std::string();
}

} // namespace keldra
