/*
 * Puts the results of a camera check of a port's lights into words, and writes and reads the light
 * numbers of a finding as one line of text. A text is kept as a template with its arguments apart,
 * and FillIn joins them only at the end, so a template can be exchanged for another language
 * first. FindingTexts words a whole finding, while LightText picks the words for one light from
 * the port's verdicts and findings. LightsColumn and ReadLightsColumn are a pair and must keep the
 * same format. Lights count from 1 here, but verdicts are indexed from 0.
 */
#include "commissioning/camera_check.h"

#include "document/texts.h"

#include <algorithm>
#include <charconv>

namespace lumagrid::commissioning {
namespace {

// "Light %1 is dark." FindingTexts fills %1 with the list made by JoinLights, so it may hold
// several numbers.
constexpr const char* kMissing =
    LUMAGRID_TRANSLATE_NOOP("lumagrid::commissioning::CameraCheck", "第 %1 灯不亮");
constexpr const char* kDeadFrom =
    LUMAGRID_TRANSLATE_NOOP("lumagrid::commissioning::CameraCheck", "从第 %1 灯起不亮");
constexpr const char* kSwapped =
    LUMAGRID_TRANSLATE_NOOP("lumagrid::commissioning::CameraCheck", "端口 %1 与端口 %2 数据线对调");
constexpr const char* kSwappedAcross =
    LUMAGRID_TRANSLATE_NOOP("lumagrid::commissioning::CameraCheck", "端口 %1 与控制器 %2 端口 %3 数据线对调");
constexpr const char* kReversed = LUMAGRID_TRANSLATE_NOOP("lumagrid::commissioning::CameraCheck", "灯序反向");
constexpr const char* kOffset =
    LUMAGRID_TRANSLATE_NOOP("lumagrid::commissioning::CameraCheck", "起始偏移 %1 灯");
constexpr const char* kColourOrder =
    LUMAGRID_TRANSLATE_NOOP("lumagrid::commissioning::CameraCheck", "色序为 %1");
// "Light %1 shows controller %2 port %3 light %4": the order must match the arguments in
// ShownText.
constexpr const char* kMisplaced =
    LUMAGRID_TRANSLATE_NOOP("lumagrid::commissioning::CameraCheck", "第 %1 灯显示控制器 %2 端口 %3 第 %4 灯");
constexpr const char* kUnreadable =
    LUMAGRID_TRANSLATE_NOOP("lumagrid::commissioning::CameraCheck", "第 %1 灯亮, 但编码读不出");
constexpr const char* kUnknown =
    LUMAGRID_TRANSLATE_NOOP("lumagrid::commissioning::CameraCheck", "未知的结果 %1");
constexpr const char* kOk = LUMAGRID_TRANSLATE_NOOP("lumagrid::commissioning::CameraCheck", "正常");
constexpr const char* kFault = LUMAGRID_TRANSLATE_NOOP("lumagrid::commissioning::CameraCheck", "故障");
constexpr const char* kNotSeen = LUMAGRID_TRANSLATE_NOOP("lumagrid::commissioning::CameraCheck", "未看到");
constexpr const char* kLightDark = LUMAGRID_TRANSLATE_NOOP("lumagrid::commissioning::CameraCheck", "不亮");

std::string Number(std::int32_t n) {
    return std::to_string(n);
}

// Many dark lights in one finding are listed up to a point: the canvas marks every one of them.
std::string JoinLights(const std::vector<std::int32_t>& lights) {
    constexpr std::size_t kListed = 12;
    std::string out;
    for (std::size_t i = 0; i < lights.size() && i < kListed; ++i) {
        out += (i == 0 ? "" : ", ") + Number(lights[i]);
    }
    // Twelve lights are listed in full; with thirteen, the first twelve are followed by the
    // ellipsis.
    if (lights.size() > kListed) {
        out += ", …";
    }
    return out;
}

CameraText ShownText(const CameraFinding::Shown& s) {
    if (!s.readable) {
        return {kUnreadable, {Number(s.light)}};
    }
    return {kMisplaced, {Number(s.light), Number(s.controller), Number(s.port), Number(s.shows)}};
}

// The port's own controller and physicalPort count from 0, the finding's withController and
// withPort from 1, hence the added ones. Controller 0 with physicalPort 2, swapped with controller
// 1 port 4, is the same controller and reads as ports 3 and 4. The longer text names the
// controller when it differs.
CameraText SwappedText(const CameraPort& port, const CameraFinding& f) {
    if (f.withController == port.controller + 1) {
        return {kSwapped, {Number(port.physicalPort + 1), Number(f.withPort)}};
    }
    return {kSwappedAcross, {Number(port.physicalPort + 1), Number(f.withController), Number(f.withPort)}};
}

// Only ever clears ok, so a caller can set it once, parse several numbers and test it at the end.
// The whole text must be a number: "12x" clears ok, and so does an empty text. The value counts
// only while ok is true.
std::int32_t ParseInt(std::string_view text, bool& ok) {
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    ok = ok && error == std::errc() && end == text.data() + text.size();
    return value;
}

// "5:1.2.9" or "5:?".
bool ReadShown(std::string_view word, CameraFinding::Shown& s) {
    const auto colon = word.find(':');
    if (colon == std::string_view::npos) {
        return false;
    }
    bool ok = true;
    s.light = ParseInt(word.substr(0, colon), ok);
    const std::string_view rest = word.substr(colon + 1);
    if (rest == "?") {
        s.readable = false;
        return ok;
    }
    const auto dot1 = rest.find('.');
    // Without a first dot, dot2 becomes npos as well, so the one test below covers both missing
    // dots. A third dot ends up in the last part and fails its parsing.
    const auto dot2 = dot1 == std::string_view::npos ? dot1 : rest.find('.', dot1 + 1);
    if (dot2 == std::string_view::npos) {
        return false;
    }
    s.controller = ParseInt(rest.substr(0, dot1), ok);
    s.port = ParseInt(rest.substr(dot1 + 1, dot2 - dot1 - 1), ok);
    s.shows = ParseInt(rest.substr(dot2 + 1), ok);
    return ok;
}

} // namespace

std::vector<std::int32_t> CameraPort::NotSeen() const {
    std::vector<std::int32_t> out;
    for (std::size_t i = 0; i < verdicts.size(); ++i) {
        if (verdicts[i] == LightVerdict::NotSeen) {
            out.push_back(static_cast<std::int32_t>(i + 1));
        }
    }
    return out;
}

// 0 means no fault, which cannot be mistaken for a light because lights count from 1.
std::int32_t CameraPort::FirstFault() const {
    for (std::size_t i = 0; i < verdicts.size(); ++i) {
        if (verdicts[i] == LightVerdict::Fault) {
            return static_cast<std::int32_t>(i + 1);
        }
    }
    return 0;
}

// Gives one text for each kind except "misplaced", which gives one for each shown light and so
// none when that list is empty. A kind not known here is named in the text instead of being
// dropped.
std::vector<CameraText> FindingTexts(const CameraPort& port, const CameraFinding& f) {
    if (f.kind == "missing") {
        return {{kMissing, {JoinLights(f.lights)}}};
    }
    if (f.kind == "dead-from") {
        return {{kDeadFrom, {Number(f.light)}}};
    }
    if (f.kind == "swapped") {
        return {SwappedText(port, f)};
    }
    if (f.kind == "reversed") {
        return {{kReversed, {}}};
    }
    if (f.kind == "offset") {
        return {{kOffset, {Number(f.by)}}};
    }
    if (f.kind == "colour-order") {
        return {{kColourOrder, {f.order}}};
    }
    if (f.kind == "misplaced") {
        std::vector<CameraText> out;
        for (const CameraFinding::Shown& s : f.shown) {
            out.push_back(ShownText(s));
        }
        return out;
    }
    return {{kUnknown, {f.kind}}};
}

CameraText VerdictText(LightVerdict verdict) {
    switch (verdict) {
    case LightVerdict::Ok:
        return {kOk, {}};
    case LightVerdict::Fault:
        return {kFault, {}};
    case LightVerdict::NotSeen:
        return {kNotSeen, {}};
    }
    // Reached only by a value outside the enumerators, which is worded as a fault.
    return {kFault, {}};
}

// An empty text means there is nothing to say: the light is fine or not on this port. For a faulty
// light the findings are searched in order and the first that applies wins; if none names the
// light, the plain fault text is used.
CameraText LightText(const CameraPort& port, std::int32_t light) {
    const auto index = static_cast<std::size_t>(light - 1);
    // Light 0 or below wraps to a huge index in the line above, so light < 1 is tested before the
    // index is used.
    if (light < 1 || index >= port.verdicts.size() || port.verdicts[index] == LightVerdict::Ok) {
        return {};
    }
    if (port.verdicts[index] == LightVerdict::NotSeen) {
        return VerdictText(LightVerdict::NotSeen);
    }
    for (const CameraFinding& f : port.findings) {
        if (f.kind == "misplaced") {
            for (const CameraFinding::Shown& s : f.shown) {
                if (s.light == light) {
                    return ShownText(s);
                }
            }
        } else if (f.kind == "missing") {
            // Searches the full list, not the shortened one of JoinLights, so the thirteenth dark
            // light is found too.
            for (const std::int32_t dark : f.lights) {
                if (dark == light) {
                    return {kLightDark, {}};
                }
            }
        } else {
            // The port's rule covers every faulty light of it.
            return FindingTexts(port, f).front();
        }
    }
    return VerdictText(LightVerdict::Fault);
}

// Replaces %1 to %9 in a single pass. Inserted arguments are not scanned again, so a "%1" inside
// one stays as it is. A number without an argument also stays, and "%12" is read as %1 followed by
// a 2.
std::string FillIn(std::string_view text, const std::vector<std::string>& args) {
    std::string out;
    out.reserve(text.size() + 16);
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char next = i + 1 < text.size() ? text[i + 1] : '\0';
        if (text[i] == '%' && next >= '1' && next <= '9' &&
            static_cast<std::size_t>(next - '1') < args.size()) {
            out += args[static_cast<std::size_t>(next - '1')];
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::string SourceText(const CameraText& text) {
    return FillIn(text.text, text.args);
}

// Plain lights come first, then the shown ones: lights 3 and 4, with light 5 showing controller 1
// port 2 light 9 and light 6 unreadable, give "3 4 5:1.2.9 6:?". The finding's other fields are
// not in the column.
std::string LightsColumn(const CameraFinding& f) {
    std::string out;
    for (const std::int32_t light : f.lights) {
        out += (out.empty() ? "" : " ") + Number(light);
    }
    for (const CameraFinding::Shown& s : f.shown) {
        out += (out.empty() ? "" : " ") + Number(s.light) + ":" +
               (s.readable ? Number(s.controller) + "." + Number(s.port) + "." + Number(s.shows) : "?");
    }
    return out;
}

// Adds to the lists already in the finding and does not clear them. A colon tells a shown light
// from a plain one. Words that do not parse are skipped, including the empty word between two
// spaces, and the rest is still read.
void ReadLightsColumn(std::string_view column, CameraFinding& f) {
    while (!column.empty()) {
        const auto space = column.find(' ');
        const std::string_view word = column.substr(0, space);
        column = space == std::string_view::npos ? std::string_view() : column.substr(space + 1);
        if (word.find(':') != std::string_view::npos) {
            CameraFinding::Shown s;
            if (ReadShown(word, s)) {
                f.shown.push_back(s);
            }
            continue;
        }
        bool ok = !word.empty();
        const std::int32_t light = ParseInt(word, ok);
        if (ok) {
            f.lights.push_back(light);
        }
    }
}

} // namespace lumagrid::commissioning
