#pragma once

#include <QImage>
#include <QString>

namespace lumagrid::remote {

// The QR code of `text` (medium error correction), `scale` pixels per module with the four-module quiet
// zone around it, black on white. A null image when the text does not fit a QR code.
QImage QrImage(const QString& text, int scale = 6);

} // namespace lumagrid::remote
