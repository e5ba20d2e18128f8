#pragma once

#include <string_view>

// The fixed texts of the operator's message boxes (UTF-8). Each box has one OK button, and the operation
// that shows it changes nothing.
namespace lumagrid {

// no wiring file loaded (colour panel buttons, automatic test)
inline constexpr std::string_view kTextNoWiring = "未设置布线！";
// the output endpoint is not open (colour panel buttons, automatic test)
inline constexpr std::string_view kTextNetworkOff = "网络未启用！";
// opening the output endpoint failed
inline constexpr std::string_view kTextNetworkError = "网络错误,端口占用！";
// a paint command without a current port
inline constexpr std::string_view kTextNoPortSelected = "未选中任何端口！";
// a canvas click without a current port
inline constexpr std::string_view kTextChoosePort = "请选择操作端口!";
// automatic test: no channel ticked
inline constexpr std::string_view kTextNoChannelChosen = "未选择任何通道";
// automatic test: delay too small
inline constexpr std::string_view kTextDelayTooSmall = "延时过小";
// grey-level test: no channel strip checked
inline constexpr std::string_view kTextNoChannelSelected = "未选中任何通道";

} // namespace lumagrid
