#pragma once

#include <QImage>
#include <QWidget>

namespace lumagrid::camera {

// The camera's picture, scaled to fit with its proportions kept, on a dark field.
// User-interface thread only.
class CameraPreview : public QWidget {
    Q_OBJECT

public:
    explicit CameraPreview(QWidget* parent = nullptr);
    void SetPicture(const QImage& picture);
    const QImage& picture() const { return picture_; }
    QSize sizeHint() const override { return {480, 270}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage picture_;
};

} // namespace lumagrid::camera
