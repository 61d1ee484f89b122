// Files the tests of every subsystem write and read back, and the bytes of a map file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace keldra::test {

// Writes `bytes` to `path`, replacing a file there.
inline void write_file(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

inline void write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
    write_file(path, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

// The bytes of the file at `path`; empty when it cannot be read.
inline std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<std::uint8_t> read_file_bytes(const std::filesystem::path& path) {
    const std::string bytes = read_file(path);
    return {bytes.begin(), bytes.end()};
}

// The bytes of a map file whose header carries `raw_name` (UTF-8), zero-terminated, followed by
// `body`: archive bytes the header reader must not take into the name, or anything that makes
// one file differ from another.
inline std::string map_file_bytes(std::string_view raw_name,
                                  std::string_view body = "MPQ\x1A-archive-data") {
    std::string bytes("HM3W\x12\x34\x56\x78", 8);
    bytes.append(raw_name);
    bytes.push_back('\0');
    bytes.append(body);
    return bytes;
}

} // namespace keldra::test
