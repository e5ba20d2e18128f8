#pragma once

#include <string_view>

// The fixed texts of the operator's message boxes (UTF-8). Each box has one OK button, and the operation
// that shows it changes nothing.
//
// LUMAGRID_TRANSLATE_NOOP marks a text for the translation tool (scripts/update-translations.sh reads it as
// Qt's QT_TRANSLATE_NOOP); the message box helper translates the text in context "lumagrid::Messages" when
// it shows it. Every new text here gets the mark.
#define LUMAGRID_TRANSLATE_NOOP(context, text) text

namespace lumagrid {

// no wiring file loaded (colour panel buttons, automatic test)
inline constexpr std::string_view kTextNoWiring =
    LUMAGRID_TRANSLATE_NOOP("lumagrid::Messages", "未设置布线！");
// the output endpoint is not open (colour panel buttons, automatic test)
inline constexpr std::string_view kTextNetworkOff =
    LUMAGRID_TRANSLATE_NOOP("lumagrid::Messages", "网络未启用！");
// opening the output endpoint failed
inline constexpr std::string_view kTextNetworkError =
    LUMAGRID_TRANSLATE_NOOP("lumagrid::Messages", "网络错误,端口占用！");
// a paint command without a current port
inline constexpr std::string_view kTextNoPortSelected =
    LUMAGRID_TRANSLATE_NOOP("lumagrid::Messages", "未选中任何端口！");
// a canvas click without a current port
inline constexpr std::string_view kTextChoosePort =
    LUMAGRID_TRANSLATE_NOOP("lumagrid::Messages", "请选择操作端口!");
// automatic test: no channel ticked
inline constexpr std::string_view kTextNoChannelChosen =
    LUMAGRID_TRANSLATE_NOOP("lumagrid::Messages", "未选择任何通道");
// automatic test: delay too small
inline constexpr std::string_view kTextDelayTooSmall =
    LUMAGRID_TRANSLATE_NOOP("lumagrid::Messages", "延时过小");
// grey-level test: no channel strip checked
inline constexpr std::string_view kTextNoChannelSelected =
    LUMAGRID_TRANSLATE_NOOP("lumagrid::Messages", "未选中任何通道");

} // namespace lumagrid
