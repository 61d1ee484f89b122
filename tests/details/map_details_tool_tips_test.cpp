// The map list's tool tips: details read on a worker when a row is first hovered, kept with the
// row, never stored into another row, and shown in the real window for real maps.
#include "details/map_details_tool_tips.h"
#include "sample_maps/sample_maps.h"
#include "support/window_fixture.h"

#include <QApplication>
#include <QCursor>
#include <QHelpEvent>
#include <QTableView>
#include <QToolTip>
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace keldra::test {
namespace {

// A reader that holds every read until released, and notes what it was asked for.
class HeldReader {
public:
    // Each call of the returned reader records its path, wakes anyone waiting in wait_for_reads,
    // then blocks until release() or 20 s, so the HeldReader has to outlive every read it hands
    // out.
    MapDetailsReader reader() {
        return [this](const std::string& path) -> std::optional<MapInfo> {
            std::unique_lock lock(mutex_);
            paths_.push_back(path);
            changed_.notify_all();
            // Once released_ is set, this read and every later one return at once; if the 20 s
            // pass first the result of wait_for is ignored and details are returned anyway, so a
            // forgotten release slows a test down instead of hanging it.
            changed_.wait_for(lock, std::chrono::seconds(20), [this] { return released_; });
            MapInfo info;
            info.format_version = 25;
            // Only the part after the last slash is kept: "/maps/b.w3x" gives rfind 5, substr(6)
            // "b.w3x", so the name is "Details of b.w3x"; with no slash, npos + 1 wraps to 0 and
            // the whole path is used.
            info.name = "Details of " + path.substr(path.rfind('/') + 1);
            info.tileset = 'L';
            return info;
        };
    }
    // The flag is set under the same mutex the reads wait on, so a read entering wait_for cannot
    // miss it, and notify_all wakes every held read, not just one.
    void release() {
        const std::scoped_lock lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }
    // Returns the predicate's value, so false means fewer than count reads had begun within 20 s;
    // each read's notify_all wakes this wait.
    bool wait_for_reads(std::size_t count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20),
                                 [&] { return paths_.size() >= count; });
    }
    // Returns a copy taken under the lock, because reads append to paths_ from a worker thread.
    std::vector<std::string> paths() const {
        const std::scoped_lock lock(mutex_);
        return paths_;
    }

private:
    // Mutable so that the const paths() can still lock it.
    mutable std::mutex mutex_;
    // One condition variable serves both directions: held reads wait for release, and the test
    // waits for reads to begin.
    std::condition_variable changed_;
    std::vector<std::string> paths_;
    bool released_ = false;
};

// Rests the pointer on `row` of `view` and sends the tool tip event Qt sends then.
void hover(QAbstractItemView& view, int row) {
    // Column 1 of the row, centred, in viewport coordinates, which is what the help event's local
    // position is measured in.
    const QPoint local = view.visualRect(view.model()->index(row, 1)).center();
    const QPoint global = view.viewport()->mapToGlobal(local);
    // The real cursor is moved too, so its position matches the global point the event carries.
    QCursor::setPos(global);
    QHelpEvent event(QEvent::ToolTip, local, global);
    // sendEvent delivers synchronously, so by the time hover returns the tool tip handler has
    // already run.
    QCoreApplication::sendEvent(view.viewport(), &event);
}

// The folder and file name together form the path the reader is given, e.g. "/maps/" and "b.w3x"
// give "/maps/b.w3x".
MapRow row_for(const char* file_name, const char* map_name) {
    return MapRow{"/maps/", file_name, QString::fromUtf8(map_name), false, {}};
}

class ToolTipsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Rows 0, 1 and 2 hold a.w3x, b.w3x and c.w3x, which the tests below refer to by index.
        model_.append_rows({row_for("a.w3x", "A"), row_for("b.w3x", "B"), row_for("c.w3x", "C")});
        view_.setModel(&model_);
        view_.resize(500, 300);
        view_.show();
        // The view has to be exposed before visualRect gives usable rectangles and before a tool
        // tip can appear.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view_));
    }
    // Releases any read still held, so no worker stays blocked for up to 20 s inside reader_.
    void TearDown() override { reader_.release(); }

    MapListModel model_;
    QTableView view_;
    HeldReader reader_;
};

TEST_F(ToolTipsTest, AHoverReadsOnAWorkerAndTheDetailsStayWithTheRow) {
    MapDetailsToolTips tips(view_, model_, reader_.reader());
    // Measures how long the hover took, to show that it did not wait for the held read.
    QElapsedTimer clock;
    clock.start();
    hover(view_, 1);
    ASSERT_TRUE(reader_.wait_for_reads(1));
    // The read is still held, yet the event has long been handled.
    EXPECT_LT(clock.elapsed(), 2000);
    EXPECT_TRUE(tips.is_reading());
    // Nothing may be stored into the row while its read is still held.
    EXPECT_TRUE(model_.row_at(1).details_tool_tip.isEmpty());

    reader_.release();
    ASSERT_TRUE(wait_until([&] { return !tips.is_reading(); }));
    EXPECT_TRUE(model_.row_at(1).details_tool_tip.contains(u"Details of b.w3x"));
    // Row 0 was never hovered, so it must stay without details.
    EXPECT_TRUE(model_.row_at(0).details_tool_tip.isEmpty());
    // The tip has to appear by itself once the read ends, with no further hover, within 5000 ms.
    ASSERT_TRUE(wait_until([] { return QToolTip::isVisible(); }, 5000));
    EXPECT_EQ(QToolTip::text(), model_.row_at(1).details_tool_tip);

    // Hovering again shows the kept details at once, without another read.
    QToolTip::hideText();
    hover(view_, 1);
    // Checked right after the synchronous hover with no waiting, so the kept details must be shown
    // from the row, not fetched again.
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), model_.row_at(1).details_tool_tip);
    // Exactly one read in total: the second hover did not reach the reader.
    EXPECT_EQ(reader_.paths(), std::vector<std::string>{"/maps/b.w3x"});
}

TEST_F(ToolTipsTest, DetailsOfARowRemovedDuringTheReadGoNowhere) {
    MapDetailsToolTips tips(view_, model_, reader_.reader());
    hover(view_, 0);
    ASSERT_TRUE(reader_.wait_for_reads(1));
    // While a.w3x is still being read its row goes away; its details must not land on whatever row
    // now has index 0.
    model_.remove_row(0); // b.w3x is row 0 now
    reader_.release();
    ASSERT_TRUE(wait_until([&] { return !tips.is_reading(); }));
    // Lets any result queued from the worker be delivered before the rows are checked.
    QCoreApplication::processEvents();
    for (int row = 0; row < model_.row_count(); ++row) {
        EXPECT_TRUE(model_.row_at(row).details_tool_tip.isEmpty()) << row;
    }
}

// Row 0's read is held, so the hovers of rows 1, 2 and 2 can only wait; after release the test
// expects just c.w3x to be read, once, and b.w3x never.
TEST_F(ToolTipsTest, OnlyTheNewestWaitingRequestIsRead) {
    MapDetailsToolTips tips(view_, model_, reader_.reader());
    hover(view_, 0);
    ASSERT_TRUE(reader_.wait_for_reads(1));
    hover(view_, 1);
    hover(view_, 2);
    hover(view_, 2);
    reader_.release();
    // Row 2's details are the second and last read, so their arrival means nothing else is still
    // pending.
    ASSERT_TRUE(wait_until([&] { return !model_.row_at(2).details_tool_tip.isEmpty(); }));
    EXPECT_EQ(reader_.paths(), (std::vector<std::string>{"/maps/a.w3x", "/maps/c.w3x"}));
    EXPECT_TRUE(model_.row_at(1).details_tool_tip.isEmpty());
    // The read that was already running when the other hovers came still stores its details.
    EXPECT_FALSE(model_.row_at(0).details_tool_tip.isEmpty());
}

TEST_F(ToolTipsTest, DestroyingTheToolTipsWaitsForTheRunningRead) {
    auto tips = std::make_unique<MapDetailsToolTips>(view_, model_, reader_.reader());
    hover(view_, 0);
    ASSERT_TRUE(reader_.wait_for_reads(1));
    // The release has to come from another thread, because tips.reset() blocks this one until the
    // running read returns.
    std::thread releaser([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        reader_.release();
    });
    tips.reset();
    // A std::thread still joinable when destroyed calls std::terminate, so it is joined before the
    // test ends.
    releaser.join();
    QCoreApplication::processEvents();
    // A read that finishes while the tool tips are being destroyed stores nothing.
    EXPECT_TRUE(model_.row_at(0).details_tool_tip.isEmpty());
}

class WindowToolTipsTest : public WindowTest {};

TEST_F(WindowToolTipsTest, HoveringRowsOfRealMapsShowsTheirDetails) {
    const QByteArray folder = make_folder("maps");
    SampleMapInfo info;
    info.format_version = 28;
    info.name = "TRIGSTR_1";
    info.description = "TRIGSTR_2";
    info.author = "Mapper <b>";
    info.tileset = 'N';
    // Three of the four players have a first field of 1, which the tip below reports as 4 players
    // with 3 under user control.
    info.players = {{1, "A"}, {1, "B"}, {2, "C"}, {1, "D"}};
    // The header name differs from the map name, which comes from trigger string 1.
    ASSERT_TRUE(write_map_file(
        (folder + "/details.w3x").toStdString(), "Header Name",
        {{"war3map.w3i", map_info_member(info)},
         {"war3map.wts",
          trigger_strings_member({{1, "|cffff0000Red|r Peaks"}, {2, "Line one|nLine two"}})}}));
    // This map has no map info member, yet its tip still has to show the header name, with its
    // angle brackets escaped.
    ASSERT_TRUE(write_map_file((folder + "/plain.w3x").toStdString(), "Only <Header>",
                               landscape_members(3, 24, false)));
    write_settings(folder);
    start_window();
    wait_for_scan_end();
    QTableView* list = map_list();
    ASSERT_EQ(window_->map_list_model().row_count(), 2);

    // Each row's read is awaited before the next hover, so both rows end up with details.
    for (int row = 0; row < 2; ++row) {
        hover(*list, row);
        ASSERT_TRUE(wait_until(
            [&] { return !window_->map_list_model().row_at(row).details_tool_tip.isEmpty(); }));
    }
    // The test does not fix the order of the list, so the details row is looked up by file name
    // and the other row is 1 minus it.
    const int details_row = static_cast<int>(listed_file_names().indexOf("details.w3x"));
    const QString tip = window_->map_list_model().row_at(details_row).details_tool_tip;
    // The colour code becomes a span, "|n" becomes a line break, markup in the author is escaped
    // and tileset 'N' is given its name.
    EXPECT_TRUE(tip.contains(u"<span style=\"color:#ff0000\">Red</span> Peaks"))
        << tip.toStdString();
    EXPECT_TRUE(tip.contains(u"Line one<br/>Line two"));
    EXPECT_TRUE(tip.contains(u"Mapper &lt;b&gt;"));
    EXPECT_TRUE(tip.contains(u"Northrend"));
    EXPECT_TRUE(tip.contains(u"4（用户控制 3）"));
    const QString plain_tip = window_->map_list_model().row_at(1 - details_row).details_tool_tip;
    EXPECT_TRUE(plain_tip.contains(u"Only &lt;Header&gt;")) << plain_tip.toStdString();

    // A second hover shows the stored tip at once, without waiting.
    hover(*list, details_row);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), tip);
}

TEST_F(WindowToolTipsTest, AMapThatStartsWithTheArchiveShowsItsDetails) {
    const QByteArray folder = make_folder("maps");
    SampleMapInfo info;
    info.format_version = 31;
    info.name = "TRIGSTR_1";
    info.author = "Builder";
    info.tileset = 'X';
    ASSERT_TRUE(write_map_file_without_header(
        (folder + "/no-header.w3x").toStdString(),
        {{"war3map.w3i", map_info_member(info)},
         {"war3map.wts", trigger_strings_member({{1, "|cffff0000Red|r Peaks"}})}}));
    write_settings(folder);
    start_window();
    wait_for_scan_end();
    ASSERT_EQ(window_->map_list_model().row_count(), 1);
    // The row's name is the trigger string with its colour codes dropped, while the tip below
    // keeps the colour as a span.
    EXPECT_EQ(window_->map_list_model().row_at(0).map_name, "Red Peaks");

    hover(*map_list(), 0);
    ASSERT_TRUE(wait_until(
        [&] { return !window_->map_list_model().row_at(0).details_tool_tip.isEmpty(); }));
    const QString tip = window_->map_list_model().row_at(0).details_tool_tip;
    EXPECT_TRUE(tip.contains(u"<span style=\"color:#ff0000\">Red</span> Peaks"))
        << tip.toStdString();
    EXPECT_TRUE(tip.contains(u"Builder"));
    // Tileset 'X' is named in the tip.
    EXPECT_TRUE(tip.contains(u"Dalaran"));
}

} // namespace
} // namespace keldra::test
