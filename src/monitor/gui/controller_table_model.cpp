/*
 * Turns running totals into per-second figures and joins them with the health of each controller,
 * as a table for Qt views. Update builds a complete new set of rows, swaps it in and keeps the
 * totals as the baseline for the next call. Texts, tooltips and colours are not stored; data works
 * them out from the row whenever a view asks.
 */
#include "controller_table_model.h"

#include <QBrush>
#include <QColor>
#include <QStringList>

#include <algorithm>

namespace lumagrid::monitor {

ControllerTableModel::ControllerTableModel(QObject* parent) : QAbstractTableModel(parent) {}

// Rates are the growth since the previous call divided by the interval: 5000 bytes before and 8000
// now, 2 seconds apart, give 1500 per second. Violations stay a running total. The sums suppose
// counts that never fall between calls.
void ControllerTableModel::Update(const DecoderTotals& totals, double seconds, const HealthReport& health) {
    std::vector<Row> rows;
    for (const auto& [number, now] : totals.controllers) {
        // The row for unassigned datagrams appears only once it has something to count.
        if (number == 0 && now.violations == 0 && now.datagrams == 0)
            continue;
        // A controller seen for the first time is measured against zero, so its first rate covers
        // everything counted so far.
        const ControllerTotals before =
            previous_.count(number) != 0 ? previous_.at(number) : ControllerTotals{};
        // An interval of zero or less counts as one second, which avoids dividing by zero.
        const double span = seconds > 0 ? seconds : 1.0;
        rows.push_back({number, static_cast<double>(now.frames - before.frames) / span,
                        static_cast<double>(now.datagrams - before.datagrams) / span,
                        static_cast<double>(now.bytes - before.bytes) / span, now.violations, std::nullopt});
    }
    // Controllers the wiring file has but that never sent have a row too: their health is the news.
    for (const ControllerHealth& c : health.controllers) {
        auto row = std::find_if(rows.begin(), rows.end(),
                                [&](const Row& r) { return r.controller == c.controller; });
        if (row == rows.end()) {
            rows.push_back({c.controller, 0, 0, 0, 0, c});
        } else {
            row->health = c;
        }
    }
    // Needed because controllers known only from the health report were appended at the end.
    std::sort(rows.begin(), rows.end(),
              [](const Row& a, const Row& b) { return a.controller < b.controller; });
    // Replaced only now, since the loop above still compares against the old totals.
    previous_ = totals.controllers;
    // A changed row count is announced as a model reset, which makes views drop their selection.
    // With an equal count the cells are only reported as changed, so a regular refresh leaves the
    // selection alone.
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
    // A table has no child rows, so any valid parent gets 0, as Qt expects of flat models.
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ControllerTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

QColor ControllerTableModel::HealthColour(HealthLevel level) {
    switch (level) {
    case HealthLevel::kGood:
        return {170, 225, 170};
    case HealthLevel::kWarning:
        return {255, 205, 120};
    case HealthLevel::kFault:
        return {240, 140, 140};
    }
    // Reached only by a value outside the enumeration; the colour is then invalid.
    return {};
}

// The first match wins: silence hides everything else, then a wired controller without any passes,
// and only then the level. A silent controller at fault level therefore shows its silent time and
// not the fault.
QString ControllerTableModel::HealthText(const Row& row) const {
    if (!row.health)
        return {};
    const ControllerHealth& h = *row.health;
    if (h.silentSince)
        return tr("静默（自 %1 秒起）").arg(*h.silentSince, 0, 'f', 1);
    if (h.wired && h.passes == 0)
        return tr("从未出现");
    switch (h.level) {
    case HealthLevel::kGood:
        return tr("正常");
    case HealthLevel::kWarning:
        return tr("曾有问题");
    case HealthLevel::kFault:
        return tr("故障");
    }
    return {};
}

QString ControllerTableModel::HealthTip(const ControllerHealth& h) const {
    QStringList lines;
    lines << tr("出现于 %1 帧，其中 %2 帧不完整；缺席 %3 帧").arg(h.passes).arg(h.incomplete).arg(h.missing);
    lines << tr("每秒 %1 帧").arg(h.passesPerSecond, 0, 'f', 1);
    // Interval figures are optional; without them the line is left out instead of showing zeros.
    if (h.intervalMs) {
        lines << tr("帧间隔：中位 %1 毫秒，p99 %2 毫秒，最长 %3 毫秒")
                     .arg(h.intervalMs->medianMs, 0, 'f', 1)
                     .arg(h.intervalMs->p99Ms, 0, 'f', 1)
                     .arg(h.intervalMs->maxMs, 0, 'f', 1);
    }
    if (h.stalls > 0)
        lines << tr("%1 次停顿（长于 %2 毫秒）").arg(h.stalls).arg(h.stallThresholdMs, 0, 'f', 0);
    lines << tr("最近 %1 秒：%2 帧，%3 帧不完整，缺席 %4 帧")
                 .arg(h.recent.seconds, 0, 'f', 0)
                 .arg(h.recent.passes)
                 .arg(h.recent.incomplete)
                 .arg(h.recent.missing);
    QStringList senders;
    for (const SenderFigures& s : h.senders)
        senders << tr("%1（%2 个数据报）").arg(QString::fromStdString(SourceText(s.source))).arg(s.datagrams);
    if (h.otherSenderDatagrams > 0)
        senders << tr("其他（%1 个数据报）").arg(h.otherSenderDatagrams);
    // Unknown is shown only if there are neither listed senders nor datagrams from others.
    lines << tr("发送方：%1").arg(senders.isEmpty() ? tr("未知") : senders.join(tr("，")));
    if (h.silentSince)
        lines << tr("自 %1 秒起静默").arg(*h.silentSince, 0, 'f', 1);
    if (h.silences > 0)
        lines << tr("曾静默 %1 次，最长 %2 秒").arg(h.silences).arg(h.longestSilenceSeconds, 0, 'f', 1);
    if (h.violations > 0)
        lines << tr("%1 处协议违规").arg(h.violations);
    return lines.join(QLatin1Char('\n'));
}

QVariant ControllerTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const Row& row = rows_[static_cast<std::size_t>(index.row())];
    // A row without health is never treated as silent.
    const bool silent = row.health && row.health->silentSince;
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
        case kHealth:
            return HealthText(row);
        default:
            return {};
        }
    }
    if (role == Qt::ToolTipRole && index.column() == kHealth && row.health)
        return HealthTip(*row.health);
    // Figures are right-aligned so that their digits line up; the cast gives the variant a plain
    // int.
    if (role == Qt::TextAlignmentRole && index.column() != kController && index.column() != kHealth)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    if (role == Qt::ForegroundRole && silent)
        return QBrush(QColor(140, 140, 140));
    // Order decides here: the health cell takes its own colour first, then silence greys the other
    // cells, and only a row that is not silent turns red for violations. A silent controller with
    // 3 violations is thus grey, not red.
    if (role == Qt::BackgroundRole) {
        if (index.column() == kHealth && row.health)
            return QBrush(silent ? QColor(210, 210, 210) : HealthColour(row.health->level));
        if (silent)
            return QBrush(QColor(235, 235, 235));
        if (row.violations > 0)
            return QBrush(QColor(255, 200, 200));
    }
    return {};
}

QVariant ControllerTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // Row headers stay blank, as the first column already names the controller.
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
    case kHealth:
        return tr("网络健康");
    default:
        return {};
    }
}

} // namespace lumagrid::monitor
