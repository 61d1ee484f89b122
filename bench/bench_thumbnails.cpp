// How long one keldra-thumbnailer process takes per map, and how much memory it needs. Prints one
// "figure: value" line per figure; exits 1 when a bound is missed.
//
// 200 generated maps, a third each with a preview, with a minimap only, and with a minimap and 20
// icons. Each map gets its own `keldra-thumbnailer -s 256` process. The floor is the same work
// done in this one process: the archive reads, decoding, drawing, scaling, PNG encoding and the
// written file, map by map. Bound: the processes' median at most 2 x the floor's median + 10 ms
// (what a process start, its libraries and its own archive reader cost). Memory: the largest
// peak resident size of one run, from wait4, above that of a run that only prints its usage line,
// at most 64 MiB.
#include "bench_folder.h"
#include "bench_timing.h"
#include "platform/whole_files.h"
#include "previews/map_thumbnail.h"
#include "sample_maps/sample_maps.h"

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using keldra::bench::Clock;
using keldra::bench::elapsed_ms;
using keldra::bench::median;
namespace fs = std::filesystem;

constexpr int maps = 200;
constexpr int size = 256;
constexpr double bound_ratio = 2.0;
constexpr double bound_allowance_ms = 10.0;
constexpr double memory_bound_kib = 64.0 * 1024;

// The members of map `index`: preview, minimap only, or minimap with 20 icons, in turn. Ten
// landscapes are enough to keep the maps apart.
std::vector<keldra::ArchiveMember> thumbnail_members(int index) {
    const auto seed = static_cast<std::uint32_t>(index % 10 + 1);
    switch (index % 3) {
    case 0:
        return keldra::landscape_members(seed, 24, true);
    case 1:
        return keldra::landscape_members(seed, 0, true);
    default: {
        auto members = keldra::landscape_members(seed, 0, true);
        members.push_back(
            {"war3map.mmp", keldra::minimap_icons_member(keldra::spread_icons(4, 8, 8))});
        return members;
    }
    }
}

struct ProcessRun {
    bool succeeded = false;
    double ms = 0;
    long peak_kib = 0;
};

ProcessRun run_thumbnailer(const std::vector<std::string>& arguments) {
    std::vector<std::string> owned{KELDRA_THUMBNAILER_PATH};
    owned.insert(owned.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : owned) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    ProcessRun run;
    const Clock::time_point start = Clock::now();
    pid_t child = 0;
    const int spawned =
        posix_spawn(&child, owned.front().c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        return run;
    }
    int status = 0;
    rusage usage{};
    const bool waited = ::wait4(child, &status, 0, &usage) == child;
    run.ms = elapsed_ms(start);
    run.succeeded = waited && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    run.peak_kib = usage.ru_maxrss;
    return run;
}

// The thumbnailer's work in this process; false when any step fails.
bool thumbnail_here(const std::string& map, const std::string& output) {
    const auto picture = keldra::draw_map_picture(map);
    if (!picture) {
        return false;
    }
    const auto png = keldra::thumbnail_png(keldra::scale_to_fit(*picture, size));
    if (!png) {
        return false;
    }
    return keldra::replace_file(output, std::as_bytes(std::span(png->constData(), png->size())),
                                keldra::Durability::unflushed);
}

void print_figure(const char* name, double value, const char* unit) {
    std::printf("%s: %.2f%s\n", name, value, unit);
}

} // namespace

int main() {
    const keldra::bench::ScratchFolder folder;
    std::vector<std::string> paths;
    for (int i = 0; i < maps; ++i) {
        const std::string path = (folder.path() / ("map-" + std::to_string(i) + ".w3x")).string();
        if (!keldra::write_map_file(path, "Map " + std::to_string(i), thumbnail_members(i))) {
            std::fprintf(stderr, "bench_thumbnails: cannot write %s\n", path.c_str());
            return 1;
        }
        paths.push_back(path);
    }
    const std::string output = (folder.path() / "thumbnail.png").string();

    // Warm-up: the files in the page cache, this process's archive reader started.
    for (int i = 0; i < 10; ++i) {
        thumbnail_here(paths[static_cast<std::size_t>(i)], output);
        run_thumbnailer({"-s", std::to_string(size), paths[static_cast<std::size_t>(i)], output});
    }

    std::vector<double> floor_ms;
    std::vector<double> process_ms;
    long peak_kib = 0;
    for (const std::string& path : paths) {
        const Clock::time_point start = Clock::now();
        if (!thumbnail_here(path, output)) {
            std::fprintf(stderr, "bench_thumbnails: no picture drawn for %s\n", path.c_str());
            return 1;
        }
        floor_ms.push_back(elapsed_ms(start));
        const ProcessRun run = run_thumbnailer({"-s", std::to_string(size), path, output});
        if (!run.succeeded) {
            std::fprintf(stderr, "bench_thumbnails: keldra-thumbnailer failed on %s\n",
                         path.c_str());
            return 1;
        }
        process_ms.push_back(run.ms);
        peak_kib = std::max(peak_kib, run.peak_kib);
    }
    // A run that loads the same libraries and stops at its usage line.
    const ProcessRun trivial = run_thumbnailer({});

    const double floor_median = median(floor_ms);
    const double process_median = median(process_ms);
    const double bound_ms = bound_ratio * floor_median + bound_allowance_ms;
    const double memory_above_kib = static_cast<double>(peak_kib - trivial.peak_kib);
    print_figure("maps", maps, "");
    print_figure("floor median", floor_median, " ms");
    print_figure("process median", process_median, " ms");
    print_figure("process slowest", *std::max_element(process_ms.begin(), process_ms.end()), " ms");
    print_figure("process median bound", bound_ms, " ms");
    print_figure("peak memory of one run", static_cast<double>(peak_kib) / 1024, " MiB");
    print_figure("peak memory of a trivial run", static_cast<double>(trivial.peak_kib) / 1024,
                 " MiB");
    print_figure("peak memory above trivial", memory_above_kib / 1024, " MiB");
    print_figure("peak memory bound", memory_bound_kib / 1024, " MiB");
    bool within = true;
    if (process_median > bound_ms) {
        std::printf("bound missed: process median over %.2f ms\n", bound_ms);
        within = false;
    }
    if (memory_above_kib > memory_bound_kib) {
        std::printf("bound missed: peak memory over the trivial run's by more than 64 MiB\n");
        within = false;
    }
    return within ? 0 : 1;
}
