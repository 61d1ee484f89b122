#include "platform/archive_member.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <unistd.h>

namespace keldra {
namespace {

// A map's members are read in milliseconds; the window must never wait long for a stalled one.
constexpr std::chrono::seconds ui_limit(2);
constexpr std::chrono::seconds background_limit(10);

MapReaderClient& reader(ReaderLane lane) {
    static MapReaderClient ui("ui", ui_limit);
    static MapReaderClient background("background", background_limit);
    return lane == ReaderLane::ui ? ui : background;
}

std::string installed_reader_program() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        std::string beside = (self.parent_path() / "keldra-map-reader").string();
        if (::access(beside.c_str(), X_OK) == 0) {
            return beside;
        }
    }
    return KELDRA_MAP_READER_BUILD_PATH;
}

struct ProgramChoice {
    std::mutex mutex;
    std::string program = installed_reader_program();
};

ProgramChoice& program_choice() {
    static ProgramChoice choice;
    return choice;
}

} // namespace

std::vector<std::uint8_t> read_archive_member(const std::string& map_path,
                                              const std::string& member_name, std::size_t max_size,
                                              ReaderLane lane) {
    return reader(lane).read(map_reader_program(), map_path, member_name,
                             std::min(max_size, max_archive_member_size));
}

std::vector<std::vector<std::uint8_t>>
read_archive_members(const std::vector<std::string>& map_paths, const std::string& member_name,
                     std::size_t max_size, ReaderLane lane) {
    std::vector<MapReaderClient::Request> requests;
    requests.reserve(map_paths.size());
    for (const std::string& map_path : map_paths) {
        requests.push_back({map_path, member_name, std::min(max_size, max_archive_member_size)});
    }
    return reader(lane).read_many(map_reader_program(), requests);
}

std::string map_reader_program() {
    ProgramChoice& choice = program_choice();
    const std::scoped_lock lock(choice.mutex);
    return choice.program;
}

void use_map_reader_program(const std::string& program) {
    {
        ProgramChoice& choice = program_choice();
        const std::scoped_lock lock(choice.mutex);
        choice.program = program;
    }
    restart_map_reader(ReaderLane::ui);
    restart_map_reader(ReaderLane::background);
}

MapReaderStatus map_reader_status(ReaderLane lane) {
    return reader(lane).status();
}

void restart_map_reader(ReaderLane lane) {
    reader(lane).restart();
}

} // namespace keldra
