// The main window: its controls and menus, start-up and shut-down, folder selection, and the
// wiring of the map list to the folder scan and the keyword filter.
#pragma once

#include "catalogue/folder_scan.h"
#include "catalogue/map_list_model.h"
#include "contracts/global_state.h"
#include "contracts/user_dialogs.h"
#include "details/map_details_tool_tips.h"
#include "online/online_commands.h"
#include "previews/minimap_converter.h"
#include "previews/picture_saving.h"
#include "previews/preview_pipeline.h"
#include "previews/thumbnail_filler.h"
#include "shell/connection_test.h"
#include "shell/folder_selection.h"
#include "shell/view_settings.h"
#include "shell/window_layout.h"
#include "ticked/ticked_maps.h"

#include <QByteArray>
#include <QImage>
#include <QMainWindow>
#include <QUrl>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <utility>
#include <vector>

class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QPushButton;
class QTableView;

namespace keldra {

class DirectoryBox;
class DriveBox;
class FolderSelection;
class MapGrid;
class PictureBox;

// What the window needs from the world outside it; every reference must outlive the window.
struct MainWindowDependencies {
    // Whether map archives can be read (the program links StormLib, so true); false makes
    // start-up say that previews are unavailable and switch them off.
    bool archive_reader_available;
    UserDialogs& dialogs;
    ConnectionTest& connection_test;
    // The settings file "Keldra.ini", raw bytes: beside the program, or in the user's config
    // folder for an installed program. Its folder is made when the settings are first saved.
    QByteArray settings_file;
    // The folder listed on the first start, when no settings file exists yet (raw bytes, no
    // trailing "/"); empty means "/".
    QByteArray first_start_folder;
    // A folder to list, or a map file to list and select, given on the command line (raw bytes,
    // absolute); empty for none. It is listed instead of the remembered folder.
    QByteArray start_path;
    // Hands a folder or web address to the desktop's "open" action; empty means
    // QDesktopServices::openUrl.
    std::function<void(const QUrl&)> open_url;
    // The picture converter's executable, written out to turn minimaps into TGA pictures.
    std::span<const std::uint8_t> converter_program;
    // How long a converter run may take before it is killed and counts as failed.
    std::chrono::milliseconds converter_time_limit = std::chrono::seconds(5);
    // The version file, forum and guestbook addresses of the menus "更新" and "更多".
    OnlineAddresses online_addresses = configured_online_addresses();
};

// Builds every control and menu on construction; start_up() then runs the start-up steps. The
// shut-down steps run once, when the window is closed (close box or "退出"), or at the latest when
// it is destroyed. UI thread only.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // `state` must outlive the window.
    MainWindow(GlobalState& state, MainWindowDependencies dependencies, QWidget* parent = nullptr);
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    // Start-up steps 1 to 8: theme, caption, previews (asking when no archive reader exists), the
    // save dialog's folder, settings restored, first scan started, connection test.
    void start_up();

    // Current folder = the directory box's path + "/", shown in `标签1`.
    void apply_directory();
    // The user chose a folder: stop the scan, apply the directory, scan it.
    void directory_chosen();
    // The user picked a drive: its mount point becomes the directory box's path; no scan.
    void drive_changed();
    // "打开桌面": the desktop folder is chosen (the working directory when there is none).
    void show_desktop();
    // `按钮8`: the current folder opens in the file manager.
    void open_current_folder();
    // "刷新" and "停止刷新" of the map list's menu.
    void refresh();
    void stop_refresh();
    // `按钮1`: asks for a keyword and removes the rows that do not hold it.
    void search_maps();

    MapListModel& map_list_model() { return map_list_model_; }
    const FolderScan& folder_scan() const { return folder_scan_; }
    // The folder the save dialog opens in: the desktop with "/" appended, or empty.
    const QByteArray& save_dialog_initial_folder() const { return picture_saver_.initial_folder(); }
    // The save dialog `通用对话框1` as `按钮5` would show it now: title "保存到", the filter and
    // suffix of the preview's format, opening in save_dialog_initial_folder().
    SaveFileRequest save_dialog_request() const;
    const PreviewPipeline& preview_pipeline() const { return preview_pipeline_; }
    // The map list's context menu "超级列表框菜单".
    QMenu* list_menu() const { return list_menu_; }
    // "列表" or "缩略图" of the menu "查看": which view shows the rows.
    void show_view(MapView view);
    MapView shown_view() const { return shown_view_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void build_controls();
    void build_buttons(QWidget* area);
    void build_labels(QWidget* area);
    void build_map_list(QWidget* area);
    void build_map_grid(QWidget* area, QImage placeholder);
    void build_view_menu();
    void lay_out_controls();
    void build_menus();
    void connect_controls();
    void connect_online_commands();
    void connect_ticked_commands();

    void ask_about_previews();
    void restore_settings();
    void save_settings() const;
    void test_connection();
    void shut_down();
    void scan_completed(int row_count);
    void show_found_count(int row_count);
    void show_previews_of_selected_row();
    void open_start_path();
    void select_started_map(const QModelIndex& parent, int first, int last);
    std::optional<QByteArray> selected_map_path() const;
    void store_pictures(const MapPictures& pictures);
    void pop_up_list_menu();

    GlobalState& state_;
    MainWindowDependencies dependencies_;
    OnlineCommands online_commands_;
    MapListModel map_list_model_;
    // Declared after the model, so it goes (waiting for its read) while the model still exists.
    std::unique_ptr<MapDetailsToolTips> details_tool_tips_;
    std::unique_ptr<MapDetailsToolTips> grid_tool_tips_;
    FolderScan folder_scan_;
    MinimapConverter minimap_converter_;
    PreviewPipeline preview_pipeline_;
    PictureSaver picture_saver_;
    TickedMaps ticked_maps_;
    // The grid's pictures, from the desktop's shared thumbnail cache. Goes before the grid does,
    // so no picture arrives for a grid that is gone.
    ThumbnailFiller thumbnail_filler_;
    std::unique_ptr<FolderSelection> folder_selection_;
    bool shut_down_done_ = false;
    // The file name of the map given on the command line, until the scan finds its row.
    QByteArray started_map_;

    DriveBox* drive_box_ = nullptr;
    DirectoryBox* directory_box_ = nullptr;
    QTableView* map_list_ = nullptr;
    MapGrid* map_grid_ = nullptr;
    MapView shown_view_ = MapView::list;
    // Every control the layout places, with its place, for laying them out again on a resize.
    std::vector<std::pair<QWidget*, window_layout::ControlPlace>> placed_controls_;
    PictureBox* preview_box_ = nullptr;
    PictureBox* minimap_box_ = nullptr;
    QLabel* folder_label_ = nullptr;
    QLabel* count_label_ = nullptr;
    QPushButton* search_button_ = nullptr;
    QPushButton* open_folder_button_ = nullptr;
    QPushButton* save_preview_button_ = nullptr;
    QPushButton* save_minimap_button_ = nullptr;
    QMenu* update_menu_ = nullptr;
    QMenu* list_menu_ = nullptr;
    QAction* refresh_action_ = nullptr;
    QAction* stop_refresh_action_ = nullptr;
    QAction* list_view_action_ = nullptr;
    QAction* grid_view_action_ = nullptr;
};

} // namespace keldra
