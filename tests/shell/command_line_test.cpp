// The command line: what each form asks for, and a path's bytes kept exactly.
#include "shell/program_arguments.h"
#include "support/scripted_dialogs.h"

#include <gtest/gtest.h>
#include <vector>

namespace keldra {
namespace {

using Action = CommandLine::Action;

// The program name is put in front so that the first argument sits where parse_command_line
// expects it, as in a real argv. The vector is taken by value, so the insert changes only this
// copy, and its pointers stay valid until the call returns.
CommandLine parse(std::vector<const char*> arguments) {
    arguments.insert(arguments.begin(), "keldra");
    return parse_command_line(static_cast<int>(arguments.size()), arguments.data());
}

TEST(CommandLine, EachFormGivesItsAction) {
    struct Case {
        std::vector<const char*> arguments;
        Action action;
        QByteArray path;
    };
    // Each case lists only the arguments after the program name. "--" ends the options, so a name
    // with a leading dash is taken as a path. A path that is not UTF-8 must come back byte for
    // byte. Two paths, or an unknown option, give fail with an empty path.
    const Case cases[] = {
        {{}, Action::run, ""},
        {{"/maps"}, Action::run, "/maps"},
        {{"relative/map.w3x"}, Action::run, "relative/map.w3x"},
        {{"--", "-odd name.w3x"}, Action::run, "-odd name.w3x"},
        {{"/maps/\xb5\xd8\xcd\xbc.w3x"}, Action::run, "/maps/\xb5\xd8\xcd\xbc.w3x"},
        {{"--version"}, Action::show_version, ""},
        {{"-v"}, Action::show_version, ""},
        {{"--help"}, Action::show_help, ""},
        {{"/a", "/b"}, Action::fail, ""},
        {{"--no-such-option"}, Action::fail, ""},
    };
    for (const Case& c : cases) {
        const CommandLine parsed = parse(c.arguments);
        // A failing case is labelled by its first argument, or by "(none)" when the list is empty.
        SCOPED_TRACE(c.arguments.empty() ? "(none)" : c.arguments.front());
        EXPECT_EQ(parsed.action, c.action);
        EXPECT_EQ(parsed.path, c.path);
    }
}

TEST(CommandLine, TheVersionAndHelpTextsNameTheProgram) {
    EXPECT_EQ(parse({"--version"}).text, QStringLiteral("Keldra 1.6正式版"));
    const QString help = parse({"--help"}).text;
    EXPECT_TRUE(help.startsWith(QStringLiteral("Usage: keldra [options] [PATH]")))
        << help.toStdString();
    // A failed parse must still carry some text to show the user.
    EXPECT_FALSE(parse({"/a", "/b"}).text.isEmpty());
}

} // namespace
} // namespace keldra
