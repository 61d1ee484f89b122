/*
 * Turns the command-line path into an absolute one and uses stat to choose between listing it as a
 * folder and listing its parent with the file selected.
 */
#include "shell/start_path.h"

#include <array>
#include <climits>
#include <sys/stat.h>
#include <unistd.h>

namespace keldra {

QByteArray absolute_start_path(QByteArray path) {
    if (path.isEmpty()) {
        return path;
    }
    if (!path.startsWith('/')) {
        // When getcwd fails, the relative path is kept as given.
        std::array<char, PATH_MAX> working{};
        if (::getcwd(working.data(), working.size()) != nullptr) {
            path = QByteArray(working.data()) + '/' + path;
        }
    }
    // A lone "/" is kept: "/maps//" becomes "/maps", while "/" stays "/".
    while (path.size() > 1 && path.endsWith('/')) {
        path.chop(1);
    }
    return path;
}

std::optional<StartPlace> start_place_for(const QByteArray& path) {
    struct stat info {};
    if (::stat(path.constData(), &info) != 0) {
        return std::nullopt;
    }
    if (S_ISDIR(info.st_mode)) {
        return StartPlace{path, {}};
    }
    const qsizetype slash = path.lastIndexOf('/');
    // A file right under the root, such as "/a.w3x", has its slash at 0 and gets the folder "/".
    return StartPlace{slash <= 0 ? QByteArray("/") : path.left(slash), path.mid(slash + 1)};
}

} // namespace keldra
