/*
 * Converts one picture between BLP and TGA from a command line of one to three arguments,
 * reporting every step as text on the given stream. run_pictel checks the arguments, picks the
 * input and output paths, refuses to overwrite the input and hands off to convert, which chooses
 * the direction from the input's format. Each direction reads the whole file and sizes every
 * buffer by calling a codec first with an empty buffer, then again with a buffer of the returned
 * size. Each buffer is released once the next one holds its data, and the row order is reversed
 * between the two codecs.
 */
#include "converter/pictel_flow.h"

#include "converter/blp_reader.h"
#include "converter/blp_writer.h"
#include "converter/command_line.h"
#include "converter/pixel_image.h"
#include "converter/tga.h"
#include "platform/whole_files.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <optional>

namespace pictel {

using keldra::is_existing_file;
using keldra::name_same_file;
using keldra::read_whole_file;
using keldra::write_new_file;

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr const char* banner = "Pictel v0.1 - BLP1/TGA picture converter of Keldra\r\n\r\n";
constexpr const char* usage =
    "Usage : \r\n\tPictel input [output] [-t]\r\n\r\n"
    "  where input can be a TGA or a BLP, output a TGA or a BLP\r\n"
    "  the switch -t tells the program to put the output in the temporary directory\r\n";

// Swapping with a fresh vector frees the storage itself, which clear() would keep, so a buffer
// that is no longer needed stops holding memory while the later steps allocate.
void release(Bytes* bytes) {
    Bytes().swap(*bytes);
}

std::optional<Bytes> read_input(const std::string& path, std::FILE* messages) {
    auto contents = read_whole_file(path);
    if (!contents) {
        std::fprintf(messages, "Error : cannot open file %s for reading\r\n", path.c_str());
        return std::nullopt;
    }
    // An empty file only gets a message here; its empty bytes are still returned, so rejecting it
    // falls to the decoder that reads them.
    if (contents->size_on_disk == 0) {
        std::fprintf(messages, "Error : file %s is empty or cannot be read\r\n", path.c_str());
    }
    // A short read is reported but still returned, so the decoder receives the truncated contents.
    if (contents->bytes.size() == contents->size_on_disk) {
        std::fprintf(messages, "File %s read successfully\r\n", path.c_str());
    } else {
        std::fprintf(messages,
                     "Not all the bytes of the file %s could be read, but going on anyway...\r\n",
                     path.c_str());
    }
    return std::move(contents->bytes);
}

void write_output(const std::string& path, const Bytes& bytes, std::FILE* messages) {
    const auto written = write_new_file(path, bytes);
    // An empty result is treated as a failure to open; otherwise its value is the count written,
    // compared below with the buffer size.
    if (!written) {
        std::fprintf(messages, "Error : cannot open file %s for writing\r\n", path.c_str());
        return;
    }
    std::fprintf(messages, "Theoretical file size : \t%zu bytes\r\nWritten : \t\t\t%zu bytes\r\n",
                 bytes.size(), *written);
    if (*written == bytes.size()) {
        std::fprintf(messages, "The file %s was written successfully\r\n", path.c_str());
    } else {
        std::fprintf(messages,
                     "Not all the bytes of the file %s can be written, the file may be corrupt\r\n",
                     path.c_str());
    }
}

void convert_blp_to_tga(const std::string& input, const std::string& output, std::FILE* messages) {
    auto file = read_input(input, messages);
    if (!file) {
        return;
    }
    BlpInfo info;
    // The first call, with an empty buffer, yields only the size of the decoded pixels; the second
    // must report the same size, and zero or a mismatch means an invalid file.
    const std::size_t size = decode_blp(*file, {}, &info);
    Bytes pixels(size);
    if (size == 0 || decode_blp(*file, pixels, &info) != size) {
        std::fprintf(messages, "The file %s is not a valid BLP file\r\n", input.c_str());
        return;
    }
    release(&*file);
    // Rows are info.width * 4 bytes, as for the 32-bit TGA built next; the row order is reversed
    // because build_tga writes a header that declares the rows bottom row first.
    flip_rows(pixels, static_cast<std::size_t>(info.width) * 4, info.height);
    // The first call returns only the size of the whole file, header included, which sizes the
    // buffer the second call fills.
    Bytes tga(build_tga(pixels, info.width, info.height, 32, {}));
    build_tga(pixels, info.width, info.height, 32, tga);
    release(&pixels);
    write_output(output, tga, messages);
}

// The TGA's pixels as 4 bytes each, rows bottom row first; nothing when the pixels cannot be read.
std::optional<Bytes> read_tga_pixels(const std::string& input, const Bytes& file,
                                     const TgaInfo& info, std::size_t size, std::FILE* messages) {
    // parse_tga accepts only 24 or 32 bits, so any depth seen here other than 32 is 24.
    if (info.bits_per_pixel != 32) {
        std::fprintf(messages, "The TGA file %s is 24 bits, adding an opaque alpha channel\r\n",
                     input.c_str());
    }
    Bytes pixels(size);
    // nullptr skips filling info again; size came from the header pass, so the buffer has exactly
    // the length parse_tga requires.
    if (parse_tga(file, pixels, nullptr) != size) {
        std::fprintf(messages, "The file %s is not a valid TGA file\r\n", input.c_str());
        return std::nullopt;
    }
    if (info.bits_per_pixel == 32) {
        return pixels;
    }
    // Example: a 2×2 picture at 24 bits parses into 12 bytes and widens to 16, each pixel getting
    // alpha 255.
    Bytes widened(static_cast<std::size_t>(info.width) * info.height * 4);
    expand_to_32(pixels, widened, 255);
    return widened;
}

// Both tests need only header values, so a picture the BLP side cannot take is refused before its
// pixels are allocated.
bool tga_size_fits_blp(const TgaInfo& info, std::FILE* messages) {
    if (!is_power_of_two(info.width) || !is_power_of_two(info.height)) {
        std::fprintf(messages,
                     "The width and the height of the input TGA must be power of two\r\n");
        return false;
    }
    if (std::min(info.width, info.height) > max_blp_smaller_side) {
        std::fprintf(messages,
                     "The smaller side of the input TGA must not be larger than %u pixels\r\n",
                     static_cast<unsigned>(max_blp_smaller_side));
        return false;
    }
    return true;
}

void convert_tga_to_blp(const std::string& input, const std::string& output, std::FILE* messages) {
    auto file = read_input(input, messages);
    if (!file) {
        return;
    }
    TgaInfo info;
    const std::size_t size = parse_tga(*file, {}, &info);
    if (size == 0) {
        std::fprintf(messages, "The file %s is not a valid TGA file\r\n", input.c_str());
        return;
    }
    if (!tga_size_fits_blp(info, messages)) {
        return;
    }
    auto pixels = read_tga_pixels(input, *file, info, size, messages);
    if (!pixels) {
        return;
    }
    release(&*file);
    // The TGA pixels arrive bottom row first; reversing the rows hands the encoder the opposite
    // order.
    flip_rows(*pixels, static_cast<std::size_t>(info.width) * 4, info.height);
    // Same two-call sizing as the decoders: an empty buffer yields the encoded size and the second
    // call must return it again; both calls use blp_jpeg_quality so that they agree.
    const std::size_t blp_size =
        encode_blp(*pixels, info.width, info.height, 32, {}, blp_jpeg_quality);
    Bytes blp(blp_size);
    if (blp_size == 0 ||
        encode_blp(*pixels, info.width, info.height, 32, blp, blp_jpeg_quality) != blp_size) {
        std::fprintf(messages, "The file %s could not be encoded as a BLP file\r\n", input.c_str());
        return;
    }
    write_output(output, blp, messages);
}

void convert(PictureFormat format, const std::string& input, const std::string& output,
             std::FILE* messages) {
    // Buffers are sized from values read out of the input, so an allocation can fail for a large
    // claimed picture; bad_alloc becomes a message instead of ending the program, while other
    // exceptions pass through.
    try {
        if (format == PictureFormat::tga) {
            convert_tga_to_blp(input, output, messages);
        } else {
            convert_blp_to_tga(input, output, messages);
        }
    } catch (const std::bad_alloc&) {
        std::fprintf(messages, "Error : not enough memory to convert the file %s\r\n",
                     input.c_str());
    }
}

} // namespace

int run_pictel(const std::vector<std::string>& arguments, std::FILE* messages,
               const std::string& temporary_folder) {
    std::fputs(banner, messages);
    // More arguments than an input, an output and the -t switch are refused with the usage text.
    if (arguments.empty() || arguments.size() > 3) {
        std::fputs(usage, messages);
        return 1;
    }
    const PictelRoles roles = assign_roles(arguments, is_existing_file);
    // With no input among the arguments the format stays unknown, so *roles.input below is only
    // reached when an input exists.
    const PictureFormat format =
        roles.input ? recognise_format(*roles.input) : PictureFormat::unknown;
    if (format == PictureFormat::unknown) {
        std::fputs("Unknown input file format\r\n", messages);
        return 1;
    }
    const std::string& input = *roles.input;
    // This compares the output text the user gave with the input, before choose_output_path may
    // turn it into another path.
    const bool given_is_input = roles.output && same_path_text(*roles.output, input);
    const std::string output = choose_output_path(roles, format, temporary_folder);
    // A derived name (".blp" keeps its name) or another spelling of the same path must not make
    // the writing step replace the input.
    if (given_is_input || same_path_text(output, input) || name_same_file(output, input)) {
        std::fputs("Input file and output file must not be the same !\r\n", messages);
        return 1;
    }
    // convert reports its failures only on messages, so 0 means a conversion was attempted, not
    // that it succeeded.
    convert(format, input, output, messages);
    return 0;
}

} // namespace pictel
