// How the commands on ticked maps compare with a plain loop of the same file calls. Prints one
// "figure: value" line per figure; exits 1 when a bound is missed.
//
// 1,000 generated maps, all ticked, listed in the real main window (list view attached, the real
// balloon at the mouse pointer). Each command is started from its button or menu item and timed
// from the click to its return; the plain loop makes the same file calls (delete_file, copy_file,
// move_file, rename_file) on the same paths in the same process, with no list and no balloon.
// Medians of a few runs; bound: command <= 1.5 x loop for delete, copy and move.
#include "bench_folder.h"
#include "bench_timing.h"
#include "bench_window.h"
#include "contracts/global_state.h"
#include "contracts/user_dialogs.h"
#include "platform/file_operations.h"
#include "platform/temp_folder.h"
#include "shell/connection_test.h"
#include "shell/directory_box.h"
#include "shell/main_window.h"
#include "shell/qt_user_dialogs.h"

#include <QAction>
#include <QApplication>
#include <QEventLoop>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

using keldra::bench::Clock;
using keldra::bench::elapsed_ms;
using keldra::bench::median;
namespace fs = std::filesystem;

// Also the count every check expects: the rows listed in prepare, the balloons counted in
// time_command and the files found in time_loop.
constexpr int map_count = 1000;
// With three runs the median is the second of the sorted times, so one unusually slow or fast run
// does not move the result.
constexpr int runs = 3;
// A figure passes when its median command time divided by its median loop time is at most this;
// for example 120 ms against 90 ms gives 1.33 and passes.
constexpr double ratio_bound = 1.5;

// Answers Yes and the folder the benchmark set; the balloon is the program's real one.
class BenchDialogs final : public keldra::UserDialogs {
public:
    // What choose_folder hands back as the target of copy and move; Bench::set_folder sets it
    // before each such command.
    QByteArray folder;
    // Answers yes, so every confirmation a command asks for goes ahead without a dialog.
    keldra::MessageAnswer show_message(const QString&, const QString&, keldra::MessageButtons,
                                       keldra::MessageIcon) override {
        return keldra::MessageAnswer::yes;
    }
    std::optional<QString> ask_text(const QString&, const QString&) override { return {}; }
    std::optional<QByteArray> choose_folder(const QString&) override { return folder; }
    std::optional<QByteArray> choose_save_file(const keldra::SaveFileRequest&) override {
        return {};
    }
    // time_command accepts a run only when this count equals map_count after the command.
    void show_balloon(const QString& text) override {
        ++balloons;
        // Forwarded to the real balloon, so the cost of showing it is part of the command's time.
        real_.show_balloon(text);
    }
    int balloons = 0;

private:
    keldra::QtUserDialogs real_;
};

// The name written into each map's header; the rename figure's loop builds its new file names from
// it, e.g. 7 gives "地图 7".
std::string map_name(int i) {
    return "地图 " + std::to_string(i);
}

// Even numbers get .w3x and odd ones .w3m, e.g. 3 gives "map3.w3m"; the "map" prefix is what
// time_loop filters on, and the number after it is what it reads back.
std::string file_name(int i) {
    return "map" + std::to_string(i) + (i % 2 == 0 ? ".w3x" : ".w3m");
}

// Maps of 4 to 36 KiB: the header, then filler.
void fill_folder(const fs::path& folder) {
    // Removing first drops what the previous run left, such as renamed or half-moved maps.
    fs::remove_all(folder);
    fs::create_directories(folder);
    for (int i = 0; i < map_count; ++i) {
        // The length is given because the literal holds zero bytes, which would otherwise end the
        // string after four bytes.
        std::string bytes("HM3W\0\0\0\0", 8);
        bytes += map_name(i);
        // The zero byte ends the name in the header.
        bytes.push_back('\0');
        // 4096 plus 0 to 8 more blocks of 4096, e.g. map 10 gets 10 % 9 = 1 extra block, 8192
        // bytes in all.
        bytes.append(4096 + static_cast<std::size_t>(i % 9) * 4096, 'x');
        // The temporary stream closes at the end of the statement, so each file is complete before
        // the scan reads it.
        std::ofstream(folder / file_name(i), std::ios::binary) << bytes;
    }
}

// Run untimed before each command and loop, so copy and move always start on an empty target.
void empty_folder(const fs::path& folder) {
    fs::remove_all(folder);
    fs::create_directories(folder);
}

class Bench {
public:
    // The settings file is the one main writes beforehand in the run directory.
    Bench(const fs::path& root, const fs::path& run_directory)
        : window_(state_, {.archive_reader_available = true,
                           .dialogs = dialogs_,
                           .connection_test = offline_,
                           .settings_file =
                               QByteArray::fromStdString((run_directory / "Keldra.ini").string()),
                           .first_start_folder = {},
                           .start_path = {},
                           .open_url = {},
                           .converter_program = {}}),
          maps_(root / "maps") {
        window_.start_up();
        window_.show();
    }

    // Fills the map folder, lists it in the window and ticks every row (untimed).
    bool prepare() {
        // Refilled on every run because the previous command deleted, moved or renamed the maps.
        fill_folder(maps_);
        QEventLoop loop;
        // Connected before the scan is started below, so its completion cannot come before the
        // connection exists.
        const auto done = QObject::connect(&window_.folder_scan(), &keldra::FolderScan::completed,
                                           &loop, &QEventLoop::quit);
        // A scan that never completes ends the wait after 120 s; the row count below then decides.
        QTimer::singleShot(120'000, &loop, &QEventLoop::quit);
        window_.findChild<keldra::DirectoryBox*>(QStringLiteral("目录框1"))
            ->set_path(QByteArray::fromStdString(maps_.string()));
        // Starts the scan of the path just put into the directory box.
        window_.directory_chosen();
        loop.exec();
        QObject::disconnect(done);
        // Clicked only after the scan completed, so every row exists when it acts.
        click_button("按钮4");
        // Lets work queued by the click run before the rows are counted.
        QCoreApplication::processEvents();
        return window_.map_list_model().row_count() == map_count;
    }

    // Times one command started by `start`; -1 when the list was not ready.
    double time_command(const std::function<void()>& start) {
        if (!prepare()) {
            return -1;
        }
        dialogs_.balloons = 0;
        // Only start() up to its return is timed; events it leaves queued run afterwards, untimed.
        const auto begin = Clock::now();
        start();
        const double ms = elapsed_ms(begin);
        // Balloons shown from queued events are still counted, though not timed.
        QCoreApplication::processEvents();
        return dialogs_.balloons == map_count ? ms : -1;
    }

    // Times the plain loop over the same paths, in the order the command takes them (the scan
    // lists the folder in its own order, the command goes from the last row up); -1 when a call
    // failed.
    double time_loop(const std::function<keldra::FileResult(const std::string&, int)>& call) {
        // Refilled before the clock starts, so filling is not part of the loop's time.
        fill_folder(maps_);
        std::vector<std::pair<std::string, int>> files;
        DIR* folder = ::opendir(maps_.c_str());
        // When opendir fails nothing is read, files stays empty and the size check below fails the
        // run.
        while (const dirent* entry = folder != nullptr ? ::readdir(folder) : nullptr) {
            const std::string name = entry->d_name;
            // A prefix test: it skips "." and ".." and anything not named like the generated maps;
            // atoi then reads "map12.w3x" from offset 3 as 12, stopping at the dot.
            if (name.rfind("map", 0) == 0) {
                files.emplace_back((maps_ / name).string(), std::atoi(name.c_str() + 3));
            }
        }
        if (folder != nullptr) {
            ::closedir(folder);
        }
        // Reversed so the loop takes the files last row first, as the command does.
        std::reverse(files.begin(), files.end());
        bool all_ok = files.size() == map_count;
        const auto begin = Clock::now();
        for (const auto& [path, i] : files) {
            // The call comes first in the expression so every file is still handled after one
            // fails.
            all_ok = call(path, i).ok() && all_ok;
        }
        const double ms = elapsed_ms(begin);
        return all_ok ? ms : -1;
    }

    void click_button(const char* name) {
        // Looked up by object name, so the string must equal the button's objectName.
        window_.findChild<QPushButton*>(QString::fromUtf8(name))->click();
    }
    void trigger(const char* caption) {
        // The caption is matched against the action's objectName in the list menu.
        window_.list_menu()->findChild<QAction*>(QString::fromUtf8(caption))->trigger();
    }
    void set_folder(const fs::path& folder) {
        dialogs_.folder = QByteArray::fromStdString(folder.string());
    }
    const fs::path& maps() const { return maps_; }

private:
    keldra::GlobalState state_;
    BenchDialogs dialogs_;
    keldra::bench::Offline offline_;
    // Declared after the three members it is given, so they are constructed before it and
    // destroyed after it.
    keldra::MainWindow window_;
    fs::path maps_;
};

struct Figure {
    const char* name;
    // False only for rename, whose ratio is printed but never checked.
    bool bounded;
    std::function<void()> before_each; // untimed, e.g. emptying the target
    std::function<void(Bench&)> command;
    std::function<keldra::FileResult(const std::string&, int)> loop;
};

} // namespace

int main(int argc, char* argv[]) {
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // Created after QT_QPA_PLATFORM is set, which Qt reads here; the 0 there keeps a platform the
    // caller already exported.
    QApplication application(argc, argv);
    const keldra::bench::ScratchFolder disk;
    const keldra::bench::ScratchFolder shm("/dev/shm");
    // Exit 2 keeps a failed setup apart from 1, a missed bound.
    if (disk.path().empty()) {
        std::perror("mkdtemp");
        return 2;
    }
    const fs::path run_directory = disk.path() / "run";
    const fs::path empty = disk.path() / "empty";
    const fs::path copies = disk.path() / "copies";
    const fs::path moved = disk.path() / "moved";
    fs::create_directories(run_directory);
    fs::create_directories(empty);
    // Gives the window a settings file whose folder key names the empty folder.
    std::ofstream(run_directory / "Keldra.ini") << "[目录：]\n目录：=" << empty.string() << "\n";
    std::printf("bench_folder: %s\n", disk.path().c_str());

    Bench bench(disk.path(), run_directory);
    const fs::path maps = bench.maps();
    // E.g. copies and 3 give the path copies/map3.w3m.
    const auto target = [](const fs::path& folder, int i) {
        return (folder / file_name(i)).string();
    };
    std::vector<Figure> figures = {
        {"delete", true, [] {}, [](Bench& b) { b.click_button("按钮3"); },
         [](const std::string& path, int) { return keldra::delete_file(path); }},
        {"copy", true, [&] { empty_folder(copies); },
         [&](Bench& b) {
             // Set before the trigger, so the command's choose_folder answers with this target.
             b.set_folder(copies);
             b.trigger("复制勾选文件到...");
         },
         [&](const std::string& path, int i) {
             return keldra::copy_file(path, target(copies, i));
         }},
        {"move_same_file_system", true, [&] { empty_folder(moved); },
         [&](Bench& b) {
             b.set_folder(moved);
             b.trigger("移动勾选文件到...");
         },
         [&](const std::string& path, int i) { return keldra::move_file(path, target(moved, i)); }},
        {"rename_to_map_name", false, [] {}, [](Bench& b) { b.click_button("按钮2"); },
         [&](const std::string& path, int i) {
             // The new name stays in the same folder, e.g. map 4 becomes 地图 4.w3x.
             return keldra::rename_file(
                 path, (maps / (map_name(i) + (i % 2 == 0 ? ".w3x" : ".w3m"))).string());
         }},
    };
    struct stat disk_info {};
    struct stat shm_info {};
    if (!shm.path().empty() && ::stat(disk.path().c_str(), &disk_info) == 0 &&
        ::stat(shm.path().c_str(), &shm_info) == 0 && disk_info.st_dev != shm_info.st_dev) {
        const fs::path other = shm.path();
        // other is captured by value, as it is a local of this block.
        figures.push_back({"move_other_file_system", true, [other] { empty_folder(other); },
                           [other](Bench& b) {
                               b.set_folder(other);
                               b.trigger("移动勾选文件到...");
                           },
                           [other, target](const std::string& path, int i) {
                               return keldra::move_file(path, target(other, i));
                           }});
    } else {
        std::printf("move_other_file_system: skipped (no tmpfs under /dev/shm)\n");
    }

    bool bounds_kept = true;
    for (const Figure& figure : figures) {
        std::vector<double> command_ms;
        std::vector<double> loop_ms;
        for (int run = 0; run < runs; ++run) {
            // Run before both the command and the loop, so each starts with the same empty target.
            figure.before_each();
            command_ms.push_back(bench.time_command([&] { figure.command(bench); }));
            figure.before_each();
            loop_ms.push_back(bench.time_loop(figure.loop));
        }
        // One -1 from any run fails the whole figure and the overall result.
        const bool failed =
            std::any_of(command_ms.begin(), command_ms.end(), [](double ms) { return ms < 0; }) ||
            std::any_of(loop_ms.begin(), loop_ms.end(), [](double ms) { return ms < 0; });
        if (failed) {
            std::printf("%s: failed (a file call or the list went wrong)\n", figure.name);
            bounds_kept = false;
            continue;
        }
        // A ratio of the two medians, not a median of per-run ratios.
        const double ratio = median(command_ms) / median(loop_ms);
        std::printf("%s_command_1000_maps_median: %.1f ms\n", figure.name, median(command_ms));
        std::printf("%s_plain_loop_1000_maps_median: %.1f ms\n", figure.name, median(loop_ms));
        if (figure.bounded) {
            std::printf("%s_ratio: %.2f (bound %.1f)\n", figure.name, ratio, ratio_bound);
            // Once false, bounds_kept stays false for the remaining figures.
            bounds_kept = bounds_kept && ratio <= ratio_bound;
        } else {
            std::printf("%s_ratio: %.2f (no bound)\n", figure.name, ratio);
        }
    }
    std::printf("within_bounds: %s\n", bounds_kept ? "yes" : "no");
    return bounds_kept ? 0 : 1;
}
