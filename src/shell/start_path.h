// The folder or map file given on the command line, and where the window starts with it.
#pragma once

#include <QByteArray>
#include <optional>

namespace keldra {

// `path` as an absolute one against the working directory, since the program changes its working
// directory at start; trailing "/" are dropped, as the folder box holds folders without one.
// Empty stays empty.
QByteArray absolute_start_path(QByteArray path);

// Where the window starts for a path given on the command line.
struct StartPlace {
    QByteArray folder;        // the folder to list
    QByteArray map_file_name; // the map file to select once the scan finds it; empty for a folder
};

// The place for the absolute `path`: a folder is listed itself; anything else lists the folder it
// is in and selects it. std::nullopt when nothing exists at `path`.
std::optional<StartPlace> start_place_for(const QByteArray& path);

} // namespace keldra
