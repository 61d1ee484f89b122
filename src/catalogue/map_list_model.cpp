/*
 * Keeps the scanned rows in a vector and serves them to Qt views as a flat two-column table:
 * column 0 gives the file name and its check state, column 1 the map name. Each change to the
 * vector is wrapped in the matching begin/end insert, remove or reset call, or followed by
 * dataChanged, so attached views stay in step with rows_. remove_rows_where gathers the flagged
 * rows into runs with removal_runs, then removes run by run or rebuilds the vector under one
 * reset.
 */
#include "catalogue/map_list_model.h"

#include <algorithm>
#include <iterator>

namespace keldra {
namespace {

enum Column { file_name_column = 0, map_name_column = 1, column_count = 2 };

// Up to this many runs of removed rows are removed one by one, which keeps the view's selection
// and scroll position; each costs a move of the rows behind it.
constexpr int max_separate_removals = 32;

struct RowRun {
    int first;
    int count;
};

// The runs of neighbouring rows to remove, from the last up.
std::vector<RowRun> removal_runs(const std::vector<bool>& remove, int row_count) {
    std::vector<RowRun> runs;
    int run_end = -1;
    // Walks from the last row that remove covers down to -1; the extra step at -1 counts as a kept
    // row, so a run reaching row 0 is closed too. With remove {F,T,T,F,T} and five rows: row 4
    // opens a run ending at 5, row 3 closes it as {4,1}, rows 2 and 1 open one ending at 3, row 0
    // closes it as {1,2}.
    for (int row = std::min(row_count, static_cast<int>(remove.size())) - 1; row >= -1; --row) {
        const bool removed = row >= 0 && remove[static_cast<std::size_t>(row)];
        if (removed && run_end < 0)
            run_end = row + 1;
        if (!removed && run_end >= 0) {
            // run_end is one past the run's last row, so the run holds rows row+1 up to run_end-1.
            runs.push_back(RowRun{row + 1, run_end - row - 1});
            run_end = -1;
        }
    }
    return runs;
}

} // namespace

MapListModel::MapListModel(QObject* parent) : QAbstractTableModel(parent) {}

void MapListModel::append_row(MapRow row) {
    const int position = row_count();
    beginInsertRows(QModelIndex(), position, position);
    rows_.push_back(std::move(row));
    endInsertRows();
}

void MapListModel::append_rows(std::vector<MapRow> rows) {
    if (rows.empty())
        return;
    const int first = row_count();
    // The last new row is first + size - 1; the empty check above keeps that from falling below
    // first.
    beginInsertRows(QModelIndex(), first, first + static_cast<int>(rows.size()) - 1);
    rows_.insert(rows_.end(), std::make_move_iterator(rows.begin()),
                 std::make_move_iterator(rows.end()));
    endInsertRows();
}

void MapListModel::clear() {
    if (rows_.empty())
        return;
    // The early return keeps an empty list from announcing a removal from row 0 to row -1.
    beginRemoveRows(QModelIndex(), 0, row_count() - 1);
    rows_.clear();
    endRemoveRows();
}

void MapListModel::remove_row(int row) {
    remove_rows(row, 1);
}

void MapListModel::remove_rows(int first, int count) {
    // Comparing count with row_count() - first avoids computing first + count; with four rows,
    // first 3 and count 2 give 2 > 1, so nothing is removed.
    if (first < 0 || count <= 0 || count > row_count() - first)
        return;
    beginRemoveRows(QModelIndex(), first, first + count - 1);
    const auto begin = rows_.begin() + first;
    rows_.erase(begin, begin + count);
    endRemoveRows();
}

void MapListModel::remove_rows_where(const std::vector<bool>& remove) {
    const std::vector<RowRun> runs = removal_runs(remove, row_count());
    // runs come last run first, so each removal leaves the row numbers of the runs still to go
    // unchanged.
    if (runs.size() <= static_cast<std::size_t>(max_separate_removals)) {
        for (const RowRun& run : runs)
            remove_rows(run.first, run.count);
        return;
    }
    // Rows are moved, not copied, into kept; a row at or past remove.size() is always kept.
    beginResetModel();
    std::vector<MapRow> kept;
    kept.reserve(rows_.size());
    for (std::size_t row = 0; row < rows_.size(); ++row) {
        if (row >= remove.size() || !remove[row])
            kept.push_back(std::move(rows_[row]));
    }
    rows_ = std::move(kept);
    endResetModel();
}

int MapListModel::row_count() const {
    return static_cast<int>(rows_.size());
}

const MapRow& MapListModel::row_at(int row) const {
    return rows_[static_cast<std::size_t>(row)];
}

QByteArray MapListModel::file_path(int row) const {
    if (!has_row(row))
        return {};
    const MapRow& found = row_at(row);
    // folder ends in "/", so plain concatenation gives the path.
    return found.folder + found.file_name;
}

void MapListModel::set_ticked(int row, bool ticked) {
    if (!has_row(row))
        return;
    rows_[static_cast<std::size_t>(row)].ticked = ticked;
    const QModelIndex changed = index(row, file_name_column);
    emit dataChanged(changed, changed, {Qt::CheckStateRole});
}

void MapListModel::set_file_name(int row, QByteArray file_name) {
    if (!has_row(row))
        return;
    rows_[static_cast<std::size_t>(row)].file_name = std::move(file_name);
    const QModelIndex changed = index(row, file_name_column);
    emit dataChanged(changed, changed, {Qt::DisplayRole});
}

void MapListModel::set_details_tool_tip(int row, QString text) {
    if (!has_row(row))
        return;
    rows_[static_cast<std::size_t>(row)].details_tool_tip = std::move(text);
}

int MapListModel::rowCount(const QModelIndex& parent) const {
    // Only the root has rows: in a flat table a valid parent is a cell, which has no children.
    return parent.isValid() ? 0 : row_count();
}

int MapListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : column_count;
}

QVariant MapListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || !has_row(index.row()))
        return {};
    const MapRow& row = row_at(index.row());
    if (index.column() == file_name_column) {
        if (role == Qt::DisplayRole)
            return QString::fromUtf8(row.file_name);
        if (role == Qt::CheckStateRole)
            return row.ticked ? Qt::Checked : Qt::Unchecked;
    } else if (index.column() == map_name_column && role == Qt::DisplayRole) {
        return row.map_name;
    }
    return {};
}

QVariant MapListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    if (section == file_name_column)
        return QString::fromUtf8("文件名");
    if (section == map_name_column)
        return QString::fromUtf8("地图名");
    return {};
}

Qt::ItemFlags MapListModel::flags(const QModelIndex& index) const {
    Qt::ItemFlags result = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() == file_name_column)
        result |= Qt::ItemIsUserCheckable;
    return result;
}

bool MapListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.column() != file_name_column || role != Qt::CheckStateRole ||
        !has_row(index.row()))
        return false;
    // Any state but Qt::Checked, partially checked included, unticks the row; set_ticked then
    // emits dataChanged for column 0.
    set_ticked(index.row(), value.toInt() == Qt::Checked);
    return true;
}

bool MapListModel::has_row(int row) const {
    return row >= 0 && row < row_count();
}

} // namespace keldra
