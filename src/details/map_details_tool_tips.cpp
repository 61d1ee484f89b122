/*
 * Shows each map row's details as a tool tip, reading them off the UI thread. The event filter
 * sends viewport tool-tip events to handle_tool_tip, which either shows the text kept in the model
 * or starts request_details. The worker's result comes back queued to details_read, which stores
 * the tool tip in the model and shows it if the pointer is still there. requested_path_ links both
 * ends: it marks the read in flight and blocks duplicate requests.
 */
#include "details/map_details_tool_tips.h"

#include "details/details_text.h"
#include "details/map_details.h"

#include <QAbstractItemView>
#include <QCursor>
#include <QHelpEvent>
#include <QToolTip>

namespace keldra {

MapDetailsToolTips::MapDetailsToolTips(QAbstractItemView& view, MapListModel& model,
                                       MapDetailsReader reader, QObject* parent)
    : QObject(parent), view_(view), model_(model), reader_(std::move(reader)) {
    // One read at a time: the background reader lane answers one request at a time anyway, and a
    // map that stalls it holds up only the tool tips; the pictures of the selected row have a
    // reader of their own.
    worker_.setMaxThreadCount(1);
    view_.viewport()->installEventFilter(this);
}

MapDetailsToolTips::MapDetailsToolTips(QAbstractItemView& view, MapListModel& model,
                                       QObject* parent)
    : MapDetailsToolTips(view, model, read_map_details, parent) {}

MapDetailsToolTips::~MapDetailsToolTips() {
    // Drops queued reads first, so waitForDone only waits for the one already running.
    worker_.clear();
    worker_.waitForDone();
}

bool MapDetailsToolTips::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_.viewport() && event->type() == QEvent::ToolTip) {
        handle_tool_tip(*static_cast<QHelpEvent*>(event));
        // Consumed, so the view's own tool tip handling never sees it.
        return true;
    }
    return QObject::eventFilter(watched, event);
}

void MapDetailsToolTips::handle_tool_tip(const QHelpEvent& event) {
    const QModelIndex index = view_.indexAt(event.pos());
    if (!index.isValid()) {
        QToolTip::hideText();
        return;
    }
    if (!model_.row_at(index.row()).details_tool_tip.isEmpty()) {
        show_kept(index.row(), event.globalPos());
        return;
    }
    QToolTip::hideText();
    request_details(index.row());
}

void MapDetailsToolTips::show_kept(int row, const QPoint& global_position) {
    // Columns 0 and 1 together form the area; once the pointer leaves it, QToolTip hides the text.
    const QRect row_area =
        view_.visualRect(model_.index(row, 0)).united(view_.visualRect(model_.index(row, 1)));
    QToolTip::showText(global_position, model_.row_at(row).details_tool_tip, view_.viewport(),
                       row_area);
}

void MapDetailsToolTips::request_details(int row) {
    const QByteArray path = model_.file_path(row);
    // Without this, repeated tool tip events over a row whose read is still pending would queue
    // the same read again.
    if (path == requested_path_) {
        return;
    }
    requested_path_ = path;
    const QPersistentModelIndex index(model_.index(row, 0));
    // A request nobody waits for any more need not be read.
    worker_.clear();
    // The reader is copied into the task so the worker thread does not touch members. The result
    // comes back through a queued call that runs details_read on this object's thread.
    worker_.start([this, index, path, reader = reader_] {
        std::optional<MapInfo> details = reader(path.toStdString());
        QMetaObject::invokeMethod(
            this,
            [this, index, path, details = std::move(details)] {
                details_read(index, path, details);
            },
            Qt::QueuedConnection);
    });
}

void MapDetailsToolTips::details_read(const QPersistentModelIndex& index, const QByteArray& path,
                                      const std::optional<MapInfo>& details) {
    // Only the matching request is cleared. If a newer row was requested meanwhile, is_reading
    // stays true for it.
    if (path == requested_path_) {
        requested_path_.clear();
    }
    const int row = row_of(index, path);
    if (row < 0) {
        return;
    }
    const MapRow& map_row = model_.row_at(row);
    model_.set_details_tool_tip(
        row, details_tool_tip(QString::fromUtf8(map_row.file_name), map_row.map_name, details));
    emit details_kept(row);
    const QPoint pointer = QCursor::pos();
    if (view_.viewport()->isVisible() &&
        view_.indexAt(view_.viewport()->mapFromGlobal(pointer)).row() == row) {
        show_kept(row, pointer);
    }
}

int MapDetailsToolTips::row_of(const QPersistentModelIndex& index, const QByteArray& path) const {
    if (!index.isValid() || index.model() != &model_ || model_.file_path(index.row()) != path) {
        return -1;
    }
    return index.row();
}

} // namespace keldra
