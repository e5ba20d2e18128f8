#pragma once

#include <QWidget>

class QLabel;

namespace lumagrid {

class CommissioningPane;

// The commissioning desk's readout on the whole screen, to be read from a lift across a hall: white on
// black, the controller and port on a line above, the light number (or the port, outside a walk) as
// large as the screen allows below it -- at least a third of the screen's height for a few digits -- and
// a line that says how to leave. F11 or Esc closes it; every other key goes to the desk, so the walk can
// be stepped while it is shown. Its text is exposed to assistive technology (names and description
// follow the readout). User-interface thread only.
class ReadoutWindow : public QWidget {
    Q_OBJECT

public:
    explicit ReadoutWindow(CommissioningPane& desk);

    // `where`: the controller and port line; `number`: the big text; `text`: the readout in one line (what
    // a screen reader says).
    void SetReadout(const QString& where, const QString& number, const QString& text);
    // The readout in one line.
    QString text() const { return text_; }
    QLabel* whereLabel() const { return where_; }
    QLabel* numberLabel() const { return number_; }
    QLabel* hintLabel() const { return hint_; }
    // The largest pixel size at which `text` fits `area` (the tests check the fit).
    static int FittingPixelSize(const QString& text, const QSize& area, const QFont& base);

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void Fit();
    CommissioningPane& desk_;
    QLabel* where_;
    QLabel* number_;
    QLabel* hint_;
    QString text_;
};

} // namespace lumagrid
