// Which view shows the map list, remembered in the settings file in a section of its own so that
// the folder section stays as older copies of the program read and write it.
#pragma once

#include <QByteArray>

namespace keldra {

enum class MapView { list, grid };

// The view the settings file `settings_file` remembers: key "缩略图：" of section "查看：", "1" for
// the grid; anything else, a missing key or an unreadable file gives the list.
MapView read_map_view(const QByteArray& settings_file);

// Remembers `view` in `settings_file`, keeping every other line; makes the file's folder when it
// is the user's config folder. A file that cannot be written costs only the remembered view.
void save_map_view(const QByteArray& settings_file, MapView view);

} // namespace keldra
