# Writes a C++ source that holds the bytes of INPUT as the body of the function FUNCTION (in
# namespace keldra), returning them as a span: cmake -DINPUT=... -DOUTPUT=... -DFUNCTION=... -P
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" hex_length)
math(EXPR size "${hex_length} / 2")
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
file(WRITE "${OUTPUT}.new" "// Generated from ${INPUT}; do not edit.
#include <cstdint>
#include <span>

namespace keldra {
namespace {
const std::uint8_t embedded_bytes[${size}] = {${bytes}};
} // namespace

std::span<const std::uint8_t> ${FUNCTION}() { return embedded_bytes; }
} // namespace keldra
")
file(RENAME "${OUTPUT}.new" "${OUTPUT}")
