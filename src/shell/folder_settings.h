// The settings file's one section: the drive and folder the program starts in and remembers.
#pragma once

#include <QByteArray>

namespace keldra {

// The values of the section "目录：", raw bytes.
struct FolderSettings {
    QByteArray drive;  // key "盘符：": a mount point
    QByteArray folder; // key "目录：": the folder listed, without a trailing "/"
};

// Reads the section from `settings_file`. A missing key gives its default, "/". On the first start
// (no settings file at all) both default to `first_start_folder` instead, when it is not empty.
FolderSettings read_folder_settings(const QByteArray& settings_file,
                                    const QByteArray& first_start_folder);

// Writes the section into `settings_file`, keeping every other line of the file; makes the file's
// folder first where it is the user's config folder. A file that cannot be written costs the user
// only the remembered folder, so failures are not reported.
void save_folder_settings(const QByteArray& settings_file, const FolderSettings& settings);

} // namespace keldra
