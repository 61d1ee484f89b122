/*
 * Reads and saves the remembered map view as a single key of its own section in the settings file,
 * through the INI helpers.
 */
#include "shell/view_settings.h"

#include "platform/ini_file.h"
#include "platform/settings_place.h"

#include <string>
#include <string_view>

namespace keldra {
namespace {

constexpr std::string_view view_section = "查看：";
constexpr std::string_view grid_key = "缩略图：";

} // namespace

MapView read_map_view(const QByteArray& settings_file) {
    // Only the exact text "1" selects the grid; the default "0" makes a missing key read as the
    // list.
    return read_ini_value(settings_file.toStdString(), view_section, grid_key, "0") == "1"
               ? MapView::grid
               : MapView::list;
}

void save_map_view(const QByteArray& settings_file, MapView view) {
    const std::string path = settings_file.toStdString();
    make_settings_folder(path);
    write_ini_values(path, view_section,
                     {{std::string(grid_key), view == MapView::grid ? "1" : "0"}});
}

} // namespace keldra
