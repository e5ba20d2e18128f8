#pragma once

#include "monitor/frame_decoder.h"
#include "monitor/network_health.h"

#include <QAbstractTableModel>

#include <chrono>
#include <map>
#include <optional>
#include <vector>

namespace lumagrid::monitor {

// The table of controllers: frames, datagrams and bytes per second over the last interval, the
// violations seen since the monitor started, and the network's health (a colour, the figures in its
// tooltip). Row "?" holds datagrams that named no valid controller. A silent controller's row is greyed
// and its health says since when.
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
        kHealth,
        kColumns
    };

    explicit ControllerTableModel(QObject* parent = nullptr);

    // Takes a new snapshot of the totals, `seconds` after the previous one, and of the health.
    void Update(const DecoderTotals& totals, double seconds, const HealthReport& health = {});

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // The colours of the health column.
    static QColor HealthColour(HealthLevel level);

private:
    struct Row {
        std::uint16_t controller = 0;
        double frames = 0;
        double datagrams = 0;
        double bytes = 0;
        std::uint64_t violations = 0;
        std::optional<ControllerHealth> health;
    };
    QString HealthText(const Row& row) const;
    QString HealthTip(const ControllerHealth& health) const;

    std::vector<Row> rows_;
    std::map<std::uint16_t, ControllerTotals> previous_;
};

} // namespace lumagrid::monitor
