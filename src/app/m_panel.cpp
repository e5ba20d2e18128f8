/*
 * Pairs a caption with a drop-down box and turns the operator's choice into a numbered message to
 * the main window; the owner must call LayOut after sizing the panel, since a later resize does
 * not move the children.
 */
#include "app/m_panel.h"

#include "ui/messages.h"

#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>

namespace lumagrid {

CMPanel::CMPanel(int panelId, int boxId, const QString& caption, QObject* mainWindow, QWidget* parent)
    : QFrame(parent), boxId_(boxId), mainWindow_(mainWindow), caption_(new QLabel(caption, this)),
      box_(new QComboBox(this)) {
    setObjectName(QString::number(panelId));
    setAccessibleName(caption);
    caption_->setAccessibleName(caption);
    box_->setObjectName(QString::number(boxId));
    box_->setAccessibleName(caption);
    box_->setEditable(false);
    box_->setInsertPolicy(QComboBox::NoInsert);
    // Only the operator's choice counts; selections made by the program send nothing.
    connect(box_, &QComboBox::activated, this, [this]() { ui::SendUm(mainWindow_, boxId_); });
}

void CMPanel::LayOut(const QFont& font) {
    caption_->setFont(font);
    box_->setFont(font);
    // One full-width character gives the unit of the layout.
    const QFontMetrics metrics(font);
    const int cx = metrics.horizontalAdvance(QStringLiteral("你"));
    const int cy = metrics.height();
    const int w = width();
    const int h = height();
    const int captionTop = (h - cy) / 2;
    const int captionRight = 3 * cx + cx / 2;
    caption_->setGeometry(0, captionTop, captionRight, cy);
    // The box starts one character inside the caption's rectangle. With cx 12 in a panel 120 wide,
    // the caption spans 0 to 42 and the box 30 to 106; qMax keeps the width from going negative in
    // a narrow panel.
    const int boxLeft = captionRight - cx;
    box_->setGeometry(boxLeft, 8, qMax(0, w - cx - 2 - boxLeft), 20);
}

} // namespace lumagrid
