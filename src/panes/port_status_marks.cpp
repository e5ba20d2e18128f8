/*
 * Marks an already filled port tree with test results and current warnings. Apply walks the
 * controllers and their ports, follows the record pointer stored in each item, and combines two
 * sources: the status callback chooses a port's icon, while the estimate decides red text and a
 * tooltip. It changes only the look of existing items and writes the normal look back too, so it
 * can be run again whenever either source changes. The records behind the items must still be
 * alive when it runs.
 */
#include "panes/port_status_marks.h"

#include "document/layout_info.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPixmap>
#include <QTreeWidget>

#include <cmath>
#include <map>

namespace lumagrid {
namespace {

// The port tree keeps each row's LayoutInfo record under this role.
constexpr int kRecordRole = Qt::UserRole;

QString Tr(const char* text) {
    return QCoreApplication::translate("lumagrid::PortStatusMarks", text);
}

// The pointer travels as an integer; an item with no stored value converts to 0 and gives nullptr.
// The item itself must not be null.
const LayoutInfo* RecordOf(const QTreeWidgetItem* item) {
    return reinterpret_cast<const LayoutInfo*>(item->data(0, kRecordRole).value<quintptr>());
}

} // namespace

QIcon PortStatusMarks::Icon(commissioning::PortStatus status) {
    QPixmap picture(14, 14);
    // A new pixmap has undefined content, so it is cleared before the painter draws on it.
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    switch (status) {
    case commissioning::PortStatus::Ok:
        // The circle spans 1.5 to 12.5 and its 1-pixel pen adds half a pixel each side, so it
        // reaches from 1 to 13 and fits the 14-pixel picture.
        painter.setBrush(QColor(40, 190, 70));
        painter.setPen(QPen(QColor(20, 110, 40), 1));
        painter.drawEllipse(QRectF(1.5, 1.5, 11, 11));
        painter.setPen(QPen(Qt::white, 2));
        painter.drawPolyline(QPolygonF({QPointF(4, 7), QPointF(6.5, 9.5), QPointF(10.5, 4.5)}));
        break;
    case commissioning::PortStatus::Fault:
        painter.setBrush(QColor(225, 40, 40));
        painter.setPen(QPen(QColor(130, 20, 20), 1));
        painter.drawEllipse(QRectF(1.5, 1.5, 11, 11));
        painter.setPen(QPen(Qt::white, 2));
        painter.drawLine(QPointF(4.5, 4.5), QPointF(9.5, 9.5));
        painter.drawLine(QPointF(9.5, 4.5), QPointF(4.5, 9.5));
        break;
    case commissioning::PortStatus::Untested:
        // A hollow ring without a sign differs from the two filled discs by shape as well as by
        // colour.
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(QColor(150, 150, 150), 1.5));
        painter.drawEllipse(QRectF(2, 2, 10, 10));
        break;
    }
    return QIcon(picture);
}

void PortStatusMarks::Apply(QTreeWidget& tree, const StatusOf& statusOf,
                            const std::function<int(int, int)>& physicalOf,
                            const commissioning::CurrentEstimate& estimate,
                            const commissioning::CurrentSettings& settings) {
    // Index of the estimate by controller and port index, to avoid a search for each tree row. It
    // holds pointers into estimate.ports, and if a key occurs twice the later entry wins.
    std::map<std::pair<int, int>, const commissioning::PortCurrent*> ports;
    for (const auto& port : estimate.ports) {
        ports[{port.port.controller, port.port.portIndex}] = &port;
    }
    // The order must match the numeric values of PortStatus, since the status is cast to an index
    // below. The icons are painted once, on the first call, which needs a running GUI application
    // because they are pixmaps.
    static const QIcon kIcons[] = {Icon(commissioning::PortStatus::Untested),
                                   Icon(commissioning::PortStatus::Ok),
                                   Icon(commissioning::PortStatus::Fault)};
    const QBrush normal = tree.palette().brush(QPalette::Text);
    const QBrush red(QColor(220, 0, 0));
    for (int c = 0; c < tree.topLevelItemCount(); ++c) {
        QTreeWidgetItem* controllerItem = tree.topLevelItem(c);
        const LayoutInfo* controller = RecordOf(controllerItem);
        if (controller != nullptr) {
            const auto index = static_cast<std::size_t>(controller->controllerIndex);
            // The size test comes first and guards the element access; an index of -1 becomes a
            // huge unsigned value and fails it. A controller absent from the estimate thus counts
            // as within its limit.
            const bool over = index < estimate.controllers.size() && estimate.controllers[index].overLimit;
            controllerItem->setForeground(0, over ? red : normal);
            // The estimate's element is read only when over is true, so the index is known to be
            // in range here. Otherwise the empty text removes a tooltip left by an earlier call.
            controllerItem->setToolTip(0, over ? Tr(QT_TRANSLATE_NOOP("lumagrid::PortStatusMarks",
                                                                      "电流估算 %1 mA，超过控制器限值 %2 mA"))
                                                     .arg(std::llround(estimate.controllers[index].milliamps))
                                                     .arg(std::llround(settings.controllerLimitMilliamps))
                                               : QString());
        }
        for (int p = 0; p < controllerItem->childCount(); ++p) {
            QTreeWidgetItem* item = controllerItem->child(p);
            const LayoutInfo* port = RecordOf(item);
            if (port == nullptr || port->kind != LayoutInfo::kPort) {
                continue;
            }
            // Status is looked up by physical port but current by port index: if port index 1 maps
            // to physical port 3, the icon comes from 3 and the estimate from 1.
            const int physical = physicalOf(port->controllerIndex, port->portIndex);
            const auto status =
                statusOf(port->controllerIndex, physical).value_or(commissioning::PortStatus::Untested);
            item->setIcon(0, kIcons[static_cast<int>(status)]);
            const auto found = ports.find({port->controllerIndex, port->portIndex});
            // A port without an estimate keeps the normal colour; the end test must precede the
            // dereference.
            const bool over = found != ports.end() && found->second->overLimit;
            item->setForeground(0, over ? red : normal);
            item->setToolTip(0, over ? Tr(QT_TRANSLATE_NOOP("lumagrid::PortStatusMarks",
                                                            "电流估算 %1 mA，超过端口限值 %2 mA"))
                                           .arg(std::llround(found->second->milliamps))
                                           .arg(std::llround(settings.portLimitMilliamps))
                                     : QString());
        }
    }
}

} // namespace lumagrid
