/*
 * Settles the converter's input, output and temporary-folder switch from its arguments, recognises
 * the input format by its last four characters, and builds the output path. Paths are split at the
 * last "/" only, and texts are compared with ASCII case folding.
 */
#include "converter/command_line.h"

#include "platform/environment.h"
#include "platform/text_encoding.h"

#include <algorithm>
#include <cstdlib>

namespace pictel {

namespace {

constexpr char separator = '/';

struct SplitPath {
    std::string_view folder; // before the last separator
    std::string_view name;   // after it
    bool has_folder = false;
};

SplitPath split_path(std::string_view path) {
    // Example: "a/b/c.tga" gives folder "a/b" and name "c.tga"; "/c.tga" gives an empty folder
    // with has_folder true.
    const auto last = path.rfind(separator);
    if (last == std::string_view::npos) {
        return {{}, path, false};
    }
    return {path.substr(0, last), path.substr(last + 1), true};
}

std::string replace_extension(std::string_view name, std::string_view extension) {
    const auto dot = name.rfind('.');
    // Example: "x.tar.tga" with "BLP" becomes "x.tar.BLP"; "README" is returned unchanged.
    if (dot == std::string_view::npos || dot == 0) {
        return std::string(name);
    }
    return std::string(name.substr(0, dot)) + "." + std::string(extension);
}

} // namespace

PictelRoles assign_roles(const std::vector<std::string>& arguments,
                         const std::function<bool(const std::string&)>& is_existing_file) {
    PictelRoles roles;
    for (const std::string& argument : arguments) {
        if (same_path_text(argument, "-t")) {
            roles.to_temporary_folder = true;
        } else if (!roles.input && is_existing_file(argument)) {
            roles.input = argument;
        } else {
            roles.output = argument;
        }
    }
    return roles;
}

PictureFormat recognise_format(std::string_view path) {
    if (path.size() < 4) {
        return PictureFormat::unknown;
    }
    const std::string_view ending = path.substr(path.size() - 4);
    if (same_path_text(ending, ".TGA")) {
        return PictureFormat::tga;
    }
    if (same_path_text(ending, ".BLP")) {
        return PictureFormat::blp;
    }
    return PictureFormat::unknown;
}

bool same_path_text(std::string_view a, std::string_view b) {
    // The four-iterator std::equal returns false when the lengths differ.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return keldra::ascii_upper(x) == keldra::ascii_upper(y);
    });
}

std::string choose_output_path(const PictelRoles& roles, PictureFormat format,
                               std::string_view temporary_folder) {
    if (roles.output && !roles.output->empty()) {
        const bool bare_name = !split_path(*roles.output).has_folder;
        if (bare_name && roles.to_temporary_folder) {
            // A given path that contains a "/" is used as typed, even with the switch.
            return std::string(temporary_folder) + *roles.output;
        }
        return *roles.output;
    }
    const std::string input_path = roles.input.value_or(std::string());
    const SplitPath input = split_path(input_path);
    // Any format other than BLP, unknown included, gives a ".BLP" name.
    std::string name = replace_extension(input.name, format == PictureFormat::blp ? "TGA" : "BLP");
    if (roles.to_temporary_folder) {
        return std::string(temporary_folder) + name;
    }
    if (input.has_folder) {
        // Example: input "maps/x.blp" gives "maps/x.TGA".
        return std::string(input.folder) + separator + name;
    }
    return name;
}

std::string temporary_folder_from_environment() {
    std::string folder = keldra::system_temp_folder();
    // Example: "/tmp" becomes "/tmp/", while "/tmp/" is kept as it is.
    if (folder.back() != separator) {
        folder += separator;
    }
    return folder;
}

} // namespace pictel
