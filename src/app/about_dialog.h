#pragma once

#include <QDialog>

namespace lumagrid {

// "关于 Lumagrid": the application icon, the version text and an OK button.
class CAboutDlg : public QDialog {
    Q_OBJECT

public:
    explicit CAboutDlg(QWidget* parent = nullptr);
};

} // namespace lumagrid
