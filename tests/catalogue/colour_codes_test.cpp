// Colour codes drawn as colours: where runs start and end, and what is text after all.
#include "catalogue/colour_codes.h"

#include <gtest/gtest.h>
#include <optional>
#include <vector>

namespace keldra {
namespace {

struct ColourCase {
    const char* label;
    const char* name; // UTF-8
    std::vector<ColouredRun> runs;
};

void PrintTo(const ColourCase& test_case, std::ostream* out) {
    *out << test_case.label;
}

ColouredRun plain(const char* text) {
    return {QString::fromUtf8(text), std::nullopt};
}
ColouredRun coloured(const char* text, std::uint32_t colour) {
    return {QString::fromUtf8(text), colour};
}

class ColouredRuns : public testing::TestWithParam<ColourCase> {};

TEST_P(ColouredRuns, FollowTheCodes) {
    EXPECT_EQ(coloured_runs(QString::fromUtf8(GetParam().name)), GetParam().runs);
}

INSTANTIATE_TEST_SUITE_P(
    Names, ColouredRuns,
    testing::Values(ColourCase{"no_codes", "Footmen Frenzy", {plain("Footmen Frenzy")}},
                    ColourCase{"empty", "", {}},
                    ColourCase{"alpha_is_not_drawn",
                               "|c00ff8000Orange|r Map",
                               {coloured("Orange", 0xff8000), plain(" Map")}},
                    ColourCase{"capital_letters_and_hex",
                               "|CFFAbCdEfX|Ry",
                               {coloured("X", 0xabcdef), plain("y")}},
                    ColourCase{"code_after_code_without_reset",
                               "|cff0000ffA|cff00ff00B",
                               {coloured("A", 0x0000ff), coloured("B", 0x00ff00)}},
                    ColourCase{"chinese_between_codes",
                               "澄海|cffff00003C|r地图",
                               {plain("澄海"), coloured("3C", 0xff0000), plain("地图")}},
                    ColourCase{"codes_only", "|cffffffff|r|r", {}},
                    // Not eight hex digits: the game shows such a code as it stands.
                    ColourCase{"short_code", "|cff00Red", {plain("|cff00Red")}},
                    ColourCase{"sign_is_no_hex", "|c+fff0000x", {plain("|c+fff0000x")}},
                    ColourCase{"blank_is_no_hex", "|c ff00000x", {plain("|c ff00000x")}},
                    ColourCase{"lone_bar", "a|b|", {plain("a|b|")}}),
    [](const testing::TestParamInfo<ColourCase>& info) { return info.param.label; });

} // namespace
} // namespace keldra
