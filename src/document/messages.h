#pragma once

// The window messages that the parts of Lumagrid post or send to one another. The values are fixed: they
// are the message numbers of the original window classes, and on the Qt side each one is the QEvent::Type
// of the event that carries it (1224 to 1234 lie in Qt's user range). Every handler returns 0.
// This header is Qt-free so that the document and the Qt layer share one set of values.
namespace lumagrid {

inline constexpr int kWmUser = 1024;

// document -> canvas and light list pane (after a load or a port choice); document -> light list pane
// (after the canvas changed lights); main window -> canvas (cell size or columns changed). Posted, no
// parameters: the light list rebuilds its rows, the canvas re-centres, resizes and redraws.
inline constexpr int UM_PORT_CHANGED = kWmUser + 200; // 1224
// colour panel and colour worker -> light list pane. Sent; wParam bit 0: repaint the rows.
inline constexpr int UM_LIST_REFRESH = kWmUser + 201; // 1225
// document -> canvas (after a paint operation, or after the light list changed lights); light list pane
// -> canvas (after "清空"). Posted, no parameters: the canvas redraws its cells.
inline constexpr int UM_FRAME_CHANGED = kWmUser + 202; // 1226
// document -> main window, once the panes exist. Sent, no parameters: the main window opens the output
// endpoint on the address shown in its address box.
inline constexpr int UM_VIEWS_READY = kWmUser + 203; // 1227
// settings panel -> grey-level test window; posted; wParam: controller count.
inline constexpr int UM_SET_CONTROLLER_COUNT = kWmUser + 204; // 1228
// settings panel -> grey-level test window; posted; wParam: channel count 1 to 256.
inline constexpr int UM_SET_CHANNEL_COUNT = kWmUser + 205; // 1229
// channel strip -> channel list -> grey-level test window; posted; wParam: channel 1 to 256, lParam: level.
inline constexpr int UM_SET_CHANNEL_LEVEL = kWmUser + 206; // 1230
// grey-level test window -> channel list; posted; wParam: number of strips.
inline constexpr int UM_RESIZE_CHANNEL_LIST = kWmUser + 207; // 1231
// settings panel -> grey-level test window; posted; wParam: 1 start, 0 stop the stepping timer.
inline constexpr int UM_STEP_TEST = kWmUser + 208; // 1232
// settings panel -> grey-level test window; posted; wParam: 1 check, 0 uncheck every strip's select box.
inline constexpr int UM_CHECK_ALL_CHANNELS = kWmUser + 209; // 1233
// settings panel -> grey-level test window; posted; wParam: level 0 or 65535 for every checked strip.
inline constexpr int UM_SET_CHECKED_LEVELS = kWmUser + 210; // 1234

} // namespace lumagrid
