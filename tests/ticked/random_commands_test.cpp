// Several hundred commands over random ticked sets, with faults injected: vanished files, read-only
// targets, a full disk, a plain move that reports another file system. The test keeps its own
// ledger of which bytes must be where and, after every command, compares it with every file under
// the test's folders: nothing lost, nothing changed that the command did not own, no temporary
// file left, and the rows naming exactly the files of the map folder.
#include "support/file_faults.h"
#include "support/read_only_folder.h"
#include "support/ticked_fixture.h"

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

namespace keldra::test {
namespace {

namespace fs = std::filesystem;

// A fixed seed makes every run draw the same maps, ticks, commands, targets and faults, so a
// failure named by its SCOPED_TRACE command number repeats exactly.
constexpr unsigned seed = 20261211;
constexpr int command_count = 300;
constexpr int map_count = 300;
// Before each command the model is topped up with new maps until it holds at least this many rows,
// since removals and moves shrink it.
constexpr int fewest_rows = 150;

using Ledger = std::map<std::string, std::string>; // normalised path -> bytes

// Ledger keys and row paths are compared only after lexical normalisation, so "<maps>//f3.w3m" and
// "<maps>/f3.w3m" meet as one key; symlinks are not resolved.
std::string normal(const std::string& path) {
    return fs::path(path).lexically_normal().string();
}

// A folder on the tmpfs under /dev/shm, for moves across file systems; empty when there is none.
class ShmFolder {
public:
    // A folder is made only when /dev/shm exists and sits on another device (st_dev) than the
    // temporary directory; otherwise path_ stays empty and no cross-file-system target is offered.
    ShmFolder() {
        struct stat shm {};
        struct stat disk {};
        char pattern[] = "/dev/shm/keldra-random-XXXXXX";
        // mkdtemp fills the XXXXXX in place, which is why the pattern is a writable array read
        // back into path_.
        if (::stat("/dev/shm", &shm) == 0 &&
            ::stat(fs::temp_directory_path().c_str(), &disk) == 0 && shm.st_dev != disk.st_dev &&
            ::mkdtemp(pattern) != nullptr) {
            path_ = pattern;
        }
    }
    // Errors are ignored so that destruction never throws.
    ~ShmFolder() {
        std::error_code ignored;
        if (!path_.empty()) {
            fs::remove_all(path_, ignored);
        }
    }
    ShmFolder(const ShmFolder&) = delete;
    ShmFolder& operator=(const ShmFolder&) = delete;
    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

// The test picks a command by casting random(0, 3), so these four values and their order are all
// it can draw.
enum class Command { remove, move, copy, rename };

// The conditions one command runs under; vanished_rows holds row numbers from before the command
// whose files were deleted behind the model's back.
struct Faults {
    std::vector<int> vanished_rows;
    bool read_only_target = false;
    bool disk_full = false;        // every write fails
    bool disk_fills_later = false; // some bytes get through first
    // The no-replace rename fails with EXDEV, as across file systems.
    bool other_file_system = false;
};

class RandomCommandsTest : public TickedMapsTest {
protected:
    void SetUp() override {
        TickedMapsTest::SetUp();
        fs::create_directory(third_);
        fs::create_directory(maps_ / "sub");
        // maps_ itself is a target: moving or copying a map into its own folder must fail, which
        // run checks.
        targets_ = {other_, third_, maps_};
        if (!shm_.path().empty()) {
            targets_.push_back(shm_.path());
        }
        for (int i = 0; i < map_count; ++i) {
            add_random_map();
        }
        // Files of the same names already waiting in the targets, to be replaced.
        for (int i = 0; i < map_count; i += 7) {
            const fs::path decoy = other_ / ("f" + std::to_string(i) + ".w3x");
            write_file(decoy, "decoy " + std::to_string(i));
            ledger_[decoy.string()] = read_file(decoy);
        }
    }

    // Map names include case-only duplicates, an empty name, names with separators and "..", and
    // an absolute path under the temporary folder; otherwise one draw in four becomes "m0".."m30"
    // for more collisions.
    void add_random_map() {
        static const char* const map_names[] = {
            "dup",       "Dup",   "DUP",  "地图",         "",
            "sub/inner", "../up", "/abs", "sub/../../up", "missing/x"};
        const int id = next_id_++;
        // Every third id gets ".w3m", the others ".w3x".
        const std::string name = "f" + std::to_string(id) + (id % 3 == 0 ? ".w3m" : ".w3x");
        std::string map_name = map_names[random(0, std::size(map_names) - 1)];
        if (map_name == "/abs") {
            map_name = (temp_ / "abs").string();
        } else if (random(0, 3) == 0) {
            map_name = "m" + std::to_string(random(0, 30));
        }
        add_map(name, map_name);
        // Unique bytes, so that the ledger can tell every file from every other.
        const fs::path path = maps_ / name;
        // The file is rewritten with an id of its own inside, so no two files share bytes.
        write_file(path, map_file_bytes(map_name, "id " + std::to_string(id)));
        ledger_[path.string()] = read_file(path);
    }

    // Both ends are inclusive: random(0, 3) yields 0, 1, 2 or 3.
    std::size_t random(std::size_t low, std::size_t high) {
        return std::uniform_int_distribution<std::size_t>(low, high)(engine_);
    }
    bool chance(double p) { return std::bernoulli_distribution(p)(engine_); }

    // Every non-directory entry under the temporary folder and the shm folder, keyed by path, for
    // a whole comparison with the ledger.
    Ledger files_on_disk() const {
        Ledger found;
        std::vector<fs::path> roots = {temp_.path()};
        if (!shm_.path().empty()) {
            roots.push_back(shm_.path());
        }
        for (const fs::path& root : roots) {
            for (const auto& entry : fs::recursive_directory_iterator(root)) {
                if (!entry.is_directory()) {
                    found[entry.path().string()] = read_file(entry.path());
                }
            }
        }
        return found;
    }

    // Each fault replaces one call of the real set; fill_disk_after gets 0 for a full disk or a
    // random 0..60 for one that fills later. These draws use the same engine, so their order is
    // part of the reproducible sequence.
    FileSystemCalls calls_for(const Faults& faults) {
        FileSystemCalls calls = system_file_calls();
        if (faults.other_file_system) {
            calls.rename_noreplace = [](const char*, const char*) {
                errno = EXDEV;
                return -1;
            };
        }
        if (faults.disk_full || faults.disk_fills_later) {
            fill_disk_after(calls, faults.disk_full ? 0 : random(0, 60));
        }
        return calls;
    }

    // Runs one command and brings the ledger up to date from what the rows and balloons say
    // happened; checks that the outcome agrees with the faults. Sets `vanished_now` to the row
    // numbers the vanished rows have after the command.
    void run(Command command, const fs::path& target, const Faults& faults,
             std::vector<int>& vanished_now);

    fs::path third_ = temp_ / "third";
    ShmFolder shm_;
    std::vector<fs::path> targets_;
    Ledger ledger_;
    std::mt19937 engine_{seed};
    int next_id_ = 0;
};

// A snapshot of one row; the folder ends in "/", so path() is plain concatenation.
struct RowState {
    QByteArray folder;
    QByteArray file_name;
    bool ticked;
    std::string path() const { return (folder + file_name).toStdString(); }
};

std::vector<RowState> rows_of(const MapListModel& model) {
    std::vector<RowState> rows;
    for (int row = 0; row < model.row_count(); ++row) {
        const MapRow& map = model.row_at(row);
        rows.push_back({map.folder, map.file_name, map.ticked});
    }
    return rows;
}

void RandomCommandsTest::run(Command command, const fs::path& target, const Faults& faults,
                             std::vector<int>& vanished_now) {
    const std::vector<RowState> before = rows_of(model_);
    const std::vector<int> ticked = ticked_rows(model_);
    const QByteArray target_bytes = QByteArray::fromStdString(target.string());
    // Cleared so balloons() sees only this command's balloons.
    dialogs_.questions.clear();
    // commands() hands calls_ to TickedMaps, so assigning it here injects the faults into this
    // command alone.
    calls_ = calls_for(faults);
    {
        // With an empty path stat fails and nothing changes; the scope ends right after the
        // command, so the folder is writable again for the checks and later rounds.
        ReadOnlyFolder read_only(faults.read_only_target ? target : fs::path());
        switch (command) {
        case Command::remove:
            // The one confirmation is answered yes; move and copy get the target as the chosen
            // folder.
            dialogs_.message_answers = {MessageAnswer::yes};
            commands().delete_ticked_maps();
            break;
        case Command::move:
            dialogs_.folder_answers = {target_bytes};
            commands().move_ticked_maps();
            break;
        case Command::copy:
            dialogs_.folder_answers = {target_bytes};
            commands().copy_ticked_maps();
            break;
        case Command::rename:
            dialogs_.message_answers = {MessageAnswer::yes};
            commands().rename_ticked_to_map_names();
            break;
        }
    }
    const std::vector<RowState> after = rows_of(model_);
    const QStringList shown = balloons();

    // Rows that are not ticked never change; removed rows are ticked ones.
    std::set<int> removed;
    std::size_t next = 0;
    for (int row = 0; row < static_cast<int>(before.size()); ++row) {
        if (next < after.size() && after[next].folder == before[row].folder &&
            (after[next].file_name == before[row].file_name || command == Command::rename)) {
            ASSERT_EQ(after[next].ticked, before[row].ticked);
            if (std::count(faults.vanished_rows.begin(), faults.vanished_rows.end(), row) > 0) {
                // The new index of a vanished row that stayed, for the caller to remove later.
                vanished_now.push_back(static_cast<int>(next));
            }
            if (!before[row].ticked) {
                ASSERT_EQ(after[next].file_name, before[row].file_name);
            }
            ++next;
        } else {
            ASSERT_TRUE(before[row].ticked) << "an unticked row went: " << before[row].path();
            removed.insert(row);
        }
    }
    // Each row left matched one earlier row, so no row appeared.
    ASSERT_EQ(next, after.size());
    const bool transfers = command == Command::move || command == Command::copy;
    if (command == Command::copy || command == Command::rename) {
        ASSERT_TRUE(removed.empty());
    }

    const std::set<int> vanished(faults.vanished_rows.begin(), faults.vanished_rows.end());
    int balloon = 0;
    // Ticked rows are walked from last to first, the order the balloons are expected in, one
    // balloon per row for remove, move and copy.
    for (auto row = ticked.rbegin(); row != ticked.rend(); ++row) {
        const RowState& was = before[*row];
        const std::string source = normal(was.path());
        const std::string to = normal(target.string() + "/" + was.file_name.toStdString());
        bool succeeded = false;
        if (command == Command::remove || command == Command::move) {
            succeeded = removed.count(*row) > 0;
            ASSERT_LT(balloon, shown.size());
            const QString& text = shown[balloon++];
            // A row goes exactly when its balloon reports success.
            ASSERT_EQ(succeeded, text == "删除文件成功" || text == "移动文件成功")
                << text.toStdString();
        } else if (command == Command::copy) {
            ASSERT_LT(balloon, shown.size());
            succeeded = shown[balloon++] == "复制文件成功";
        } else {
            // The row's index after the command: its old index less the removed rows above it.
            const int now = *row - static_cast<int>(std::count_if(removed.begin(), removed.end(),
                                                                  [&](int r) { return r < *row; }));
            const QByteArray new_name = after[now].file_name;
            // A rename succeeded when the row's name changed; its bytes then move in the ledger,
            // and the new name must not have held a file.
            succeeded = new_name != was.file_name;
            if (succeeded) {
                const std::string renamed = normal((was.folder + new_name).toStdString());
                ASSERT_EQ(ledger_.count(renamed), 0u) << "a rename replaced " << renamed;
                ledger_[renamed] = ledger_[source];
                ledger_.erase(source);
            }
            continue;
        }
        // These must fail: a source that vanished, or a transfer into a read-only target or back
        // into the map folder itself.
        if (vanished.count(*row) > 0 ||
            (transfers && (faults.read_only_target || target == maps_))) {
            ASSERT_FALSE(succeeded) << source;
        }
        // With no write possible a copy always fails; a move fails only when the plain rename
        // reports another file system and bytes must be written.
        if (faults.disk_full &&
            (command == Command::copy || (command == Command::move && faults.other_file_system))) {
            ASSERT_FALSE(succeeded) << source;
        }
        if (!succeeded) {
            continue;
        }
        if (command != Command::copy) {
            const std::string bytes = ledger_[source];
            ledger_.erase(source);
            if (command == Command::move) {
                ledger_[to] = bytes;
            }
        } else {
            ledger_[to] = ledger_[source];
        }
    }
    // Every balloon shown must belong to a ticked row.
    if (command != Command::rename) {
        ASSERT_EQ(balloon, shown.size());
    }
}

TEST_F(RandomCommandsTest, NothingIsLostUnderFaults) {
    // Probes once whether read-only can be enforced here; if not, read-only faults are never
    // drawn. Restored at once so third_ serves as an ordinary target.
    ReadOnlyFolder probe(third_);
    const bool read_only_works = probe.effective();
    probe.restore();
    ASSERT_EQ(files_on_disk(), ledger_);

    for (int round = 0; round < command_count; ++round) {
        SCOPED_TRACE("command " + std::to_string(round));
        while (model_.row_count() < fewest_rows) {
            add_random_map();
        }
        // Tick density from 0.02 to 0.22; a draw of 50 gives 0.02 + 0.2 * 0.5 = 0.12.
        const double density = 0.02 + 0.2 * static_cast<double>(random(0, 100)) / 100.0;
        for (int row = 0; row < model_.row_count(); ++row) {
            model_.set_ticked(row, chance(density));
        }
        const Command command = static_cast<Command>(random(0, 3));
        const fs::path target = targets_[random(0, targets_.size() - 1)];
        Faults faults;
        std::set<std::string> vanished_paths;
        // About one ticked file in ten is deleted before the command; its row stays and its ledger
        // entry goes.
        for (const int row : ticked_rows(model_)) {
            if (chance(0.1)) {
                const std::string path = normal(model_.file_path(row).toStdString());
                fs::remove(path);
                ledger_.erase(path);
                vanished_paths.insert(path);
                faults.vanished_rows.push_back(row);
            }
        }
        faults.read_only_target = read_only_works && chance(0.15);
        faults.disk_full = chance(0.15);
        faults.disk_fills_later = !faults.disk_full && chance(0.15);
        faults.other_file_system = chance(0.3);

        SCOPED_TRACE("command kind " + std::to_string(static_cast<int>(command)) + " to " +
                     target.string() + ", vanished " + std::to_string(vanished_paths.size()) +
                     ", read-only " + std::to_string(faults.read_only_target) + ", disk full " +
                     std::to_string(faults.disk_full) + "/" +
                     std::to_string(faults.disk_fills_later) + ", other file system " +
                     std::to_string(faults.other_file_system));
        std::vector<int> vanished_rows;
        run(command, target, faults, vanished_rows);
        // An ASSERT inside run only leaves run, so a fatal failure must end the test here.
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_EQ(files_on_disk(), ledger_);
        // The rows of files taken away behind the program's back stay, ticked, until a new scan;
        // the scan is played here by removing them.
        ASSERT_EQ(vanished_rows.size(), vanished_paths.size());
        // Back to front, so removing a row does not shift the indices still to come.
        for (auto row = vanished_rows.rbegin(); row != vanished_rows.rend(); ++row) {
            ASSERT_TRUE(model_.row_at(*row).ticked);
            model_.remove_row(*row);
        }
        std::set<std::string> listed;
        for (int row = 0; row < model_.row_count(); ++row) {
            listed.insert(normal(model_.file_path(row).toStdString()));
        }
        std::set<std::string> in_map_folder;
        for (const auto& [path, bytes] : ledger_) {
            // A starts-with test: only files under the map folder, "sub" included, must have rows.
            if (path.rfind(maps_.string() + "/", 0) == 0) {
                in_map_folder.insert(path);
            }
        }
        std::vector<std::string> unlisted;
        std::vector<std::string> missing;
        // Both differences must be empty: each ledger file in the map folder has a row and each
        // row names a ledger file.
        std::set_difference(in_map_folder.begin(), in_map_folder.end(), listed.begin(),
                            listed.end(), std::back_inserter(unlisted));
        std::set_difference(listed.begin(), listed.end(), in_map_folder.begin(),
                            in_map_folder.end(), std::back_inserter(missing));
        ASSERT_EQ(unlisted, std::vector<std::string>{}) << "files without a row";
        ASSERT_EQ(missing, std::vector<std::string>{}) << "rows without a file";
    }
}

} // namespace
} // namespace keldra::test
