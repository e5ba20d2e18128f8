/*
 * Encodes a text with libqrencode and paints every dark module as a square of scale by scale
 * pixels on a white image.
 */
#include "remote/qr_image.h"

#include <qrencode.h>

#include <memory>

namespace lumagrid::remote {

QImage QrImage(const QString& text, int scale) {
    const QByteArray bytes = text.toUtf8();
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeString8bit(bytes.constData(), 0, QR_ECLEVEL_M), &QRcode_free);
    // A scale below 1 also gives a null image.
    if (!code || scale < 1) {
        return {};
    }
    constexpr int kQuiet = 4;
    const int modules = code->width;
    // The quiet zone counts on both sides: 21 modules at scale 6 give (21 + 8) * 6 = 174 pixels.
    const int side = (modules + 2 * kQuiet) * scale;
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(Qt::white);
    for (int y = 0; y < modules; ++y) {
        for (int x = 0; x < modules; ++x) {
            // Bit 0 of each module byte: dark.
            if ((code->data[y * modules + x] & 1) == 0) {
                continue;
            }
            for (int dy = 0; dy < scale; ++dy) {
                for (int dx = 0; dx < scale; ++dx) {
                    image.setPixel((x + kQuiet) * scale + dx, (y + kQuiet) * scale + dy, qRgb(0, 0, 0));
                }
            }
        }
    }
    return image;
}

} // namespace lumagrid::remote
