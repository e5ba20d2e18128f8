#pragma once

#include "commissioning/camera_check.h"
#include "commissioning/report_texts.h"

#include <string>
#include <vector>

namespace lumagrid::commissioning {

// The report's section on the camera checks kept in the record: per check who made it and when, the
// camera's picture with the faults circled and named, and a table per port with its findings in the
// installer's words and the lights the camera did not see. Empty when there is no check. Well-formed XML,
// every outside text escaped. In `language`, the findings' words included.
std::string CameraChecksHtml(const std::vector<CameraCheck>& checks,
                             ReportLanguage language = ReportLanguage::Chinese);

// The CSV's part on the camera checks: a blank line, a header, then one row per finding of every port of
// every check (a clean port gets one row with an empty finding): check, time, controller, port, lights,
// seen, verdict, finding (its word), the installer's words, the lights not seen. Empty when there is no
// check.
std::string CameraChecksCsv(const std::vector<CameraCheck>& checks);

} // namespace lumagrid::commissioning
