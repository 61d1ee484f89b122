// The map list as a grid of the maps' pictures: the same model and selection as the list, each
// tile the map's picture, its check box and its name drawn with the name's colour codes.
#pragma once

#include "catalogue/map_list_model.h"

#include <QByteArray>
#include <QCache>
#include <QImage>
#include <QListView>
#include <QTimer>
#include <string>
#include <vector>

namespace keldra {

class MapGrid : public QListView {
    Q_OBJECT
public:
    // `placeholder` is shown for a map that has no picture. `model` must outlive the grid.
    MapGrid(MapListModel& model, QImage placeholder, QWidget* parent = nullptr);

    // The picture of the map at `path` (raw bytes), as wanted_pictures asked for; a null image
    // means the map has none. Kept in a bounded cache, so scrolling back costs nothing.
    void set_picture(const QByteArray& path, const QImage& picture);

    // The picture shown for the map at `path`: the placeholder when it has none, a null image
    // while it is not known yet.
    QImage picture_of(const QByteArray& path) const;

    // The paths whose pictures the grid wants now: the visible tiles first, then a page below,
    // leaving out those it keeps. Empty while the grid is hidden.
    std::vector<std::string> wanted_paths() const;

signals:
    // wanted_paths() changed: after a scroll, a resize, new rows or the grid being shown.
    void pictures_wanted(const std::vector<std::string>& paths);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void ask_for_pictures_soon();
    void ask_for_pictures();
    std::vector<int> rows_near_sight() const;

    MapListModel& model_;
    QImage placeholder_;
    // A null image stands for "no picture"; costs are bytes.
    QCache<QByteArray, QImage> pictures_;
    QTimer ask_timer_;
};

} // namespace keldra
