#pragma once

#include "commissioning/record_db.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lumagrid::commissioning {

// The translation context of the camera check's words (camera_check.cpp marks them with
// LUMAGRID_TRANSLATE_NOOP); the window translates them in it, the report writes the source text.
inline constexpr const char* kCameraTextContext = "lumagrid::commissioning::CameraCheck";

// What the camera check decided for one light.
enum class LightVerdict : std::int32_t { Ok = 0, Fault = 1, NotSeen = 2 };

// One finding of a port, as the record keeps it. `kind` is the check's word: missing, dead-from, swapped,
// reversed, offset, colour-order, misplaced.
struct CameraFinding {
    // A light that showed another light's code: `light` (1-based on the port) shows light `shows` of
    // port `port` of controller `controller` (all 1-based, as the tree names them); !readable: lit, but
    // with no code of the check.
    struct Shown {
        std::int32_t light = 0;
        bool readable = true;
        std::int32_t controller = 0, port = 0, shows = 0;
        bool operator==(const Shown&) const = default;
    };
    std::string kind;
    std::vector<std::int32_t> lights; // missing: the dark lights, 1-based
    std::int32_t light = 0;           // dead-from: the first dark light
    std::int32_t withController = 0;  // swapped: the other port, 1-based
    std::int32_t withPort = 0;
    std::int32_t by = 0;      // offset
    std::string order;        // colour-order: the strip's real order, "GRB"
    std::vector<Shown> shown; // misplaced
    bool operator==(const CameraFinding&) const = default;
};

// One port of a camera check. A port is named as the marks name it: controller and physical port 0-based.
struct CameraPort {
    std::int32_t controller = 0;
    std::int32_t physicalPort = 0;
    std::int32_t lights = 0;
    std::int32_t seen = 0;
    std::vector<CameraFinding> findings;
    std::vector<LightVerdict> verdicts; // light n at [n - 1]
    bool ok() const { return findings.empty(); }
    // The lights outside the picture (1-based).
    std::vector<std::int32_t> NotSeen() const;
    // The first light whose verdict is a fault (1-based), 0 when none is.
    std::int32_t FirstFault() const;
    bool operator==(const CameraPort&) const = default;
};

// One camera check as the record keeps it.
struct CameraCheck {
    std::int64_t id = 0;   // given by the record
    std::int64_t time = 0; // seconds since 1970 UTC
    std::string operatorName;
    std::vector<std::uint8_t> picturePng; // the camera's picture with the check's marks drawn over it
    std::vector<CameraPort> ports;
};

// The camera checks of a RecordDatabase (tables camera_check, camera_port, camera_finding,
// camera_light). Every check is kept, none replaces another.
//
// Threads: as its RecordDatabase, the thread that opened it.
class CameraCheckTable {
public:
    explicit CameraCheckTable(RecordDatabase& database);

    // Stores a check with its ports, findings and lights in one transaction; returns its id. Throws
    // DatabaseError (and nothing of the check is kept).
    std::int64_t Add(const CameraCheck& check);
    // Every check, oldest first, its ports by controller and physical port.
    std::vector<CameraCheck> All();

private:
    void AddPort(std::int64_t id, const CameraPort& port);
    void ReadPorts(CameraCheck& check);
    RecordDatabase& database_;
};

// A text of the camera check for the operator, untranslated: `text` is the source text (UTF-8) in context
// kCameraTextContext, "%1" … "%4" standing for `args`.
struct CameraText {
    std::string_view text;
    std::vector<std::string> args;
};

// A finding in the installer's words ("端口 2 与端口 3 数据线对调", "从第 31 灯起不亮"): one text, or
// one per light for misplaced lights. `port` is the port the finding belongs to.
std::vector<CameraText> FindingTexts(const CameraPort& port, const CameraFinding& finding);
// "正常", "故障", "未看到".
CameraText VerdictText(LightVerdict verdict);
// What the canvas's tooltip says about light `light` (1-based) of `port`: its own finding, or its port's
// finding that covers it; empty text when the light is right.
CameraText LightText(const CameraPort& port, std::int32_t light);
// `text` with "%1" … "%9" replaced by `args` (the report writes the source text this way; the window
// translates first).
std::string FillIn(std::string_view text, const std::vector<std::string>& args);
// FillIn of the source text.
std::string SourceText(const CameraText& text);

// "17 18", "5:1.2.9 6:?": the record's form of a finding's lights, and back. Back refuses nothing: a
// word it cannot read is skipped.
std::string LightsColumn(const CameraFinding& finding);
void ReadLightsColumn(std::string_view column, CameraFinding& finding);

} // namespace lumagrid::commissioning
