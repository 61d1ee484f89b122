// keldra-thumbnailer as the desktop runs it: the PNG it writes for maps and BLP files, the size
// rules, failures that leave nothing behind, the command of the .thumbnailer entry, and a run
// inside the bubblewrap sandbox GNOME puts thumbnailers in.
#include "previews/map_thumbnail.h"
#include "sample_maps/sample_maps.h"
#include "support/files.h"
#include "support/temp_folder.h"

#include <QImage>
#include <fcntl.h>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace keldra {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using test::TempFolder;

struct RunResult {
    bool exited = false; // false when a signal ended it
    int exit_code = -1;
    std::string err;
};

// `program` as exec finds it through `path_variable` when it names no folder; posix_spawnp would
// search the test's own PATH instead.
std::string find_in_path(const std::string& program, const std::string& path_variable) {
    if (program.find('/') != std::string::npos) {
        return program;
    }
    std::istringstream folders(path_variable);
    for (std::string folder; std::getline(folders, folder, ':');) {
        const std::string candidate = folder + "/" + program;
        if (::access(candidate.c_str(), X_OK) == 0) {
            return candidate;
        }
    }
    return program;
}

// Runs `program` (looked up in `path_variable` when it has no slash) with `arguments` and no
// environment but PATH, as a sandbox would start it: no HOME, no DISPLAY, no settings.
RunResult run(const std::string& program, const std::vector<std::string>& arguments,
              const TempFolder& scratch, const std::string& path_variable = "/usr/bin:/bin") {
    const std::string err_path = (scratch / "stderr").string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, err_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    std::vector<std::string> owned{program};
    owned.insert(owned.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : owned) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    std::string path_entry = "PATH=" + path_variable;
    std::array<char*, 2> environment{path_entry.data(), nullptr};
    RunResult result;
    pid_t child = 0;
    const int spawned = posix_spawn(&child, find_in_path(program, path_variable).c_str(), &actions,
                                    nullptr, argv.data(), environment.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return result;
    }
    int status = 0;
    if (::waitpid(child, &status, 0) == child && WIFEXITED(status)) {
        result.exited = true;
        result.exit_code = WEXITSTATUS(status);
    }
    result.err = test::read_file(err_path);
    return result;
}

RunResult run_thumbnailer(const std::vector<std::string>& arguments, const TempFolder& scratch) {
    return run(KELDRA_THUMBNAILER_PATH, arguments, scratch);
}

// Bit depth and colour type from the PNG's header chunk; {0, 0} when it is no PNG.
std::pair<int, int> png_depth_and_colour_type(const std::string& png) {
    if (png.size() < 26 || png.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0 ||
        png.compare(12, 4, "IHDR") != 0) {
        return {0, 0};
    }
    return {static_cast<unsigned char>(png[24]), static_cast<unsigned char>(png[25])};
}

// The PNG at `path` as Qt reads it, after checking it is 8-bit RGBA.
QImage read_rgba_png(const fs::path& path) {
    const std::string png = test::read_file(path);
    EXPECT_EQ(png_depth_and_colour_type(png), std::make_pair(8, 6)) << path;
    return QImage::fromData(QByteArray(png.data(), static_cast<qsizetype>(png.size())), "PNG")
        .convertToFormat(QImage::Format_ARGB32);
}

std::vector<std::string> names_in(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

std::string map_with_preview(const TempFolder& folder, const std::string& name, int width,
                             int height) {
    const auto w = static_cast<std::uint32_t>(width);
    const auto h = static_cast<std::uint32_t>(height);
    const std::string path = folder.file(name);
    EXPECT_TRUE(write_map_file(
        path, name, {{"war3mapPreview.tga", preview_tga(landscape_pixels(w, h, 3), w, h, 24)}}));
    return path;
}

std::string map_with_icons(const TempFolder& folder) {
    const std::string path = folder.file("icons.w3x");
    EXPECT_TRUE(write_map_file(
        path, "Icons",
        {{"war3mapMap.blp", minimap_blp(landscape_pixels(256, 256, 4), 256, 256)},
         {"war3map.mmp",
          minimap_icons_member(
              {{2, 69, 35, 0xff, 0x03, 0x03}, {2, 186, 222, 0x00, 0x42, 0xff}, {0, 9, 7}})}}));
    return path;
}

// A 2 x 1 BLP1 file with paletted content and an alpha plane: red opaque, blue half clear.
Bytes two_pixel_blp() {
    Bytes file(156 + 1024, 0);
    std::copy_n("BLP1", 4, file.begin());
    file[4] = 1;                                                           // paletted
    file[12] = 2;                                                          // width
    file[16] = 1;                                                          // height
    file[20] = 4;                                                          // alpha plane follows
    const std::array<std::uint8_t, 8> palette{0, 0, 255, 0, 255, 0, 0, 0}; // blue, green, red, -
    std::copy(palette.begin(), palette.end(), file.begin() + 156);
    for (const std::uint8_t byte : {0, 1, 255, 128}) {
        file.push_back(byte);
    }
    return file;
}

TEST(KeldraThumbnailer, WritesTheMapsPictureAsAnRgbaPng) {
    const TempFolder folder;
    const std::string map = map_with_preview(folder, "(2)Preview.w3x", 256, 256);
    const std::string output = folder.file("out.png");
    const RunResult result = run_thumbnailer({map, output}, folder);
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const QImage png = read_rgba_png(output);
    const auto drawn = draw_map_picture(map);
    ASSERT_TRUE(drawn.has_value());
    EXPECT_EQ(png, drawn->convertToFormat(QImage::Format_ARGB32));
}

TEST(KeldraThumbnailer, MinimapIconsStandAtTheirPlacesInThePng) {
    const TempFolder folder;
    const std::string output = folder.file("out.png");
    const RunResult result = run_thumbnailer({"-s", "128", map_with_icons(folder), output}, folder);
    ASSERT_EQ(result.exit_code, 0) << result.err;
    const QImage png = read_rgba_png(output);
    ASSERT_EQ(png.size(), QSize(128, 128));
    // Halved: (69, 35) lands at (34, 17), (186, 222) at (93, 111); the discs' insides keep their
    // colour through the smooth scaling.
    EXPECT_EQ(png.pixel(34, 17), qRgb(0xff, 0x03, 0x03));
    EXPECT_EQ(png.pixel(93, 111), qRgb(0x00, 0x42, 0xff));
}

TEST(KeldraThumbnailer, BlpPictureKeepsItsColoursAndAlpha) {
    const TempFolder folder;
    const std::string blp = folder.file("icon.blp");
    test::write_file(blp, two_pixel_blp());
    const std::string output = folder.file("out.png");
    const RunResult result = run_thumbnailer({blp, output}, folder);
    ASSERT_EQ(result.exit_code, 0) << result.err;
    const QImage png = read_rgba_png(output);
    ASSERT_EQ(png.size(), QSize(2, 1));
    EXPECT_EQ(png.pixel(0, 0), qRgba(255, 0, 0, 255));
    EXPECT_EQ(png.pixel(1, 0), qRgba(0, 0, 255, 128));
}

struct SizeCase {
    const char* name;
    std::vector<std::string> size_arguments;
    int width;
    int height;
    QSize expected;
};

class ThumbnailSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(ThumbnailSizes, FitsKeepsTheAspectAndNeverEnlarges) {
    const SizeCase& size = GetParam();
    const TempFolder folder;
    std::vector<std::string> arguments = size.size_arguments;
    arguments.push_back(map_with_preview(folder, "map.w3x", size.width, size.height));
    arguments.push_back(folder.file("out.png"));
    const RunResult result = run_thumbnailer(arguments, folder);
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(read_rgba_png(folder / "out.png").size(), size.expected);
}

INSTANTIATE_TEST_SUITE_P(
    , ThumbnailSizes,
    ::testing::Values(SizeCase{"default_fits_256", {}, 512, 256, {256, 128}},
                      SizeCase{"default_keeps_small", {}, 200, 100, {200, 100}},
                      SizeCase{"s64", {"-s", "64"}, 256, 256, {64, 64}},
                      SizeCase{"s100_tall", {"-s", "100"}, 128, 256, {50, 100}},
                      SizeCase{"s1024_never_enlarges", {"-s", "1024"}, 256, 192, {256, 192}},
                      SizeCase{"s1", {"-s", "1"}, 64, 32, {1, 1}}),
    [](const ::testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

bool is_own_line(const std::string& line) {
    return line.rfind("keldra-thumbnailer: ", 0) == 0 ||
           line.rfind("usage: keldra-thumbnailer", 0) == 0;
}

// Exits with `code`, says so in one line on standard error, and leaves no file in `folder` but
// the ones that were there before. (In a sanitizer build the archive reader's process reports
// what StormLib does to a damaged archive on the same stream, before the program's line.)
void expect_refused(const RunResult& result, int code, const fs::path& folder,
                    const std::vector<std::string>& names_before, const std::string& case_name) {
    SCOPED_TRACE(case_name);
    EXPECT_TRUE(result.exited);
    EXPECT_EQ(result.exit_code, code);
    ASSERT_FALSE(result.err.empty());
    ASSERT_EQ(result.err.back(), '\n');
    std::vector<std::string> lines;
    std::istringstream text(result.err);
    for (std::string line; std::getline(text, line);) {
        lines.push_back(line);
    }
    EXPECT_TRUE(is_own_line(lines.back())) << result.err;
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), is_own_line), 1) << result.err;
    EXPECT_EQ(names_in(folder), names_before);
}

TEST(KeldraThumbnailer, FilesItCannotDrawLeaveNoOutput) {
    const TempFolder inputs;
    Bytes blp0 = two_pixel_blp();
    blp0[3] = '0';
    Bytes blp2 = two_pixel_blp();
    blp2[3] = '2';
    const Bytes good_blp = two_pixel_blp();
    std::map<std::string, Bytes> files{
        {"text.w3x", {'j', 'u', 's', 't', ' ', 't', 'e', 'x', 't'}},
        {"empty.w3x", {}},
        {"header-only.w3x", map_header_block("No archive")},
        {"blp0.blp", blp0},
        {"blp2.blp", blp2},
        {"cut.blp", Bytes(good_blp.begin(), good_blp.end() - 1)},
    };
    Bytes damaged = map_header_block("Damaged");
    const std::string archive = "MPQ\x1A this archive has no tables at all";
    damaged.insert(damaged.end(), archive.begin(), archive.end());
    files["damaged.w3x"] = damaged;
    // A sound picture in a file larger than any that is drawn (sparse, so cheap to make).
    files["huge.blp"] = good_blp;
    for (const auto& [name, bytes] : files) {
        test::write_file(inputs / name, bytes);
    }
    fs::resize_file(inputs / "huge.blp", std::uintmax_t{17} * 1024 * 1024);
    ASSERT_TRUE(write_map_file(inputs.file("no-pictures.w3x"), "None",
                               {{"war3map.mmp", minimap_icons_member({{2, 1, 1}})}}));
    std::vector<std::string> cases{"no-pictures.w3x", "missing.w3x", "."};
    for (const auto& entry : files) {
        cases.push_back(entry.first);
    }
    for (const std::string& name : cases) {
        const TempFolder out;
        const RunResult result = run_thumbnailer({inputs.file(name), out.file("out.png")}, out);
        expect_refused(result, 1, out.path(), {"stderr"}, name);
    }
}

TEST(KeldraThumbnailer, OutputThatCannotBeWrittenIsReported) {
    const TempFolder folder;
    const std::string map = map_with_preview(folder, "map.w3x", 32, 32);
    const RunResult result = run_thumbnailer({map, folder.file("no-such-folder/out.png")}, folder);
    expect_refused(result, 1, folder.path(), {"map.w3x", "stderr"}, "missing folder");
}

TEST(KeldraThumbnailer, WrongCommandLinesGetTheUsageLine) {
    const TempFolder folder;
    const std::string map = map_with_preview(folder, "map.w3x", 32, 32);
    const std::string output = folder.file("out.png");
    const std::vector<std::vector<std::string>> command_lines{
        {"-s", "0", map, output},
        {"-s", "1025", map, output},
        {"-s", "abc", map, output},
        {"-s", "", map, output},
        {"-s", "-5", map, output},
        {"-s", "12x", map, output},
        {"-s", " 64", map, output},
        {"-s", map, output},
        {map},
        {},
        {map, output, output},
        {"-x", "64", map, output},
        {"-s", "99999999999999", map, output}};
    for (const auto& arguments : command_lines) {
        const RunResult result = run_thumbnailer(arguments, folder);
        std::string joined;
        for (const std::string& argument : arguments) {
            joined += "[" + argument + "]";
        }
        expect_refused(result, 2, folder.path(), {"map.w3x", "stderr"}, joined);
        EXPECT_EQ(result.err.rfind("usage: keldra-thumbnailer", 0), 0U) << result.err;
    }
}

// Every seed the fuzz targets start from, and a good map cut short at many places: each ends with
// a picture or with exit 1 and nothing written, never with a crash.
TEST(KeldraThumbnailer, HostileFilesEndCleanly) {
    const TempFolder folder;
    std::vector<fs::path> inputs;
    for (const auto& entry : fs::recursive_directory_iterator(KELDRA_FUZZ_SEEDS)) {
        if (entry.is_regular_file()) {
            inputs.push_back(entry.path());
        }
    }
    const std::string whole_map = map_with_icons(folder);
    const Bytes bytes = test::read_file_bytes(whole_map);
    for (std::size_t part = 1; part < 16; ++part) {
        const fs::path cut = folder / ("cut-" + std::to_string(part) + ".w3x");
        test::write_file(cut, std::span(bytes).first(bytes.size() * part / 16));
        inputs.push_back(cut);
    }
    ASSERT_GT(inputs.size(), 30U);
    for (const fs::path& input : inputs) {
        SCOPED_TRACE(input.string());
        const TempFolder out;
        const RunResult result = run_thumbnailer({input.string(), out.file("out.png")}, out);
        ASSERT_TRUE(result.exited);
        if (result.exit_code == 0) {
            EXPECT_FALSE(read_rgba_png(out / "out.png").isNull());
        } else {
            expect_refused(result, 1, out.path(), {"stderr"}, input.string());
        }
    }
}

// The keys of the [Thumbnailer Entry] group of the installed entry file.
std::map<std::string, std::string> thumbnailer_entry() {
    std::istringstream text(test::read_file(KELDRA_THUMBNAILER_ENTRY));
    std::map<std::string, std::string> keys;
    std::string line;
    std::string group;
    while (std::getline(text, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        if (line.front() == '[') {
            group = line;
        } else if (group == "[Thumbnailer Entry]" && line.find('=') != std::string::npos) {
            keys[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
        }
    }
    return keys;
}

std::vector<std::string> split_on_spaces(const std::string& text) {
    std::istringstream words(text);
    std::vector<std::string> split;
    for (std::string word; words >> word;) {
        split.push_back(word);
    }
    return split;
}

TEST(ThumbnailerEntry, ExecLineWithItsPlaceholdersFilledDrawsTheMap) {
    const auto entry = thumbnailer_entry();
    ASSERT_EQ(entry.count("Exec"), 1U);
    EXPECT_EQ(entry.at("TryExec"), "keldra-thumbnailer");
    EXPECT_EQ(entry.at("MimeType"), "application/x-warcraft3-map;image/x-blp;");
    const TempFolder folder;
    const std::map<std::string, std::string> placeholders{
        {"%s", "128"}, {"%i", map_with_icons(folder)}, {"%o", folder.file("thumbnail.png")}};
    std::vector<std::string> command;
    for (const std::string& word : split_on_spaces(entry.at("Exec"))) {
        const auto filled = placeholders.find(word);
        command.push_back(filled == placeholders.end() ? word : filled->second);
    }
    ASSERT_FALSE(command.empty());
    // The desktop finds the program by its name in PATH, as TryExec does.
    const std::string program = command.front();
    command.erase(command.begin());
    const RunResult result =
        run(program, command, folder, fs::path(KELDRA_THUMBNAILER_PATH).parent_path().string());
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(read_rgba_png(folder / "thumbnail.png").size(), QSize(128, 128));
}

// bubblewrap with its own user namespace, or nothing when the machine has neither.
bool sandbox_available(const TempFolder& scratch) {
    if (!fs::exists("/usr/bin/bwrap")) {
        return false;
    }
    const RunResult probe = run("/usr/bin/bwrap",
                                {"--ro-bind", "/usr", "/usr", "--symlink", "usr/lib", "/lib",
                                 "--symlink", "usr/lib64", "/lib64", "--symlink", "usr/bin", "/bin",
                                 "--unshare-all", "--die-with-parent", "/usr/bin/true"},
                                scratch);
    return probe.exit_code == 0;
}

// As GNOME's thumbnail factory starts a thumbnailer: /usr and a few system files read-only, the
// input bound read-only into a private /tmp, no home, no network, an empty environment.
TEST(ThumbnailerSandbox, DrawsTheMapInsideBubblewrapAndLeavesNothingElse) {
    const TempFolder scratch;
    if (!sandbox_available(scratch)) {
        GTEST_SKIP() << "bubblewrap or user namespaces are not available";
    }
    const TempFolder maps;
    const std::string map = map_with_icons(maps);
    const TempFolder private_tmp;
    const std::string bin = fs::path(KELDRA_THUMBNAILER_PATH).parent_path().string();
    // The build's programs go to a place of their own, as the package's do: bound where the build
    // happens to be, under /tmp say, they would leave a mount point in the sandbox's /tmp.
    const std::string inside_bin = "/opt/keldra";
    const std::string inside_input = "/tmp/gnome-desktop-file-to-thumbnail.w3x";
    const std::string inside_output = "/tmp/gnome-desktop-thumbnailer.png";
    std::vector<std::string> arguments{"--ro-bind", "/usr", "/usr"};
    for (const char* file : {"/etc/ld.so.cache", "/etc/alternatives"}) {
        arguments.insert(arguments.end(), {"--ro-bind-try", file, file});
    }
    arguments.insert(arguments.end(), {"--symlink",
                                       "usr/lib",
                                       "/lib",
                                       "--symlink",
                                       "usr/lib64",
                                       "/lib64",
                                       "--symlink",
                                       "usr/bin",
                                       "/bin",
                                       "--symlink",
                                       "usr/sbin",
                                       "/sbin",
                                       "--proc",
                                       "/proc",
                                       "--dev",
                                       "/dev",
                                       "--chdir",
                                       "/",
                                       "--clearenv",
                                       "--setenv",
                                       "GIO_USE_VFS",
                                       "local",
                                       "--unshare-all",
                                       "--die-with-parent",
                                       "--bind",
                                       private_tmp.path().string(),
                                       "/tmp",
                                       "--ro-bind",
                                       map,
                                       inside_input,
                                       "--ro-bind",
                                       bin,
                                       inside_bin,
                                       inside_bin + "/keldra-thumbnailer",
                                       "-s",
                                       "256",
                                       inside_input,
                                       inside_output});
    const RunResult result = run("/usr/bin/bwrap", arguments, scratch);
    ASSERT_EQ(result.exit_code, 0) << result.err;
    EXPECT_EQ(result.err, "");
    const QImage png = read_rgba_png(private_tmp / "gnome-desktop-thumbnailer.png");
    ASSERT_EQ(png.size(), QSize(256, 256));
    EXPECT_EQ(png.pixel(69, 35), qRgb(0xff, 0x03, 0x03));
    // bubblewrap leaves the input's mount point behind, empty; the thumbnailer leaves nothing.
    EXPECT_EQ(names_in(private_tmp.path()),
              (std::vector<std::string>{"gnome-desktop-file-to-thumbnail.w3x",
                                        "gnome-desktop-thumbnailer.png"}));
    EXPECT_EQ(fs::file_size(private_tmp / "gnome-desktop-file-to-thumbnail.w3x"), 0U);
}

} // namespace
} // namespace keldra
