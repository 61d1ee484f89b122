/*
 * Builds the main window from the layout's table of named controls and from menus whose actions
 * are found again by caption. It then wires them to the folder selection, folder scan, preview
 * pipeline, thumbnail filler, ticked-map commands and online commands. The list view and the grid
 * share one model and one selection model, so a row selected in either one drives previews and
 * scrolling the same way. start_up() must run after construction: it restores settings, opens any
 * command-line path and starts the first scan. shut_down() runs once, from closeEvent or the
 * destructor; it raises the shared stop flag, removes temporary files and saves the folder
 * settings.
 */
#include "shell/main_window.h"

#include "catalogue/keyword_filter.h"
#include "details/map_details.h"
#include "platform/temp_folder.h"
#include "platform/version.h"
#include "shell/caption_button.h"
#include "shell/directory_box.h"
#include "shell/drive_box.h"
#include "shell/folder_selection.h"
#include "shell/map_grid.h"
#include "shell/picture_box.h"
#include "shell/start_path.h"
#include "shell/theme.h"
#include "shell/window_layout.h"

#include <QActionGroup>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QDesktopServices>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QTableView>

namespace keldra {
namespace {

// The count label shows this prefix followed by the row count, as in the prefix then "42" for 42
// rows.
const QString found_count_prefix = QStringLiteral("找到地图文件：");

struct MenuItem {
    const char* caption;
    bool enabled;
};

// Each action's object name is its caption, and that is how connect_online_commands and
// connect_ticked_commands find it again with findChild.
QAction* add_item(QMenu* menu, const MenuItem& item) {
    QAction* action = menu->addAction(QString::fromUtf8(item.caption));
    action->setObjectName(QString::fromUtf8(item.caption));
    action->setEnabled(item.enabled);
    return action;
}

// The items become children of the menu, and the menu a child of the bar, so a findChild on the
// menu bar reaches every item by its caption.
QMenu* add_menu(QMenuBar* bar, const char* caption, std::initializer_list<MenuItem> items) {
    QMenu* menu = bar->addMenu(QString::fromUtf8(caption));
    menu->setObjectName(QString::fromUtf8(caption));
    for (const MenuItem& item : items) {
        add_item(menu, item);
    }
    return menu;
}

// Names `widget` and puts it where the layout places it.
template <typename Widget> Widget* place(Widget* widget, const window_layout::ControlPlace& place) {
    // The layout's name becomes the object name, and build_buttons, build_labels and
    // build_controls find the widget again by that name.
    widget->setObjectName(QString::fromUtf8(place.name));
    widget->setGeometry(place.geometry);
    return widget;
}

// A file URL for raw path bytes: percent-encoding keeps names that are not UTF-8 intact.
QUrl file_url(const QByteArray& path) {
    return QUrl::fromEncoded("file://" + path.toPercentEncoding("/"), QUrl::StrictMode);
}

} // namespace

// Members are built in the header's declaration order, which this list follows. The model exists
// before folder_scan_ and ticked_maps_ take it, and the converter exists before the pipeline that
// uses it. The pipeline's callbacks read the shared selection, fill both picture boxes and let
// waiting events run while it works.
MainWindow::MainWindow(GlobalState& state, MainWindowDependencies dependencies, QWidget* parent)
    : QMainWindow(parent), state_(state), dependencies_(std::move(dependencies)),
      online_commands_(
          dependencies_.dialogs, [this](const QUrl& address) { dependencies_.open_url(address); },
          dependencies_.online_addresses),
      folder_scan_(map_list_model_, state.stop_flag, read_map_info_names, scan_archive_naming),
      minimap_converter_(dependencies_.converter_program, dependencies_.converter_time_limit),
      preview_pipeline_(
          minimap_converter_, placeholder_picture(),
          {.selected_map_path = [this] { return selected_map_path(); },
           .store_pictures = [this](const MapPictures& pictures) { store_pictures(pictures); },
           .handle_waiting_events = [] { QCoreApplication::processEvents(); }}),
      picture_saver_(dependencies_.dialogs),
      ticked_maps_(map_list_model_, dependencies_.dialogs, state) {
    // The lambda given to online_commands_ reads dependencies_.open_url only when a command runs,
    // so the default set here still reaches it.
    if (!dependencies_.open_url) {
        dependencies_.open_url = [](const QUrl& url) { QDesktopServices::openUrl(url); };
    }
    setWindowTitle(QStringLiteral("Keldra"));
    // With the designed size as the minimum, `extra` in lay_out_controls never goes below zero.
    setMinimumSize(window_layout::designed_size);
    resize(window_layout::designed_size);
    move(window_layout::designed_position);
    // Menus must exist before connect_controls, which connects refresh_action_,
    // stop_refresh_action_ and the context menu's items.
    build_controls();
    build_menus();
    connect_controls();
    connect_online_commands();
}

MainWindow::~MainWindow() {
    // This covers a window destroyed without being closed; shut_down_done_ keeps the steps to one
    // run.
    shut_down();
}

// The list is built before the grid, because the grid takes the list's selection model.
// folder_selection_ comes last, since it needs both boxes and folder_label_, which build_labels
// sets.
void MainWindow::build_controls() {
    auto* area = new QWidget(this);
    setCentralWidget(area);

    // The mounted volumes are read once, when the window is built.
    drive_box_ = place(new DriveBox(mounted_volume_paths(), area), window_layout::drive_box);
    directory_box_ = place(new DirectoryBox(area), window_layout::directory_box);
    build_map_list(area);
    // The same placeholder bytes serve the grid as a decoded image and the two picture boxes as
    // raw bytes.
    const QByteArray placeholder = placeholder_picture();
    build_map_grid(area, QImage::fromData(placeholder));
    preview_box_ = place(new PictureBox(area), window_layout::preview_box);
    preview_box_->set_picture(placeholder);
    minimap_box_ = place(new PictureBox(area), window_layout::minimap_box);
    minimap_box_->set_picture(placeholder);
    build_buttons(area);
    build_labels(area);
    folder_selection_ = std::make_unique<FolderSelection>(state_, folder_scan_, *drive_box_,
                                                          *directory_box_, *folder_label_);
    for (const window_layout::ControlPlace& control : window_layout::all_controls()) {
        // Each control the layout names must already be a child of `area` here; the pair keeps its
        // designed place so resizes can compute again from it.
        placed_controls_.emplace_back(area->findChild<QWidget*>(QString::fromUtf8(control.name)),
                                      control);
    }
}

void MainWindow::build_map_grid(QWidget* area, QImage placeholder) {
    map_grid_ =
        place(new MapGrid(map_list_model_, std::move(placeholder), area), window_layout::map_grid);
    // One selection for both views: the row selected in one is the row selected in the other.
    map_grid_->setSelectionModel(map_list_->selectionModel());
    // The filter lets arrow keys in the grid update the previews, as in the list.
    map_grid_->installEventFilter(this);
    // The grid starts hidden; restore_settings may show it through show_view.
    map_grid_->hide();
    grid_tool_tips_ = std::make_unique<MapDetailsToolTips>(*map_grid_, map_list_model_);
}

void MainWindow::build_map_list(QWidget* area) {
    // A table view, not a tree: appending to a list of 100,000 rows then costs the UI thread only
    // the new rows, where a tree view lays out every row again.
    map_list_ = place(new QTableView(area), window_layout::map_list);
    map_list_->setModel(&map_list_model_);
    map_list_->setShowGrid(false);
    map_list_->setWordWrap(false);
    map_list_->verticalHeader()->hide();
    map_list_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Rows have a fixed height of the font's height plus 4 pixels, so the table never measures row
    // contents.
    map_list_->verticalHeader()->setDefaultSectionSize(map_list_->fontMetrics().height() + 4);
    map_list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    map_list_->setSelectionMode(QAbstractItemView::SingleSelection);
    map_list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Header sections cannot be clicked, so clicking a column heading never sorts or selects the
    // column.
    map_list_->horizontalHeader()->setSectionsClickable(false);
    map_list_->horizontalHeader()->setSectionsMovable(false);
    map_list_->horizontalHeader()->setHighlightSections(false);
    map_list_->horizontalHeader()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    map_list_->setColumnWidth(0, window_layout::map_list_column_width);
    map_list_->setColumnWidth(1, window_layout::map_list_column_width);
    QPalette colours = map_list_->palette();
    colours.setColor(QPalette::Base, Qt::white);
    colours.setColor(QPalette::Text, Qt::black);
    map_list_->setPalette(colours);
    // A right click emits customContextMenuRequested, which connect_controls ties to
    // pop_up_list_menu.
    map_list_->setContextMenuPolicy(Qt::CustomContextMenu);
    map_list_->installEventFilter(this);
    details_tool_tips_ = std::make_unique<MapDetailsToolTips>(*map_list_, map_list_model_);
}

void MainWindow::build_buttons(QWidget* area) {
    for (const window_layout::ControlPlace& button : window_layout::buttons) {
        place(new CaptionButton(QString::fromUtf8(button.caption), area), button);
    }
    // These names must match entries of window_layout::buttons, because findChild looks only among
    // the placed buttons.
    search_button_ = area->findChild<QPushButton*>(QStringLiteral("按钮1"));
    save_preview_button_ = area->findChild<QPushButton*>(QStringLiteral("按钮5"));
    save_minimap_button_ = area->findChild<QPushButton*>(QStringLiteral("按钮7"));
    open_folder_button_ = area->findChild<QPushButton*>(QStringLiteral("按钮8"));
}

void MainWindow::build_labels(QWidget* area) {
    for (const window_layout::ControlPlace& label : window_layout::labels) {
        place(new QLabel(QString::fromUtf8(label.caption), area), label);
    }
    count_label_ = area->findChild<QLabel*>(QStringLiteral("标签2"));
    folder_label_ = area->findChild<QLabel*>(QStringLiteral("标签1"));
}

void MainWindow::build_menus() {
    QMenu* options =
        add_menu(menuBar(), "选项", {{"打开桌面", true}, {"--------", false}, {"退出", true}});
    connect(options->findChild<QAction*>(QStringLiteral("打开桌面")), &QAction::triggered, this,
            &MainWindow::show_desktop);
    connect(options->findChild<QAction*>(QStringLiteral("退出")), &QAction::triggered, this,
            &QWidget::close);
    add_menu(menuBar(), "更多",
             {{"论坛", true}, {"我的主页", false}, {"关于", true}, {"给我留言", true}});
    update_menu_ =
        add_menu(menuBar(), "更新", {{"检测更新", true}, {"更新说明", true}, {"最新公告", true}});
    build_view_menu();
    add_menu(menuBar(), "帮助", {{"使用帮助", true}});

    // The context menu is a child of the window, not of the menu bar, so connect_ticked_commands
    // searches list_menu_ itself for its items.
    list_menu_ = new QMenu(QStringLiteral("超级列表框菜单"), this);
    list_menu_->setObjectName(QStringLiteral("超级列表框菜单"));
    refresh_action_ = add_item(list_menu_, {"刷新", true});
    // "停止刷新" starts disabled; refresh() enables it and scan_completed disables it again.
    stop_refresh_action_ = add_item(list_menu_, {"停止刷新", false});
    add_item(list_menu_, {"移动勾选文件到...", true});
    add_item(list_menu_, {"复制勾选文件到...", true});
    add_item(list_menu_, {"删除勾选文件", true});
}

void MainWindow::build_view_menu() {
    QMenu* views = add_menu(menuBar(), "查看", {{"列表", true}, {"缩略图", true}});
    list_view_action_ = views->findChild<QAction*>(QStringLiteral("列表"));
    grid_view_action_ = views->findChild<QAction*>(QStringLiteral("缩略图"));
    // A QActionGroup is exclusive by default, which is what lets show_view check only one item.
    auto* choice = new QActionGroup(views);
    for (QAction* action : {list_view_action_, grid_view_action_}) {
        action->setCheckable(true);
        choice->addAction(action);
    }
    list_view_action_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_1));
    grid_view_action_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_2));
    list_view_action_->setChecked(true);
    // Only a choice made by the user is saved at once; restore_settings calls show_view directly
    // and saves nothing.
    const auto choose = [this](MapView view) {
        show_view(view);
        save_map_view(dependencies_.settings_file, view);
    };
    connect(list_view_action_, &QAction::triggered, this, [choose] { choose(MapView::list); });
    connect(grid_view_action_, &QAction::triggered, this, [choose] { choose(MapView::grid); });
}

void MainWindow::show_view(MapView view) {
    shown_view_ = view;
    const bool grid = view == MapView::grid;
    // The items are one exclusive group: checking one unchecks the other.
    (grid ? grid_view_action_ : list_view_action_)->setChecked(true);
    QAbstractItemView* shown = grid ? static_cast<QAbstractItemView*>(map_grid_) : map_list_;
    QAbstractItemView* hidden = grid ? static_cast<QAbstractItemView*>(map_list_) : map_grid_;
    // Focus is read before hide(), because hiding the focused view moves focus elsewhere and the
    // answer would be lost.
    const bool had_focus = hidden->hasFocus();
    hidden->hide();
    shown->show();
    if (had_focus) {
        shown->setFocus();
    }
    const QModelIndexList selected = map_list_->selectionModel()->selectedRows();
    if (!selected.isEmpty()) {
        // Both views share one selection model, so the row selected in the hidden view is scrolled
        // into sight in the shown one.
        shown->scrollTo(selected.constFirst());
    }
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    lay_out_controls();
}

void MainWindow::lay_out_controls() {
    // A window 100 pixels wider than designed gives extra (100, 0), which grown_geometry applies
    // to each control's designed place.
    const QSize extra = size() - window_layout::designed_size;
    for (const auto& [widget, control] : placed_controls_) {
        widget->setGeometry(window_layout::grown_geometry(control, extra));
    }
}

void MainWindow::connect_controls() {
    connect(drive_box_, &DriveBox::drive_changed, this, &MainWindow::drive_changed);
    connect(directory_box_, &DirectoryBox::folder_chosen, this, &MainWindow::directory_chosen);
    connect(search_button_, &QPushButton::clicked, this, &MainWindow::search_maps);
    connect(open_folder_button_, &QPushButton::clicked, this, &MainWindow::open_current_folder);
    connect(refresh_action_, &QAction::triggered, this, &MainWindow::refresh);
    connect(stop_refresh_action_, &QAction::triggered, this, &MainWindow::stop_refresh);
    connect(map_list_, &QWidget::customContextMenuRequested, this, &MainWindow::pop_up_list_menu);
    connect(map_list_, &QAbstractItemView::clicked, this,
            &MainWindow::show_previews_of_selected_row);
    connect(map_grid_, &QWidget::customContextMenuRequested, this, &MainWindow::pop_up_list_menu);
    connect(map_grid_, &QAbstractItemView::clicked, this,
            &MainWindow::show_previews_of_selected_row);
    // The grid names the paths it wants, and the filler hands each picture back to
    // MapGrid::set_picture.
    connect(map_grid_, &MapGrid::pictures_wanted, &thumbnail_filler_, &ThumbnailFiller::show);
    connect(&thumbnail_filler_, &ThumbnailFiller::thumbnail_ready, map_grid_,
            &MapGrid::set_picture);
    connect(&folder_scan_, &FolderScan::completed, this, &MainWindow::scan_completed);
    // Every batch of rows the scan inserts is checked for the map named on the command line.
    connect(&map_list_model_, &QAbstractItemModel::rowsInserted, this,
            &MainWindow::select_started_map);
    connect(save_preview_button_, &QPushButton::clicked, this,
            [this] { picture_saver_.save_shown_picture(preview_box_->picture()); });
    connect(save_minimap_button_, &QPushButton::clicked, this,
            [this] { picture_saver_.save_shown_picture(minimap_box_->picture()); });
    connect_ticked_commands();
}

void MainWindow::connect_online_commands() {
    // Captions are searched across the whole menu bar, so each caption must be unique there.
    const std::pair<const char*, void (OnlineCommands::*)()> commands[] = {
        {"论坛", &OnlineCommands::open_forum},
        {"关于", &OnlineCommands::show_about},
        {"给我留言", &OnlineCommands::leave_message},
        {"检测更新", &OnlineCommands::check_for_updates},
        {"更新说明", &OnlineCommands::show_update_notes},
        {"最新公告", &OnlineCommands::show_announcement},
        {"使用帮助", &OnlineCommands::show_usage_help}};
    for (const auto& [caption, member] : commands) {
        connect(menuBar()->findChild<QAction*>(QString::fromUtf8(caption)), &QAction::triggered,
                this, [this, command = member] { (online_commands_.*command)(); });
    }
}

void MainWindow::connect_ticked_commands() {
    const auto button = [this](const char* name) {
        return findChild<QPushButton*>(QString::fromUtf8(name));
    };
    const auto item = [this](const char* caption) {
        return list_menu_->findChild<QAction*>(QString::fromUtf8(caption));
    };
    TickedMaps* maps = &ticked_maps_;
    // `按钮3` and the context menu's "删除勾选文件" both call delete_ticked_maps.
    connect(button("按钮2"), &QPushButton::clicked, this,
            [maps] { maps->rename_ticked_to_map_names(); });
    connect(button("按钮3"), &QPushButton::clicked, this, [maps] { maps->delete_ticked_maps(); });
    connect(button("按钮4"), &QPushButton::clicked, this, [maps] { maps->tick_all(); });
    connect(button("按钮6"), &QPushButton::clicked, this, [maps] { maps->clear_all(); });
    connect(item("移动勾选文件到..."), &QAction::triggered, this,
            [maps] { maps->move_ticked_maps(); });
    connect(item("复制勾选文件到..."), &QAction::triggered, this,
            [maps] { maps->copy_ticked_maps(); });
    connect(item("删除勾选文件"), &QAction::triggered, this,
            [maps] { maps->delete_ticked_maps(); });
}

// Previews are switched on first, and ask_about_previews may turn them off again. Settings are
// restored before open_start_path, so a command-line path wins over the remembered folder. The
// scan then starts on the state_.current_folder those steps set.
void MainWindow::start_up() {
    apply_silver_theme();
    setWindowTitle(QString::fromUtf8(program_title));
    state_.previews_enabled = true;
    ask_about_previews();
    // A window that was killed or crashed could not remove its pictures' folder at shut-down.
    remove_stale_process_temp_folders();
    picture_saver_.set_initial_folder(special_folder_path(0));
    restore_settings();
    open_start_path();
    folder_scan_.restart(state_.current_folder);
    test_connection();
}

SaveFileRequest MainWindow::save_dialog_request() const {
    return picture_saver_.request_for(preview_box_->picture());
}

void MainWindow::ask_about_previews() {
    // With an archive reader there is nothing to ask; otherwise the message is shown and
    // previews_enabled stays false for the whole run.
    if (dependencies_.archive_reader_available) {
        return;
    }
    dependencies_.dialogs.show_message(
        QStringLiteral("信息："),
        QStringLiteral("请把本程序放在魔兽目录下运行 否则将无法使用地图预览功能"),
        MessageButtons::ok, MessageIcon::none);
    state_.previews_enabled = false;
}

void MainWindow::test_connection() {
    if (dependencies_.connection_test.is_connected()) {
        return;
    }
    // Without a connection the whole "更新" menu is disabled, and its title is replaced by the
    // message.
    update_menu_->menuAction()->setEnabled(false);
    update_menu_->setTitle(QStringLiteral("没有连接网络 无法更新"));
}

void MainWindow::restore_settings() {
    folder_selection_->restore(
        read_folder_settings(dependencies_.settings_file, dependencies_.first_start_folder));
    // The view comes from the same settings file as the folder.
    show_view(read_map_view(dependencies_.settings_file));
}

void MainWindow::open_start_path() {
    const QByteArray& path = dependencies_.start_path;
    if (path.isEmpty()) {
        return;
    }
    const std::optional<StartPlace> place = start_place_for(path);
    // start_place_for gives nothing for a path that does not exist; the message then names the
    // path, and the remembered folder stays.
    if (!place) {
        dependencies_.dialogs.show_message(QStringLiteral("信息："),
                                           QStringLiteral("找不到文件或文件夹：") +
                                               QString::fromUtf8(path),
                                           MessageButtons::ok, MessageIcon::none);
        return;
    }
    // The name waits in started_map_ until select_started_map sees the scan insert its row; an
    // empty name selects nothing.
    started_map_ = place->map_file_name;
    folder_selection_->go_to(*place);
}

void MainWindow::select_started_map(const QModelIndex& /*parent*/, int first, int last) {
    // The loop stops as soon as started_map_ is cleared, so only the first matching row is
    // selected, and later scans select nothing.
    for (int row = first; !started_map_.isEmpty() && row <= last; ++row) {
        if (map_list_model_.row_at(row).file_name == started_map_) {
            started_map_.clear();
            map_list_->selectRow(row);
            map_list_->scrollTo(map_list_model_.index(row, 0));
            // Both views are scrolled because they share a selection but keep separate scroll
            // positions.
            map_grid_->scrollTo(map_list_model_.index(row, 0));
            // Not inside the model's notification: the pipeline handles waiting events, and with
            // them the scan's next rows.
            QMetaObject::invokeMethod(this, &MainWindow::show_previews_of_selected_row,
                                      Qt::QueuedConnection);
        }
    }
}

void MainWindow::save_settings() const {
    save_folder_settings(dependencies_.settings_file, folder_selection_->settings());
}

void MainWindow::closeEvent(QCloseEvent* event) {
    shut_down();
    event->accept();
}

// The stop flag is raised first, so a running scan stops before the converter file and temp folder
// are removed and the settings are written.
void MainWindow::shut_down() {
    if (shut_down_done_) {
        return;
    }
    shut_down_done_ = true;
    state_.stop_flag.store(1);
    remove_converter_file();
    remove_process_temp_folder();
    save_settings();
}

void MainWindow::apply_directory() {
    folder_selection_->apply_directory();
}

void MainWindow::directory_chosen() {
    folder_selection_->choose_directory();
}

void MainWindow::drive_changed() {
    folder_selection_->change_drive();
}

void MainWindow::show_desktop() {
    folder_selection_->choose_desktop();
}

void MainWindow::open_current_folder() {
    dependencies_.open_url(file_url(state_.current_folder));
}

void MainWindow::refresh() {
    // The running scan is stopped before the directory box's path is applied and a new scan
    // starts; scan_completed enables "刷新" again when it ends.
    state_.stop_flag.store(1);
    folder_selection_->apply_directory();
    stop_refresh_action_->setEnabled(true);
    folder_scan_.restart(state_.current_folder);
}

void MainWindow::stop_refresh() {
    state_.stop_flag.store(1);
}

void MainWindow::scan_completed(int row_count) {
    refresh_action_->setEnabled(true);
    stop_refresh_action_->setEnabled(false);
    show_found_count(row_count);
}

void MainWindow::show_found_count(int row_count) {
    count_label_->setText(found_count_prefix + QString::number(row_count));
}

void MainWindow::search_maps() {
    // A cancelled dialog leaves the previous keyword in place, so the search runs again with it.
    const std::optional<QString> typed = dependencies_.dialogs.ask_text(
        QStringLiteral("关键字"), QStringLiteral("请输入你要搜索的关键字"));
    if (typed) {
        state_.search_keyword = *typed;
    }
    if (state_.search_keyword.isEmpty()) {
        dependencies_.dialogs.show_message(QStringLiteral("错误"),
                                           QStringLiteral("搜索的关键字为空"), MessageButtons::ok,
                                           MessageIcon::none);
        return;
    }
    // apply_keyword_filter gives the number of rows that remain, and the count label shows that
    // number.
    show_found_count(apply_keyword_filter(map_list_model_, state_.search_keyword));
}

void MainWindow::show_previews_of_selected_row() {
    // previews_enabled is false when ask_about_previews found no archive reader.
    if (!state_.previews_enabled) {
        return;
    }
    preview_pipeline_.show_map_pictures();
}

std::optional<QByteArray> MainWindow::selected_map_path() const {
    const QModelIndexList selected = map_list_->selectionModel()->selectedRows();
    if (selected.isEmpty()) {
        return std::nullopt;
    }
    // Selection is single, so the first selected row is the only one.
    return map_list_model_.file_path(selected.constFirst().row());
}

void MainWindow::store_pictures(const MapPictures& pictures) {
    preview_box_->set_picture(pictures.preview);
    minimap_box_->set_picture(pictures.minimap);
}

void MainWindow::pop_up_list_menu() {
    // exec() opens the menu at the cursor and waits until an item is chosen or the menu is
    // dismissed.
    list_menu_->exec(QCursor::pos());
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    // The release is used rather than the press: by then the view has already moved the selection,
    // so the previews follow the new row.
    if ((watched == map_list_ || watched == map_grid_) && event->type() == QEvent::KeyRelease) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // The grid's rows also run sideways.
        const bool moves_the_row =
            key == Qt::Key_Up || key == Qt::Key_Down ||
            (watched == map_grid_ && (key == Qt::Key_Left || key == Qt::Key_Right));
        if (moves_the_row) {
            show_previews_of_selected_row();
        }
    }
    // The event is never consumed; the views still handle it as usual.
    return QMainWindow::eventFilter(watched, event);
}

} // namespace keldra
