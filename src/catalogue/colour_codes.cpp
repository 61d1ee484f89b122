/*
 * Splits a map name into ColouredRun pieces in one pass from left to right. At each position, a
 * full colour code or a reset code closes the run being built and starts the next one; any other
 * character is appended to the current run. colour_code_at and reset_code_at only recognise codes,
 * and coloured_runs alone moves the position forward, by the length of what was recognised.
 */
#include "catalogue/colour_codes.h"

#include <algorithm>

namespace keldra {
namespace {

constexpr qsizetype colour_code_length = 10; // "|c" and eight hex digits

bool is_hex_digit(QChar character) {
    return (character >= u'0' && character <= u'9') || (character >= u'a' && character <= u'f') ||
           (character >= u'A' && character <= u'F');
}

std::optional<std::uint32_t> colour_code_at(const QString& name, qsizetype position) {
    if (position + colour_code_length > name.size() || name[position] != u'|' ||
        (name[position + 1] != u'c' && name[position + 1] != u'C')) {
        return std::nullopt;
    }
    // Eight hex digits and nothing else: toUInt alone would also take a sign or blanks.
    const QStringView digits = QStringView(name).mid(position + 2, 8);
    if (!std::all_of(digits.begin(), digits.end(), is_hex_digit)) {
        return std::nullopt;
    }
    // Masking with 0xffffff drops the alpha byte, so |cFF336699 gives 0x336699.
    return digits.toUInt(nullptr, 16) & 0xffffffU;
}

bool reset_code_at(const QString& name, qsizetype position) {
    return position + 1 < name.size() && name[position] == u'|' &&
           (name[position + 1] == u'r' || name[position + 1] == u'R');
}

} // namespace

std::vector<ColouredRun> coloured_runs(const QString& name) {
    std::vector<ColouredRun> runs;
    ColouredRun current;
    // The current run is pushed only if it has text, so two codes in a row leave no empty run; the
    // next run then starts in next_colour.
    const auto close_run = [&](std::optional<std::uint32_t> next_colour) {
        if (!current.text.isEmpty()) {
            runs.push_back(std::move(current));
        }
        current = {QString(), next_colour};
    };
    for (qsizetype position = 0; position < name.size();) {
        if (const std::optional<std::uint32_t> colour = colour_code_at(name, position)) {
            close_run(colour);
            position += colour_code_length;
        } else if (reset_code_at(name, position)) {
            close_run(std::nullopt);
            position += 2;
        } else {
            current.text += name[position];
            ++position;
        }
    }
    close_run(std::nullopt);
    return runs;
}

} // namespace keldra
