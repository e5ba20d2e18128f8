#pragma once

#include "panes/light_rows.h"

#include <QAbstractTableModel>
#include <QTableView>

#include <vector>

namespace lumagrid {

// The model behind the light list: five columns "索引", "控制器", "端口", "灯", "色彩" over the rows of
// the pane. It stores no items of its own: it answers every cell from a copy of the rows taken when the
// pane sets the item count, exactly as a virtual list asks its owner for the text of what it shows. So the
// rows repaint with new colours only when the pane sets the item count again (UM_LIST_REFRESH).
// User-interface thread only.
class LightListModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { kIndex, kController, kPort, kLight, kColor, kColumnCount };

    // The colour cell's text colour (light grey).
    static QColor ColorTextColour() { return {192, 192, 192}; }
    // "#%06X" of the whole 32-bit colour.
    static QString ColorText(std::int32_t color);

    explicit LightListModel(QObject* parent = nullptr);

    // Sets the item count to the number of `rows` and takes them as the data to show. The same count
    // repaints every row and keeps the list's selection; another count resets the list (no selection).
    void SetItemCount(std::vector<stItem> rows);
    const std::vector<stItem>& shownRows() const { return rows_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    std::vector<stItem> rows_;
};

// The list control: a table view that reports a click of either mouse button once it has updated its own
// selection (on the release, as a report list does), also below the last row. Keyboard selection changes
// are not clicks.
class LightListTable : public QTableView {
    Q_OBJECT

public:
    explicit LightListTable(QWidget* parent = nullptr) : QTableView(parent) {}

signals:
    void leftClicked();
    void rightClicked(const QPoint& globalPos);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
};

} // namespace lumagrid
