// The window as designed: the place of every control at the designed size of 809 x 508, with the
// captions of the buttons and labels. The window builds itself from these tables and the layout
// test reads them, so the two cannot drift apart.
#pragma once

#include <QRect>
#include <QSize>

namespace keldra::window_layout {

struct ControlPlace {
    const char* name;
    QRect geometry;
    const char* caption; // nullptr for controls without one
};

inline constexpr QSize designed_size{809, 508};
inline constexpr QPoint designed_position{50, 50};

inline constexpr ControlPlace drive_box{"驱动器框1", {0, 0, 124, 20}, nullptr};
inline constexpr ControlPlace directory_box{"目录框1", {10, 24, 109, 376}, nullptr};
inline constexpr ControlPlace map_list{"超级列表框1", {126, 2, 504, 398}, nullptr};
inline constexpr ControlPlace preview_box{"图片框1", {633, 20, 168, 168}, nullptr};
inline constexpr ControlPlace minimap_box{"图片框2", {633, 210, 168, 168}, nullptr};

// The width of each of the map list's two columns.
inline constexpr int map_list_column_width = 250;

// Each button with its place; the two-line captions keep their "\r\n".
inline constexpr ControlPlace buttons[] = {
    {"按钮5", {631, 392, 73, 32}, "保存预览图\r\n图片"},
    {"按钮7", {714, 392, 73, 32}, "保存小地图\r\n图片"},
    {"按钮1", {10, 407, 88, 32}, "搜索地图"},
    {"按钮2", {138, 407, 88, 32}, "重命名勾选项为地图名"},
    {"按钮3", {261, 407, 88, 32}, "删除勾选项"},
    {"按钮4", {380, 407, 48, 32}, "全选"},
    {"按钮6", {434, 407, 48, 32}, "取消\r\n选择"},
    {"按钮8", {512, 407, 88, 32}, "打开当前目录"},
};

inline constexpr ControlPlace labels[] = {
    {"标签3", {640, 0, 80, 24}, "预览图："},
    {"标签4", {635, 189, 80, 24}, "小地图："},
    {"标签2", {639, 428, 169, 24}, "搜索到地图数："},
    {"标签1", {2, 439, 630, 16}, "未设置"},
};

} // namespace keldra::window_layout
