/*
 * Keeps GlobalState's current folder, the drive box, the directory box and the folder label in
 * step. Only choose_directory, and choose_desktop through it, restarts the scan; the other entry
 * points set the boxes and call apply_directory.
 */
#include "shell/folder_selection.h"

#include "catalogue/folder_scan.h"
#include "shell/directory_box.h"
#include "shell/drive_box.h"

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QStandardPaths>

namespace keldra {

FolderSelection::FolderSelection(GlobalState& state, FolderScan& scan, DriveBox& drive_box,
                                 DirectoryBox& directory_box, QLabel& folder_label)
    : state_(state), scan_(scan), drive_box_(drive_box), directory_box_(directory_box),
      folder_label_(folder_label) {}

void FolderSelection::apply_directory() {
    // A slash is always appended: a directory box path "/home/u/maps" gives "/home/u/maps/", which
    // the label also shows after its fixed prefix.
    state_.current_folder = directory_box_.path() + '/';
    folder_label_.setText(QStringLiteral("当前选择目录为：") +
                          QString::fromUtf8(state_.current_folder));
}

void FolderSelection::choose_directory() {
    // The stop flag is set before the current folder changes and the scan restarts on the new
    // folder.
    state_.stop_flag.store(1);
    apply_directory();
    scan_.restart(state_.current_folder);
}

void FolderSelection::change_drive() {
    directory_box_.set_path(drive_box_.value());
    apply_directory();
}

void FolderSelection::choose_desktop() {
    directory_box_.set_path(special_folder_path(0));
    // The drive box takes the directory box's value after set_path, not the raw desktop path.
    drive_box_.set_value(directory_box_.path());
    choose_directory();
}

void FolderSelection::restore(const FolderSettings& settings) {
    drive_box_.set_value(settings.drive);
    directory_box_.set_path(settings.folder);
    apply_directory();
}

void FolderSelection::go_to(const StartPlace& place) {
    directory_box_.set_path(place.folder);
    drive_box_.set_value(place.folder);
    apply_directory();
}

FolderSettings FolderSelection::settings() const {
    return {drive_box_.value(), directory_box_.path()};
}

QByteArray special_folder_path(int folder) {
    // Only 0 is known; any other number gives an empty result.
    if (folder != 0) {
        return {};
    }
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    if (desktop.isEmpty() || !QFileInfo(desktop).isDir()) {
        return {};
    }
    // encodeName gives the local file-name encoding's bytes; "/home/u/Desktop" becomes
    // "/home/u/Desktop/", and a path already ending in "/" is left as is.
    QByteArray path = QFile::encodeName(desktop);
    if (!path.endsWith('/')) {
        path += '/';
    }
    return path;
}

} // namespace keldra
