// Reading members out of map archives the sample-map generator writes, and out of files that are
// no archives at all.
#include "platform/archive_member.h"
#include "sample_maps/sample_maps.h"
#include "support/files.h"
#include "support/reader_processes.h"
#include "support/temp_folder.h"

#include <atomic>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace keldra {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::read_file_bytes;
using test::write_file;

Bytes counting_bytes(std::size_t size) {
    Bytes bytes(size);
    for (std::size_t i = 0; i < size; ++i) {
        bytes[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    }
    return bytes;
}

class ArchiveMemberTest : public ::testing::Test {
protected:
    // A map holding a 70,000-byte preview, an empty minimap and a small third member.
    std::string write_map(const std::string& file_name) {
        const std::string path = folder_.file(file_name);
        EXPECT_TRUE(write_map_file(path, "Map",
                                   {{"war3mapPreview.tga", preview_},
                                    {"war3mapMap.blp", {}},
                                    {"war3map.w3i", {1, 2, 3}}}));
        return path;
    }

    test::TempFolder folder_;
    Bytes preview_ = counting_bytes(70'000);
};

TEST_F(ArchiveMemberTest, GivesEachMemberExactlyAndNothingForMissingOrEmptyOnes) {
    for (const std::string name : {"plain.w3x", "中文 地图.w3m"}) {
        SCOPED_TRACE(name);
        const std::string path = write_map(name);
        EXPECT_EQ(read_archive_member(path, "war3mapPreview.tga"), preview_);
        EXPECT_EQ(read_archive_member(path, "war3map.w3i"), (Bytes{1, 2, 3}));
        EXPECT_TRUE(read_archive_member(path, "war3mapMap.blp").empty()) << "empty member";
        EXPECT_TRUE(read_archive_member(path, "war3map.j").empty()) << "missing member";
    }
}

TEST_F(ArchiveMemberTest, ReadsAReadOnlyMapWithoutChangingIt) {
    const std::string path = write_map("read-only.w3x");
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    const Bytes before = read_file_bytes(path);
    EXPECT_EQ(read_archive_member(path, "war3mapPreview.tga"), preview_);
    EXPECT_EQ(read_file_bytes(path), before);
}

TEST_F(ArchiveMemberTest, FilesThatAreNoArchiveGiveNothing) {
    const std::string header_only = folder_.file("header-only.w3x");
    write_file(header_only, map_header_block("No archive"));
    const std::string noise = folder_.file("noise.w3x");
    write_file(noise, counting_bytes(5000));
    const std::string empty = folder_.file("empty.w3x");
    write_file(empty, std::string_view());
    for (const std::string& path :
         {header_only, noise, empty, folder_.file("missing.w3x"), folder_.path().string()}) {
        SCOPED_TRACE(path);
        EXPECT_TRUE(read_archive_member(path, "war3mapPreview.tga").empty());
    }
}

TEST_F(ArchiveMemberTest, AFifoInTheMapsPlaceDoesNotBlock) {
    const std::string fifo = folder_.file("fifo.w3x");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_TRUE(read_archive_member(fifo, "war3mapPreview.tga").empty());
}

TEST_F(ArchiveMemberTest, ATruncatedArchiveNeverGivesMoreThanTheMember) {
    const Bytes whole = read_file_bytes(write_map("whole.w3x"));
    for (const std::size_t cut : {std::size_t{520}, whole.size() / 3, whole.size() / 2,
                                  whole.size() - 200, whole.size() - 1}) {
        SCOPED_TRACE(cut);
        const std::string path = folder_.file("cut.w3x");
        write_file(path, Bytes(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(cut)));
        const Bytes member = read_archive_member(path, "war3mapPreview.tga");
        EXPECT_TRUE(member.empty() || member.size() == preview_.size());
    }
}

TEST_F(ArchiveMemberTest, TablesClaimingGigabytesAreNotHandedToTheArchiveLibrary) {
    const Bytes whole = read_file_bytes(write_map("whole.w3x"));
    ASSERT_EQ(Bytes(whole.begin() + 512, whole.begin() + 516), (Bytes{'M', 'P', 'Q', 0x1A}));
    // The hash table's and then the block table's entry count, 16 bytes an entry: 2 GiB each.
    for (const std::size_t field : {512U + 24U, 512U + 28U}) {
        SCOPED_TRACE(field);
        Bytes lying = whole;
        lying[field] = 0;
        lying[field + 1] = 0;
        lying[field + 2] = 0;
        lying[field + 3] = 0x08;
        const std::string path = folder_.file("lying.w3x");
        write_file(path, lying);
        EXPECT_TRUE(read_archive_member(path, "war3mapPreview.tga").empty());
    }
}

TEST_F(ArchiveMemberTest, ASectorSizeTheLibraryWouldDivideByZeroIsRefused) {
    Bytes lying = read_file_bytes(write_map("whole.w3x"));
    lying[512 + 14] = 217; // 512 << 217 in 32 bits: StormLib divided by it and died of SIGFPE
    const std::string path = folder_.file("lying.w3x");
    write_file(path, lying);
    EXPECT_TRUE(read_archive_member(path, "war3mapPreview.tga").empty());
}

// The background lane's reader is this test process's only reader of that lane.
std::vector<pid_t> child_processes() {
    return test::reader_processes(::getpid(), "background");
}

TEST_F(ArchiveMemberTest, AReaderThatDiesIsReplacedAndTakesNothingWithIt) {
    const std::string path = write_map("map.w3x");
    ASSERT_EQ(read_archive_member(path, "war3mapPreview.tga"), preview_);
    const std::vector<pid_t> readers = child_processes();
    ASSERT_EQ(readers.size(), 1U);
    ASSERT_EQ(::kill(readers[0], SIGKILL), 0);
    ASSERT_TRUE(test::wait_until([&] { return test::has_ended(readers[0]); }));
    EXPECT_EQ(read_archive_member(path, "war3mapPreview.tga"), preview_);
    EXPECT_NE(child_processes(), readers) << "a new reader";
}

// Waits until the thread `tid` (0 until it has started) of this process sleeps; false after 5 s.
bool wait_until_sleeping(const std::atomic<pid_t>& tid) {
    return test::wait_until(
        [&] {
            std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
            std::string id;
            std::string name;
            char state = 0;
            return tid != 0 && stat >> id >> name >> state && state == 'S';
        },
        std::chrono::seconds(5));
}

// A scan reads archives on its worker while the user clicks maps: a background read held up by a
// hanging archive (a stopped reader stands for it) never holds up the UI lane's reads.
TEST_F(ArchiveMemberTest, AHeldBackgroundReadNeverHoldsUpTheUiLane) {
    const std::string path = write_map("map.w3x");
    ASSERT_EQ(read_archive_member(path, "war3map.w3i"), (Bytes{1, 2, 3}));
    const std::vector<pid_t> background = child_processes();
    ASSERT_EQ(background.size(), 1U);
    ASSERT_EQ(::kill(background[0], SIGSTOP), 0);

    std::atomic<bool> held_read_done{false};
    std::atomic<pid_t> held_thread{0};
    std::thread held([&] {
        held_thread = ::gettid();
        EXPECT_EQ(read_archive_member(path, "war3map.w3i"), (Bytes{1, 2, 3}));
        held_read_done = true;
    });
    // The held read is under way once its thread sleeps waiting for the stopped reader's answer.
    ASSERT_TRUE(wait_until_sleeping(held_thread));
    EXPECT_EQ(
        read_archive_member(path, "war3mapPreview.tga", max_archive_member_size, ReaderLane::ui),
        preview_);
    EXPECT_FALSE(held_read_done.load()) << "the UI lane's read waited for the held one";
    ::kill(background[0], SIGCONT);
    held.join();
}

// A scan names two groups at once: while one background call waits for its reader (a stopped one
// stands for a slow archive), a second call is read by the lane's second reader instead of waiting
// its turn; a restart of the lane stops both readers.
TEST_F(ArchiveMemberTest, ASecondBackgroundCallIsReadBySecondReaderWhileTheFirstWaits) {
    const std::string path = write_map("map.w3x");
    ASSERT_EQ(read_archive_member(path, "war3mapPreview.tga"), preview_);
    const std::vector<pid_t> first = child_processes();
    ASSERT_EQ(first.size(), 1U);
    EXPECT_TRUE(test::reader_processes(::getpid(), "background-second").empty())
        << "a lone call needs one reader";
    ASSERT_EQ(::kill(first[0], SIGSTOP), 0);

    std::atomic<bool> held_read_done{false};
    std::atomic<pid_t> held_thread{0};
    std::thread held([&] {
        held_thread = ::gettid();
        EXPECT_EQ(read_archive_members({path}, "war3mapPreview.tga"), std::vector<Bytes>{preview_});
        held_read_done = true;
    });
    ASSERT_TRUE(wait_until_sleeping(held_thread));
    EXPECT_EQ(read_archive_members({path, path}, "war3mapPreview.tga"),
              (std::vector<Bytes>{preview_, preview_}));
    EXPECT_FALSE(held_read_done.load()) << "the second call waited for the first";
    const std::vector<pid_t> second = test::reader_processes(::getpid(), "background-second");
    ASSERT_EQ(second.size(), 1U);
    ::kill(first[0], SIGCONT);
    held.join();

    restart_map_reader(ReaderLane::background);
    EXPECT_TRUE(test::has_ended(first[0]));
    EXPECT_TRUE(test::has_ended(second[0]));
}

TEST_F(ArchiveMemberTest, AMemberOverTheLimitIsTreatedAsMissing) {
    const std::string path = folder_.file("huge.w3x");
    // Zeros compress to almost nothing, so a small file claims the large member.
    ASSERT_TRUE(write_map_file(path, "Huge",
                               {{"war3mapPreview.tga", Bytes(max_archive_member_size + 1, 0)},
                                {"war3mapMap.blp", Bytes(1000, 0)}}));
    EXPECT_TRUE(read_archive_member(path, "war3mapPreview.tga").empty());
    EXPECT_EQ(read_archive_member(path, "war3mapMap.blp").size(), 1000U);
}

} // namespace
} // namespace keldra
