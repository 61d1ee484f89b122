// The window as the user first sees it: controls, captions, menus and the map list's menu.
#include "shell/picture_box.h"
#include "shell/window_layout.h"
#include "support/window_fixture.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QComboBox>
#include <QHeaderView>
#include <QImageReader>
#include <QMenu>
#include <QMenuBar>
#include <QTimer>
#include <iterator>
#include <vector>

namespace keldra::test {
namespace {

using WindowLayoutTest = WindowTest;

// Every control the window builds from its layout table, where the table places it, with the
// table's caption. `标签1` shows the current folder once the window has started, so its caption
// is not compared.
TEST_F(WindowLayoutTest, ControlsSitAtTheirPlacesWithTheirCaptions) {
    start_window();
    const std::vector<window_layout::ControlPlace> places = window_layout::all_controls();
    // The table holds 18 controls, and the count check keeps the loop from passing on a shorter
    // table.
    ASSERT_EQ(places.size(), 18U);
    for (const window_layout::ControlPlace& place : places) {
        SCOPED_TRACE(place.name);
        QWidget* widget = control<QWidget>(place.name);
        ASSERT_NE(widget, nullptr);
        // Every control sits directly on the central widget, so its geometry is in the same
        // coordinates as the table's.
        EXPECT_EQ(widget->parentWidget(), window_->centralWidget());
        EXPECT_EQ(widget->geometry(), place.geometry);
        // The grid takes the list's place when the user chooses it.
        EXPECT_EQ(widget->isVisible(), QByteArray(place.name) != "缩略图框1");
        // Controls the table gives no caption are skipped, as is 标签1.
        if (place.caption == nullptr || QByteArray(place.name) == "标签1") {
            continue;
        }
        const QString expected = QString::fromUtf8(place.caption);
        // Buttons are compared by their text. Any other captioned control is taken to be a label.
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            EXPECT_EQ(button->text(), expected);
        } else {
            EXPECT_EQ(qobject_cast<QLabel*>(widget)->text(), expected);
        }
    }
    // The designed window size, position and caption.
    EXPECT_EQ(window_->size(), QSize(809, 508));
    EXPECT_EQ(window_->pos(), QPoint(50, 50));
    EXPECT_EQ(window_->windowTitle(), QStringLiteral("Keldra 1.6正式版"));
}

// Larger than designed, the list, the grid and the folder tree take the room; the pictures and
// their buttons keep their distance to the right edge, the labels and the other buttons theirs to
// the bottom. Smaller than designed is refused.
TEST_F(WindowLayoutTest, ALargerWindowGivesTheRoomToTheListAndTheTree) {
    start_window();
    // Adding 471 by 292 to the designed size of 809 by 508 gives 1280 by 800.
    const QSize extra(471, 292);
    window_->resize(window_layout::designed_size + extra);
    ASSERT_EQ(window_->size(), QSize(1280, 800));
    const auto geometry = [&](const char* name) { return control<QWidget>(name)->geometry(); };
    const QRect designed_list = window_layout::map_list.geometry;
    // The list and the thumbnail grid grow by the full extra width and height. The directory box
    // grows only downward, and the drive box keeps its place.
    EXPECT_EQ(geometry("超级列表框1"), designed_list.adjusted(0, 0, 471, 292));
    EXPECT_EQ(geometry("缩略图框1"), designed_list.adjusted(0, 0, 471, 292));
    EXPECT_EQ(geometry("目录框1"), window_layout::directory_box.geometry.adjusted(0, 0, 0, 292));
    EXPECT_EQ(geometry("驱动器框1"), window_layout::drive_box.geometry);
    const auto designed = [](const char* name) {
        for (const window_layout::ControlPlace& place : window_layout::all_controls()) {
            if (QByteArray(place.name) == name) {
                return place.geometry;
            }
        }
        ADD_FAILURE() << name;
        return QRect();
    };
    const QSize designed_size = window_layout::designed_size;
    // Each right-column control keeps the same distance from the right edge as in the designed
    // layout. Its top also stays where the table puts it.
    for (const char* right_column : {"图片框1", "图片框2", "按钮5", "按钮7", "标签3", "标签4"}) {
        SCOPED_TRACE(right_column);
        EXPECT_EQ(window_->width() - geometry(right_column).right(),
                  designed_size.width() - designed(right_column).right());
        EXPECT_EQ(geometry(right_column).y(), designed(right_column).y());
    }
    for (const char* bottom_row :
         {"按钮1", "按钮2", "按钮3", "按钮4", "按钮6", "按钮8", "标签1", "标签2"}) {
        SCOPED_TRACE(bottom_row);
        EXPECT_EQ(window_->height() - geometry(bottom_row).bottom(),
                  designed_size.height() - designed(bottom_row).bottom());
    }
    // After growing, the list must still stop short of the pictures and the bottom buttons, and
    // the tree short of the buttons.
    EXPECT_LT(geometry("超级列表框1").right(), geometry("图片框1").left());
    EXPECT_LT(geometry("超级列表框1").bottom(), geometry("按钮1").top());
    EXPECT_LT(geometry("目录框1").bottom(), geometry("按钮1").top());
    // Every control stays inside the central widget at the larger size.
    for (const window_layout::ControlPlace& place : window_layout::all_controls()) {
        SCOPED_TRACE(place.name);
        EXPECT_TRUE(window_->centralWidget()->rect().contains(geometry(place.name)));
    }

    // A resize to 400 by 300, below the designed size, leaves the window at the designed size.
    window_->resize(400, 300);
    EXPECT_EQ(window_->size(), window_layout::designed_size);
    // Back at the designed size, every control returns exactly to its table geometry.
    window_->resize(window_layout::designed_size);
    for (const window_layout::ControlPlace& place : window_layout::all_controls()) {
        EXPECT_EQ(geometry(place.name), place.geometry) << place.name;
    }
}

TEST_F(WindowLayoutTest, TwoLineCaptionsTakeTwoLines) {
    start_window();
    for (const char* name : {"按钮5", "按钮7", "按钮6"}) {
        SCOPED_TRACE(name);
        auto* button = control<QAbstractButton>(name);
        // Drawn on two lines, the caption needs about twice the height of one line.
        QImage one_line(button->size(), QImage::Format_ARGB32);
        button->render(&one_line);
        int inked_rows = 0;
        for (int y = 0; y < one_line.height(); ++y) {
            for (int x = 6; x < one_line.width() - 6; ++x) {
                if (qGray(one_line.pixel(x, y)) < 80) {
                    ++inked_rows;
                    break;
                }
            }
        }
        // More inked rows than one line's height plus two means the caption spans more than one
        // line.
        EXPECT_GT(inked_rows, button->fontMetrics().height() + 2);
    }
}

TEST_F(WindowLayoutTest, PictureBoxesShowTheSamePlaceholder) {
    start_window();
    const QByteArray first = control<PictureBox>("图片框1")->picture();
    const QByteArray second = control<PictureBox>("图片框2")->picture();
    // Both picture boxes start with identical placeholder bytes.
    EXPECT_EQ(first, second);
    QBuffer buffer;
    buffer.setData(first);
    QImageReader reader(&buffer);
    // QImageReader takes the size from the image data, 142 by 141.
    EXPECT_EQ(reader.size(), QSize(142, 141));
    const QImage picture = QImage::fromData(first);
    ASSERT_FALSE(picture.isNull());
    // Dark blue ground in the corner, gold in the middle of the mark.
    const QColor corner = picture.pixelColor(2, 2);
    // The corner pixel must be bluer than it is red and darker than value 120.
    EXPECT_GT(corner.blue(), corner.red());
    EXPECT_LT(corner.value(), 120);
    int golden = 0;
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            const QColor c = picture.pixelColor(x, y);
            // A pixel counts as gold when red is above 150, green above 100 and blue below 90.
            // More than 400 such pixels are required.
            golden += (c.red() > 150 && c.green() > 100 && c.blue() < 90) ? 1 : 0;
        }
    }
    EXPECT_GT(golden, 400);
}

TEST_F(WindowLayoutTest, MapListIsAReportWithCheckBoxes) {
    const QByteArray folder = make_folder("maps");
    write_map(folder, "one.w3x", "One");
    write_settings(folder);
    start_window();
    wait_for_scan_end();
    QTableView* list = map_list();
    ASSERT_EQ(list->model()->rowCount(), 1);
    EXPECT_EQ(list->model()->headerData(0, Qt::Horizontal).toString(), QStringLiteral("文件名"));
    EXPECT_EQ(list->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("地图名"));
    // Both columns are 250 pixels wide.
    EXPECT_EQ(list->columnWidth(0), 250);
    EXPECT_EQ(list->columnWidth(1), 250);
    EXPECT_FALSE(list->horizontalHeader()->sectionsClickable());
    EXPECT_FALSE(list->verticalHeader()->isVisible());
    EXPECT_FALSE(list->showGrid());
    EXPECT_EQ(list->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_EQ(list->palette().color(QPalette::Base), QColor(Qt::white));
    EXPECT_EQ(list->palette().color(QPalette::Text), QColor(Qt::black));
    const QModelIndex first = list->model()->index(0, 0);
    // The first column carries check boxes.
    EXPECT_TRUE(list->model()->flags(first) & Qt::ItemIsUserCheckable);

    // A click on the check box ticks the row.
    const QRect row = list->visualRect(first);
    // Asks the style where it draws the check indicator within the first row, so the click lands
    // on the box whatever style is in use.
    QStyleOptionViewItem option;
    option.initFrom(list);
    option.rect = row;
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    const QRect box =
        list->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, list);
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box.center());
    // The click alone, without any model call, must tick row 0.
    EXPECT_TRUE(window_->map_list_model().row_at(0).ticked);
}

// One menu's caption and its items in order, each with whether it starts enabled.
struct MenuCase {
    const char* menu;
    std::vector<std::pair<const char*, bool>> items; // caption, enabled
};

std::vector<std::pair<QString, bool>> items_of(const QMenu* menu) {
    std::vector<std::pair<QString, bool>> items;
    for (const QAction* item : menu->actions()) {
        // A separator fails the check, so the dashed item in 选项 must be an ordinary disabled item.
        EXPECT_FALSE(item->isSeparator()) << item->text().toStdString();
        EXPECT_TRUE(item->isVisible());
        items.emplace_back(item->text(), item->isEnabled());
    }
    return items;
}

std::vector<std::pair<QString, bool>> expected_items(const MenuCase& menu) {
    std::vector<std::pair<QString, bool>> items;
    for (const auto& [caption, enabled] : menu.items) {
        items.emplace_back(QString::fromUtf8(caption), enabled);
    }
    return items;
}

TEST_F(WindowLayoutTest, MenuBarHoldsEveryItemInItsInitialState) {
    start_window();
    const std::vector<MenuCase> menus{
        {"选项", {{"打开桌面", true}, {"--------", false}, {"退出", true}}},
        {"更多", {{"论坛", true}, {"我的主页", false}, {"关于", true}, {"给我留言", true}}},
        {"更新", {{"检测更新", true}, {"更新说明", true}, {"最新公告", true}}},
        {"查看", {{"列表", true}, {"缩略图", true}}},
        {"帮助", {{"使用帮助", true}}},
    };
    const QList<QAction*> top = window_->menuBar()->actions();
    // Exactly five top-level menus, in the listed order.
    ASSERT_EQ(top.size(), static_cast<qsizetype>(menus.size()));
    for (std::size_t i = 0; i < menus.size(); ++i) {
        SCOPED_TRACE(menus[i].menu);
        EXPECT_EQ(top[static_cast<qsizetype>(i)]->text(), QString::fromUtf8(menus[i].menu));
        EXPECT_TRUE(top[static_cast<qsizetype>(i)]->isEnabled());
        // ASSERT so items_of is never handed a null menu.
        ASSERT_NE(top[static_cast<qsizetype>(i)]->menu(), nullptr);
        EXPECT_EQ(items_of(top[static_cast<qsizetype>(i)]->menu()), expected_items(menus[i]));
    }
}

TEST_F(WindowLayoutTest, ListMenuIsHiddenFromTheMenuBar) {
    start_window();
    const MenuCase list_menu{"超级列表框菜单",
                             {{"刷新", true},
                              {"停止刷新", false},
                              {"移动勾选文件到...", true},
                              {"复制勾选文件到...", true},
                              {"删除勾选文件", true}}};
    // Only 停止刷新 starts disabled in the list menu.
    EXPECT_EQ(items_of(window_->list_menu()), expected_items(list_menu));
    // No top-level item opens the list menu, so it appears only from the list.
    for (const QAction* top : window_->menuBar()->actions()) {
        EXPECT_NE(top->menu(), window_->list_menu());
    }
}

TEST_F(WindowLayoutTest, OneRightClickPopsUpTheListMenuOnce) {
    start_window();
    QMenu* menu = window_->list_menu();
    int shown = 0;
    // Counts each showing and hides the menu 20 ms later, so the open menu does not hold up the
    // test.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [&] {
        ++shown;
        QTimer::singleShot(20, menu, &QMenu::hide);
    });
    QTableView* list = map_list();
    // The point 100,100 inside the list's viewport is mapped to window coordinates, because the
    // clicks are sent to the window handle.
    const QPoint inside = list->viewport()->mapTo(window_.get(), QPoint(100, 100));
    QTest::mouseClick(window_->windowHandle(), Qt::RightButton, {}, inside);
    // qWaitFor runs the event loop until the menu has shown once or the wait times out.
    EXPECT_TRUE(QTest::qWaitFor([&] { return shown == 1; }));
    // A left click at the same point must not show the menu again.
    QTest::mouseClick(window_->windowHandle(), Qt::LeftButton, {}, inside);
    // The menu pops up from the click's own events; whatever they posted runs here.
    QCoreApplication::processEvents();
    EXPECT_EQ(shown, 1) << "a left click popped the menu up";
}

} // namespace
} // namespace keldra::test
