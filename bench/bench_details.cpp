// How long `keldra-list --details` takes over a folder of 1,000 maps. Prints one "figure: value"
// line per figure; exits 1 when the bound is missed.
//
// Every generated map carries a map info member whose texts refer to trigger strings, so each map
// costs two archive opens and member reads. The floor is exactly those opens and reads, done bare
// in this process (read_archive_member on both members of every map); the whole keldra-list run,
// process start, scan, headers, parsing and JSON included, may take at most 1.5 times the floor.
// Each side runs several times after a warm-up, interleaved. The bound holds for the fastest run of
// each side: the machine is shared, and a run that other processes delayed says nothing about
// keldra-list. Medians, and the processor time each side used, are printed beside it.
#include "bench_timing.h"
#include "platform/archive_member.h"
#include "sample_maps/sample_maps.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace {

using keldra::bench::Clock;
using keldra::bench::elapsed_ms;
using keldra::bench::median;
namespace fs = std::filesystem;

constexpr int maps = 1000;
constexpr int runs = 9;
constexpr double bound_ratio = 1.5;
constexpr std::size_t member_limit = std::size_t{4} * 1024 * 1024;

double process_cpu_ms() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1000.0 + static_cast<double>(now.tv_nsec) / 1e6;
}

double cpu_ms(const rusage& usage) {
    const auto ms = [](const timeval& time) {
        return static_cast<double>(time.tv_sec) * 1000.0 +
               static_cast<double>(time.tv_usec) / 1000.0;
    };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

double fastest(const std::vector<double>& values) {
    return *std::min_element(values.begin(), values.end());
}

std::vector<keldra::ArchiveMember> details_members(int index) {
    keldra::SampleMapInfo info;
    info.format_version = index % 2 == 0 ? 25 : 31;
    info.name = "TRIGSTR_001";
    info.author = "Bench";
    info.description = "TRIGSTR_002";
    info.players_recommended = "2v2";
    const std::vector<std::pair<std::int64_t, std::string>> strings = {
        {1, "|cff00ff00Map " + std::to_string(index) + "|r"},
        {2, "A generated map for the benchmark.\r\nSecond line|nthird line."},
        {3, std::string(2000, 'x')},
    };
    return {{"war3map.w3i", keldra::map_info_member(info)},
            {"war3map.wts", keldra::trigger_strings_member(strings)}};
}

// The floor: both members of every map read bare in this process. Returns the bytes read, so the
// work cannot be skipped.
std::size_t read_members_bare(const std::vector<std::string>& paths) {
    std::size_t total = 0;
    for (const std::string& path : paths) {
        total += keldra::read_archive_member(path, "war3map.w3i", member_limit).size();
        total += keldra::read_archive_member(path, "war3map.wts", member_limit).size();
    }
    return total;
}

// Runs keldra-list --details on `folder` with its output in `output`; true on exit code 0.
// `cpu_used_ms` receives the processor time the run used.
bool run_keldra_list(const std::string& folder, const std::string& output, double& cpu_used_ms) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    std::string program = KELDRA_LIST_PATH;
    std::string option = "--details";
    std::string argument = folder;
    char* argv[] = {program.data(), option.data(), argument.data(), nullptr};
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    rusage usage{};
    const bool ended = spawned == 0 && ::wait4(child, &status, 0, &usage) == child;
    cpu_used_ms = cpu_ms(usage);
    return ended && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Lines of the output that carry details (a "name" key).
int lines_with_details(const std::string& output) {
    std::ifstream file(output);
    int count = 0;
    for (std::string line; std::getline(file, line);) {
        count += line.find("\"name\":") != std::string::npos ? 1 : 0;
    }
    return count;
}

} // namespace

int main() {
    const fs::path scratch =
        fs::temp_directory_path() / ("bench-details-" + std::to_string(::getpid()));
    const fs::path folder = scratch / "maps";
    fs::create_directories(folder);
    std::vector<std::string> paths;
    for (int i = 0; i < maps; ++i) {
        paths.push_back((folder / ("(4)map" + std::to_string(i) + ".w3x")).string());
        if (!keldra::write_map_file(paths.back(), "Map " + std::to_string(i), details_members(i))) {
            std::fprintf(stderr, "bench_details: cannot write %s\n", paths.back().c_str());
            return 2;
        }
    }
    const std::string output = (scratch / "details.jsonl").string();

    // Warm-up of each side, which also checks that every map gave its details.
    const std::size_t bytes = read_members_bare(paths);
    double cpu_used_ms = 0;
    if (!run_keldra_list(folder.string(), output, cpu_used_ms) ||
        lines_with_details(output) != maps) {
        std::fprintf(stderr, "bench_details: keldra-list did not list every map's details\n");
        return 2;
    }

    std::vector<double> list_ms;
    std::vector<double> list_cpu_ms;
    std::vector<double> floor_ms;
    std::vector<double> floor_cpu_ms;
    for (int run = 0; run < runs; ++run) {
        auto start = Clock::now();
        run_keldra_list(folder.string(), output, cpu_used_ms);
        list_ms.push_back(elapsed_ms(start));
        list_cpu_ms.push_back(cpu_used_ms);
        start = Clock::now();
        const double cpu_start = process_cpu_ms();
        if (read_members_bare(paths) != bytes) {
            std::fprintf(stderr, "bench_details: the bare reads changed\n");
            return 2;
        }
        floor_cpu_ms.push_back(process_cpu_ms() - cpu_start);
        floor_ms.push_back(elapsed_ms(start));
    }
    std::error_code ignored;
    fs::remove_all(scratch, ignored);

    const double ratio = fastest(list_ms) / fastest(floor_ms);
    const bool within = ratio <= bound_ratio;
    std::printf("maps: %d\n", maps);
    std::printf("keldra_list_details_fastest: %.1f ms\n", fastest(list_ms));
    std::printf("bare_opens_and_reads_fastest: %.1f ms\n", fastest(floor_ms));
    std::printf("ratio_to_floor: %.2f (bound %.1f)\n", ratio, bound_ratio);
    std::printf("keldra_list_details_median: %.1f ms\n", median(list_ms));
    std::printf("bare_opens_and_reads_median: %.1f ms\n", median(floor_ms));
    std::printf("median_ratio: %.2f\n", median(list_ms) / median(floor_ms));
    std::printf("keldra_list_details_cpu_median: %.1f ms\n", median(list_cpu_ms));
    std::printf("bare_opens_and_reads_cpu_median: %.1f ms\n", median(floor_cpu_ms));
    std::printf("within_bounds: %s\n", within ? "yes" : "no");
    return within ? 0 : 1;
}
