/*
 * Draws a check's findings over a camera picture and encodes pictures as PNG. GridOver joins each
 * port's neighbouring seen lights with thin lines; AnnotatedPicture starts from that and adds a
 * ring per judged light and a text at a port's first faulty one. Observations form one flat list
 * for all ports, where light n of a port sits at the port's `first` plus n.
 */
#include "camera/gui/camera_picture.h"

#include "camera/gui/camera_texts.h"

#include <QBuffer>
#include <QPainter>
#include <QPainterPath>

namespace lumagrid::camera {

namespace cm = commissioning;

namespace {

bool Inside(const Observation& o) {
    return o.seen != Seen::Outside;
}

void DrawGrid(QPainter& painter, const CheckLights& plan, const Observations& observations) {
    painter.setPen(QPen(QColor(0, 200, 255, 150), 1));
    for (const PlanPort& port : plan.ports) {
        QPainterPath path;
        bool open = false;
        for (std::int32_t n = 0; n < port.lightCount; ++n) {
            const std::size_t index = port.first + static_cast<std::size_t>(n);
            if (index >= observations.size() || !Inside(observations[index])) {
                // An unseen light breaks the line instead of being bridged: with light 2 of 0 to 4
                // outside, the path runs 0-1 and 3-4. The next seen light then starts with moveTo.
                open = false;
                continue;
            }
            const QPointF at(observations[index].x, observations[index].y);
            open ? path.lineTo(at) : path.moveTo(at);
            open = true;
        }
        painter.drawPath(path);
    }
}

// The picture's light size: a ring a little larger than the usual spacing would hide the neighbours.
double RingRadius(const QImage& picture, const CheckLights& plan) {
    // Treats the lights as a square filling the picture's width: 400 lights across 640 pixels are
    // about 32 apart, giving a radius of 8. The lower bounds keep an empty plan from dividing by
    // zero.
    const double across = std::max(picture.width(), 1) / std::max<double>(std::sqrt(plan.lights.size()), 1.0);
    return std::clamp(across * 0.25, 3.0, 14.0);
}

void DrawPortMarks(QPainter& painter, const PlanPort& planned, const cm::CameraPort& port,
                   const Observations& observations, double radius) {
    QPointF label;
    bool labelled = false;
    for (std::int32_t n = 0; n < planned.lightCount; ++n) {
        const std::size_t index = planned.first + static_cast<std::size_t>(n);
        if (index >= observations.size() || static_cast<std::size_t>(n) >= port.verdicts.size()) {
            // Both indices only grow with n, so once one is past its end no later light can fit
            // either.
            break;
        }
        const QPointF at(observations[index].x, observations[index].y);
        switch (port.verdicts[static_cast<std::size_t>(n)]) {
        case cm::LightVerdict::Ok:
            painter.setPen(QPen(QColor(40, 220, 90), 1.5));
            painter.drawEllipse(at, radius * 0.6, radius * 0.6);
            break;
        case cm::LightVerdict::Fault:
            painter.setPen(QPen(QColor(255, 40, 40), 2.5));
            painter.drawEllipse(at, radius, radius);
            if (!labelled) {
                label = at;
                labelled = true;
            }
            break;
        case cm::LightVerdict::NotSeen:
            break;
        }
    }
    // The text needs a ringed faulty light to hang on, so a port whose findings come without one
    // gets no text. Numbers are shown from one: controller 0, port 2 reads "1.3: ".
    if (labelled && !port.ok()) {
        const QString text = QStringLiteral("%1.%2: ").arg(port.controller + 1).arg(port.physicalPort + 1) +
                             PortFindings(port).replace(QLatin1Char('\n'), QStringLiteral("; "));
        // The bounding box is relative to the text's origin, so shifting it by the label point
        // puts the text up and to the right of the ring.
        const QRectF box = painter.fontMetrics().boundingRect(text).toRectF().translated(
            label + QPointF(radius + 3, -radius - 3));
        painter.fillRect(box.adjusted(-2, -1, 2, 1), QColor(0, 0, 0, 190));
        painter.setPen(QColor(255, 230, 80));
        painter.drawText(box, Qt::AlignLeft | Qt::AlignVCenter, text);
    }
}

} // namespace

QImage GridOver(const QImage& picture, const CheckLights& plan, const Observations& observations) {
    // The caller's picture stays unchanged: even if it already has this format and shares its
    // pixels, painting detaches the copy first.
    QImage out = picture.convertToFormat(QImage::Format_RGB32);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    DrawGrid(painter, plan, observations);
    return out;
}

QImage AnnotatedPicture(const QImage& picture, const CheckLights& plan, const Observations& observations,
                        const cm::CameraCheck& check) {
    QImage out = GridOver(picture, plan, observations);
    QPainter painter(&out);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    QFont font = painter.font();
    // The text grows with the picture, 27 pixels at a height of 1080, but does not go below 11.
    font.setPixelSize(std::max(11, out.height() / 40));
    painter.setFont(font);
    const double radius = RingRadius(out, plan);
    // Plan and check ports are paired by position, so both must list them in the same order;
    // surplus ports on either side are left out.
    for (std::size_t p = 0; p < plan.ports.size() && p < check.ports.size(); ++p) {
        DrawPortMarks(painter, plan.ports[p], check.ports[p], observations, radius);
    }
    return out;
}

// The encoder writes through the buffer into `bytes`, which is then copied out; a null image gives
// an empty vector.
std::vector<std::uint8_t> PngBytes(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return {bytes.begin(), bytes.end()};
}

} // namespace lumagrid::camera
