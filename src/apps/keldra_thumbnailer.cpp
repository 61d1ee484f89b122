// keldra-thumbnailer [-s SIZE] INPUT OUTPUT: the desktop's thumbnailer for maps and BLP pictures.
// Writes OUTPUT as an 8-bit RGBA PNG of the picture the game shows for INPUT, fitted into SIZE x
// SIZE (default 256, at most 1024) and never enlarged. Needs no display, settings or home folder,
// so it runs inside the desktop's thumbnailer sandbox.
// Exit codes: 0 written; 1 INPUT cannot be drawn or OUTPUT cannot be written (one line on standard
// error says why, and nothing is left at OUTPUT); 2 wrong usage.
#include "platform/file_descriptor.h"
#include "platform/whole_files.h"
#include "previews/map_thumbnail.h"

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int exit_cannot_draw = 1;
constexpr int exit_usage = 2;
constexpr int default_size = 256;
constexpr int max_size = 1024;

struct Arguments {
    int size = default_size;
    std::string input;
    std::string output;
};

std::optional<int> parse_size(std::string_view text) {
    int size = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), size);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() || size < 1 ||
        size > max_size) {
        return std::nullopt;
    }
    return size;
}

std::optional<Arguments> parse_arguments(int argc, char** argv) {
    Arguments arguments;
    int next = 1;
    if (argc > next && std::string_view(argv[next]) == "-s") {
        if (argc <= next + 1) {
            return std::nullopt;
        }
        const auto size = parse_size(argv[next + 1]);
        if (!size) {
            return std::nullopt;
        }
        arguments.size = *size;
        next += 2;
    }
    if (argc - next != 2) {
        return std::nullopt;
    }
    arguments.input = argv[next];
    arguments.output = argv[next + 1];
    return arguments;
}

void fail(const std::string& message) {
    std::fprintf(stderr, "keldra-thumbnailer: %s\n", message.c_str());
}

// The first four bytes of the file, which tell a map from a BLP picture.
std::optional<std::string> file_magic(const std::string& path) {
    const keldra::FileDescriptor file(
        ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!file.is_open()) {
        return std::nullopt;
    }
    std::array<char, 4> magic{};
    const ssize_t got = keldra::read_some(file.get(), std::as_writable_bytes(std::span(magic)));
    if (got < 0) {
        return std::nullopt;
    }
    return std::string(magic.data(), static_cast<std::size_t>(got));
}

std::optional<QImage> draw_blp_file(const std::string& path) {
    // A file larger than any picture that is drawn is turned away before it is read.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode) ||
        static_cast<std::uint64_t>(info.st_size) > keldra::max_blp_file_size) {
        return std::nullopt;
    }
    const auto contents = keldra::read_whole_file(path);
    if (!contents || contents->size_on_disk > keldra::max_blp_file_size ||
        contents->bytes.size() != contents->size_on_disk) {
        return std::nullopt;
    }
    return keldra::draw_blp_picture(contents->bytes);
}

// The picture of `input`, or nothing after saying on standard error why there is none.
std::optional<QImage> draw_input(const std::string& input) {
    const auto magic = file_magic(input);
    if (!magic) {
        fail(input + ": " + std::strerror(errno));
        return std::nullopt;
    }
    if (*magic == "BLP1") {
        auto picture = draw_blp_file(input);
        if (!picture) {
            fail(input + ": not a BLP1 picture that can be decoded");
        }
        return picture;
    }
    if (*magic == "BLP0" || *magic == "BLP2") {
        fail(input + ": " + *magic + " pictures are not drawn, only BLP1");
        return std::nullopt;
    }
    if (*magic == "HM3W" || *magic == std::string("MPQ\x1A", 4)) {
        auto picture = keldra::draw_map_picture(input);
        if (!picture) {
            fail(input + ": the map holds no preview or minimap that can be read");
        }
        return picture;
    }
    fail(input + ": neither a map nor a BLP picture");
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv) {
    const auto arguments = parse_arguments(argc, argv);
    if (!arguments) {
        std::fprintf(stderr, "usage: keldra-thumbnailer [-s SIZE] INPUT OUTPUT  (SIZE 1 to %d)\n",
                     max_size);
        return exit_usage;
    }
    const auto picture = draw_input(arguments->input);
    if (!picture) {
        return exit_cannot_draw;
    }
    const auto png = keldra::thumbnail_png(keldra::scale_to_fit(*picture, arguments->size));
    if (!png) {
        fail("the picture could not be encoded as PNG");
        return exit_cannot_draw;
    }
    // replace_file writes beside OUTPUT and renames only when all went well, so a failure leaves
    // no partial picture for the desktop to cache. The desktop reads the file at once and can
    // always have it drawn again, so it is not worth waiting for the disk.
    if (!keldra::replace_file(arguments->output,
                              std::as_bytes(std::span(png->constData(), png->size())),
                              keldra::Durability::unflushed)) {
        fail(arguments->output + ": cannot be written: " + std::strerror(errno));
        return exit_cannot_draw;
    }
    return 0;
}
