// Saving the picture a picture box shows, through the save dialog both picture buttons share.
#pragma once

#include "contracts/user_dialogs.h"

#include <QByteArray>

namespace keldra {

// The save dialog "通用对话框1" with its settings, and the one routine both buttons run. The
// dialog remembers the file name last confirmed, so the next save from either button starts there.
// UI thread only.
class PictureSaver {
public:
    // `dialogs` must outlive the saver.
    explicit PictureSaver(UserDialogs& dialogs);

    // The folder the dialog first opens in (raw bytes, ending in "/"), set at start-up.
    void set_initial_folder(QByteArray folder) { initial_folder_ = std::move(folder); }
    const QByteArray& initial_folder() const { return initial_folder_; }
    // The full path last confirmed in the dialog; empty before the first confirmed choice.
    const QByteArray& file_name() const { return file_name_; }

    // What the dialog shows for `picture`: title "保存到", and the filter and default extension
    // of the picture's real format: "图像文件(*.bmp)" and "bmp" for BMP bytes, "图像文件(*.png)"
    // and "png" for PNG bytes, "图像文件(*.jpg)" and "jpg" for anything else (the placeholder is
    // a JPEG).
    SaveFileRequest request_for(const QByteArray& picture) const;

    // Asks for a file and writes `picture` to it byte for byte. Empty bytes get the message
    // "没有读取到预览图 请先选择地图" and no dialog; a cancelled dialog ends with nothing written
    // and no message; otherwise "保存图片成功" or "保存图片失败...". The write never leaves a
    // partial file behind, and never a half-written one over an existing file.
    void save_shown_picture(const QByteArray& picture);

private:
    void show_information(const QString& text);

    UserDialogs& dialogs_;
    QByteArray initial_folder_;
    QByteArray file_name_;
};

} // namespace keldra
