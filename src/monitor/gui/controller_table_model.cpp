#include "controller_table_model.h"

#include <QBrush>
#include <QColor>

namespace lumagrid::monitor {

ControllerTableModel::ControllerTableModel(QObject* parent) : QAbstractTableModel(parent) {}

void ControllerTableModel::Update(const DecoderTotals& totals, double seconds) {
    std::vector<Row> rows;
    for (const auto& [number, now] : totals.controllers) {
        if (number == 0 && now.violations == 0 && now.datagrams == 0)
            continue;
        const ControllerTotals before =
            previous_.count(number) != 0 ? previous_.at(number) : ControllerTotals{};
        const double span = seconds > 0 ? seconds : 1.0;
        rows.push_back({number, static_cast<double>(now.frames - before.frames) / span,
                        static_cast<double>(now.datagrams - before.datagrams) / span,
                        static_cast<double>(now.bytes - before.bytes) / span, now.violations});
    }
    previous_ = totals.controllers;
    if (rows.size() != rows_.size()) {
        beginResetModel();
        rows_ = std::move(rows);
        endResetModel();
        return;
    }
    rows_ = std::move(rows);
    if (!rows_.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, kColumns - 1));
}

int ControllerTableModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ControllerTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

QVariant ControllerTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Row& row = rows_[static_cast<std::size_t>(index.row())];
    if (role == Qt::DisplayRole) {
        switch (index.column()) {
        case kController:
            // Row 0 gathers datagrams that no controller can be named for: those skipped while joining a
            // stream in the middle of a frame, and malformed ones.
            return row.controller == 0 ? tr("未归属") : QString::number(row.controller);
        case kFramesPerSecond:
            return QString::number(row.frames, 'f', 1);
        case kDatagramsPerSecond:
            return QString::number(row.datagrams, 'f', 0);
        case kBytesPerSecond:
            return QString::number(row.bytes, 'f', 0);
        case kViolations:
            return QString::number(row.violations);
        default:
            return {};
        }
    }
    if (role == Qt::TextAlignmentRole && index.column() != kController)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    if (role == Qt::BackgroundRole && row.violations > 0)
        return QBrush(QColor(255, 200, 200));
    return {};
}

QVariant ControllerTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    switch (section) {
    case kController:
        return tr("控制器");
    case kFramesPerSecond:
        return tr("帧/秒");
    case kDatagramsPerSecond:
        return tr("数据报/秒");
    case kBytesPerSecond:
        return tr("字节/秒");
    case kViolations:
        return tr("违规");
    default:
        return {};
    }
}

} // namespace lumagrid::monitor
