// The real dialogs: each answer the user gives comes back as the program's answer.
#include "shell/qt_user_dialogs.h"
#include "shell/run_directory.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <QToolTip>
#include <functional>
#include <gtest/gtest.h>

namespace keldra {
namespace {

// Acts on the modal dialog as soon as it is up; gives up after a few seconds so a test that
// expected a dialog which never came fails instead of hanging.
void when_dialog_shows(std::function<void(QWidget*)> act) {
    // The timer is parented to the application so it outlives the caller's frame; it polls every
    // 10 ms.
    auto* poll = new QTimer(qApp);
    // A shared counter, because the lambda holds copies; 500 ticks of 10 ms give up after about
    // five seconds.
    auto started = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, qApp, [poll, started, act = std::move(act)] {
        // The timer fires inside the dialog's own event loop, so act runs while the call that
        // showed the dialog is still blocked.
        if (QWidget* dialog = QApplication::activeModalWidget()) {
            // Stopping and deleting the timer first means act runs on one dialog only, even if it
            // shows another.
            poll->deleteLater();
            poll->stop();
            act(dialog);
        } else if (++*started > 500) {
            poll->deleteLater();
            poll->stop();
        }
    });
    poll->start(10);
}

// One button set, the button pressed, and the answer show_message must then return.
struct MessageCase {
    const char* label;
    MessageButtons buttons;
    QMessageBox::StandardButton pressed;
    MessageAnswer expected;
};

TEST(QtUserDialogs, MessageBoxAnswersAsPressed) {
    const MessageCase cases[] = {
        {"OK", MessageButtons::ok, QMessageBox::Ok, MessageAnswer::ok},
        {"Yes", MessageButtons::yes_no, QMessageBox::Yes, MessageAnswer::yes},
        {"No", MessageButtons::yes_no, QMessageBox::No, MessageAnswer::no},
    };
    for (const MessageCase& c : cases) {
        SCOPED_TRACE(c.label);
        QString title;
        QString text;
        bool application_modal = false;
        // Registered before the call, because show_message does not return until the dialog is
        // answered.
        when_dialog_shows([&](QWidget* dialog) {
            auto* box = qobject_cast<QMessageBox*>(dialog);
            ASSERT_NE(box, nullptr);
            title = box->windowTitle();
            text = box->text();
            application_modal = box->windowModality() == Qt::ApplicationModal;
            // Pressing the button closes the box, and its answer becomes the return value checked
            // below.
            box->button(c.pressed)->click();
        });
        QtUserDialogs dialogs;
        EXPECT_EQ(dialogs.show_message(QStringLiteral("信息："), QStringLiteral("正文"), c.buttons,
                                       MessageIcon::exclamation),
                  c.expected);
        EXPECT_EQ(title, QStringLiteral("信息："));
        EXPECT_EQ(text, QStringLiteral("正文"));
        // The box is application modal, which also makes it the active modal widget the helper
        // finds.
        EXPECT_TRUE(application_modal);
    }
}

TEST(QtUserDialogs, MessageTextIsShownAsPlainText) {
    // Starts as RichText so a dialog that never appeared cannot pass by accident.
    Qt::TextFormat format = Qt::RichText;
    when_dialog_shows([&](QWidget* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        ASSERT_NE(box, nullptr);
        format = box->textFormat();
        box->button(QMessageBox::Ok)->click();
    });
    QtUserDialogs dialogs;
    dialogs.show_message(QStringLiteral("信息："),
                         QStringLiteral("<img src=\"file:///etc/x\">公告"), MessageButtons::ok,
                         MessageIcon::none);
    // The text holds an image tag; plain text shows it as characters instead of loading the file.
    EXPECT_EQ(format, Qt::PlainText) << "a version file's markup must not be rendered";
}

TEST(QtUserDialogs, TextInputGivesTheTextOrNothing) {
    QtUserDialogs dialogs;
    QString prompt;
    when_dialog_shows([&](QWidget* dialog) {
        auto* input = qobject_cast<QInputDialog*>(dialog);
        ASSERT_NE(input, nullptr);
        prompt = input->labelText();
        // The input box opens empty, with no earlier text.
        EXPECT_TRUE(input->textValue().isEmpty());
        input->setTextValue(QStringLiteral("地图"));
        input->accept();
    });
    EXPECT_EQ(dialogs.ask_text(QStringLiteral("关键字"), QStringLiteral("请输入你要搜索的关键字")),
              std::optional<QString>(QStringLiteral("地图")));
    EXPECT_EQ(prompt, QStringLiteral("请输入你要搜索的关键字"));

    when_dialog_shows([](QWidget* dialog) {
        auto* input = qobject_cast<QInputDialog*>(dialog);
        ASSERT_NE(input, nullptr);
        input->setTextValue(QStringLiteral("typed, then cancelled"));
        // Cancelling gives no text, even though some was typed.
        input->reject();
    });
    EXPECT_EQ(dialogs.ask_text(QStringLiteral("关键字"), QStringLiteral("请输入你要搜索的关键字")),
              std::nullopt);
}

TEST(RunDirectory, IsTheFolderOfTheRunningProgram) {
    // run_directory gives the application's folder in the file system's encoding, byte for byte.
    EXPECT_EQ(run_directory(), QFile::encodeName(QCoreApplication::applicationDirPath()));
}

// Balloons given in one go show the last text once the event loop runs; an earlier balloon never
// stays on screen.
TEST(QtUserDialogs, TheLastBalloonOfACommandIsTheOneShown) {
    QtUserDialogs dialogs;
    dialogs.show_balloon(QStringLiteral("删除文件成功"));
    dialogs.show_balloon(QStringLiteral("删除失败/maps/a.w3x 请确定是否有软件或游戏使用此地图"));
    // Both balloons were asked for before the event loop ran; after it runs only the second is
    // showing.
    QApplication::processEvents();
    EXPECT_EQ(QToolTip::text(),
              QStringLiteral("删除失败/maps/a.w3x 请确定是否有软件或游戏使用此地图"));
    dialogs.show_balloon(QStringLiteral("复制文件成功"));
    QApplication::processEvents();
    EXPECT_EQ(QToolTip::text(), QStringLiteral("复制文件成功"));
    // Hidden so the tool tip does not carry over into the next test.
    QToolTip::hideText();
}

} // namespace
} // namespace keldra
