/*
 * Picks the save dialog's filter and extension from the picture's first bytes, asks UserDialogs
 * for a target, remembers the confirmed path for the next request and writes the bytes through
 * replace_file. Every outcome except a cancelled dialog ends in one message box.
 */
#include "previews/picture_saving.h"

#include "platform/whole_files.h"

#include <span>

namespace keldra {
namespace {

struct PictureFormat {
    const char* filter;
    const char* suffix;
};

// Only the leading signature decides, so any other bytes, including a run too short to hold either
// signature, are offered as JPEG.
PictureFormat format_of(const QByteArray& picture) {
    if (picture.startsWith("BM")) {
        return {"图像文件(*.bmp)", "bmp"};
    }
    if (picture.startsWith("\x89PNG")) {
        return {"图像文件(*.png)", "png"};
    }
    return {"图像文件(*.jpg)", "jpg"};
}

} // namespace

PictureSaver::PictureSaver(UserDialogs& dialogs) : dialogs_(dialogs) {}

SaveFileRequest PictureSaver::request_for(const QByteArray& picture) const {
    const PictureFormat format = format_of(picture);
    return {QStringLiteral("保存到"), QString::fromUtf8(format.filter),
            QString::fromUtf8(format.suffix), initial_folder_, file_name_};
}

void PictureSaver::save_shown_picture(const QByteArray& picture) {
    if (picture.isEmpty()) {
        show_information(QStringLiteral("没有读取到预览图 请先选择地图"));
        return;
    }
    const std::optional<QByteArray> chosen = dialogs_.choose_save_file(request_for(picture));
    if (!chosen) {
        return;
    }
    // Kept before the write, so the next dialog starts at this name even when the write fails.
    file_name_ = *chosen;
    const auto bytes = std::as_bytes(std::span(picture.constData(), picture.size()));
    // An empty confirmed name counts as a failure without touching the file system.
    const bool saved = !file_name_.isEmpty() && replace_file(file_name_.toStdString(), bytes);
    show_information(saved ? QStringLiteral("保存图片成功") : QStringLiteral("保存图片失败..."));
}

void PictureSaver::show_information(const QString& text) {
    dialogs_.show_message(QStringLiteral("信息："), text, MessageButtons::ok, MessageIcon::none);
}

} // namespace keldra
