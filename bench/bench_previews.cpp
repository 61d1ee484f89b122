// How long a selection takes to show its map's pictures. Prints one "figure: value" line per
// figure; exits 1 when a bound is missed.
//
// 50 selections over generated maps (256 x 256 32-bit preview, 256 x 256 JPEG-content minimap),
// each timed from the trigger to both pictures stored and decoded as the picture boxes decode
// them, with the real converter written out and run as a process: median <= 30 ms, slowest
// <= 100 ms. The floor is the same work in this process without the converter process (the
// members read, the minimap decoded by the converter's own code, both encoded as BMP); the ratio
// to it is printed.
//
// Then, with the tests' reader build (the same reader with requests that misbehave on demand),
// the background lane is stuck on a map that holds its reader, and 20 selections are timed again:
// the slowest must stay <= 100 ms, as the pictures have a reader of their own. Last, the start-up
// of a fresh reader (spawn and exec, confinement, first answer) is printed, beside a warm read.
#include "apps/converter_program.h"
#include "bench_timing.h"
#include "converter/blp_reader.h"
#include "converter/tga.h"
#include "platform/archive_member.h"
#include "previews/preview_pipeline.h"
#include "previews/tga_picture.h"
#include "sample_maps/sample_maps.h"

#include <QCoreApplication>
#include <QImage>
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

namespace {

using keldra::bench::Clock;
using keldra::bench::elapsed_ms;
using keldra::bench::median;
namespace fs = std::filesystem;

constexpr int maps = 10;
constexpr int selections = 50;
constexpr double median_bound_ms = 30.0;
constexpr double slowest_bound_ms = 100.0;
constexpr int stuck_selections = 20;
constexpr double stuck_slowest_bound_ms = 100.0;
constexpr int reader_starts = 10;

QByteArray to_qbytes(const std::vector<std::uint8_t>& bytes) {
    return {reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size())};
}

// What the picture boxes do with stored bytes: decode them for drawing.
void store_as_the_boxes_do(const keldra::MapPictures& pictures) {
    const QImage preview = QImage::fromData(pictures.preview);
    const QImage minimap = QImage::fromData(pictures.minimap);
    if (preview.isNull() || minimap.isNull()) {
        std::fprintf(stderr, "bench_previews: a picture did not decode\n");
        std::exit(2);
    }
}

// The in-process floor: everything but writing and running the converter.
keldra::MapPictures read_in_process(const std::string& map_path) {
    keldra::MapPictures pictures;
    pictures.preview =
        keldra::tga_to_bmp(to_qbytes(keldra::read_archive_member(map_path, "war3mapPreview.tga")));
    const std::vector<std::uint8_t> blp = keldra::read_archive_member(map_path, "war3mapMap.blp");
    pictel::BlpInfo info;
    std::vector<std::uint8_t> pixels(pictel::decode_blp(blp, {}, &info));
    pictel::decode_blp(blp, pixels, nullptr);
    const std::size_t row_bytes = std::size_t{info.width} * 4;
    std::vector<std::uint8_t> bottom_up;
    bottom_up.reserve(pixels.size());
    for (std::uint32_t row = info.height; row-- > 0;) {
        bottom_up.insert(bottom_up.end(),
                         pixels.begin() + static_cast<std::ptrdiff_t>(row * row_bytes),
                         pixels.begin() + static_cast<std::ptrdiff_t>((row + 1) * row_bytes));
    }
    std::vector<std::uint8_t> tga(pictel::build_tga(bottom_up, info.width, info.height, 32, {}));
    pictel::build_tga(bottom_up, info.width, info.height, 32, tga);
    pictures.minimap = keldra::tga_to_bmp(to_qbytes(tga));
    return pictures;
}

std::size_t open_descriptors(pid_t pid) {
    std::error_code error;
    const fs::directory_iterator entries("/proc/" + std::to_string(pid) + "/fd", error);
    return error ? 0 : static_cast<std::size_t>(std::distance(entries, fs::directory_iterator()));
}

// Blocks the background lane's reader on `map` until the returned future's reader is killed.
std::future<std::vector<std::uint8_t>> stick_background_lane(const std::string& map) {
    auto stuck = std::async(std::launch::async,
                            [map] { return keldra::read_archive_member(map, "probe:hold-map"); });
    // The stuck reader holds its socket, /dev/null three times and the map.
    for (;;) {
        const pid_t reader = keldra::map_reader_status(keldra::ReaderLane::background).running;
        if (reader > 0 && open_descriptors(reader) == 5) {
            return stuck;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Selections timed while the background lane is stuck; the slowest in ms.
double slowest_selection_while_stuck(keldra::PreviewPipeline& pipeline, std::size_t& selected,
                                     const std::vector<std::string>& paths) {
    const std::string real_reader = keldra::map_reader_program();
    keldra::use_map_reader_program(KELDRA_MAP_READER_PROBE_PATH);
    auto stuck = stick_background_lane(paths[0]);
    pipeline.show_map_pictures(); // the UI lane's reader starts here, outside the timing
    std::vector<double> stuck_ms;
    for (int i = 0; i < stuck_selections; ++i) {
        selected = static_cast<std::size_t>(i % maps);
        const auto start = Clock::now();
        pipeline.show_map_pictures();
        stuck_ms.push_back(elapsed_ms(start));
    }
    const bool still_stuck = stuck.wait_for(std::chrono::seconds(0)) == std::future_status::timeout;
    ::kill(keldra::map_reader_status(keldra::ReaderLane::background).running, SIGKILL);
    stuck.get();
    keldra::use_map_reader_program(real_reader);
    if (!still_stuck) {
        std::fprintf(stderr, "bench_previews: the background lane came loose\n");
        std::exit(2);
    }
    return *std::max_element(stuck_ms.begin(), stuck_ms.end());
}

// The median of a read that starts a fresh reader, and of one that finds it running.
std::pair<double, double> reader_start_and_warm_read_ms(const std::string& map) {
    std::vector<double> fresh;
    std::vector<double> warm;
    for (int i = 0; i < reader_starts; ++i) {
        keldra::restart_map_reader(keldra::ReaderLane::ui);
        for (std::vector<double>* times : {&fresh, &warm}) {
            const auto start = Clock::now();
            keldra::read_archive_member(map, "war3mapPreview.tga", keldra::max_archive_member_size,
                                        keldra::ReaderLane::ui);
            times->push_back(elapsed_ms(start));
        }
    }
    return {median(fresh), median(warm)};
}

} // namespace

int main(int argc, char* argv[]) {
    const QCoreApplication application(argc, argv);
    const fs::path folder =
        fs::temp_directory_path() / ("bench-previews-" + std::to_string(::getpid()));
    fs::create_directories(folder);
    std::vector<std::string> paths;
    for (int i = 0; i < maps; ++i) {
        paths.push_back((folder / ("map" + std::to_string(i) + ".w3x")).string());
        if (!keldra::write_map_file(paths.back(), "Map",
                                    keldra::landscape_members(i + 1, 32, true))) {
            std::fprintf(stderr, "bench_previews: cannot write %s\n", paths.back().c_str());
            return 2;
        }
    }

    const keldra::MinimapConverter converter(keldra::converter_program());
    std::size_t selected = 0;
    keldra::PreviewPipeline pipeline(
        converter, "placeholder",
        {.selected_map_path = [&] { return QByteArray::fromStdString(paths[selected]); },
         .store_pictures = store_as_the_boxes_do,
         .handle_waiting_events = [] { QCoreApplication::processEvents(); }});

    // One warm-up selection of each kind, so the first timed run does not pay for page faults.
    pipeline.show_map_pictures();
    store_as_the_boxes_do(read_in_process(paths[0]));

    std::vector<double> pipeline_ms;
    std::vector<double> floor_ms;
    for (int i = 0; i < selections; ++i) {
        selected = static_cast<std::size_t>(i % maps);
        auto start = Clock::now();
        pipeline.show_map_pictures();
        pipeline_ms.push_back(elapsed_ms(start));
        start = Clock::now();
        store_as_the_boxes_do(read_in_process(paths[selected]));
        floor_ms.push_back(elapsed_ms(start));
    }
    const double stuck_slowest_ms = slowest_selection_while_stuck(pipeline, selected, paths);
    const auto [fresh_reader_ms, warm_read_ms] = reader_start_and_warm_read_ms(paths[0]);
    std::error_code ignored;
    fs::remove_all(folder, ignored);

    const double median_ms = median(pipeline_ms);
    const double slowest_ms = *std::max_element(pipeline_ms.begin(), pipeline_ms.end());
    const double floor_median_ms = median(floor_ms);
    const bool within = median_ms <= median_bound_ms && slowest_ms <= slowest_bound_ms &&
                        stuck_slowest_ms <= stuck_slowest_bound_ms;
    std::printf("selection_to_pictures_median: %.2f ms (bound %.0f ms)\n", median_ms,
                median_bound_ms);
    std::printf("selection_to_pictures_slowest: %.2f ms (bound %.0f ms)\n", slowest_ms,
                slowest_bound_ms);
    std::printf("in_process_floor_median: %.2f ms\n", floor_median_ms);
    std::printf("ratio_to_floor: %.2f\n", median_ms / floor_median_ms);
    std::printf(
        "selection_to_pictures_slowest_with_background_lane_stuck: %.2f ms (bound %.0f ms)\n",
        stuck_slowest_ms, stuck_slowest_bound_ms);
    std::printf("fresh_reader_to_first_answer_median: %.2f ms\n", fresh_reader_ms);
    std::printf("warm_reader_answer_median: %.2f ms\n", warm_read_ms);
    std::printf("within_bounds: %s\n", within ? "yes" : "no");
    return within ? 0 : 1;
}
