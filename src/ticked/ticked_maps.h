// The commands on the ticked rows of the map list: delete, move, copy, rename to map name, tick
// all and clear all. Each acts on the ticked rows from the highest row number to the lowest and
// reports every file on its own in a balloon; a failed file never stops the others.
#pragma once

#include "catalogue/map_list_model.h"
#include "contracts/global_state.h"
#include "contracts/user_dialogs.h"
#include "platform/file_operations.h"

#include <QByteArray>
#include <set>
#include <vector>

namespace keldra {

// The ticked rows' numbers in ascending order; the row count is read once, at the start.
std::vector<int> ticked_rows(const MapListModel& model);

// Every file command addresses the row's own folder joined with its file name, whatever folder the
// window shows now. UI thread only; each command runs to completion before it returns.
class TickedMaps {
public:
    // `model`, `dialogs` and `state` must outlive the object; `calls` is copied.
    TickedMaps(MapListModel& model, UserDialogs& dialogs, GlobalState& state,
               FileSystemCalls calls = system_file_calls());

    // Asks "确定删除选中项目 删除后不可恢复？"; on Yes deletes each ticked file. A deleted file's
    // row goes; a failed one stays ticked.
    void delete_ticked_maps();
    // Asks for a folder; moves each ticked file there. A moved file's row goes.
    void move_ticked_maps();
    // Asks for a folder; copies each ticked file there, replacing a file of the same name. Rows
    // stay as they are.
    void copy_ticked_maps();
    // Asks "将文件名重命名为地图名？"; on Yes gives each ticked file its map name (see
    // plan_rename()) and shows the new name in column 0.
    void rename_ticked_to_map_names();
    // Ticks (clears) every row's check box; no balloon.
    void tick_all();
    void clear_all();

private:
    template <typename Action> void for_each_ticked_row(Action action);
    void delete_row(int row);
    void move_row(int row, const QByteArray& folder);
    void copy_row(int row, const QByteArray& folder);
    // `named` collects the paths this walk gave to files so far.
    void rename_row(int row, std::set<QByteArray>& named);
    void set_every_tick(bool ticked);

    MapListModel& model_;
    UserDialogs& dialogs_;
    GlobalState& state_;
    FileSystemCalls calls_;
};

} // namespace keldra
