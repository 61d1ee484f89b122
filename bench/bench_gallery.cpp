// How fast the picture grid fills, against making the same thumbnails one after another, and
// whether the window stays responsive and bounded meanwhile. Prints one "figure: value" line per
// figure; exits 1 when a bound is missed.
//
// 1. 1,000 generated maps in the grid of a 1280 x 800 window, from an empty thumbnail cache: the
//    time from choosing the folder until every tile has its picture (the view scrolled on a page
//    whenever the visible tiles have theirs, as a user looking at them would), against the floor
//    of the same reads, drawing and cache writes done one map after another in one thread without
//    a window: ratio <= 1.0.
// 2. the longest lateness of a 5 ms UI-thread timer during that fill: <= 50 ms.
// 3. a new window on the same folder with the cache full: from start-up until the visible tiles
//    show their pictures: <= 150 ms.
// 4. a folder of 20,000 maps shown in the grid: the longest UI-thread timer lateness from start-up
//    until the scan has ended and the first tiles show their pictures: <= 50 ms; then scrolled from
//    the first tile to the last: the window's memory above its baseline afterwards: <= 300 MiB.
#include "bench_folder.h"
#include "bench_timing.h"
#include "bench_window.h"
#include "contracts/global_state.h"
#include "previews/thumbnail_cache.h"
#include "sample_maps/sample_maps.h"
#include "shell/directory_box.h"
#include "shell/main_window.h"
#include "shell/map_grid.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QScrollBar>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using keldra::bench::Clock;
using keldra::bench::elapsed_ms;
namespace fs = std::filesystem;

constexpr double cold_ratio_bound = 1.0;
constexpr double stall_bound_ms = 50.0;
constexpr double warm_bound_ms = 150.0;
constexpr double memory_bound_mib = 300.0;
constexpr int timer_interval_ms = 5;
constexpr int gallery_maps = 1'000;
constexpr int large_folder_maps = 20'000;
constexpr int give_up_ms = 600'000;

std::string read_whole(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// `count` maps in `folder`: copies of a few generated maps, since making each with StormLib would
// take longer than the benchmark. Their pictures are drawn from their members all the same.
bool fill_folder(const fs::path& folder, int count, const std::vector<keldra::ArchiveMember>& kinds,
                 int variants) {
    fs::create_directories(folder);
    std::vector<std::string> models;
    for (int variant = 0; variant < variants; ++variant) {
        const fs::path model = folder.parent_path() / ("model" + std::to_string(variant) + ".w3x");
        if (!keldra::write_map_file(model.string(), "|cffffcc00画廊|r " + std::to_string(variant),
                                    kinds)) {
            return false;
        }
        models.push_back(read_whole(model));
        fs::remove(model);
    }
    for (int i = 0; i < count; ++i) {
        std::ofstream(folder / ("gallery" + std::to_string(i) + ".w3x"), std::ios::binary)
            << models[static_cast<std::size_t>(i) % models.size()];
    }
    return true;
}

std::vector<std::string> listed_maps(const fs::path& folder) {
    std::vector<std::string> paths;
    for (const auto& entry : fs::directory_iterator(folder)) {
        paths.push_back(entry.path().string());
    }
    return paths;
}

// The floor: every map's thumbnail looked up, drawn and stored one after another, in this thread.
double floor_ms(const fs::path& folder, const fs::path& cache_root) {
    const keldra::ThumbnailCache cache(cache_root.string());
    const std::vector<std::string> maps = listed_maps(folder);
    const auto start = Clock::now();
    int drawn = 0;
    for (const std::string& path : maps) {
        drawn += keldra::cached_map_thumbnail(cache, path).isNull() ? 0 : 1;
    }
    const double elapsed = elapsed_ms(start);
    return drawn == static_cast<int>(maps.size()) ? elapsed : -1;
}

long resident_kib() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0;
    long resident = 0;
    statm >> pages >> resident;
    return resident * (::sysconf(_SC_PAGESIZE) / 1024);
}

// Measures the UI thread's lateness while it lives.
class StallWatch {
public:
    StallWatch() {
        ticker_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticker_, &QTimer::timeout, [this] {
            const double late =
                static_cast<double>(since_tick_.nsecsElapsed()) / 1e6 - timer_interval_ms;
            longest_ms_ = std::max(longest_ms_, late);
            since_tick_.restart();
        });
        ticker_.start(timer_interval_ms);
        since_tick_.start();
    }
    double longest_ms() const { return longest_ms_; }

private:
    QTimer ticker_;
    QElapsedTimer since_tick_;
    double longest_ms_ = 0;
};

class GalleryWindow {
public:
    GalleryWindow(const fs::path& run_directory, const fs::path& folder) {
        std::ofstream(run_directory / "Keldra.ini")
            << "[目录：]\n目录：=" << folder.string() << "\n[查看：]\n缩略图：=1\n";
        window_ = std::make_unique<keldra::MainWindow>(
            state_, keldra::MainWindowDependencies{.archive_reader_available = true,
                                                   .dialogs = dialogs_,
                                                   .connection_test = offline_,
                                                   .settings_file = QByteArray::fromStdString(
                                                       (run_directory / "Keldra.ini").string()),
                                                   .first_start_folder = {},
                                                   .start_path = {},
                                                   .open_url = {},
                                                   .converter_program = {}});
        window_->resize(1280, 800);
        window_->show();
    }
    keldra::MainWindow& window() { return *window_; }
    keldra::MapGrid& grid() {
        return *window_->findChild<keldra::MapGrid*>(QStringLiteral("缩略图框1"));
    }

    // The rows whose tiles the viewport shows now.
    std::vector<int> visible_rows() {
        keldra::MapGrid& view = grid();
        std::vector<int> rows;
        const QModelIndex first = view.indexAt(QPoint(0, 0));
        const QRect sight = view.viewport()->rect();
        for (int row = first.isValid() ? first.row() : 0; row < view.model()->rowCount(); ++row) {
            const QRect tile = view.visualRect(view.model()->index(row, 0));
            if (tile.top() >= sight.bottom()) {
                break;
            }
            rows.push_back(row);
        }
        return rows;
    }
    bool has_picture(int row) {
        return !grid().picture_of(window_->map_list_model().file_path(row)).isNull();
    }
    bool visible_tiles_shown() {
        const std::vector<int> rows = visible_rows();
        return !rows.empty() &&
               std::all_of(rows.begin(), rows.end(), [this](int row) { return has_picture(row); });
    }
    int tiles_with_pictures() {
        int count = 0;
        for (int row = 0; row < window_->map_list_model().row_count(); ++row) {
            count += has_picture(row) ? 1 : 0;
        }
        return count;
    }
    // Scrolls one page on when the visible tiles show their pictures; false at the end.
    bool scroll_on_when_shown() {
        QScrollBar* bar = grid().verticalScrollBar();
        if (!visible_tiles_shown()) {
            return true;
        }
        if (bar->value() >= bar->maximum()) {
            return false;
        }
        bar->setValue(bar->value() + bar->pageStep());
        return true;
    }

private:
    keldra::GlobalState state_;
    keldra::bench::SilentDialogs dialogs_;
    keldra::bench::Offline offline_;
    std::unique_ptr<keldra::MainWindow> window_;
};

// Runs the event loop until `done` holds; false when the limit ran out first. Waits for events
// instead of polling, so the benchmark's own loop takes no processor time from the workers.
template <typename Done> bool run_until(Done done) {
    QTimer wake_up; // an event at least every few milliseconds, whatever else happens
    wake_up.start(timer_interval_ms);
    const auto start = Clock::now();
    while (!done()) {
        if (elapsed_ms(start) > give_up_ms) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

} // namespace

int main(int argc, char* argv[]) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    const keldra::bench::ScratchFolder bench;
    if (bench.path().empty()) {
        std::perror("mkdtemp");
        return 2;
    }
    // The thumbnails go to the benchmark's own cache, never the user's.
    ::setenv("XDG_CACHE_HOME", (bench.path() / "cache").c_str(), 1);
    QApplication application(argc, argv);
    std::printf("bench_folder: %s\n", bench.path().c_str());
    const fs::path run_directory = bench.path() / "run";
    fs::create_directories(run_directory);
    const fs::path gallery = bench.path() / "gallery";
    if (!fill_folder(gallery, gallery_maps, keldra::landscape_members(1, 24, true), 8)) {
        std::printf("gallery_maps_written: no\n");
        return 1;
    }
    for (const std::string& path : listed_maps(gallery)) {
        read_whole(path); // the floor and the window both read from the page cache
    }
    const double floor = floor_ms(gallery, bench.path() / "floor-cache" / "thumbnails");
    if (floor < 0) {
        std::printf("floor_drew_every_map: no\n");
        return 1;
    }

    bool bounds_kept = true;
    double cold_ms = 0;
    double longest_stall_ms = 0;
    {
        fs::create_directories(bench.path() / "empty");
        GalleryWindow shown(run_directory, bench.path() / "empty");
        shown.window().start_up();
        run_until([] { return true; });
        StallWatch stalls;
        const auto start = Clock::now();
        shown.window()
            .findChild<keldra::DirectoryBox*>(QStringLiteral("目录框1"))
            ->set_path(QByteArray::fromStdString(gallery.string()));
        shown.window().directory_chosen();
        // Every tile was shown with its picture before the view scrolled past it; at the end the
        // grid must still hold them all.
        const bool filled = run_until([&] {
            const bool at_the_end = !shown.scroll_on_when_shown();
            return at_the_end && shown.window().map_list_model().row_count() == gallery_maps &&
                   shown.tiles_with_pictures() == gallery_maps;
        });
        cold_ms = elapsed_ms(start);
        longest_stall_ms = stalls.longest_ms();
        if (!filled) {
            std::printf("cold_fill_completed: no (%d tiles)\n", shown.tiles_with_pictures());
            return 1;
        }
    }
    const double ratio = cold_ms / floor;
    std::printf("floor_1000_thumbnails_one_thread: %.1f ms\n", floor);
    std::printf("grid_cold_fill_1000_maps: %.1f ms\n", cold_ms);
    std::printf("cold_fill_to_floor_ratio: %.2f (bound %.1f)\n", ratio, cold_ratio_bound);
    std::printf("longest_ui_stall_cold_fill: %.1f ms (bound %.0f ms)\n", longest_stall_ms,
                stall_bound_ms);
    bounds_kept = bounds_kept && ratio <= cold_ratio_bound && longest_stall_ms <= stall_bound_ms;

    double warm_ms = 0;
    {
        GalleryWindow shown(run_directory, gallery);
        const auto start = Clock::now();
        shown.window().start_up();
        const bool shown_all = run_until([&] { return shown.visible_tiles_shown(); });
        warm_ms = elapsed_ms(start);
        if (!shown_all) {
            std::printf("warm_visible_tiles_shown: no\n");
            return 1;
        }
    }
    std::printf("grid_warm_visible_tiles: %.1f ms (bound %.0f ms)\n", warm_ms, warm_bound_ms);
    bounds_kept = bounds_kept && warm_ms <= warm_bound_ms;

    const fs::path large = bench.path() / "large";
    const std::vector<std::uint8_t> small_preview =
        keldra::preview_tga(keldra::landscape_pixels(64, 64, 3), 64, 64, 24);
    if (!fill_folder(large, large_folder_maps, {{"war3mapPreview.tga", small_preview}}, 4)) {
        std::printf("large_folder_written: no\n");
        return 1;
    }
    {
        GalleryWindow shown(run_directory, large);
        const StallWatch stalls;
        shown.window().start_up();
        if (!run_until([&] {
                return shown.window().map_list_model().row_count() == large_folder_maps &&
                       shown.visible_tiles_shown();
            })) {
            std::printf("large_folder_shown: no\n");
            return 1;
        }
        std::printf("longest_ui_stall_grid_scan_20000_maps: %.1f ms (bound %.0f ms)\n",
                    stalls.longest_ms(), stall_bound_ms);
        bounds_kept = bounds_kept && stalls.longest_ms() <= stall_bound_ms;
        const long baseline_kib = resident_kib();
        const bool scrolled = run_until([&] { return !shown.scroll_on_when_shown(); });
        run_until([&] { return shown.visible_tiles_shown(); });
        const double grown_mib = static_cast<double>(resident_kib() - baseline_kib) / 1024.0;
        if (!scrolled) {
            std::printf("large_folder_scrolled: no\n");
            return 1;
        }
        std::printf("memory_after_scrolling_20000_maps: %.1f MiB above baseline (bound %.0f MiB)\n",
                    grown_mib, memory_bound_mib);
        bounds_kept = bounds_kept && grown_mib <= memory_bound_mib;
    }
    return bounds_kept ? 0 : 1;
}
