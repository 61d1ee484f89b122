#include "shell/program_arguments.h"

#include "platform/version.h"

#include <QCommandLineParser>
#include <QStringList>
#include <cstring>

namespace keldra {
namespace {

// Qt hands positional arguments back as text, which loses bytes that are not UTF-8; the options
// take no values, so the first argument that is not an option is the path.
QByteArray raw_path_argument(int argc, const char* const* argv) {
    bool options_ended = false;
    for (int i = 1; i < argc; ++i) {
        if (!options_ended && std::strcmp(argv[i], "--") == 0) {
            options_ended = true;
        } else if (options_ended || argv[i][0] != '-') {
            return argv[i];
        }
    }
    return {};
}

} // namespace

CommandLine parse_command_line(int argc, const char* const* argv) {
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Keldra: lists the Warcraft III maps of a folder and manages them."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("PATH"),
                                 QStringLiteral("A folder to list, or a map file to select."),
                                 QStringLiteral("[PATH]"));
    if (!parser.parse(arguments)) {
        return {CommandLine::Action::fail, {}, parser.errorText()};
    }
    if (parser.isSet(help)) {
        // Qt names the program by the application object, which does not exist yet.
        const QString text = parser.helpText();
        return {CommandLine::Action::show_help,
                {},
                QStringLiteral("Usage: keldra [options] [PATH]") + text.mid(text.indexOf('\n'))};
    }
    if (parser.isSet(version)) {
        return {CommandLine::Action::show_version, {}, QString::fromUtf8(program_title)};
    }
    if (parser.positionalArguments().size() > 1) {
        return {CommandLine::Action::fail, {}, QStringLiteral("keldra takes at most one PATH.")};
    }
    return {CommandLine::Action::run, raw_path_argument(argc, argv), {}};
}

} // namespace keldra
