#pragma once

#include <QWidget>

class QLabel;

namespace lumagrid {

class CommissioningPane;

// The commissioning desk's readout on the whole screen: white text as large as the screen allows on
// black, readable from across a hall. F11 or Esc closes it; every other key goes to the desk, so the
// walk can be stepped while it is shown. User-interface thread only.
class ReadoutWindow : public QWidget {
    Q_OBJECT

public:
    explicit ReadoutWindow(CommissioningPane& desk);

    void SetText(const QString& text);
    QString text() const;
    // The largest pixel size at which `text` fits `area` (the tests check the fit).
    static int FittingPixelSize(const QString& text, const QSize& area, const QFont& base);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Fit();
    CommissioningPane& desk_;
    QLabel* label_;
};

} // namespace lumagrid
