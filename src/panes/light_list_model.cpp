/*
 * Answers a Qt view's questions about the light list cell by cell, turning stItem rows into text,
 * alignment and colours. SetItemCount swaps in a new row vector and announces the change by
 * signal; the view then comes back through rowCount and data, which read that vector. Column
 * titles come from a fixed table instead. LightListTable is independent of the model: it lets the
 * base class handle a mouse release, then emits a signal for the button.
 */
#include "panes/light_list_model.h"

#include "ui/qt_colour.h"

#include <QColor>
#include <QMouseEvent>

#include <array>

namespace lumagrid {

namespace {

// Entries follow the order of the Column enum, because headerData indexes this table by section.
// The macro only marks the texts; tr looks them up at each request.
const std::array<const char*, LightListModel::kColumnCount> kHeaders{
    QT_TRANSLATE_NOOP("lumagrid::LightListModel", "索引"),
    QT_TRANSLATE_NOOP("lumagrid::LightListModel", "控制器"),
    QT_TRANSLATE_NOOP("lumagrid::LightListModel", "端口"),
    QT_TRANSLATE_NOOP("lumagrid::LightListModel", "灯"),
    QT_TRANSLATE_NOOP("lumagrid::LightListModel", "色彩")};

} // namespace

// The unsigned cast prints the value as 32 plain bits: 255 gives "#0000FF" through zero filling,
// and -1 gives "#FFFFFFFF".
QString LightListModel::ColorText(std::int32_t color) {
    // The whole 32-bit value: red is the last pair, and a white byte makes the text eight digits long.
    return QStringLiteral("#%1").arg(static_cast<quint32>(color), 6, 16, QLatin1Char('0')).toUpper();
}

LightListModel::LightListModel(QObject* parent) : QAbstractTableModel(parent) {}

void LightListModel::SetItemCount(std::vector<stItem> rows) {
    if (rows.size() == rows_.size()) {
        rows_ = std::move(rows);
        // With no rows there is no cell (0, 0) to name in the signal.
        if (!rows_.empty()) {
            // No role list is passed, which means all roles changed, so text and background are
            // both fetched again.
            emit dataChanged(index(0, 0), index(rowCount() - 1, kColumnCount - 1));
        }
        return;
    }
    // The vector must change between these two calls, so that views drop their old indexes before
    // the row count differs.
    beginResetModel();
    rows_ = std::move(rows);
    endResetModel();
}

int LightListModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and cells of a flat table have no children.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int LightListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant LightListModel::data(const QModelIndex& index, int role) const {
    // The row is checked against the present vector, so an index kept from a longer list yields an
    // empty value.
    if (!index.isValid() || index.row() < 0 || static_cast<std::size_t>(index.row()) >= rows_.size()) {
        return {};
    }
    const stItem& row = rows_[static_cast<std::size_t>(index.row())];
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case kIndex:
            return QString::number(row.rowNumber);
        case kController:
            return QString::number(row.controllerNumber);
        case kPort:
            return QString::number(row.portNumber);
        case kLight:
            return QString::number(row.lightNumber);
        case kColor:
            return ColorText(row.color);
        default:
            return {};
        }
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    case Qt::BackgroundRole:
        if (index.column() == kColor) {
            // Only red, green and blue: the white byte has no colour on the screen.
            return ui::ToQColor(ToLightColor(row.color));
        }
        return {};
    case Qt::ForegroundRole:
        if (index.column() == kColor) {
            return ColorTextColour();
        }
        return {};
    default:
        return {};
    }
}

QVariant LightListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= kColumnCount) {
        return {};
    }
    if (role == Qt::DisplayRole) {
        return tr(kHeaders[static_cast<std::size_t>(section)]);
    }
    if (role == Qt::TextAlignmentRole) {
        return QVariant::fromValue(Qt::Alignment(Qt::AlignCenter));
    }
    return {};
}

Qt::ItemFlags LightListModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

void LightListTable::mouseReleaseEvent(QMouseEvent* event) {
    QTableView::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton) {
        emit leftClicked();
    } else if (event->button() == Qt::RightButton) {
        emit rightClicked(event->globalPosition().toPoint());
    }
}

} // namespace lumagrid
