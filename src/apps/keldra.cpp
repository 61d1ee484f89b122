// Keldra: lists the Warcraft III maps of a folder and manages them.
#include "apps/converter_program.h"
#include "contracts/global_state.h"
#include "platform/game_folders.h"
#include "platform/settings_place.h"
#include "shell/connection_test.h"
#include "shell/main_window.h"
#include "shell/program_arguments.h"
#include "shell/qt_user_dialogs.h"
#include "shell/run_directory.h"
#include "shell/start_path.h"

#include <QApplication>
#include <QFile>
#include <QLibraryInfo>
#include <QTranslator>
#include <cstdio>
#include <unistd.h>

int main(int argc, char* argv[]) {
    // Parsed before QApplication exists, so help, version and usage errors print and exit without
    // starting the window.
    const keldra::CommandLine command_line = keldra::parse_command_line(argc, argv);
    switch (command_line.action) {
    case keldra::CommandLine::Action::show_help:
    case keldra::CommandLine::Action::show_version:
        std::printf("%s\n", command_line.text.toLocal8Bit().constData());
        return 0;
    case keldra::CommandLine::Action::fail:
        std::fprintf(stderr, "keldra: %s\n", command_line.text.toLocal8Bit().constData());
        // Exit 2 marks wrong usage.
        return 2;
    case keldra::CommandLine::Action::run:
        break;
    }
    // Made absolute before the chdir below, so a relative path is taken against the folder the
    // program was started from.
    const QByteArray start_path = keldra::absolute_start_path(command_line.path);

    QApplication application(argc, argv);
    QByteArray run_directory = keldra::run_directory();
    if (run_directory.isEmpty()) {
        // Needs the QApplication above, which is why the fallback comes after it.
        run_directory = QFile::encodeName(QCoreApplication::applicationDirPath());
    }
    // An empty folder setting means the program's own folder.
    if (::chdir(run_directory.constData()) != 0) {
        // Only reported; the program still starts in whatever folder it is in.
        std::perror("keldra: cannot enter the program's folder");
    }
    QTranslator qt_texts;
    // Installed only when the Qt translation loads; qt_texts must outlive exec, since the
    // application keeps a pointer to it.
    if (qt_texts.load(QStringLiteral("qtbase_zh_CN"),
                      QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QApplication::installTranslator(&qt_texts);
    }

    // The first game map folder found, passed on as an empty string when there is none.
    const auto game_folder = keldra::first_game_map_folder(keldra::current_wine_environment());
    keldra::GlobalState state;
    keldra::QtUserDialogs dialogs;
    const keldra::OnlineAddresses addresses = keldra::configured_online_addresses();
    keldra::NetworkConnectionTest connection_test(addresses.version_file);
    // The window is given state, dialogs and connection_test, all declared before it, so they live
    // until exec returns.
    keldra::MainWindow window(
        state, {.archive_reader_available = true,
                .dialogs = dialogs,
                .connection_test = connection_test,
                .settings_file = QByteArray::fromStdString(keldra::settings_file_path(
                    run_directory.toStdString(), keldra::current_settings_environment())),
                .first_start_folder = QByteArray::fromStdString(game_folder.value_or("")),
                .start_path = start_path,
                .open_url = {},
                .converter_program = keldra::converter_program(),
                .online_addresses = addresses});
    window.start_up();
    window.show();
    return QApplication::exec();
}
