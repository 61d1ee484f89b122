/*
 * Builds sample map files from generated parts and writes them to disk. Seeded value noise gives
 * landscape pixels, which become a TGA preview and a BLP minimap. FieldWriter lays out war3map.w3i
 * field by field and war3map.wts is built as text. The members are packed with StormLib into an
 * archive in a temporary file, which is read back and written after an optional 512-byte header
 * block. write_sample_folder drives all of this, giving each map the next seed so the landscapes
 * differ.
 */
#include "sample_maps/sample_maps.h"

#include "converter/blp_writer.h"
#include "converter/tga.h"
#include "platform/byte_order.h"
#include "platform/whole_files.h"

#include <StormLib.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <unistd.h>

namespace keldra {
namespace {

// Size of the header block; map_header_block derives the room left for the name from it.
constexpr std::size_t header_block_size = 512;

// Integer mixing with unsigned wraparound: the same x, y and seed always give the same value, so a
// seed always reproduces the same landscape.
std::uint32_t hash(std::uint32_t x, std::uint32_t y, std::uint32_t seed) {
    std::uint32_t h = x * 374761393U + y * 668265263U + seed * 2246822519U;
    h = (h ^ (h >> 13)) * 1274126177U;
    return h ^ (h >> 16);
}

// Smooth noise in [0, 1): random values on a grid of `cell` pixels, blended between corners.
double value_noise(std::uint32_t x, std::uint32_t y, std::uint32_t cell, std::uint32_t seed) {
    // Grid cell and the position inside it in [0, 1); for example x = 70 with cell = 42 gives gx =
    // 1 and fx = 28/42 ≈ 0.667. `cell` must not be zero, and landscape_pixels passes at least 2.
    const std::uint32_t gx = x / cell;
    const std::uint32_t gy = y / cell;
    const double fx = static_cast<double>(x % cell) / cell;
    const double fy = static_cast<double>(y % cell) / cell;
    auto corner = [&](std::uint32_t dx, std::uint32_t dy) {
        // Only the low 16 bits are used, divided by 65536, so each corner lies in [0, 65535/65536]
        // and the blend stays below 1.
        return static_cast<double>(hash(gx + dx, gy + dy, seed) & 0xffffU) / 65536.0;
    };
    // Smoothstep 3f² − 2f³ has zero slope at the cell edges, so cells join without visible
    // creases; f = 0.25 gives 0.15625 and f = 0.5 gives 0.5.
    const double sx = fx * fx * (3 - 2 * fx);
    const double sy = fy * fy * (3 - 2 * fy);
    // Bilinear blend: across the top and bottom corner pairs by sx, then between the two results
    // by sy.
    const double top = corner(0, 0) + (corner(1, 0) - corner(0, 0)) * sx;
    const double bottom = corner(0, 1) + (corner(1, 1) - corner(0, 1)) * sx;
    return top + (bottom - top) * sy;
}

std::array<std::uint8_t, 3> terrain_colour(double height) {
    if (height < 0.38) {
        return {static_cast<std::uint8_t>(120 + height * 200), 70, 20}; // water, blue first
    }
    if (height < 0.42) {
        return {110, 190, 210}; // sand
    }
    if (height < 0.62) {
        return {40, static_cast<std::uint8_t>(120 + height * 80), 50}; // grass
    }
    if (height < 0.75) {
        return {30, 80, 30}; // forest
    }
    return {120, 125, 130}; // rock
}

// Builds the archive in a temporary file beside `path` and returns its bytes.
std::optional<std::vector<std::uint8_t>> archive_bytes(const std::string& path,
                                                       const std::vector<ArchiveMember>& members) {
    // StormLib builds the archive in a file on disk, so it is made beside `path`. Any file already
    // at the temporary name is removed before creating.
    const std::string temporary = path + ".mpq-building";
    ::unlink(temporary.c_str());
    HANDLE archive = nullptr;
    // The table size is at least 16 and always leaves four slots more than the members, for
    // example 3 members give 16 and 20 members give 24.
    const DWORD capacity = static_cast<DWORD>(std::max<std::size_t>(16, members.size() + 4));
    if (!SFileCreateArchive(temporary.c_str(), MPQ_CREATE_ARCHIVE_V1 | MPQ_CREATE_LISTFILE,
                            capacity, &archive)) {
        return std::nullopt;
    }
    // Once a step fails, the loop stops, but the archive is still closed and the temporary file
    // read and removed, so no temporary file remains.
    bool written = true;
    for (const ArchiveMember& member : members) {
        HANDLE file = nullptr;
        const auto size = static_cast<DWORD>(member.bytes.size());
        // MPQ_FILE_REPLACEEXISTING makes a later member with a duplicate name replace the earlier
        // one.
        written = written && SFileCreateFile(archive, member.name.c_str(), 0, size, 0,
                                             MPQ_FILE_COMPRESS | MPQ_FILE_REPLACEEXISTING, &file);
        if (!written) {
            break;
        }
        // An empty member gets no write call, but it is still created and finished, so it is
        // stored with size 0.
        if (size > 0) {
            written = SFileWriteFile(file, member.bytes.data(), size, MPQ_COMPRESSION_ZLIB);
        }
        written = SFileFinishFile(file) && written;
    }
    written = SFileCloseArchive(archive) && written;
    auto contents = keldra::read_whole_file(temporary);
    ::unlink(temporary.c_str());
    // A read that returns fewer bytes than the file holds on disk counts as a failure, just like a
    // failed StormLib call.
    if (!written || !contents || contents->bytes.size() != contents->size_on_disk) {
        return std::nullopt;
    }
    return std::move(contents->bytes);
}

// Appends little-endian fields and notes where each ends.
class FieldWriter {
public:
    // `field_ends` may be null, in which case no offsets are recorded; otherwise the caller owns
    // it and it must outlive the writer.
    explicit FieldWriter(std::vector<std::size_t>* field_ends) : field_ends_(field_ends) {}

    // Least significant byte first: 0x12345678 is stored as 78 56 34 12, and one field end is
    // noted after all four bytes.
    void int32(std::uint32_t value) {
        for (int shift = 0; shift < 32; shift += 8) {
            bytes_.push_back(static_cast<std::uint8_t>(value >> shift));
        }
        end_field();
    }
    // Stores the float's IEEE bit pattern as one four-byte field; memcpy avoids reading the float
    // through an integer pointer.
    void float32(float value) {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        int32(bits);
    }
    void byte(std::uint8_t value) {
        bytes_.push_back(value);
        end_field();
    }
    // The text is followed by a zero byte, so an empty string is a one-byte field.
    void string(const std::string& text) {
        bytes_.insert(bytes_.end(), text.begin(), text.end());
        bytes_.push_back(0);
        end_field();
    }
    void colour(std::uint32_t rgba) { int32(rgba); }
    // Moves the bytes out, leaving the writer empty; offsets already recorded in `field_ends`
    // stay.
    std::vector<std::uint8_t> take() { return std::move(bytes_); }

private:
    // Records the offset just past the field, so after a first int32 the list holds 4.
    void end_field() {
        if (field_ends_ != nullptr) {
            field_ends_->push_back(bytes_.size());
        }
    }
    std::vector<std::uint8_t> bytes_;
    std::vector<std::size_t>* field_ends_;
};

// The loading screen, prologue, fog, weather and environment fields (v10+), up to the player count.
void write_screens_and_environment(FieldWriter& out, std::int32_t version,
                                   const SampleMapInfo& info) {
    out.string("Loading text");
    out.string("Loading title");
    if (version >= 15) {
        out.string("Loading subtitle");
    }
    // For versions 15 and up, exactly one of these three shapes is written (v23+, v18 to v22, v15
    // to v17); below 15, none is.
    if (version >= 23) {
        out.int32(0);
        out.string("");
    }
    if (version >= 18 && version <= 22) {
        out.int32(0);
    }
    if (version >= 15 && version <= 17) {
        out.string("");
    }
    if (version >= 11) {
        out.string("Prologue text");
        out.string("Prologue title");
    }
    if (version >= 15) {
        out.string("Prologue subtitle");
    }
    // Five fields present only from v23, written with fixed values.
    if (version >= 23) {
        out.int32(0);
        out.float32(3000.0F);
        out.float32(5000.0F);
        out.float32(0.5F);
        out.colour(0xff000000U);
    }
    if (version >= 25) {
        out.int32(0);
    }
    if (version >= 23) {
        out.string("");
        // The tileset byte is written a second time here, in the environment part.
        out.byte(static_cast<std::uint8_t>(info.tileset));
        out.colour(0xffffffffU);
    }
    if (version >= 28) {
        out.int32(static_cast<std::uint32_t>(info.script_language));
    }
    if (version >= 31) {
        out.int32(0);
        out.int32(0);
    }
    if (version >= 32) {
        out.int32(1650);
        out.int32(3000);
    }
    if (version >= 33) {
        out.int32(1000);
    }
}

// Writes the player count, then 9 fields per player (11 from v31), with ids counting from 0. After
// that comes one force whose mask 0xffffffff sets every bit.
void write_players_and_forces(FieldWriter& out, std::int32_t version, const SampleMapInfo& info) {
    out.int32(static_cast<std::uint32_t>(info.players.size()));
    std::uint32_t id = 0;
    for (const SamplePlayer& player : info.players) {
        out.int32(id++);
        out.int32(static_cast<std::uint32_t>(player.controller));
        out.int32(0);
        out.int32(1);
        out.string(player.name);
        out.float32(-1024.0F);
        out.float32(512.0F);
        out.int32(0);
        out.int32(0);
        if (version >= 31) {
            out.int32(0);
            out.int32(0);
        }
    }
    out.int32(1);
    out.int32(0);
    out.int32(0xffffffffU);
    out.string("Force 1");
}

} // namespace

// Fields are appended strictly in the order the version dictates, since a reader consumes them one
// after another. For example, v25 writes the v18 pair but not the four game version numbers, which
// start at v27.
std::vector<std::uint8_t> map_info_member(const SampleMapInfo& info,
                                          std::vector<std::size_t>* field_ends) {
    FieldWriter out(field_ends);
    const std::int32_t version = info.format_version;
    out.int32(static_cast<std::uint32_t>(version));
    if (version >= 18) {
        out.int32(3);
        out.int32(6072);
    }
    if (version >= 27) {
        for (std::uint32_t part : info.game_version) {
            out.int32(part);
        }
    }
    out.string(info.name);
    out.string(info.author);
    out.string(info.description);
    out.string(info.players_recommended);
    // Six fields that only version 8 carries; any other version, higher or lower, skips them.
    if (version == 8) {
        out.float32(1.0F);
        out.int32(0);
        out.float32(1.0F);
        out.float32(1.0F);
        out.float32(1.0F);
        out.int32(0);
    }
    // Eight floats 0, 128, 256, ..., 896.
    for (int corner = 0; corner < 8; ++corner) {
        out.float32(static_cast<float>(corner * 128));
    }
    if (version >= 15) {
        for (std::int32_t complement : info.complements) {
            out.int32(static_cast<std::uint32_t>(complement));
        }
    }
    out.int32(static_cast<std::uint32_t>(info.playable_width));
    out.int32(static_cast<std::uint32_t>(info.playable_height));
    if (version == 8) {
        out.int32(0);
    }
    out.int32(info.flags);
    out.byte(static_cast<std::uint8_t>(info.tileset));
    // The same three version-gated shapes that write_screens_and_environment begins with.
    if (version >= 23) {
        out.int32(0);
        out.string("");
    }
    if (version >= 18 && version <= 22) {
        out.int32(0);
    }
    if (version >= 15 && version <= 17) {
        out.string("");
    }
    // Below v10, the players follow the tileset directly. For example, v8 writes the version, four
    // strings, six v8 fields, eight corners, width, height, one extra int, flags, tileset and then
    // players.
    if (version >= 10) {
        write_screens_and_environment(out, version, info);
    }
    write_players_and_forces(out, version, info);
    return out.take();
}

// Entry {1, "Hi"} with CR LF gives "STRING 1\r\n// Map text 1\r\n{\r\nHi\r\n}\r\n\r\n". The text
// is appended as given, unchanged.
std::vector<std::uint8_t>
trigger_strings_member(const std::vector<std::pair<std::int64_t, std::string>>& entries, bool crlf,
                       bool byte_order_mark) {
    const std::string line_end = crlf ? "\r\n" : "\n";
    std::string text = byte_order_mark ? "\xef\xbb\xbf" : "";
    for (const auto& [number, entry_text] : entries) {
        text.append("STRING ").append(std::to_string(number)).append(line_end);
        text.append("// Map text ").append(std::to_string(number)).append(line_end);
        text.append("{").append(line_end).append(entry_text).append(line_end);
        text.append("}").append(line_end).append(line_end);
    }
    return {text.begin(), text.end()};
}

std::vector<std::uint8_t> map_header_block(const std::string& map_name, std::uint32_t flags) {
    // The zero-filled block supplies the four zero bytes after "HM3W", the name's terminating zero
    // and the remaining padding.
    std::vector<std::uint8_t> block(header_block_size, 0);
    std::copy_n("HM3W", 4, block.begin());
    // 512 − 17 = 495 bytes for the name. A 495-byte name puts the flags at 504 to 507, leaving 508
    // to 511 zero.
    const std::size_t room = header_block_size - 8 - 1 - 8; // zero byte, flags and player count
    const std::size_t name_size = std::min(map_name.size(), room);
    std::copy_n(map_name.begin(), name_size, block.begin() + 8);
    // For "Lost Temple" (11 bytes), the zero byte is at 19 and the flags at 20 to 23.
    keldra::write_u32(block, 8 + name_size + 1, flags);
    return block;
}

namespace {

// Writes `prefix` followed by an archive of `members` to `path`.
bool write_archive_after(const std::string& path, std::vector<std::uint8_t> prefix,
                         const std::vector<ArchiveMember>& members) {
    // The archive is built before anything is written at `path`, so a StormLib failure leaves
    // `path` untouched.
    const auto archive = archive_bytes(path, members);
    if (!archive) {
        return false;
    }
    std::vector<std::uint8_t> file = std::move(prefix);
    file.insert(file.end(), archive->begin(), archive->end());
    const auto written = keldra::write_new_file(path, file);
    // A failed or short write removes the partial file, so a false return leaves nothing at
    // `path`.
    if (!written || *written != file.size()) {
        ::unlink(path.c_str());
        return false;
    }
    return true;
}

} // namespace

bool write_map_file(const std::string& path, const std::string& map_name,
                    const std::vector<ArchiveMember>& members, std::uint32_t flags) {
    return write_archive_after(path, map_header_block(map_name, flags), members);
}

bool write_map_file_without_header(const std::string& path,
                                   const std::vector<ArchiveMember>& members) {
    return write_archive_after(path, {}, members);
}

std::vector<std::uint8_t> landscape_pixels(std::uint32_t width, std::uint32_t height,
                                           std::uint32_t seed) {
    // The size is computed in size_t, so width × height × 4 does not wrap in 32 bits.
    std::vector<std::uint8_t> pixels(std::size_t{width} * height * 4);
    // For 256 x 256, cell is max(4, 42) = 42, and the finer layer uses max(2, 10) = 10. The
    // weights 0.65 and 0.35 add to 1, keeping `land` in [0, 1).
    const std::uint32_t cell = std::max<std::uint32_t>(4, std::max(width, height) / 6);
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            const double land =
                0.65 * value_noise(x, y, cell, seed) +
                0.35 * value_noise(x, y, std::max<std::uint32_t>(2, cell / 4), seed + 1);
            const auto colour = terrain_colour(land);
            std::uint8_t* pixel = &pixels[(std::size_t{y} * width + x) * 4];
            std::copy(colour.begin(), colour.end(), pixel);
            pixel[3] = 255;
        }
    }
    return pixels;
}

std::vector<std::uint8_t> preview_tga(const std::vector<std::uint8_t>& pixels, std::uint32_t width,
                                      std::uint32_t height, unsigned bits_per_pixel) {
    // 24 bits copies blue, green and red and drops alpha; 32 bits copies all four bytes.
    const std::size_t pixel_bytes = bits_per_pixel / 8;
    std::vector<std::uint8_t> file_order;
    file_order.reserve(std::size_t{width} * height * pixel_bytes);
    // `row-- > 0` visits height − 1 down to 0, writing the bottom row first to match the
    // bottom-left origin; a height of 0 writes no rows.
    for (std::uint32_t row = height; row-- > 0;) {
        const std::uint8_t* source = &pixels[std::size_t{row} * width * 4];
        for (std::uint32_t x = 0; x < width; ++x, source += 4) {
            file_order.insert(file_order.end(), source, source + pixel_bytes);
        }
    }
    // The first call, given an empty buffer, provides the size `file` is made with; the second
    // call fills it.
    std::vector<std::uint8_t> file(
        pictel::build_tga(file_order, width, height, bits_per_pixel, {}));
    pictel::build_tga(file_order, width, height, bits_per_pixel, file);
    return file;
}

std::vector<std::uint8_t> minimap_blp(const std::vector<std::uint8_t>& pixels, std::uint32_t width,
                                      std::uint32_t height) {
    // The same two-call pattern as preview_tga: the first call sizes the buffer and the second
    // fills it.
    std::vector<std::uint8_t> file(pictel::encode_blp(pixels, width, height, 32, {}, 90));
    pictel::encode_blp(pixels, width, height, 32, file, 90);
    return file;
}

// Each picture regenerates the landscape from the same seed, so the preview and the minimap of one
// map show the same landscape.
std::vector<ArchiveMember> landscape_members(std::uint32_t seed, unsigned preview_bits,
                                             bool with_minimap) {
    std::vector<ArchiveMember> members;
    if (preview_bits != 0) {
        members.push_back({"war3mapPreview.tga",
                           preview_tga(landscape_pixels(256, 256, seed), 256, 256, preview_bits)});
    }
    if (with_minimap) {
        members.push_back(
            {"war3mapMap.blp", minimap_blp(landscape_pixels(256, 256, seed), 256, 256)});
    }
    return members;
}

// Eight bytes of header, then 16 per icon, so three icons give 56 bytes. No field ends are
// recorded.
std::vector<std::uint8_t> minimap_icons_member(const std::vector<SampleIcon>& icons) {
    FieldWriter out(nullptr);
    out.int32(0);
    out.int32(static_cast<std::uint32_t>(icons.size()));
    for (const SampleIcon& icon : icons) {
        out.int32(static_cast<std::uint32_t>(icon.type));
        out.int32(static_cast<std::uint32_t>(icon.x));
        out.int32(static_cast<std::uint32_t>(icon.y));
        out.byte(icon.blue);
        out.byte(icon.green);
        out.byte(icon.red);
        out.byte(0xff);
    }
    return out.take();
}

// Player colours repeat after twelve players through the modulo.
std::vector<SampleIcon> spread_icons(int players, int mines, int neutrals) {
    // The game's first player colours, as red, green, blue.
    static constexpr std::array<std::array<std::uint8_t, 3>, 12> player_colours{{
        {0xff, 0x03, 0x03},
        {0x00, 0x42, 0xff},
        {0x1c, 0xe6, 0xb9},
        {0x54, 0x00, 0x81},
        {0xff, 0xfc, 0x01},
        {0xfe, 0x8a, 0x0e},
        {0x20, 0xc0, 0x00},
        {0xe5, 0x5b, 0xb0},
        {0x95, 0x96, 0x97},
        {0x7e, 0xbf, 0xf1},
        {0x10, 0x62, 0x46},
        {0x4e, 0x2a, 0x04},
    }};
    // Cells of a grid of 8 x 8 cells of 32 pixels, visited in a scattered order (13 is prime to
    // 64), so no two of the first 64 marks share a cell.
    std::vector<SampleIcon> icons;
    // `placed` is shared by all three loops, so mines and neutrals continue the cell sequence
    // after the players. The 65th mark returns to cell 0.
    int placed = 0;
    auto next_place = [&placed](SampleIcon icon) {
        // placed 0 gives cell 0 at (16, 16), placed 1 gives cell 13 at (176, 48), and placed 2
        // gives cell 26 at (80, 112).
        const int cell = (placed++ * 13) % 64;
        icon.x = 16 + 32 * (cell % 8);
        icon.y = 16 + 32 * (cell / 8);
        return icon;
    };
    for (int player = 0; player < players; ++player) {
        const auto& colour =
            player_colours[static_cast<std::size_t>(player) % player_colours.size()];
        icons.push_back(next_place({2, 0, 0, colour[0], colour[1], colour[2]}));
    }
    for (int mine = 0; mine < mines; ++mine) {
        icons.push_back(next_place({0, 0, 0, 0xff, 0xff, 0xff}));
    }
    for (int neutral = 0; neutral < neutrals; ++neutral) {
        icons.push_back(next_place({1, 0, 0, 0xff, 0xff, 0xff}));
    }
    return icons;
}

namespace {

// The map info of a sample map named `name` for `players` players, of the format `version`.
std::vector<std::uint8_t> sample_map_info(std::int32_t version, const std::string& name,
                                          char tileset, int players) {
    SampleMapInfo info;
    info.format_version = version;
    info.name = name;
    info.author = "Keldra";
    // "TRIGSTR_002" refers to entry 2 of the war3map.wts that sample_trigger_strings writes
    // alongside.
    info.description = "TRIGSTR_002";
    info.players_recommended = "Up to " + std::to_string(players) + " players";
    info.tileset = tileset;
    // Drops the two default players so the map has exactly `players` slots, each controller 1.
    info.players.clear();
    for (int player = 1; player <= players; ++player) {
        info.players.push_back({1, "Player " + std::to_string(player)});
    }
    return map_info_member(info);
}

// The trigger strings of a sample map: its name as entry 1, its description as entry 2.
std::vector<std::uint8_t> sample_trigger_strings(const std::string& map_name) {
    // Uses the defaults: CR LF line ends and a byte-order mark.
    return trigger_strings_member(
        {{1, map_name},
         {2, "A sample map made by Keldra.\r\n|cffff8000Have fun|r|nand good luck."}});
}

// Maps that start with the archive, as recent editors and build tools write them: the list takes
// their names from the map info. Returns how many were written.
int write_samples_without_header(const std::string& folder, std::uint32_t seed) {
    // All three use format 31, tileset 'L' and two players in the map info, whatever the file name
    // says. Their seeds continue from the caller's.
    struct Sample {
        const char* file_name;
        const char* map_info_name;  // nullptr: no map info at all
        const char* trigger_string; // entry 1, or nullptr for a name written out in the map info
    };
    static constexpr Sample samples[] = {
        {"(2)Reforged Arena.w3x", "TRIGSTR_001", "|cff80c0ffReforged|r Arena"},
        {"(4)无头之城.w3x", "|cffffcc00无头|r之城", nullptr},
        {"(2)NoMapInfo.w3m", nullptr, nullptr},
    };
    int written = 0;
    for (const Sample& sample : samples) {
        std::vector<ArchiveMember> members = landscape_members(seed++, 24, true);
        if (sample.map_info_name != nullptr) {
            members.push_back({"war3map.w3i", sample_map_info(31, sample.map_info_name, 'L', 2)});
            // With no entry text given, entry 1 is written empty, so the name comes only from the
            // map info.
            const std::string entry = sample.trigger_string ? sample.trigger_string : "";
            members.push_back({"war3map.wts", sample_trigger_strings(entry)});
        }
        if (write_map_file_without_header(folder + "/" + sample.file_name, members)) {
            ++written;
        }
    }
    return written;
}

} // namespace

// Ten header maps use seeds 1 to 10 and the three headerless ones use 11 to 13; the header-only
// file is last, for 14 when all succeed. The header carries `map_name` with flags 0, while the map
// info names the map through entry 1 of the trigger strings.
int write_sample_folder(const std::string& folder) {
    struct Sample {
        const char* file_name;
        const char* map_name;
        unsigned preview_bits;
        bool with_minimap;
        std::int32_t format_version; // of its war3map.w3i; 0 for none
        char tileset;
        int players;
    };
    static constexpr Sample samples[] = {
        {"(2)EchoIsles.w3x", "|cff00ff00Echo Isles|r", 24, true, 25, 'L', 2},
        {"(4)TwistedMeadows.w3x", "|cffffcc00Twisted|r Meadows", 32, true, 25, 'F', 4},
        {"(2)冰封王座.w3x", "冰封王座 v1.0", 24, true, 18, 'N', 2},
        {"(8)守卫雅典娜.w3x", "|cffff0000守卫|r|cff0080ff雅典娜|r", 24, true, 28, 'Y', 8},
        {"(6)Korean.w3m", "한국어 지도", 24, true, 31, 'V', 6},
        {"(4)Lost Temple.w3m", "Lost Temple", 24, true, 25, 'L', 4},
        {"(3)MinimapOnly.w3x", "只有小地图", 0, true, 33, 'X', 3},
        {"(3)PreviewOnly.w3x", "Preview |cff8080ffOnly|r", 24, false, 8, 'A', 3},
        {"(1)NoPictures.w3x", "没有图片", 0, false, 0, 'L', 1},
        {"(2)TurtleRock.w3m", "Turtle Rock", 32, true, 32, 'B', 2},
    };
    int written = 0;
    std::uint32_t seed = 1;
    for (const Sample& sample : samples) {
        const std::string path = folder + "/" + sample.file_name;
        std::vector<ArchiveMember> members =
            landscape_members(seed++, sample.preview_bits, sample.with_minimap);
        // Only a sample with a minimap and no preview gets minimap icons: its start locations, 4
        // mines and 3 neutral buildings.
        if (sample.preview_bits == 0 && sample.with_minimap) {
            members.push_back(
                {"war3map.mmp", minimap_icons_member(spread_icons(sample.players, 4, 3))});
        }
        // A format version of 0 means neither war3map.w3i nor war3map.wts is added.
        if (sample.format_version != 0) {
            members.push_back({"war3map.w3i", sample_map_info(sample.format_version, "TRIGSTR_001",
                                                              sample.tileset, sample.players)});
            members.push_back({"war3map.wts", sample_trigger_strings(sample.map_name)});
        }
        if (write_map_file(path, sample.map_name, members)) {
            ++written;
        }
    }
    written += write_samples_without_header(folder, seed);
    // A file with a map's name and header whose archive is missing: listed, no pictures.
    const std::vector<std::uint8_t> broken = map_header_block("损坏的地图");
    const auto result = keldra::write_new_file(folder + "/(2)Broken.w3x", broken);
    // Counted only when every byte of the 512-byte block was written.
    if (result && *result == broken.size()) {
        ++written;
    }
    return written;
}

} // namespace keldra
