// No reader outlives its parent: after kill -9 of keldra-list or of a program standing in for the
// window, their readers end within 2 seconds.
#include "sample_maps/sample_maps.h"
#include "support/reader_processes.h"
#include "support/temp_folder.h"

#include <array>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// Passed to posix_spawn so each child gets this process's environment.
extern char** environ; // NOLINT(readability-redundant-declaration)

namespace keldra {
namespace {

using namespace std::chrono_literals;

// A started program, killed and collected at the end.
class Started {
public:
    // Spawns argv[0] by its path, not searched in PATH, with standard output duplicated from the
    // given descriptor; on failure pid stays -1, which the tests check with ASSERT_GT.
    Started(std::vector<std::string> arguments, int standard_output) {
        posix_spawn_file_actions_t actions;
        ::posix_spawn_file_actions_init(&actions);
        ::posix_spawn_file_actions_adddup2(&actions, standard_output, 1);
        std::vector<char*> argv;
        for (std::string& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        if (::posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
            pid_ = -1;
        }
        ::posix_spawn_file_actions_destroy(&actions);
    }
    ~Started() { kill(); }
    Started(const Started&) = delete;
    Started& operator=(const Started&) = delete;

    pid_t pid() const { return pid_; }
    // SIGKILL and then waitpid, so the parent is gone and reaped before its readers are watched;
    // setting pid_ to -1 makes the destructor's later call do nothing.
    void kill() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

private:
    pid_t pid_ = -1;
};

struct Pipe {
    // O_CLOEXEC keeps the pipe's own ends out of spawned programs; only the duplicated descriptor
    // 1 reaches them.
    Pipe() { EXPECT_EQ(::pipe2(ends.data(), O_CLOEXEC), 0); }
    ~Pipe() {
        ::close(ends[0]);
        ::close(ends[1]);
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    std::array<int, 2> ends{};
};

void expect_readers_end_with(Started& parent, const std::vector<pid_t>& readers) {
    // Requires at least one reader found beforehand, else the loop would pass with nothing
    // checked; each reader then gets 2 seconds after the parent's death.
    ASSERT_FALSE(readers.empty());
    parent.kill();
    for (const pid_t reader : readers) {
        EXPECT_TRUE(test::wait_until([&] { return test::has_ended(reader); }, 2s)) << reader;
    }
}

TEST(ReaderParentDeathTest, TheReadersOfAKilledWindowEnd) {
    test::TempFolder folder;
    const std::string map = folder.file("map.w3x");
    ASSERT_TRUE(write_map_file(map, "Map", {{"war3mapPreview.tga", {1, 2, 3}}}));
    Pipe output;
    Started parent({MAP_READER_PARENT_PATH, map}, output.ends[1]);
    ASSERT_GT(parent.pid(), 0);
    std::array<char, 6> ready{};
    // "ready" plus the newline puts adds is 6 bytes; once read, both lanes have answered, so both
    // readers exist.
    ASSERT_EQ(::read(output.ends[0], ready.data(), ready.size()), 6);
    const std::vector<pid_t> readers = test::reader_processes(parent.pid());
    EXPECT_EQ(readers.size(), 2U) << "one reader per lane";
    expect_readers_end_with(parent, readers);
}

// Its output goes to a full pipe, so keldra-list stops in the middle of its details with its
// reader running.
TEST(ReaderParentDeathTest, TheReaderOfAKilledKeldraListEnds) {
    test::TempFolder folder;
    for (int i = 0; i < 60; ++i) {
        ASSERT_TRUE(write_map_file(folder.file("map" + std::to_string(i) + ".w3x"),
                                   "A map with a name long enough to fill a pipe quickly",
                                   {{"war3mapPreview.tga", {1, 2, 3}}}));
    }
    Pipe output;
    // Non-blocking only while filling: 4096-byte writes go on until the full pipe makes write
    // fail, then blocking is restored so keldra-list's writes block instead of failing.
    ASSERT_EQ(::fcntl(output.ends[1], F_SETFL, O_NONBLOCK), 0);
    const std::array<char, 4096> filler{};
    while (::write(output.ends[1], filler.data(), filler.size()) > 0) {
    }
    ASSERT_EQ(::fcntl(output.ends[1], F_SETFL, 0), 0);
    // Nothing ever reads output.ends[0], so the list stalls on its first write to the full pipe.
    Started list({KELDRA_LIST_PATH, "--details", folder.path().string()}, output.ends[1]);
    ASSERT_GT(list.pid(), 0);
    std::vector<pid_t> readers;
    // Polled because the list starts its reader some time after it is spawned.
    ASSERT_TRUE(test::wait_until([&] {
        readers = test::reader_processes(list.pid());
        return !readers.empty();
    }));
    expect_readers_end_with(list, readers);
}

} // namespace
} // namespace keldra
