#include "details/map_info.h"

#include "platform/byte_order.h"

#include <algorithm>

namespace keldra {
namespace {

// Reads fields front to back; once a read runs past the end, every later read fails too, so a
// parse can read on and test once.
class FieldReader {
public:
    explicit FieldReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    bool ok() const { return ok_; }

    std::uint32_t uint32() {
        if (!has(4)) {
            return 0;
        }
        const std::uint32_t value = read_u32(bytes_, position_);
        position_ += 4;
        return value;
    }
    std::int32_t int32() { return static_cast<std::int32_t>(uint32()); }
    std::uint8_t byte() {
        if (!has(1)) {
            return 0;
        }
        return bytes_[position_++];
    }
    void skip(std::size_t count) {
        if (has(count)) {
            position_ += count;
        }
    }
    // The bytes up to the next zero byte, which is consumed; fails when there is none.
    std::string string() {
        if (!ok_) {
            return {};
        }
        const auto rest = bytes_.subspan(position_);
        const auto zero = std::find(rest.begin(), rest.end(), std::uint8_t{0});
        if (zero == rest.end()) {
            ok_ = false;
            return {};
        }
        std::string text(rest.begin(), zero);
        position_ += text.size() + 1;
        return text;
    }
    void skip_string() { static_cast<void>(string()); }

private:
    bool has(std::size_t count) {
        ok_ = ok_ && count <= bytes_.size() - position_;
        return ok_;
    }

    std::span<const std::uint8_t> bytes_;
    std::size_t position_ = 0;
    bool ok_ = true;
};

constexpr std::size_t int_size = 4;
constexpr std::size_t float_size = 4;

// Loading screen, prologue, fog, weather and environment (v10+), up to the player count; keeps the
// script language.
void read_screens_and_environment(FieldReader& in, MapInfo& info) {
    const std::int32_t version = info.format_version;
    in.skip_string(); // loading screen text
    in.skip_string(); // loading screen title
    if (version >= 15) {
        in.skip_string(); // loading screen subtitle
    }
    if (version >= 23) {
        in.skip(int_size); // game data set
        in.skip_string();  // prologue screen path
    }
    if (version >= 18 && version <= 22) {
        in.skip(int_size); // loading screen number
    }
    if (version >= 15 && version <= 17) {
        in.skip_string(); // prologue screen path
    }
    if (version >= 11) {
        in.skip_string(); // prologue text
        in.skip_string(); // prologue title
    }
    if (version >= 15) {
        in.skip_string(); // prologue subtitle
    }
    if (version >= 23) {
        in.skip(int_size + 3 * float_size + 4); // fog style, start, end, density, colour
    }
    if (version >= 25) {
        in.skip(int_size); // global weather
    }
    if (version >= 23) {
        in.skip_string(); // sound environment
        in.skip(1 + 4);   // light environment tileset, water tint colour
    }
    if (version >= 28) {
        const std::int32_t language = in.int32();
        if (language == 0) {
            info.script_language = ScriptLanguage::jass;
        } else if (language == 1) {
            info.script_language = ScriptLanguage::lua;
        }
    }
    if (version >= 31) {
        in.skip(2 * int_size); // supported modes, game data version
    }
    if (version >= 32) {
        in.skip(2 * int_size); // default and max camera zoom
    }
    if (version >= 33) {
        in.skip(int_size); // min camera zoom
    }
}

// Reads the player count and records; false when the count is out of range or a record is cut.
bool read_players(FieldReader& in, MapInfo& info) {
    const std::int32_t count = in.int32();
    if (!in.ok() || count < 0 || count > max_map_info_players) {
        return false;
    }
    info.players = count;
    const std::size_t masks = info.format_version >= 31 ? 4 : 2;
    for (std::int32_t player = 0; player < count; ++player) {
        in.skip(int_size); // id
        const std::int32_t controller = in.int32();
        in.skip(2 * int_size); // race, flags
        in.skip_string();      // name
        in.skip(2 * float_size + masks * int_size);
        if (controller == 1) {
            ++info.user_players;
        }
    }
    return in.ok();
}

// Camera bounds to the main tileset: the map's size, flags and tileset.
void read_size_flags_tileset(FieldReader& in, MapInfo& info) {
    const std::int32_t version = info.format_version;
    if (version == 8) {
        in.skip(std::size_t{6} * 4); // six values of unknown meaning
    }
    in.skip(8 * float_size); // camera bounds
    std::array<std::int64_t, 4> complements{};
    if (version >= 15) {
        for (std::int64_t& complement : complements) {
            complement = in.int32();
        }
    }
    info.width = complements[0] + in.int32() + complements[1];
    info.height = complements[2] + in.int32() + complements[3];
    if (version == 8) {
        in.skip(int_size);
    }
    info.flags = in.uint32();
    info.tileset = static_cast<char>(in.byte());
}

} // namespace

bool is_known_map_info_version(std::int32_t format_version) {
    static constexpr std::int32_t known[] = {8, 10, 11, 15, 18, 23, 24, 25, 26, 27, 28, 31, 32, 33};
    return std::find(std::begin(known), std::end(known), format_version) != std::end(known);
}

std::optional<MapInfo> parse_map_info(std::span<const std::uint8_t> bytes) {
    if (bytes.size() > max_map_info_member_size) {
        return std::nullopt;
    }
    FieldReader in(bytes);
    MapInfo info;
    info.format_version = in.int32();
    if (!in.ok() || !is_known_map_info_version(info.format_version)) {
        return std::nullopt;
    }
    const std::int32_t version = info.format_version;
    if (version >= 18) {
        in.skip(2 * int_size); // number of saves, editor version
    }
    if (version >= 27) {
        std::array<std::uint32_t, 4> game_version{};
        for (std::uint32_t& part : game_version) {
            part = in.uint32();
        }
        info.game_version = game_version;
    }
    info.name = in.string();
    info.author = in.string();
    info.description = in.string();
    info.players_recommended = in.string();
    read_size_flags_tileset(in, info);
    if (version >= 23) {
        in.skip(int_size); // loading screen background number
        in.skip_string();  // loading screen model path
    }
    if (version >= 18 && version <= 22) {
        in.skip(int_size); // campaign background number
    }
    if (version >= 15 && version <= 17) {
        in.skip_string(); // loading screen model path
    }
    if (version >= 10) {
        read_screens_and_environment(in, info);
    }
    if (!read_players(in, info)) {
        return std::nullopt;
    }
    return info;
}

std::string_view tileset_name(char letter) {
    switch (letter) {
    case 'A':
        return "Ashenvale";
    case 'B':
        return "Barrens";
    case 'C':
        return "Felwood";
    case 'D':
        return "Dungeon";
    case 'F':
        return "Lordaeron Fall";
    case 'G':
        return "Underground";
    case 'I':
        return "Icecrown";
    case 'J':
        return "Dalaran Ruins";
    case 'K':
        return "Black Citadel";
    case 'L':
        return "Lordaeron Summer";
    case 'N':
        return "Northrend";
    case 'O':
        return "Outland";
    case 'Q':
        return "Village Fall";
    case 'V':
        return "Village";
    case 'W':
        return "Lordaeron Winter";
    case 'X':
        return "Dalaran";
    case 'Y':
        return "Cityscape";
    case 'Z':
        return "Sunken Ruins";
    default:
        return {};
    }
}

std::string game_version_text(const std::array<std::uint32_t, 4>& game_version) {
    std::string text;
    for (std::uint32_t part : game_version) {
        if (!text.empty()) {
            text += '.';
        }
        text += std::to_string(part);
    }
    return text;
}

} // namespace keldra
