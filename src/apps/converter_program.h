// The picture converter's executable, built with the program and carried inside it as bytes, so
// that an installed program writes out the converter it was built with and needs no other file.
#pragma once

#include <cstdint>
#include <span>

namespace keldra {

// The bytes of the stripped `pictel` executable of this build; they live as long as the program.
std::span<const std::uint8_t> converter_program();

} // namespace keldra
