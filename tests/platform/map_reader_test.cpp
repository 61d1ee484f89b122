// The map reader process as the program starts it: its descriptors, its confinement, its two
// lanes, and what the program does when a reader misbehaves. Most cases use the tests' reader
// build, which knows requests named "probe:..." that misbehave on demand.
#include "platform/archive_member.h"
#include "platform/map_reader_client.h"
#include "sample_maps/sample_maps.h"
#include "support/reader_processes.h"
#include "support/temp_folder.h"

#include <fcntl.h>
#include <filesystem>
#include <future>
#include <gtest/gtest.h>
#include <map>
#include <unistd.h>

namespace keldra {
namespace {

using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

// Copies each char into one byte, so a probe's answer given as text, such as a decimal errno,
// compares directly with a read's byte result.
Bytes text_bytes(const std::string& text) {
    return {text.begin(), text.end()};
}

// Each test points the program at the probe reader build and writes one map whose preview is 5000
// bytes of value 7; TearDown restores the program path captured before SetUp, so later tests get
// the real reader again.
class MapReaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        use_map_reader_program(KELDRA_MAP_READER_PROBE_PATH);
        map_ = folder_.file("map.w3x");
        ASSERT_TRUE(write_map_file(map_, "Map", {{"war3mapPreview.tga", preview_}}));
    }
    void TearDown() override { use_map_reader_program(real_program_); }

    // Goes through the program's public read with the largest allowed size; the lane defaults to
    // background, the lane most tests then inspect through reader_pid.
    Bytes read(const std::string& member, ReaderLane lane = ReaderLane::background) const {
        return read_archive_member(map_, member, max_archive_member_size, lane);
    }
    // The status's running field is the lane's reader process id; the tests treat a positive value
    // as a live reader and -1 as none running.
    static pid_t reader_pid(ReaderLane lane = ReaderLane::background) {
        return map_reader_status(lane).running;
    }

    // Initialised when the fixture is constructed, which happens before SetUp swaps in the probe
    // build, so it holds the program that was in use before the test.
    const std::string real_program_ = map_reader_program();
    test::TempFolder folder_;
    std::string map_;
    // Any answer of another length or byte value shows a wrong or mixed-up reply.
    Bytes preview_ = Bytes(5000, 7);
};

TEST_F(MapReaderTest, TheReaderHoldsOnlyDevNullItsSocketAndDuringARequestTheMap) {
    // A descriptor of ours without close-on-exec must not reach the reader.
    std::array<int, 2> leaky{};
    // Plain pipe, not pipe2 with O_CLOEXEC, so these two descriptors stay open across exec; if
    // they reached the reader the count below would exceed 4.
    ASSERT_EQ(::pipe(leaky.data()), 0);
    ASSERT_EQ(read("war3mapPreview.tga"), preview_);
    const pid_t reader = reader_pid();
    ASSERT_GT(reader, 0);
    std::map<int, std::string> between = test::open_descriptors(reader);
    // Between requests exactly four: 0, 1 and 2 on /dev/null and 3 the socket.
    EXPECT_EQ(between.size(), 4U);
    for (const int standard : {0, 1, 2}) {
        EXPECT_EQ(between[standard], "/dev/null") << standard;
    }
    EXPECT_TRUE(between[3].starts_with("socket:")) << between[3];

    // The hold-map probe keeps the map open without answering, so this read blocks on its own
    // thread until the reader is killed below, and must then come back empty.
    auto held = std::async(std::launch::async, [this] { return read("probe:hold-map"); });
    // Polled, not checked once, because the reader opens the map only after the request reaches
    // it; the fifth descriptor is number 4.
    ASSERT_TRUE(test::wait_until([&] { return test::open_descriptors(reader).size() == 5; }));
    std::map<int, std::string> during = test::open_descriptors(reader);
    // Compared with the canonical path because the proc descriptor link shows the resolved file,
    // not the path as given.
    EXPECT_EQ(during[4], std::filesystem::canonical(map_).string());
    ::kill(reader, SIGKILL);
    EXPECT_TRUE(held.get().empty());
    ::close(leaky[0]);
    ::close(leaky[1]);
}

TEST_F(MapReaderTest, TheReaderRunsConfinedAndLimited) {
    ASSERT_EQ(read("war3mapPreview.tga"), preview_);
    // NoNewPrivs 1 and Seccomp 2 (filter mode) are how the Linux proc status shows the
    // confinement.
    const std::string status = test::proc_text(reader_pid(), "status");
    EXPECT_NE(status.find("NoNewPrivs:\t1"), std::string::npos) << status;
    EXPECT_NE(status.find("Seccomp:\t2"), std::string::npos) << status;
    const std::string limits = test::proc_text(reader_pid(), "limits");
    // Each line is a limit's soft and hard columns as the proc limits file lays them out; the cpu
    // time soft limit is one below its hard one.
    for (const char* line : {"Max open files            16                   16",
                             "Max file size             0                    0",
                             "Max core file size        0                    0",
                             "Max cpu time              25                   26"}) {
        EXPECT_NE(limits.find(line), std::string::npos) << line << "\n" << limits;
    }
#if !defined(__SANITIZE_ADDRESS__)
    // Left out under AddressSanitizer builds, whose shadow memory needs address space beyond such
    // a cap.
    EXPECT_NE(limits.find("Max address space         1073741824           1073741824"),
              std::string::npos)
        << limits;
#endif
}

TEST_F(MapReaderTest, AForbiddenCallEndsTheReaderWithSIGSYSAndTheNextRequestWorks) {
    // Each probe is expected to end the reader with SIGSYS: the read comes back empty, the map
    // still exists so no unlink went through, and the next read works on a new reader.
    for (const std::string probe : {"probe:connect", "probe:exec", "probe:unlink"}) {
        SCOPED_TRACE(probe);
        ASSERT_EQ(read("war3mapPreview.tga"), preview_);
        // The lane's count of readers started, taken before the probe so the +1 below proves
        // exactly one replacement.
        const int started = map_reader_status(ReaderLane::background).started;
        EXPECT_TRUE(read(probe).empty());
        EXPECT_EQ(map_reader_status(ReaderLane::background).last_end_signal, SIGSYS);
        EXPECT_TRUE(std::filesystem::exists(map_));
        EXPECT_EQ(read("war3mapPreview.tga"), preview_);
        EXPECT_EQ(map_reader_status(ReaderLane::background).started, started + 1);
    }
}

TEST_F(MapReaderTest, OpeningAFileForWritingIsRefusedAndTheReaderGoesOn) {
    ASSERT_EQ(read("war3mapPreview.tga"), preview_);
    const pid_t reader = reader_pid();
    // Here the reader survives the refused call: its answer is EPERM written as decimal text, no
    // .written file appears, and its pid is unchanged.
    EXPECT_EQ(read("probe:open-for-writing"), text_bytes(std::to_string(EPERM)));
    EXPECT_FALSE(std::filesystem::exists(map_ + ".written"));
    EXPECT_EQ(reader_pid(), reader);
    EXPECT_EQ(read("war3mapPreview.tga"), preview_);
}

TEST_F(MapReaderTest, AReaderThatCrashesOrAnswersOutOfLineGivesNothingAndIsReplaced) {
    struct Case {
        std::string probe;
        Bytes answer;
    };
    // A flood follows a right answer: that one stands, the noise after it costs the reader.
    const Case cases[] = {{"probe:crash", {}},
                          {"probe:oversized", {}},
                          {"probe:garbage", {}},
                          {"probe:flood", {1, 2, 3}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.probe);
        ASSERT_EQ(read("war3mapPreview.tga"), preview_);
        const pid_t reader = reader_pid();
        // Read with a 100-byte limit instead of the largest; every case must give the listed
        // answer and leave a new reader pid behind.
        EXPECT_EQ(read_archive_member(map_, c.probe, 100), c.answer);
        EXPECT_EQ(read("war3mapPreview.tga"), preview_);
        EXPECT_NE(reader_pid(), reader);
        // The old reader must actually end, not only be dropped; polled because its exit is not
        // immediate.
        EXPECT_TRUE(test::wait_until([&] { return test::has_ended(reader); }));
    }
}

// A scan's reads go out many at a time, and the reader sends its answers a batch at a time. A
// reader that crashes or stalls in the middle of a series costs the request it was working on;
// the answers it held back, the requests already sent after it, and a retiring reader's
// unanswered ones go again to a fresh reader, and every answer lands at its own request.
TEST_F(MapReaderTest, ASeriesInFlightLosesOnlyTheRequestsThatBrokeTheReader) {
    // A client of its own rather than the program's lanes, so the started count below counts only
    // its readers; 1s is the limit the stalled request at index 55 runs into.
    MapReaderClient client("background", 1s);
    // Three misbehaving requests among 100 ordinary preview reads, far enough apart that each hits
    // a different stretch of the series.
    const std::map<std::size_t, std::string> probes{
        {40, "probe:crash"}, {55, "probe:hold-map"}, {70, "probe:retire"}};
    std::vector<MapReaderClient::Request> requests;
    for (std::size_t index = 0; index < 100; ++index) {
        const auto probe = probes.find(index);
        requests.push_back({map_, probe != probes.end() ? probe->second : "war3mapPreview.tga",
                            max_archive_member_size});
    }
    const std::vector<Bytes> members = client.read_many(KELDRA_MAP_READER_PROBE_PATH, requests);
    ASSERT_EQ(members.size(), requests.size());
    for (std::size_t index = 0; index < members.size(); ++index) {
        SCOPED_TRACE(index);
        // The crash and the stall lose only their own requests, retire still answers {4, 5, 6},
        // and the other 97 get the preview even when resent to a fresh reader.
        const Bytes expected = index == 40 || index == 55 ? Bytes()
                               : index == 70              ? Bytes{4, 5, 6}
                                                          : preview_;
        EXPECT_EQ(members[index], expected);
    }
    EXPECT_EQ(client.status().started, 4) << "the first reader, one after the crash, one after "
                                             "the stall, one after the retirement";
}

// The batch read of the program keeps its maps apart and in order.
TEST_F(MapReaderTest, ReadsOfManyMapsAnswerEachMapInOrder) {
    // The real reader, not the probe build, since only ordinary preview reads are made.
    use_map_reader_program(real_program_);
    std::vector<std::string> paths;
    for (int index = 0; index < 50; ++index) {
        paths.push_back(folder_.file("map" + std::to_string(index) + ".w3x"));
        // Map i's preview is 100 + i bytes of value i, so an answer landing at the wrong map shows
        // in both length and content.
        const Bytes preview(100 + index, static_cast<std::uint8_t>(index));
        ASSERT_TRUE(write_map_file(paths.back(), "Map", {{"war3mapPreview.tga", preview}}));
    }
    // A missing map at position 25 shifts every later map by one and must give an empty answer
    // without disturbing the order.
    paths.insert(paths.begin() + 25, folder_.file("missing.w3x"));
    const std::vector<Bytes> members = read_archive_members(paths, "war3mapPreview.tga");
    ASSERT_EQ(members.size(), paths.size());
    for (std::size_t index = 0; index < paths.size(); ++index) {
        SCOPED_TRACE(paths[index]);
        // For example index 30 is map 29 and expects 129 bytes of value 29; index 24 is map 24
        // with 124 bytes.
        const std::size_t map = index < 25 ? index : index - 1;
        const Bytes expected =
            index == 25 ? Bytes() : Bytes(100 + map, static_cast<std::uint8_t>(map));
        EXPECT_EQ(members[index], expected);
    }
}

TEST_F(MapReaderTest, AReaderThatRetiresGivesItsAnswerAndIsReplaced) {
    ASSERT_EQ(read("war3mapPreview.tga"), preview_);
    const pid_t reader = reader_pid();
    EXPECT_EQ(read("probe:retire"), (Bytes{4, 5, 6}));
    // -1 right after the answer: the retiring reader is stopped at once, not at the next request.
    EXPECT_EQ(reader_pid(), -1) << "stopped at once";
    EXPECT_TRUE(test::has_ended(reader));
    EXPECT_EQ(read("war3mapPreview.tga"), preview_);
    EXPECT_NE(reader_pid(), reader);
}

TEST_F(MapReaderTest, AMapThatVanishedGivesNothingAndTheReaderServesOn) {
    ASSERT_EQ(read("war3mapPreview.tga"), preview_);
    const pid_t reader = reader_pid();
    const std::string gone = folder_.file("gone.w3x");
    ASSERT_TRUE(write_map_file(gone, "Gone", {{"war3mapPreview.tga", preview_}}));
    ASSERT_TRUE(std::filesystem::remove(gone));
    // A map deleted after writing gives an empty answer while the pid stays, so a missing file
    // does not cost the reader as a misbehaving one would.
    EXPECT_TRUE(read_archive_member(gone, "war3mapPreview.tga").empty());
    EXPECT_EQ(reader_pid(), reader);
    EXPECT_EQ(read("war3mapPreview.tga"), preview_);
}

TEST_F(MapReaderTest, TheUiLaneReadsWhileTheBackgroundLaneIsStuck) {
    auto stuck = std::async(std::launch::async, [this] { return read("probe:hold-map"); });
    // Waits until the background reader holds the map, five descriptors, so the UI read below
    // truly overlaps the stuck request.
    ASSERT_TRUE(test::wait_until([&] {
        const pid_t reader = reader_pid();
        return reader > 0 && test::open_descriptors(reader).size() == 5;
    }));
    EXPECT_EQ(read("war3mapPreview.tga", ReaderLane::ui), preview_);
    // wait_for(0s) only peeks; a timeout shows the background read is still blocked after the UI
    // read finished.
    EXPECT_EQ(stuck.wait_for(0s), std::future_status::timeout) << "the background still waits";
    EXPECT_NE(reader_pid(ReaderLane::ui), reader_pid(ReaderLane::background));
    ::kill(reader_pid(ReaderLane::background), SIGKILL);
    EXPECT_TRUE(stuck.get().empty());
}

TEST_F(MapReaderTest, TheUiLaneGivesUpOnAStuckReaderAtItsLimit) {
    // No kill from the test here: the UI lane's own limit must end the reader with SIGKILL and
    // return empty, after which a fresh UI reader answers normally.
    EXPECT_TRUE(read("probe:hold-map", ReaderLane::ui).empty());
    EXPECT_EQ(map_reader_status(ReaderLane::ui).last_end_signal, SIGKILL);
    EXPECT_EQ(read("war3mapPreview.tga", ReaderLane::ui), preview_);
}

} // namespace
} // namespace keldra
