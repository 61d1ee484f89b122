// The tool tips over the map list's rows: each map's details, read on a worker thread when the
// pointer first rests on its row and kept with the row afterwards.
#pragma once

#include "catalogue/map_list_model.h"
#include "details/map_info.h"

#include <QByteArray>
#include <QObject>
#include <QPersistentModelIndex>
#include <QPoint>
#include <QThreadPool>
#include <functional>
#include <optional>
#include <string>

class QAbstractItemView;
class QHelpEvent;

namespace keldra {

// Reads the details of the map file at a path (raw bytes); called on a worker thread, so it must
// be safe to call from any thread. read_map_details is the real one.
using MapDetailsReader = std::function<std::optional<MapInfo>(const std::string& map_path)>;

// Watches the tool tip events of `view`'s viewport (the view shows `model`). Over a row whose
// details are kept (MapRow::details_tool_tip) it shows them at once; over another row it hides any
// tool tip and hands the row's file to `reader` on its own worker thread, so the UI thread never
// waits for an archive. When the details arrive they are kept with the row (found again by its
// file path, so rows removed or moved meanwhile are not mixed up) and shown if the pointer is still
// over that row. Only the newest request waits for the worker; older waiting ones are dropped.
// UI thread only; `view` and `model` must outlive the object, and destroying it waits for a read
// that is running.
class MapDetailsToolTips : public QObject {
    Q_OBJECT
public:
    MapDetailsToolTips(QAbstractItemView& view, MapListModel& model, MapDetailsReader reader,
                       QObject* parent = nullptr);
    // Reads with read_map_details.
    MapDetailsToolTips(QAbstractItemView& view, MapListModel& model, QObject* parent = nullptr);
    ~MapDetailsToolTips() override;
    MapDetailsToolTips(const MapDetailsToolTips&) = delete;
    MapDetailsToolTips& operator=(const MapDetailsToolTips&) = delete;

    // True while a read is waiting for or running on the worker.
    bool is_reading() const { return !requested_path_.isEmpty(); }

signals:
    // The details of row `row` were read and kept.
    void details_kept(int row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void handle_tool_tip(const QHelpEvent& event);
    void show_kept(int row, const QPoint& global_position);
    void request_details(int row);
    void details_read(const QPersistentModelIndex& index, const QByteArray& path,
                      const std::optional<MapInfo>& details);
    int row_of(const QPersistentModelIndex& index, const QByteArray& path) const;

    QAbstractItemView& view_;
    MapListModel& model_;
    MapDetailsReader reader_;
    QThreadPool worker_;
    QByteArray requested_path_;
};

} // namespace keldra
