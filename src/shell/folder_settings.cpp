/*
 * Loads and saves the drive and folder boxes' values as two keys of one section in an INI settings
 * file. A settings file that does not exist marks the first start, when a given start folder
 * becomes the default for both keys.
 */
#include "shell/folder_settings.h"

#include "platform/ini_file.h"
#include "platform/settings_place.h"

#include <string_view>
#include <sys/stat.h>

namespace keldra {
namespace {

constexpr std::string_view settings_section = "目录：";
constexpr std::string_view drive_key = "盘符：";
constexpr std::string_view folder_key = "目录：";
constexpr std::string_view default_drive = "/";
constexpr std::string_view default_folder = "/";

bool exists(const std::string& path) {
    struct stat info {};
    // Any stat failure, not only a missing file, counts as absent, so a path that cannot be
    // examined also counts as a first start.
    return ::stat(path.c_str(), &info) == 0;
}

} // namespace

FolderSettings read_folder_settings(const QByteArray& settings_file,
                                    const QByteArray& first_start_folder) {
    const std::string path = settings_file.toStdString();
    const bool first_start = !exists(path);
    // Example: no settings file and first_start_folder "/home/u/maps" give that path as the
    // default of both keys; once the file exists, both defaults are "/".
    const std::string start_folder = first_start && !first_start_folder.isEmpty()
                                         ? first_start_folder.toStdString()
                                         : std::string(default_folder);
    return {QByteArray::fromStdString(read_ini_value(path, settings_section, drive_key,
                                                     first_start ? start_folder : default_drive)),
            QByteArray::fromStdString(
                read_ini_value(path, settings_section, folder_key, start_folder))};
}

void save_folder_settings(const QByteArray& settings_file, const FolderSettings& settings) {
    const std::string path = settings_file.toStdString();
    // make_settings_folder runs before write_ini_values, which writes both keys under the section
    // in one call.
    make_settings_folder(path);
    write_ini_values(path, settings_section,
                     {{std::string(drive_key), settings.drive.toStdString()},
                      {std::string(folder_key), settings.folder.toStdString()}});
}

} // namespace keldra
