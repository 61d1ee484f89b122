/*
 * Answers the UserDialogs calls with Qt's modal message box, input dialog and file dialogs, each
 * run to completion on the stack and giving std::nullopt when the user cancels. Folder and file
 * paths go between the raw bytes the rest of the program holds and QString through QFile's
 * file-name encoding. Balloons are coalesced: show_balloon only records the latest text and
 * pointer position and queues at most one zero-delay call, and show_pending_balloon clears the
 * pending flag and shows the tooltip.
 */
#include "shell/qt_user_dialogs.h"

#include <QCursor>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QTimer>
#include <QToolTip>

namespace keldra {

MessageAnswer QtUserDialogs::show_message(const QString& title, const QString& text,
                                          MessageButtons buttons, MessageIcon icon) {
    const bool yes_no = buttons == MessageButtons::yes_no;
    // Only the exclamation icon gets the warning icon; every other icon shows none.
    QMessageBox box(icon == MessageIcon::exclamation ? QMessageBox::Warning : QMessageBox::NoIcon,
                    title, text, yes_no ? (QMessageBox::Yes | QMessageBox::No) : QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    // Texts may come from the network (the version file); markup in them is shown, not obeyed.
    box.setTextFormat(Qt::PlainText);
    const int answer = box.exec();
    // With a single OK button, any way of closing the box counts as ok; in a yes/no box, anything
    // but Yes, closing it included, gives no.
    if (!yes_no) {
        return MessageAnswer::ok;
    }
    return answer == QMessageBox::Yes ? MessageAnswer::yes : MessageAnswer::no;
}

std::optional<QString> QtUserDialogs::ask_text(const QString& title, const QString& prompt) {
    QInputDialog dialog;
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setWindowTitle(title);
    dialog.setLabelText(prompt);
    // The text field starts empty on every call.
    dialog.setTextValue(QString());
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return dialog.textValue();
}

std::optional<QByteArray> QtUserDialogs::choose_folder(const QString& caption) {
    // The static dialog returns an empty string when the user cancels.
    const QString folder = QFileDialog::getExistingDirectory(nullptr, caption);
    if (folder.isEmpty()) {
        return std::nullopt;
    }
    return QFile::encodeName(folder);
}

std::optional<QByteArray> QtUserDialogs::choose_save_file(const SaveFileRequest& request) {
    QFileDialog dialog(nullptr, request.title, QFile::decodeName(request.initial_folder),
                       request.filter);
    dialog.setWindowModality(Qt::ApplicationModal);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(request.default_suffix);
    if (!request.file_name.isEmpty()) {
        dialog.selectFile(QFile::decodeName(request.file_name));
    }
    // An accepted dialog that reports no selected file counts as cancelled too.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return QFile::encodeName(dialog.selectedFiles().constFirst());
}

void QtUserDialogs::show_balloon(const QString& text) {
    balloon_text_ = text;
    balloon_position_ = QCursor::pos();
    // Calls made before the event loop runs only overwrite the text and position, so three
    // balloons in one command queue one call that shows the third text at the third position.
    if (!balloon_pending_) {
        balloon_pending_ = true;
        QTimer::singleShot(0, &balloon_context_, [this] { show_pending_balloon(); });
    }
}

void QtUserDialogs::show_pending_balloon() {
    // Cleared before showing, so a balloon asked for after this point queues a call of its own.
    balloon_pending_ = false;
    QToolTip::showText(balloon_position_, balloon_text_);
}

} // namespace keldra
