#pragma once

#include <QFrame>

class QComboBox;
class QLabel;

namespace lumagrid {

// A tool bar slot holding a caption and a drop-down box ("大小:" with the size box, "列数:" with the
// columns box). When the operator chooses an entry it sends the main window the message numbered like
// the box (101 or 102, both parameters 0) and waits until it has been handled.
// User-interface thread only.
class CMPanel : public QFrame {
    Q_OBJECT

public:
    // `boxId` is the box's control id and the message number; `mainWindow` receives the message.
    CMPanel(int panelId, int boxId, const QString& caption, QObject* mainWindow, QWidget* parent = nullptr);

    // Places the caption and the box for the panel's size and the tool bar font (see the main window).
    void LayOut(const QFont& font);

    QLabel* caption() const { return caption_; }
    QComboBox* box() const { return box_; }

private:
    int boxId_;
    QObject* mainWindow_;
    QLabel* caption_;
    QComboBox* box_;
};

} // namespace lumagrid
