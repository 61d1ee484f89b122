// The user dialogs of the real program: Qt's message, input and file dialogs.
#pragma once

#include "contracts/user_dialogs.h"

#include <QObject>
#include <QPoint>
#include <QString>

namespace keldra {

// Every box is application-modal with no owner window, so the whole program waits for the answer.
// Standard buttons read in the language of the installed Qt translation.
class QtUserDialogs final : public UserDialogs {
public:
    MessageAnswer show_message(const QString& title, const QString& text, MessageButtons buttons,
                               MessageIcon icon) override;
    std::optional<QString> ask_text(const QString& title, const QString& prompt) override;
    std::optional<QByteArray> choose_folder(const QString& caption) override;
    std::optional<QByteArray> choose_save_file(const SaveFileRequest& request) override;
    // Takes the mouse pointer's position now and shows the balloon there once the event loop
    // runs: a command that reports a thousand files in one go never repaints in between, so only
    // its last balloon could be seen, and showing each would cost more than the file calls.
    void show_balloon(const QString& text) override;

private:
    void show_pending_balloon();

    QString balloon_text_;
    QPoint balloon_position_;
    bool balloon_pending_ = false;
    // Owns the queued call, so that it is dropped when the dialogs go first.
    QObject balloon_context_;
};

} // namespace keldra
