// Numbers inside file buffers: little-endian, as every map and picture format of the game stores
// them, and big-endian, as PNG stores them. Callers check the bounds first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace keldra {

// Puts the four bytes together least significant first: 78 56 34 12 gives 0x12345678. Bytes offset
// to offset+3 are read without checks.
inline std::uint32_t read_u32(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::uint32_t>(bytes[offset]) |
           static_cast<std::uint32_t>(bytes[offset + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[offset + 2]) << 16 |
           static_cast<std::uint32_t>(bytes[offset + 3]) << 24;
}

// Low byte first: 34 12 gives 0x1234. The bytes are promoted to int before the shift, so the high
// byte survives.
inline std::uint16_t read_u16(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

inline void write_u32(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) {
        bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// Takes a 32-bit value but stores only its low 16 bits, so 0x00011234 writes 34 12.
inline void write_u16(std::span<std::uint8_t> bytes, std::size_t offset, std::uint32_t value) {
    bytes[offset] = static_cast<std::uint8_t>(value);
    bytes[offset + 1] = static_cast<std::uint8_t>(value >> 8);
}

// Most significant byte first, as in PNG chunk lengths: 00 00 00 0D gives 13.
inline std::uint32_t read_u32_big_endian(std::span<const std::uint8_t> bytes, std::size_t offset) {
    return static_cast<std::uint32_t>(bytes[offset]) << 24 |
           static_cast<std::uint32_t>(bytes[offset + 1]) << 16 |
           static_cast<std::uint32_t>(bytes[offset + 2]) << 8 |
           static_cast<std::uint32_t>(bytes[offset + 3]);
}

// The mirror of read_u32_big_endian: byte i gets the bits from 8*(3-i) upward, so 13 writes 00 00
// 00 0D.
inline void write_u32_big_endian(std::span<std::uint8_t> bytes, std::size_t offset,
                                 std::uint32_t value) {
    for (std::size_t i = 0; i < 4; ++i) {
        bytes[offset + i] = static_cast<std::uint8_t>(value >> (8 * (3 - i)));
    }
}

} // namespace keldra
