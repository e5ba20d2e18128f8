/*
 * Shows one readout as three centred labels on a black window and scales each label's font to the
 * room it has. New text and a changed window size both end in Fit, which has FittingPixelSize
 * search for the size label by label. Key presses either close the readout through the desk or are
 * offered to the desk.
 */
#include "panes/readout_window.h"

#include "panes/commissioning_pane.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

namespace lumagrid {

namespace {

QLabel* ReadoutLabel(QWidget* parent, const QString& name) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(false);
    label->setTextFormat(Qt::PlainText);
    // The text is fitted to the label, never the label to the text.
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    return label;
}

} // namespace

ReadoutWindow::ReadoutWindow(CommissioningPane& desk)
    : QWidget(&desk, Qt::Window), desk_(desk), where_(ReadoutLabel(this, QStringLiteral("readoutWhere"))),
      number_(ReadoutLabel(this, QStringLiteral("fullScreenReadoutText"))),
      hint_(ReadoutLabel(this, QStringLiteral("readoutHint"))) {
    setObjectName(QStringLiteral("fullScreenReadout"));
    setAccessibleName(tr("全屏显示"));
    setWindowTitle(tr("调试"));
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::black);
    colours.setColor(QPalette::WindowText, Qt::white);
    setPalette(colours);
    where_->setAccessibleName(tr("控制器和端口"));
    number_->setAccessibleName(tr("全屏显示"));
    hint_->setText(tr("按 Esc 或 F11 返回主窗口 · 方向键逐灯走查"));
    hint_->setAccessibleName(hint_->text());
    // The style sheet overrides the white window text set in the palette, so only the hint is
    // grey.
    hint_->setStyleSheet(QStringLiteral("color: #b0b0b0"));
    auto* layout = new QVBoxLayout(this);
    // The number takes what the two lines leave: about three quarters of the height.
    layout->addWidget(where_, 2);
    layout->addWidget(number_, 11);
    layout->addWidget(hint_, 1);
    setFocusPolicy(Qt::StrongFocus);
}

void ReadoutWindow::SetReadout(const QString& where, const QString& number, const QString& text) {
    // An unchanged readout skips the font search. The one-line text is compared too, because it
    // can change while both visible lines stay the same.
    if (where_->text() == where && number_->text() == number && text_ == text) {
        return;
    }
    text_ = text;
    where_->setText(where);
    number_->setText(number);
    // What a screen reader says: the whole readout, on the window and on the big number.
    setAccessibleDescription(text);
    number_->setAccessibleDescription(text);
    where_->setAccessibleDescription(where);
    Fit();
}

int ReadoutWindow::FittingPixelSize(const QString& text, const QSize& area, const QFont& base) {
    // Binary search on the pixel size: the text on one line, within the area with a margin.
    int low = 8;
    // An area lower than 8 pixels gives high = 8, so the loop is skipped and 8 is returned
    // unmeasured.
    int high = std::max(low, area.height());
    QFont font = base;
    while (low < high) {
        // Rounding up makes the search end: with low 8 and high 9, rounding down would try 8 again
        // without end. For a height of 11 where 10 fits and 11 does not, it tries 10, then 11, and
        // returns 10.
        const int mid = (low + high + 1) / 2;
        font.setPixelSize(mid);
        const QFontMetrics metrics(font);
        if (metrics.horizontalAdvance(text) <= area.width() * 95 / 100 && metrics.height() <= area.height()) {
            low = mid;
        } else {
            high = mid - 1;
        }
    }
    return low;
}

void ReadoutWindow::Fit() {
    for (QLabel* label : {where_, number_, hint_}) {
        QFont font = label->font();
        // The weight is set before measuring, since bold text is usually wider.
        font.setBold(label != hint_);
        font.setPixelSize(FittingPixelSize(label->text(), label->contentsRect().size(), font));
        label->setFont(font);
    }
}

void ReadoutWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The layout has already resized the labels when this handler runs, so Fit measures their new
    // rectangles.
    Fit();
}

void ReadoutWindow::keyPressEvent(QKeyEvent* event) {
    // F11 closes with any modifier, Esc only without one; Shift+Esc goes on to the desk.
    if (event->key() == Qt::Key_F11 ||
        (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier)) {
        desk_.SetFullScreenReadout(false);
        return;
    }
    if (!desk_.HandleKey(event->key(), event->modifiers(), event->text())) {
        QWidget::keyPressEvent(event);
    }
}

} // namespace lumagrid
