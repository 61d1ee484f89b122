// The window as designed: the place of every control at the designed size of 809 x 508, with the
// captions of the buttons and labels, and how each takes part when the window is larger. The
// window builds itself from these tables and the layout test reads them, so the two cannot drift
// apart.
#pragma once

#include <QRect>
#include <QSize>
#include <iterator>
#include <vector>

namespace keldra::window_layout {

// What a control does with the room a window larger than designed gives: the list and the folder
// tree take it, the pictures and their buttons keep to the right edge, the labels and the other
// buttons to the bottom.
struct Growth {
    bool move_right = false;
    bool move_down = false;
    bool wider = false;
    bool taller = false;
};

inline constexpr Growth fixed{};
inline constexpr Growth to_right{.move_right = true};
inline constexpr Growth to_bottom{.move_down = true};
inline constexpr Growth to_bottom_right{.move_right = true, .move_down = true};

struct ControlPlace {
    const char* name;
    QRect geometry;      // at the designed size
    const char* caption; // nullptr for controls without one
    Growth growth;
};

inline constexpr QSize designed_size{809, 508};
inline constexpr QPoint designed_position{50, 50};

inline constexpr ControlPlace drive_box{"驱动器框1", {0, 0, 124, 20}, nullptr, fixed};
inline constexpr ControlPlace directory_box{
    "目录框1", {10, 24, 109, 376}, nullptr, {.taller = true}};
inline constexpr ControlPlace map_list{
    "超级列表框1", {126, 2, 504, 398}, nullptr, {.wider = true, .taller = true}};
// The maps as a grid of pictures: where the list is, shown instead of it.
inline constexpr ControlPlace map_grid{
    "缩略图框1", {126, 2, 504, 398}, nullptr, {.wider = true, .taller = true}};
inline constexpr ControlPlace preview_box{"图片框1", {633, 20, 168, 168}, nullptr, to_right};
inline constexpr ControlPlace minimap_box{"图片框2", {633, 210, 168, 168}, nullptr, to_right};

// The width of each of the map list's two columns.
inline constexpr int map_list_column_width = 250;

// Each button with its place; the two-line captions keep their "\r\n".
inline constexpr ControlPlace buttons[] = {
    {"按钮5", {631, 392, 73, 32}, "保存预览图\r\n图片", to_right},
    {"按钮7", {714, 392, 73, 32}, "保存小地图\r\n图片", to_right},
    {"按钮1", {10, 407, 88, 32}, "搜索地图", to_bottom},
    {"按钮2", {138, 407, 88, 32}, "重命名勾选项为地图名", to_bottom},
    {"按钮3", {261, 407, 88, 32}, "删除勾选项", to_bottom},
    {"按钮4", {380, 407, 48, 32}, "全选", to_bottom},
    {"按钮6", {434, 407, 48, 32}, "取消\r\n选择", to_bottom},
    {"按钮8", {512, 407, 88, 32}, "打开当前目录", to_bottom},
};

inline constexpr ControlPlace labels[] = {
    {"标签3", {640, 0, 80, 24}, "预览图：", to_right},
    {"标签4", {635, 189, 80, 24}, "小地图：", to_right},
    {"标签2", {639, 428, 169, 24}, "搜索到地图数：", to_bottom_right},
    {"标签1", {2, 439, 630, 16}, "未设置", {.move_down = true, .wider = true}},
};

// Every control above, in one list.
inline std::vector<ControlPlace> all_controls() {
    std::vector<ControlPlace> controls = {drive_box, directory_box, map_list,
                                          map_grid,  preview_box,   minimap_box};
    controls.insert(controls.end(), std::begin(buttons), std::end(buttons));
    controls.insert(controls.end(), std::begin(labels), std::end(labels));
    return controls;
}

// Where `control` goes in a window `extra` larger than designed (a negative side counts as none).
constexpr QRect grown_geometry(const ControlPlace& control, QSize extra) {
    const int right = extra.width() > 0 ? extra.width() : 0;
    const int down = extra.height() > 0 ? extra.height() : 0;
    const Growth& growth = control.growth;
    const QRect& designed = control.geometry;
    return {designed.x() + (growth.move_right ? right : 0),
            designed.y() + (growth.move_down ? down : 0),
            designed.width() + (growth.wider ? right : 0),
            designed.height() + (growth.taller ? down : 0)};
}

} // namespace keldra::window_layout
