/*
 * Keeps the last picture it was given and paints it centred on the dark field.
 */
#include "camera/gui/camera_preview.h"

#include <QPainter>

namespace lumagrid::camera {

CameraPreview::CameraPreview(QWidget* parent) : QWidget(parent) {
    setMinimumSize(320, 180);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
}

void CameraPreview::SetPicture(const QImage& picture) {
    picture_ = picture;
    update();
}

void CameraPreview::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(24, 24, 24));
    if (picture_.isNull()) {
        return;
    }
    // A 1280 x 720 picture in a 640 x 480 widget becomes 640 x 360, with (480 - 360) / 2 = 60
    // pixels of field above and below.
    const QSize fitted = picture_.size().scaled(size(), Qt::KeepAspectRatio);
    const QRect target(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, picture_);
}

} // namespace lumagrid::camera
