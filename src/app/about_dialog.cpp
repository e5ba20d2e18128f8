/*
 * Lays out a small fixed-size dialog by hand in font-based units: icon, version line and a default
 * button that accepts it.
 */
#include "app/about_dialog.h"

#include "ui/dialog_units.h"

#include <QIcon>
#include <QLabel>
#include <QPushButton>

namespace lumagrid {

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    // Dialog template 100: 170 x 62 dialog units.
    setWindowTitle(tr("关于 Lumagrid"));
    // Set before the units are made, because they are measured from font(); in the other order the
    // box would be sized for a different font.
    setFont(ui::DialogFont());
    const ui::DialogUnits units(font());
    setFixedSize(units.x(170), units.y(62));

    auto* icon = new QLabel(this);
    icon->setAccessibleName(QStringLiteral("Lumagrid"));
    const QRect iconRect = units.rect(14, 14, 21, 20);
    icon->setPixmap(QIcon(QStringLiteral(":/icons/128.png")).pixmap(32, 32));
    // Only the position follows the font; the size stays 32 by 32 to match the pixmap requested
    // above.
    icon->setGeometry(iconRect.x(), iconRect.y(), 32, 32);

    auto* text = new QLabel(tr("Lumagrid，V2002版"), this);
    text->setAccessibleName(text->text());
    text->setGeometry(units.rect(42, 14, 114, 8));

    auto* ok = new QPushButton(tr("确定"), this);
    ok->setObjectName(QStringLiteral("1"));
    ok->setAccessibleName(ok->text());
    ok->setDefault(true);
    ok->setGeometry(units.rect(113, 41, 50, 14));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
}

} // namespace lumagrid
