#pragma once

#include "monitor/frame_decoder.h"

#include <QAbstractTableModel>

#include <chrono>
#include <map>
#include <vector>

namespace lumagrid::monitor {

// The table of controllers: frames, datagrams and bytes per second over the last interval, and the
// violations seen since the monitor started. Row "?" holds datagrams that named no valid controller.
//
// User-interface thread only.
class ControllerTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column {
        kController,
        kFramesPerSecond,
        kDatagramsPerSecond,
        kBytesPerSecond,
        kViolations,
        kColumns
    };

    explicit ControllerTableModel(QObject* parent = nullptr);

    // Takes a new snapshot of the totals, `seconds` after the previous one.
    void Update(const DecoderTotals& totals, double seconds);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    struct Row {
        std::uint16_t controller = 0;
        double frames = 0;
        double datagrams = 0;
        double bytes = 0;
        std::uint64_t violations = 0;
    };
    std::vector<Row> rows_;
    std::map<std::uint16_t, ControllerTotals> previous_;
};

} // namespace lumagrid::monitor
