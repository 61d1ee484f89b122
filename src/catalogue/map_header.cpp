/*
 * Reads the start of a map file and turns its name into display text. parse_map_header pulls bytes
 * through a ReadSome callback: four identifier bytes, then, for a header block only, four more
 * bytes that are read but not used, and the raw name up to its zero byte. display_map_name and
 * coloured_map_name derive the shown forms from that raw name. read_map_header_at opens a file
 * under a folder descriptor and feeds it through HeaderReader; read_map_header and
 * parse_map_header_bytes do the same from a path and from bytes in memory.
 */
#include "catalogue/map_header.h"

#include "catalogue/map_name.h"
#include "platform/file_descriptor.h"
#include "platform/text_encoding.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace keldra {
namespace {

constexpr std::size_t name_chunk_size = 512;
constexpr std::string_view header_identifier = "HM3W";
constexpr std::string_view archive_identifier("MPQ\x1A", 4);

// Reads up to `size` bytes, calling `read_some` until they are there or the data ends.
std::size_t read_fully(const ReadSome& read_some, char* buffer, std::size_t size) {
    std::size_t total = 0;
    while (total < size) {
        // A zero return ends the loop, so the total is short of size only at the end of the data
        // or, through read_from_fd, on a read error.
        const std::size_t got = read_some(buffer + total, size - total);
        if (got == 0)
            break;
        total += got;
    }
    return total;
}

MapStart read_map_start(const ReadSome& read_some) {
    std::array<char, 4> identifier{};
    // A short identifier counts as four zero bytes, which is neither identifier.
    if (read_fully(read_some, identifier.data(), identifier.size()) != identifier.size())
        return MapStart::other;
    const std::string_view read(identifier.data(), identifier.size());
    if (read == header_identifier)
        return MapStart::header_block;
    if (read == archive_identifier)
        return MapStart::archive;
    return MapStart::other;
}

// The bytes up to the first zero byte, read in 512-byte chunks, at most max_raw_map_name of them.
std::string read_raw_name(const ReadSome& read_some) {
    std::string name;
    std::array<char, name_chunk_size> chunk{};
    while (name.size() < max_raw_map_name) {
        // Each read asks for at most what is left of max_raw_map_name, so a name with no zero byte
        // stops exactly at that limit, not a chunk past it.
        const std::size_t wanted = std::min(chunk.size(), max_raw_map_name - name.size());
        const std::size_t got = read_some(chunk.data(), wanted);
        if (got == 0)
            break;
        const std::string_view piece(chunk.data(), got);
        const std::size_t zero = piece.find('\0');
        name.append(piece.substr(0, zero));
        if (zero != std::string_view::npos)
            break;
    }
    return name;
}

std::size_t read_from_fd(int fd, char* buffer, std::size_t size) {
    const ssize_t got = read_some(fd, std::as_writable_bytes(std::span(buffer, size)));
    // Errors and end of file both come back as 0, which the callers take as the end of the data.
    return got > 0 ? static_cast<std::size_t>(got) : 0;
}

// Serves the header reads and the first name chunk from one read of the file: a scan reads
// thousands of headers, and most names end within that first chunk.
class HeaderReader {
public:
    explicit HeaderReader(int fd) : fd_(fd) {}

    std::size_t read_some(char* buffer, std::size_t size) {
        if (!filled_) {
            filled_ = true;
            buffered_ = read_from_fd(fd_, ahead_.data(), ahead_.size());
        }
        // Once the buffer is used up, reads go straight to the file; a request larger than what
        // remains gets only the buffered rest, which read_fully and read_raw_name accept as a
        // short read.
        if (position_ == buffered_)
            return read_from_fd(fd_, buffer, size);
        const std::size_t count = std::min(size, buffered_ - position_);
        std::copy_n(ahead_.data() + position_, count, buffer);
        position_ += count;
        return count;
    }

private:
    int fd_;
    // Sized for the four identifier bytes, the four header bytes and one name chunk, so a name
    // that ends within its first chunk costs a single read.
    std::array<char, 8 + name_chunk_size> ahead_{};
    std::size_t buffered_ = 0;
    std::size_t position_ = 0;
    bool filled_ = false;
};

bool is_regular_file(const struct stat& status) {
    return S_ISREG(status.st_mode);
}

} // namespace

std::string display_map_name(std::string_view raw_name, Gb2312Codec& codec) {
    const std::optional<std::string> gb2312 = codec.utf8_to_gb2312(raw_name);
    // An empty string means the raw name could not be converted to GB2312; otherwise the name is
    // cleaned in GB2312 and then converted back to UTF-8.
    if (!gb2312)
        return {};
    return codec.gb2312_to_utf8(clean_map_name(*gb2312));
}

std::string coloured_map_name(std::string_view raw_name, std::string_view display_name) {
    if (display_name.empty() || (raw_name.find("|c") == std::string_view::npos &&
                                 raw_name.find("|C") == std::string_view::npos))
        return {};
    if (raw_name.size() <= max_coloured_name)
        return std::string(raw_name);
    // Cuts only at whole UTF-8 sequences: kept grows by each sequence's length (at least 1 for a
    // stray byte) and stops before one that would pass max_coloured_name.
    std::size_t kept = 0;
    while (kept < raw_name.size()) {
        const std::size_t length =
            std::max<std::size_t>(utf8_sequence_length(raw_name.substr(kept)), 1);
        if (kept + length > max_coloured_name)
            break;
        kept += length;
    }
    return std::string(raw_name.substr(0, kept));
}

std::string display_map_name(std::string_view raw_name) {
    Gb2312Codec codec;
    return display_map_name(raw_name, codec);
}

MapHeader parse_map_header(const ReadSome& read_some, Gb2312Codec& codec) {
    const MapStart start = read_map_start(read_some);
    // For an archive or any other start, only the start kind is returned, with no name.
    if (start != MapStart::header_block)
        return {start, {}};
    std::array<char, 4> header_integer{};
    read_fully(read_some, header_integer.data(), header_integer.size());
    const std::string raw_name = read_raw_name(read_some);
    std::string map_name = display_map_name(raw_name, codec);
    std::string coloured_name = coloured_map_name(raw_name, map_name);
    return {start, std::move(map_name), std::move(coloured_name)};
}

MapHeader parse_map_header(const ReadSome& read_some) {
    Gb2312Codec codec;
    return parse_map_header(read_some, codec);
}

MapHeader parse_map_header_bytes(std::string_view bytes) {
    // The lambda consumes the parameter view, so successive calls return successive bytes and then
    // 0 once it is empty.
    return parse_map_header([&bytes](char* buffer, std::size_t size) {
        const std::size_t count = std::min(size, bytes.size());
        std::copy_n(bytes.data(), count, buffer);
        bytes.remove_prefix(count);
        return count;
    });
}

MapHeader read_map_header_at(int folder_fd, const std::string& file_name, Gb2312Codec& codec) {
    // Read-only, so read-only maps and read-only media are listed; non-blocking, so opening a FIFO
    // returns at once and the type check below turns it away.
    const FileDescriptor file(
        ::openat(folder_fd, file_name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    // A file that cannot be opened gives a default MapHeader, as does anything that is not a
    // regular file below.
    if (file.get() < 0)
        return {};
    struct stat status {};
    if (::fstat(file.get(), &status) != 0 || !is_regular_file(status))
        return {};
    HeaderReader reader(file.get());
    return parse_map_header(
        [&reader](char* buffer, std::size_t size) { return reader.read_some(buffer, size); },
        codec);
}

MapHeader read_map_header_at(int folder_fd, const std::string& file_name) {
    Gb2312Codec codec;
    return read_map_header_at(folder_fd, file_name, codec);
}

MapHeader read_map_header(const std::string& path) {
    // Devices are never opened: opening some of them acts on the hardware.
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0 || !is_regular_file(status))
        return {};
    return read_map_header_at(AT_FDCWD, path);
}

} // namespace keldra
