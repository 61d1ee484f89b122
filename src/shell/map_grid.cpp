/*
 * Shows the map list's rows as a wrapping grid of tiles, each with a picture, a tick box and a
 * name of up to two lines in its colour codes. The grid keeps a byte-bounded cache of pictures by
 * file path. When the model changes or the view scrolls, resizes or is shown, a short single-shot
 * timer collects the rows in or just below sight whose pictures are not cached and emits them in
 * pictures_wanted. Pictures come back through set_picture, which caches them and repaints matching
 * tiles. The delegate only reads that cache through picture_of.
 */
#include "shell/map_grid.h"

#include "catalogue/colour_codes.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTextLayout>
#include <algorithm>

namespace keldra {
namespace {

constexpr int picture_side = 128;
constexpr int tile_margin = 6;
constexpr int name_lines = 2;
constexpr int check_side = 16;
// About 1,500 tiles' pictures: a few screens in both directions, whatever the folder's size.
constexpr qsizetype picture_cache_bytes = qsizetype{96} * 1024 * 1024;
// What a remembered "no picture" costs, so that a folder of maps without pictures stays bounded.
constexpr qsizetype missing_picture_cost = 256;
// Scrolling sends many events; the pictures are asked for once they settle a little.
constexpr int ask_delay_ms = 5;

// Map names use colour codes made for the game's dark list, so the grid is dark too.
const QColor grid_background(0x1e, 0x1e, 0x1e);
const QColor default_name_colour(0xe6, 0xe6, 0xe6);
const QColor unknown_picture_colour(0x33, 0x33, 0x33);

// Width is 128 + 12 + 8 = 148 pixels; with a line spacing of 17, height is 6 + 128 + 4 + 34 + 6 =
// 178.
QSize tile_size(const QFontMetrics& metrics) {
    return {picture_side + 2 * tile_margin + 8,
            tile_margin + picture_side + 4 + name_lines * metrics.lineSpacing() + tile_margin};
}

QRect picture_rect(const QRect& tile) {
    // In a tile at x 0 and 148 wide, the picture starts at x (148 - 128) / 2 = 10.
    return {tile.x() + (tile.width() - picture_side) / 2, tile.y() + tile_margin, picture_side,
            picture_side};
}

QRect check_rect(const QRect& tile) {
    const QRect picture = picture_rect(tile);
    // The tick box sits over the picture's top-left corner, 3 pixels in.
    return {picture.x() + 3, picture.y() + 3, check_side, check_side};
}

QString shown_name(const MapRow& row) {
    if (!row.coloured_name.isEmpty()) {
        return row.coloured_name;
    }
    // The coloured name comes first, then the plain map name, then the file name's bytes read as
    // UTF-8.
    return row.map_name.isEmpty() ? QString::fromUtf8(row.file_name) : row.map_name;
}

// Draws the tiles; owns no state, asks the grid for the pictures it keeps.
class MapTileDelegate : public QStyledItemDelegate {
public:
    MapTileDelegate(MapGrid& grid, MapListModel& model)
        : QStyledItemDelegate(&grid), grid_(grid), model_(model) {}

    QSize sizeHint(const QStyleOptionViewItem& option,
                   const QModelIndex& /*index*/) const override {
        // Every tile gets the same size, matching the grid size and uniform item sizes set by
        // MapGrid.
        return tile_size(option.fontMetrics);
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        // A row past the model's end is skipped rather than read.
        if (!index.isValid() || index.row() >= model_.row_count()) {
            return;
        }
        const MapRow& row = model_.row_at(index.row());
        const bool selected = (option.state & QStyle::State_Selected) != 0;
        painter->save();
        if (selected) {
            painter->fillRect(option.rect.adjusted(2, 2, -2, -2), option.palette.highlight());
        }
        paint_picture(*painter, picture_rect(option.rect), model_.file_path(index.row()));
        paint_check_box(*painter, option, row.ticked);
        paint_name(*painter, option, shown_name(row), selected);
        painter->restore();
    }

    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override {
        if (!index.isValid()) {
            return false;
        }
        switch (event->type()) {
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick: {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton ||
                !check_rect(option.rect).contains(mouse->position().toPoint())) {
                return false;
            }
            // A double click on the box is a second click, not a request to open the map.
            return event->type() == QEvent::MouseButtonDblClick || toggle(*model, index);
        }
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent*>(event)->key();
            return (key == Qt::Key_Space || key == Qt::Key_Select) && toggle(*model, index);
        }
        default:
            return false;
        }
    }

private:
    static bool toggle(QAbstractItemModel& model, const QModelIndex& index) {
        // The model's check state is read and its opposite written; a refused setData leaves the
        // event unhandled.
        const bool ticked = index.data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked;
        return model.setData(index, ticked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
    }

    void paint_picture(QPainter& painter, const QRect& area, const QByteArray& path) const {
        const QImage picture = grid_.picture_of(path);
        // A path not yet cached paints a dark square; a cached "no picture" comes back from
        // picture_of as the placeholder.
        if (picture.isNull()) {
            painter.fillRect(area, unknown_picture_colour);
            return;
        }
        // The picture is scaled to fit with its aspect ratio kept: 256×128 becomes 128×64, centred
        // in the square.
        const QSize size = picture.size().scaled(area.size(), Qt::KeepAspectRatio);
        QRect target(QPoint(0, 0), size);
        target.moveCenter(area.center());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, picture);
    }

    static void paint_check_box(QPainter& painter, const QStyleOptionViewItem& option,
                                bool ticked) {
        QStyleOptionViewItem box = option;
        box.rect = check_rect(option.rect);
        // The state is built afresh, so the tile's selection or hover never changes how the box is
        // drawn.
        box.state = QStyle::State_Enabled | (ticked ? QStyle::State_On : QStyle::State_Off);
        const QWidget* widget = option.widget;
        QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
        // The white fill keeps the indicator visible on the dark grid.
        painter.fillRect(box.rect, Qt::white);
        style->drawPrimitive(QStyle::PE_IndicatorItemViewItemCheck, &box, &painter, widget);
    }

    static void paint_name(QPainter& painter, const QStyleOptionViewItem& option,
                           const QString& name, bool selected) {
        const QRect tile = option.rect;
        // The name area starts 5 pixels below the picture and is two line spacings high.
        const QRect area(tile.x() + 4, picture_rect(tile).bottom() + 5, tile.width() - 8,
                         name_lines * option.fontMetrics.lineSpacing());
        const QColor plain =
            selected ? option.palette.highlightedText().color() : default_name_colour;
        QString text;
        QList<QTextLayout::FormatRange> formats;
        // Each run's range indexes the joined text: runs "ab" and "cde" give ranges (0, 2) and (2,
        // 3). Runs without a colour use `plain`.
        for (const ColouredRun& run : coloured_runs(name)) {
            QTextCharFormat format;
            format.setForeground(run.colour ? QColor::fromRgb(*run.colour) : plain);
            formats.append(
                {static_cast<int>(text.size()), static_cast<int>(run.text.size()), format});
            text += run.text;
        }
        QTextLayout layout(text, option.font);
        layout.setFormats(formats);
        QTextOption wrapping(Qt::AlignHCenter);
        wrapping.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(wrapping);
        layout.beginLayout();
        qreal top = 0;
        // Only two lines are laid out; any text beyond them is not drawn.
        for (int line_number = 0; line_number < name_lines; ++line_number) {
            QTextLine line = layout.createLine();
            if (!line.isValid()) {
                break;
            }
            line.setLineWidth(area.width());
            line.setPosition(QPointF(0, top));
            top += line.height();
        }
        layout.endLayout();
        // Within the exposed region, which the view's clip already holds; paint() restores it.
        painter.setClipRect(area, Qt::IntersectClip);
        layout.draw(&painter, area.topLeft());
    }

    MapGrid& grid_;
    MapListModel& model_;
};

} // namespace

MapGrid::MapGrid(MapListModel& model, QImage placeholder, QWidget* parent)
    : QListView(parent), model_(model), placeholder_(std::move(placeholder)),
      pictures_(picture_cache_bytes) {
    setItemDelegate(new MapTileDelegate(*this, model_));
    setModel(&model_);
    setModelColumn(0);
    setViewMode(QListView::ListMode);
    setFlow(QListView::LeftToRight);
    setWrapping(true);
    setResizeMode(QListView::Adjust);
    setMovement(QListView::Static);
    setUniformItemSizes(true);
    // The grid size comes from the same tile_size as the delegate's size hint, so layout and
    // painting agree.
    setGridSize(tile_size(fontMetrics()));
    setSpacing(0);
    // Laying out 100,000 tiles at once would hold the UI thread; batches let events in between.
    setLayoutMode(QListView::Batched);
    setBatchSize(2000);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // One scroll step moves a quarter of a tile's height.
    verticalScrollBar()->setSingleStep(gridSize().height() / 4);
    setContextMenuPolicy(Qt::CustomContextMenu);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, grid_background);
    colours.setColor(QPalette::Text, default_name_colour);
    setPalette(colours);

    ask_timer_.setSingleShot(true);
    ask_timer_.setInterval(ask_delay_ms);
    connect(&ask_timer_, &QTimer::timeout, this, &MapGrid::ask_for_pictures);
    const auto ask = [this] { ask_for_pictures_soon(); };
    // Every model change schedules a new request, because new or changed rows may now be in sight.
    connect(&model_, &QAbstractItemModel::rowsInserted, this, ask);
    connect(&model_, &QAbstractItemModel::rowsRemoved, this, [this] {
        // An emptied list is a new scan: maps changed on disk since must be looked up again.
        // The filler forgets what it delivered only when the paths leave its list.
        if (model_.row_count() == 0) {
            pictures_.clear();
            emit pictures_wanted({});
        }
        ask_for_pictures_soon();
    });
    connect(&model_, &QAbstractItemModel::modelReset, this, ask);
    connect(&model_, &QAbstractItemModel::dataChanged, this, ask);
}

void MapGrid::set_picture(const QByteArray& path, const QImage& picture) {
    // A 128×128 picture with 4 bytes a pixel costs 65,536 bytes. A "no picture" costs 256, so it
    // stays cached and is not asked for again.
    const qsizetype cost =
        picture.isNull() ? missing_picture_cost : std::max(picture.sizeInBytes(), qsizetype{1});
    // The cache takes ownership of the new image and may drop earlier entries to stay within its
    // cost.
    pictures_.insert(path, new QImage(picture), cost);
    // Only tiles near sight are repainted; others paint from the cache when they are scrolled to.
    for (const int row : rows_near_sight()) {
        if (model_.file_path(row) == path) {
            viewport()->update(visualRect(model_.index(row, 0)));
        }
    }
}

QImage MapGrid::picture_of(const QByteArray& path) const {
    const QImage* kept = pictures_.object(path);
    if (kept == nullptr) {
        return {};
    }
    return kept->isNull() ? placeholder_ : *kept;
}

std::vector<std::string> MapGrid::wanted_paths() const {
    std::vector<std::string> paths;
    // A hidden grid wants nothing, so no work is requested for it.
    if (!isVisible()) {
        return paths;
    }
    for (const int row : rows_near_sight()) {
        const QByteArray path = model_.file_path(row);
        if (!pictures_.contains(path)) {
            paths.push_back(path.toStdString());
        }
    }
    return paths;
}

std::vector<int> MapGrid::rows_near_sight() const {
    std::vector<int> rows;
    // The index at the viewport's top-left is the first tile in sight; an empty or unlaid-out grid
    // has none.
    const QModelIndex first = indexAt(QPoint(0, 0));
    if (!first.isValid()) {
        return rows;
    }
    // The visible tiles, then one page below them: scrolling on shows pictures at once.
    const int reach = viewport()->height() * 2;
    for (int row = first.row(); row < model_.row_count(); ++row) {
        // Tiles flow left to right, then down, so the first tile past `reach` ends the walk.
        if (visualRect(model_.index(row, 0)).top() >= reach) {
            break;
        }
        rows.push_back(row);
    }
    return rows;
}

void MapGrid::ask_for_pictures_soon() {
    // A burst of events starts the timer only once, and it fires 5 ms after the first one.
    if (isVisible() && !ask_timer_.isActive()) {
        ask_timer_.start();
    }
}

void MapGrid::ask_for_pictures() {
    emit pictures_wanted(wanted_paths());
}

void MapGrid::showEvent(QShowEvent* event) {
    QListView::showEvent(event);
    // Showing the grid asks for pictures, since a hidden grid asked for none.
    ask_for_pictures_soon();
}

void MapGrid::hideEvent(QHideEvent* event) {
    QListView::hideEvent(event);
    ask_timer_.stop();
    // Work for tiles nobody sees is dropped.
    emit pictures_wanted({});
}

void MapGrid::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    ask_for_pictures_soon();
}

void MapGrid::scrollContentsBy(int dx, int dy) {
    QListView::scrollContentsBy(dx, dy);
    ask_for_pictures_soon();
}

} // namespace keldra
