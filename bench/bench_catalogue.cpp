// How the main window's folder scan compares with reading the folder bare, and whether the window
// stays responsive meanwhile. Prints one "figure: value" line per figure; exits 1 when a bound is
// missed.
//
// 1. scan time of 10,000 maps + 1,000 other files, from restart to the count in `标签2`, against a
//    bare loop listing the folder and reading the first 520 bytes of each file (warm cache,
//    medians): ratio <= 1.5.
// 2. the longest lateness of a 5 ms UI-thread timer during that scan: <= 50 ms.
// 3. scan time of 10,000 maps that start with the archive (a map info member only), named from
//    their map info by the reader process, from restart to the count in `标签2`, against the floor
//    of the same archive opens and map info reads done one after another with StormLib in this
//    process (medians): ratio <= 1.5; the longest UI-thread timer lateness meanwhile: <= 50 ms.
//    The same reads through the reader process, one after another, are printed beside them.
// 4. the same scan with 100,000 maps: completes, stall bound kept, peak memory printed.
#include "bench_folder.h"
#include "bench_timing.h"
#include "bench_window.h"
#include "catalogue/map_header.h"
#include "contracts/global_state.h"
#include "contracts/user_dialogs.h"
#include "details/map_info.h"
#include "platform/archive_member.h"
#include "platform/temp_folder.h"
#include "platform/text_encoding.h"
#include "sample_maps/sample_maps.h"
#include "shell/connection_test.h"
#include "shell/directory_box.h"
#include "shell/main_window.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QTimer>
#include <StormLib.h>
#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

using keldra::bench::Clock;
using keldra::bench::median;
namespace fs = std::filesystem;

constexpr double ratio_bound = 1.5;
constexpr double stall_bound_ms = 50.0;
constexpr int timer_interval_ms = 5;
constexpr int runs = 5;

void write_file(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

void fill_folder(const fs::path& folder, int maps, int others) {
    fs::create_directories(folder);
    for (int i = 0; i < maps; ++i) {
        const std::string name = "地图 " + std::to_string(i);
        std::string bytes("HM3W\0\0\0\0", 8);
        bytes += "|cffff0000" + name + "|r";
        bytes.push_back('\0');
        bytes.append(600, 'x');
        write_file(folder / ("map" + std::to_string(i) + (i % 2 == 0 ? ".w3x" : ".w3m")), bytes);
    }
    for (int i = 0; i < others; ++i) {
        write_file(folder / ("readme" + std::to_string(i) + ".txt"), std::string(700, 'r'));
    }
}

// The bare loop: list the folder, read the first 520 bytes of each entry.
double bare_loop_ms(const fs::path& folder) {
    const auto start = Clock::now();
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) {
        return -1;
    }
    std::array<char, 520> buffer{};
    long total = 0;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.') {
            continue;
        }
        const int fd = ::openat(::dirfd(dir), entry->d_name, O_RDONLY | O_CLOEXEC);
        if (fd >= 0) {
            total += ::read(fd, buffer.data(), buffer.size());
            ::close(fd);
        }
    }
    ::closedir(dir);
    const double elapsed = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    return total > 0 ? elapsed : -1;
}

// Fills `folder` with `count` maps that start with the archive and hold only a map info: copies of
// one generated archive, since making each with StormLib would take longer than the benchmark.
bool fill_headerless_folder(const fs::path& folder, int count) {
    fs::create_directories(folder);
    keldra::SampleMapInfo info;
    info.name = "|cffff8000无头|r地图";
    const fs::path model = folder.parent_path() / "headerless-model.w3x";
    if (!keldra::write_map_file_without_header(model.string(),
                                               {{"war3map.w3i", keldra::map_info_member(info)}})) {
        return false;
    }
    std::ifstream in(model, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    fs::remove(model);
    for (int i = 0; i < count; ++i) {
        write_file(folder / ("headerless" + std::to_string(i) + ".w3x"), bytes);
    }
    return true;
}

// The paths of the entries of `folder` in listing order.
std::vector<std::string> listed_paths(const fs::path& folder) {
    std::vector<std::string> paths;
    for (const auto& entry : fs::directory_iterator(folder)) {
        paths.push_back(entry.path().string());
    }
    return paths;
}

template <bool (*close)(HANDLE)> struct StormCloser {
    void operator()(void* handle) const { close(handle); }
};
bool close_archive(HANDLE archive) {
    return SFileCloseArchive(archive);
}
bool close_member(HANDLE member) {
    return SFileCloseFile(member);
}
using StormArchive = std::unique_ptr<void, StormCloser<close_archive>>;
using StormMember = std::unique_ptr<void, StormCloser<close_member>>;

// The map info member of the archive at `path`, read with StormLib in this process.
std::vector<std::uint8_t> map_info_in_process(const std::string& path) {
    HANDLE archive_handle = nullptr;
    // Opened as the reader process opens it: without the list of names and the attributes,
    // which reading a member by name does not need.
    if (!SFileOpenArchive(path.c_str(), 0,
                          MPQ_OPEN_READ_ONLY | MPQ_OPEN_NO_LISTFILE | MPQ_OPEN_NO_ATTRIBUTES,
                          &archive_handle)) {
        return {};
    }
    const StormArchive archive(archive_handle);
    HANDLE member_handle = nullptr;
    if (!SFileOpenFileEx(archive.get(), "war3map.w3i", SFILE_OPEN_FROM_MPQ, &member_handle)) {
        return {};
    }
    const StormMember member(member_handle);
    const DWORD size = SFileGetFileSize(member.get(), nullptr);
    if (size == SFILE_INVALID_SIZE || size == 0) {
        return {};
    }
    std::vector<std::uint8_t> bytes(size);
    DWORD read = 0;
    SFileReadFile(member.get(), bytes.data(), size, &read, nullptr);
    return bytes;
}

// Lists `folder` and names each map from its map info, reading the member with `read_map_info`;
// returns the milliseconds taken, or -1 when a map gave no name.
template <typename ReadMapInfo>
double timed_map_info_names(const fs::path& folder, ReadMapInfo read_map_info) {
    const auto start = Clock::now();
    keldra::Gb2312Codec codec;
    for (const std::string& path : listed_paths(folder)) {
        const std::optional<keldra::MapInfo> info = keldra::parse_map_info(read_map_info(path));
        if (!info || keldra::display_map_name(info->name, codec).empty()) {
            return -1;
        }
    }
    return keldra::bench::elapsed_ms(start);
}

struct ScanFigures {
    double scan_ms = 0;
    double longest_stall_ms = 0;
    double listing_ms = 0;
    int rows = 0;
    bool completed = false;
};

// Chooses `folder` in the window and runs the event loop until `标签2` shows the count.
ScanFigures timed_scan(keldra::MainWindow& window, const fs::path& folder, int expected_rows) {
    ScanFigures figures;
    auto* count_label = window.findChild<QLabel*>(QStringLiteral("标签2"));
    count_label->setText(QStringLiteral("搜索到地图数："));
    const QString expected = QStringLiteral("找到地图文件：") + QString::number(expected_rows);

    QEventLoop loop;
    QTimer give_up;
    give_up.setSingleShot(true);
    QObject::connect(&give_up, &QTimer::timeout, &loop, &QEventLoop::quit);
    give_up.start(600'000);

    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    QElapsedTimer since_tick;
    QObject::connect(&ticker, &QTimer::timeout, &loop, [&] {
        const double late =
            static_cast<double>(since_tick.nsecsElapsed()) / 1e6 - timer_interval_ms;
        figures.longest_stall_ms = std::max(figures.longest_stall_ms, late);
        since_tick.restart();
    });
    // Connected after the window's own handler, so the label already holds the count.
    const auto done = QObject::connect(&window.folder_scan(), &keldra::FolderScan::completed, &loop,
                                       [&](int rows) {
                                           figures.rows = rows;
                                           figures.completed = count_label->text() == expected;
                                           loop.quit();
                                       });
    // The directory box lists the folder's subfolders before the scan restarts; that listing is
    // timed on its own.
    const auto listing_start = Clock::now();
    window.findChild<keldra::DirectoryBox*>(QStringLiteral("目录框1"))
        ->set_path(QByteArray::fromStdString(folder.string()));
    figures.listing_ms =
        std::chrono::duration<double, std::milli>(Clock::now() - listing_start).count();
    ticker.start(timer_interval_ms);
    since_tick.start();
    const auto start = Clock::now();
    window.directory_chosen();
    loop.exec();
    figures.scan_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    ticker.stop();
    QObject::disconnect(done);
    return figures;
}

long peak_memory_kib() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

} // namespace

int main(int argc, char* argv[]) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication application(argc, argv);
    const keldra::bench::ScratchFolder bench;
    if (bench.path().empty()) {
        std::perror("mkdtemp");
        return 2;
    }
    const fs::path run_directory = bench.path() / "run";
    const fs::path empty = bench.path() / "empty";
    fs::create_directories(run_directory);
    fs::create_directories(empty);
    write_file(run_directory / "Keldra.ini", "[目录：]\n目录：=" + empty.string() + "\n");
    std::printf("bench_folder: %s\n", bench.path().c_str());
    const fs::path small = bench.path() / "small";
    const fs::path large = bench.path() / "large";
    fill_folder(small, 10'000, 1'000);

    keldra::GlobalState state;
    keldra::bench::SilentDialogs dialogs;
    keldra::bench::Offline offline;
    keldra::MainWindow window(
        state, {.archive_reader_available = true,
                .dialogs = dialogs,
                .connection_test = offline,
                .settings_file = QByteArray::fromStdString((run_directory / "Keldra.ini").string()),
                .first_start_folder = {},
                .start_path = {},
                .open_url = {},
                .converter_program = {}});
    window.start_up();
    window.show();

    bool bounds_kept = true;
    std::vector<double> bare_ms;
    std::vector<double> scan_ms;
    double longest_stall_ms = 0;
    bare_loop_ms(small); // warms the cache
    for (int run = 0; run < runs; ++run) {
        bare_ms.push_back(bare_loop_ms(small));
        const ScanFigures figures = timed_scan(window, small, 10'000);
        if (!figures.completed) {
            std::printf("scan_10000_maps_completed: no (%d rows)\n", figures.rows);
            return 1;
        }
        scan_ms.push_back(figures.scan_ms);
        longest_stall_ms = std::max(longest_stall_ms, figures.longest_stall_ms);
    }
    const double ratio = median(scan_ms) / median(bare_ms);
    std::printf("bare_loop_11000_files_median: %.1f ms\n", median(bare_ms));
    std::printf("window_scan_10000_maps_median: %.1f ms\n", median(scan_ms));
    std::printf("scan_to_bare_ratio: %.2f (bound %.1f)\n", ratio, ratio_bound);
    std::printf("longest_ui_stall_10000_maps: %.1f ms (bound %.0f ms)\n", longest_stall_ms,
                stall_bound_ms);
    bounds_kept = bounds_kept && ratio <= ratio_bound && longest_stall_ms <= stall_bound_ms;

    const fs::path headerless = bench.path() / "headerless";
    if (!fill_headerless_folder(headerless, 10'000)) {
        std::printf("headerless_maps_written: no\n");
        return 1;
    }
    std::vector<double> floor_ms;
    std::vector<double> reader_process_ms;
    std::vector<double> headerless_scan_ms;
    double headerless_stall_ms = 0;
    SFileSetLocale(1033); // English (United States), as the reader process asks for
    timed_map_info_names(headerless, map_info_in_process); // warms the cache
    for (int run = 0; run < runs; ++run) {
        floor_ms.push_back(timed_map_info_names(headerless, map_info_in_process));
        reader_process_ms.push_back(timed_map_info_names(headerless, [](const std::string& path) {
            return keldra::read_archive_member(path, "war3map.w3i",
                                               keldra::max_map_info_member_size);
        }));
        const ScanFigures figures = timed_scan(window, headerless, 10'000);
        if (!figures.completed || floor_ms.back() < 0 || reader_process_ms.back() < 0) {
            std::printf("scan_10000_headerless_maps_completed: no (%d rows)\n", figures.rows);
            return 1;
        }
        headerless_scan_ms.push_back(figures.scan_ms);
        headerless_stall_ms = std::max(headerless_stall_ms, figures.longest_stall_ms);
    }
    const double headerless_ratio = median(headerless_scan_ms) / median(floor_ms);
    std::printf("in_process_map_info_floor_10000_maps_median: %.1f ms\n", median(floor_ms));
    std::printf("reader_process_map_info_reads_10000_maps_median: %.1f ms\n",
                median(reader_process_ms));
    std::printf("window_scan_10000_headerless_maps_median: %.1f ms\n", median(headerless_scan_ms));
    std::printf("headerless_scan_to_floor_ratio: %.2f (bound %.1f)\n", headerless_ratio,
                ratio_bound);
    std::printf("longest_ui_stall_10000_headerless_maps: %.1f ms (bound %.0f ms)\n",
                headerless_stall_ms, stall_bound_ms);
    bounds_kept =
        bounds_kept && headerless_ratio <= ratio_bound && headerless_stall_ms <= stall_bound_ms;
    fs::remove_all(headerless);

    fill_folder(large, 100'000, 10'000);
    bare_loop_ms(large);
    const ScanFigures big = timed_scan(window, large, 100'000);
    std::printf("window_scan_100000_maps_completed: %s\n", big.completed ? "yes" : "no");
    std::printf("window_scan_100000_maps: %.1f ms\n", big.scan_ms);
    std::printf("directory_box_listing_110000_entries: %.1f ms\n", big.listing_ms);
    std::printf("longest_ui_stall_100000_maps: %.1f ms (bound %.0f ms)\n", big.longest_stall_ms,
                stall_bound_ms);
    std::printf("peak_memory: %ld KiB\n", peak_memory_kib());
    bounds_kept = bounds_kept && big.completed && big.longest_stall_ms <= stall_bound_ms;
    std::printf("within_bounds: %s\n", bounds_kept ? "yes" : "no");
    return bounds_kept ? 0 : 1;
}
