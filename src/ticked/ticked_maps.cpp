/*
 * Runs the commands on the map list's ticked rows. A delete or rename first asks for a Yes, and a
 * move or copy first asks for a folder. Then for_each_ticked_row hands each ticked row number,
 * from highest to lowest, to a per-row helper. Each helper reads the row's path from the model,
 * calls one file operation, changes the model only on success and shows one balloon per file. The
 * rename walk also shares a set of the paths it has produced so far, and tick_all and clear_all
 * just set every row's check box.
 */
#include "ticked/ticked_maps.h"

#include "ticked/rename_candidates.h"

#include <optional>
#include <string>

namespace keldra {
namespace {

// Appended to every failure balloon after the failing path.
const QString advice = QStringLiteral("请确定是否有软件或游戏使用此地图");

// Hands the path bytes unchanged to the file-operation calls, which take std::string.
std::string native(const QByteArray& path) {
    return path.toStdString();
}

// Decodes the path as UTF-8 for display only; QString::fromUtf8 turns invalid bytes into
// replacement characters, so the balloon text may differ from the bytes on disk.
QString shown(const QByteArray& path) {
    return QString::fromUtf8(path);
}

// The folder browser's answer; nullopt when the command ends there (cancelled or empty).
std::optional<QByteArray> chosen_folder(UserDialogs& dialogs, const QString& caption) {
    std::optional<QByteArray> folder = dialogs.choose_folder(caption);
    // An empty answer is treated like a cancel; otherwise destinations would be built as "/" +
    // file name.
    if (!folder || folder->isEmpty()) {
        return std::nullopt;
    }
    return folder;
}

} // namespace

// One ascending pass, which is the order for_each_ticked_row reverses.
std::vector<int> ticked_rows(const MapListModel& model) {
    std::vector<int> rows;
    const int count = model.row_count();
    for (int row = 0; row < count; ++row) {
        if (model.row_at(row).ticked) {
            rows.push_back(row);
        }
    }
    return rows;
}

TickedMaps::TickedMaps(MapListModel& model, UserDialogs& dialogs, GlobalState& state,
                       FileSystemCalls calls)
    : model_(model), dialogs_(dialogs), state_(state), calls_(std::move(calls)) {}

// The row numbers are taken once, before any action runs. Example: with rows 1 and 3 ticked, row 3
// is handled first and removing it leaves row 1 where it was; in ascending order, removing row 1
// would shift row 3 to 2.
template <typename Action> void TickedMaps::for_each_ticked_row(Action action) {
    const std::vector<int> rows = ticked_rows(model_);
    for (auto row = rows.rbegin(); row != rows.rend(); ++row) {
        // Only rows at or above a handled one can go, so every waiting row keeps its number.
        action(*row);
    }
}

void TickedMaps::delete_ticked_maps() {
    const MessageAnswer answer = dialogs_.show_message(
        QStringLiteral("注意"), QStringLiteral("确定删除选中项目 删除后不可恢复？"),
        MessageButtons::yes_no, MessageIcon::exclamation);
    // Any answer but Yes returns before a single file is touched.
    if (answer != MessageAnswer::yes) {
        return;
    }
    for_each_ticked_row([this](int row) { delete_row(row); });
}

void TickedMaps::move_ticked_maps() {
    const std::optional<QByteArray> folder =
        chosen_folder(dialogs_, QStringLiteral("选择你要移动到的文件夹"));
    if (folder) {
        // The folder is captured by reference and outlives the walk, which finishes before this
        // returns.
        for_each_ticked_row([&](int row) { move_row(row, *folder); });
    }
}

void TickedMaps::copy_ticked_maps() {
    const std::optional<QByteArray> folder =
        chosen_folder(dialogs_, QStringLiteral("选择你要复制到的文件夹"));
    if (folder) {
        for_each_ticked_row([&](int row) { copy_row(row, *folder); });
    }
}

void TickedMaps::rename_ticked_to_map_names() {
    const MessageAnswer answer =
        dialogs_.show_message(QStringLiteral("信息："), QStringLiteral("将文件名重命名为地图名？"),
                              MessageButtons::yes_no, MessageIcon::none);
    if (answer != MessageAnswer::yes) {
        return;
    }
    // The set starts empty for each command, so the collision check covers only this walk.
    std::set<QByteArray> named;
    for_each_ticked_row([&](int row) { rename_row(row, named); });
}

void TickedMaps::tick_all() {
    set_every_tick(true);
}

void TickedMaps::clear_all() {
    set_every_tick(false);
}

// The count is read once; each row is set by its index.
void TickedMaps::set_every_tick(bool ticked) {
    const int count = model_.row_count();
    for (int row = 0; row < count; ++row) {
        model_.set_ticked(row, ticked);
    }
}

void TickedMaps::delete_row(int row) {
    const QByteArray source = model_.file_path(row);
    // The row is removed only on success, so a failed file keeps its row and its tick.
    if (delete_file(native(source)).ok()) {
        model_.remove_row(row);
        dialogs_.show_balloon(QStringLiteral("删除文件成功"));
    } else {
        dialogs_.show_balloon(QStringLiteral("删除失败") + shown(source) + ' ' + advice);
    }
}

void TickedMaps::move_row(int row, const QByteArray& folder) {
    const QByteArray source = model_.file_path(row);
    const QByteArray file_name = model_.row_at(row).file_name;
    // The destination is the chosen folder, a '/', then the row's file name; the source comes from
    // model_.file_path(row).
    if (move_file(native(source), native(folder + '/' + file_name), calls_).ok()) {
        // The file has left the row's folder, so its row goes.
        model_.remove_row(row);
        dialogs_.show_balloon(QStringLiteral("移动文件成功"));
    } else {
        dialogs_.show_balloon(QStringLiteral("移动失败") + shown(source) + ' ' + shown(file_name) +
                              advice);
    }
}

void TickedMaps::copy_row(int row, const QByteArray& folder) {
    const QByteArray source = model_.file_path(row);
    const QByteArray file_name = model_.row_at(row).file_name;
    // A copy leaves the source in place, so the row stays.
    if (copy_file(native(source), native(folder + '/' + file_name), calls_).ok()) {
        dialogs_.show_balloon(QStringLiteral("复制文件成功"));
    } else {
        dialogs_.show_balloon(QStringLiteral("复制失败") + shown(source) + ' ' + shown(file_name) +
                              advice);
    }
}

void TickedMaps::rename_row(int row, std::set<QByteArray>& named) {
    // A reference into the model; every field it needs is read before set_file_name changes the
    // row.
    const MapRow& map = model_.row_at(row);
    const QByteArray source = map.folder + map.file_name;
    // A row whose file vanished can find a file this walk has just given its name; that file
    // belongs to another row.
    if (named.count(source) > 0) {
        dialogs_.show_balloon(QStringLiteral("重命名失败") + shown(source) + ' ' + advice);
        return;
    }
    // The extension is stored in the shared state before planning, and that stored value is what
    // plan_rename receives.
    state_.captured_extension = captured_extension(map.file_name);
    // plan_rename gets a callback that checks the disk for each name it considers.
    const RenamePlan plan =
        plan_rename(map.folder, map.file_name, map.map_name.toUtf8(), state_.captured_extension,
                    [](const QByteArray& path) { return entry_exists(native(path)); });
    // No file work and no balloon.
    if (plan.kind == RenamePlan::Kind::unchanged) {
        return;
    }
    // The && means rename_file runs only for a rename plan; any other kind, or a failed rename,
    // shows the failure balloon.
    if (plan.kind == RenamePlan::Kind::rename &&
        rename_file(native(source), native(map.folder + plan.name), calls_).ok()) {
        // Recorded so that a later, lower row whose own path equals this new name is refused
        // rather than renamed.
        named.insert(map.folder + plan.name);
        model_.set_file_name(row, plan.name);
        dialogs_.show_balloon(QStringLiteral("重命名成功"));
    } else {
        dialogs_.show_balloon(QStringLiteral("重命名失败") + shown(source) + ' ' + advice);
    }
}

} // namespace keldra
