// Keldra: lists the Warcraft III maps of a folder and manages them.
#include "shell/connection_test.h"
#include "shell/global_state.h"
#include "shell/main_window.h"
#include "shell/qt_user_dialogs.h"
#include "shell/run_directory.h"

#include <QApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QTranslator>
#include <cstdio>
#include <unistd.h>

// Starts the program. It makes the Qt application and moves the working directory to the program's
// run folder. It installs Qt's own Chinese texts when they are found, then builds the window with
// its dialogs, connection test and online addresses, runs start_up() and enters the event loop.
int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QByteArray run_directory = keldra::run_directory();
    if (run_directory.isEmpty()) {
        // When run_directory() gives nothing, the folder of the executable is used instead,
        // encoded as the file system expects.
        run_directory = QFile::encodeName(QCoreApplication::applicationDirPath());
    }
    // The settings file is found beside the program, and an empty folder setting means this one.
    if (::chdir(run_directory.constData()) != 0) {
        // A failed chdir is reported but is not fatal: the program goes on in the directory it was
        // started from.
        std::perror("keldra: cannot enter the program's folder");
    }
    QTranslator qt_texts;
    if (qt_texts.load(QStringLiteral("qtbase_zh_CN"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(&qt_texts);
    }

    keldra::GlobalState state;
    keldra::QtUserDialogs dialogs;
    const keldra::OnlineAddresses addresses = keldra::configured_online_addresses();
    keldra::NetworkConnectionTest connection_test(addresses.version_file);
    // Dependencies not named here, such as the settings file, start path and converter program,
    // keep their default, empty values.
    keldra::MainWindow window(state, {.archive_reader_available = true,
                                      .dialogs = dialogs,
                                      .connection_test = connection_test,
                                      .run_directory = run_directory,
                                      .open_url = {},
                                      .online_addresses = addresses});
    // start_up() runs before show(), so the restored folder, view and first scan are set before
    // the window appears.
    window.start_up();
    window.show();
    return QApplication::exec();
}
