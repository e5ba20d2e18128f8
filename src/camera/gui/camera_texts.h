#pragma once

#include "commissioning/camera_check.h"

#include <QString>

namespace lumagrid::camera {

// A camera check's text in the window's language.
QString Translated(const commissioning::CameraText& text);
// Every finding of a port in the window's language, one per line.
QString PortFindings(const commissioning::CameraPort& port);

} // namespace lumagrid::camera
