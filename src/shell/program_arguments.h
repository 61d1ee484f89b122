// The program's command line: keldra [PATH], --help, --version.
#pragma once

#include <QByteArray>
#include <QString>

namespace keldra {

struct CommandLine {
    enum class Action { run, show_help, show_version, fail } action = Action::run;
    // The folder or map file to open, raw bytes exactly as given (names that are not UTF-8 keep
    // their bytes); empty when none was given.
    QByteArray path;
    // What to print for show_help, show_version and fail.
    QString text;
};

// Reads `argc` and `argv` as main() receives them.
CommandLine parse_command_line(int argc, const char* const* argv);

} // namespace keldra
