// Folder selection: the drive and directory boxes, the current folder shown in `标签1`, and the
// scan restarted on the folder the user chose.
#pragma once

#include "contracts/global_state.h"
#include "shell/folder_settings.h"
#include "shell/start_path.h"

#include <QByteArray>

class QLabel;

namespace keldra {

class DirectoryBox;
class DriveBox;
class FolderScan;

// Keeps the current folder in step with the boxes. Every reference must outlive the object; UI
// thread only.
class FolderSelection {
public:
    FolderSelection(GlobalState& state, FolderScan& scan, DriveBox& drive_box,
                    DirectoryBox& directory_box, QLabel& folder_label);

    // Current folder = the directory box's path + "/", shown in `标签1`.
    void apply_directory();
    // The user chose a folder: stop the scan, apply the directory, scan it.
    void choose_directory();
    // The user picked a drive: its mount point becomes the directory box's path; no scan.
    void change_drive();
    // "打开桌面": the desktop folder is chosen (the working directory when there is none).
    void choose_desktop();
    // The boxes as the settings file remembers them, applied; no scan.
    void restore(const FolderSettings& settings);
    // The folder of a start place in both boxes, applied; no scan.
    void go_to(const StartPlace& place);
    // The boxes' values, for the settings file.
    [[nodiscard]] FolderSettings settings() const;

private:
    GlobalState& state_;
    FolderScan& scan_;
    DriveBox& drive_box_;
    DirectoryBox& directory_box_;
    QLabel& folder_label_;
};

// The desktop folder (`folder` 0; no other number is known) with "/" appended, as raw bytes; empty
// when the system names none or it does not exist.
QByteArray special_folder_path(int folder);

} // namespace keldra
