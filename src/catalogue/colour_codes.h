// The game's colour codes in map names, for views that draw them as colours instead of removing
// them: "|cAARRGGBB" starts a colour (the alpha is not drawn), "|r" returns to the view's own.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <vector>

namespace keldra {

// A piece of a name drawn in one colour.
struct ColouredRun {
    QString text;
    std::optional<std::uint32_t> colour; // 0xRRGGBB; nothing for the view's own text colour

    bool operator==(const ColouredRun&) const = default;
};

// `name` cut into runs at its colour codes, letters of the codes taken without case. A "|c" not
// followed by eight hex digits is text, as the game shows it. Runs are never empty; the codes
// themselves are not in any run.
std::vector<ColouredRun> coloured_runs(const QString& name);

} // namespace keldra
