#include "panes/readout_window.h"

#include "panes/commissioning_pane.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace lumagrid {

ReadoutWindow::ReadoutWindow(CommissioningPane& desk)
    : QWidget(&desk, Qt::Window), desk_(desk), label_(new QLabel(this)) {
    setObjectName(QStringLiteral("fullScreenReadout"));
    setAccessibleName(tr("全屏显示"));
    setWindowTitle(tr("调试"));
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, Qt::black);
    colours.setColor(QPalette::WindowText, Qt::white);
    setPalette(colours);
    label_->setObjectName(QStringLiteral("fullScreenReadoutText"));
    label_->setAccessibleName(tr("全屏显示"));
    label_->setAlignment(Qt::AlignCenter);
    label_->setWordWrap(false);
    label_->setTextFormat(Qt::PlainText);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label_);
    setFocusPolicy(Qt::StrongFocus);
}

void ReadoutWindow::SetText(const QString& text) {
    if (label_->text() != text) {
        label_->setText(text);
        Fit();
    }
}

QString ReadoutWindow::text() const {
    return label_->text();
}

int ReadoutWindow::FittingPixelSize(const QString& text, const QSize& area, const QFont& base) {
    // Binary search on the pixel size: the text on one line, within the area with a margin.
    int low = 8;
    int high = std::max(low, area.height());
    QFont font = base;
    while (low < high) {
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
    QFont font = label_->font();
    font.setBold(true);
    font.setPixelSize(FittingPixelSize(label_->text(), label_->size(), font));
    label_->setFont(font);
}

void ReadoutWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Fit();
}

void ReadoutWindow::keyPressEvent(QKeyEvent* event) {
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
