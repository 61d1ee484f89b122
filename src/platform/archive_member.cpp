/*
 * Sends member reads of map archives to reader clients: one for the UI lane and a pool of two for
 * the background lane, each created on first use as a function-local static. Background calls
 * borrow a reader through a Lease. BackgroundReaders::take grants it under a mutex, and the Lease
 * destructor hands the reader back and wakes one waiter. The reader program path is chosen once,
 * from the running executable's folder or else the build path, and kept under its own mutex;
 * replacing it restarts every reader. Size limits are capped at max_archive_member_size before any
 * request is made.
 */
#include "platform/archive_member.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <unistd.h>

namespace keldra {
namespace {

// A map's members are read in milliseconds; the window must never wait long for a stalled one.
constexpr std::chrono::seconds ui_limit(2);
// Each background reader allows a member up to ten seconds, against two for the UI reader.
constexpr std::chrono::seconds background_limit(10);

// The background lane's readers: a call takes the first one that is free, so that two calls (a
// scan's groups of map infos, say) are read at once, on two processors, while a lone call always
// finds the first.
class BackgroundReaders {
public:
    // Hands a reader to one call at a time and takes it back when the call is done.
    class Lease {
    public:
        Lease(BackgroundReaders& readers, std::size_t index) : readers_(readers), index_(index) {}
        ~Lease() { readers_.give_back(index_); }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        MapReaderClient& reader() const { return readers_.reader(index_); }

    private:
        BackgroundReaders& readers_;
        std::size_t index_;
    };

    // Blocks while both readers are busy and picks reader 0 whenever it is free. With busy_ at
    // {true, false}, the caller gets index 1.
    Lease take() {
        std::unique_lock lock(mutex_);
        freed_.wait(lock, [this] { return !busy_[0] || !busy_[1]; });
        const std::size_t index = busy_[0] ? 1 : 0;
        busy_[index] = true;
        return {*this, index};
    }

    MapReaderClient& reader(std::size_t index) { return readers_[index]; }

private:
    // The flag is cleared under the lock and the waiter is notified after the lock is released;
    // one freed reader can serve only one waiter, so notify_one is enough.
    void give_back(std::size_t index) {
        {
            const std::scoped_lock lock(mutex_);
            busy_[index] = false;
        }
        freed_.notify_one();
    }

    std::array<MapReaderClient, 2> readers_{MapReaderClient("background", background_limit),
                                            MapReaderClient("background-second", background_limit)};
    std::mutex mutex_;
    std::condition_variable freed_;
    // Value-initialized, so both readers start free.
    std::array<bool, 2> busy_{};
};

BackgroundReaders& background_readers() {
    static BackgroundReaders readers;
    return readers;
}

MapReaderClient& ui_reader() {
    static MapReaderClient ui("ui", ui_limit);
    return ui;
}

// On Linux, /proc/self/exe names the running executable; a reader beside it is used only when it
// is executable.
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
    // Computed once, on the first call of program_choice.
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
    // The program is read before the lane is chosen, so a background call keeps this path even if
    // it waits for a lease.
    const std::string program = map_reader_program();
    // For example, a max_size of 100 MiB becomes 64 MiB.
    const std::size_t size_limit = std::min(max_size, max_archive_member_size);
    if (lane == ReaderLane::ui) {
        return ui_reader().read(program, map_path, member_name, size_limit);
    }
    const BackgroundReaders::Lease lease = background_readers().take();
    return lease.reader().read(program, map_path, member_name, size_limit);
}

std::vector<std::vector<std::uint8_t>>
read_archive_members(const std::vector<std::string>& map_paths, const std::string& member_name,
                     std::size_t max_size, ReaderLane lane) {
    std::vector<MapReaderClient::Request> requests;
    requests.reserve(map_paths.size());
    for (const std::string& map_path : map_paths) {
        requests.push_back({map_path, member_name, std::min(max_size, max_archive_member_size)});
    }
    if (lane == ReaderLane::ui) {
        return ui_reader().read_many(map_reader_program(), requests);
    }
    const BackgroundReaders::Lease lease = background_readers().take();
    // Here the program path is read after the lease is taken.
    return lease.reader().read_many(map_reader_program(), requests);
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
    // The restarts run after the program lock is released, so they never hold it.
    restart_map_reader(ReaderLane::ui);
    restart_map_reader(ReaderLane::background);
}

MapReaderStatus map_reader_status(ReaderLane lane) {
    // For the background lane only reader 0 is reported; the second reader's status is not shown.
    return lane == ReaderLane::ui ? ui_reader().status() : background_readers().reader(0).status();
}

void restart_map_reader(ReaderLane lane) {
    if (lane == ReaderLane::ui) {
        ui_reader().restart();
        return;
    }
    background_readers().reader(0).restart();
    background_readers().reader(1).restart();
}

} // namespace keldra
