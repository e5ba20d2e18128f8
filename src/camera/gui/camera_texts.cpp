/*
 * Turns the camera check's text patterns and their arguments into strings in the window's
 * language, one at a time or joined for a port.
 */
#include "camera/gui/camera_texts.h"

#include <QCoreApplication>

namespace lumagrid::camera {

namespace cm = commissioning;

QString Translated(const cm::CameraText& text) {
    if (text.text.empty()) {
        return {};
    }
    // The lookup goes by the untouched pattern, so the arguments are filled in only afterwards.
    const QString pattern =
        QCoreApplication::translate(cm::kCameraTextContext, std::string(text.text).c_str());
    return QString::fromStdString(cm::FillIn(pattern.toStdString(), text.args));
}

QString PortFindings(const cm::CameraPort& port) {
    QStringList lines;
    for (const cm::CameraFinding& f : port.findings) {
        for (const cm::CameraText& text : cm::FindingTexts(port, f)) {
            lines << Translated(text);
        }
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace lumagrid::camera
