// Lumagrid: commissions installations of addressable LED lights.
#include "app/lumagrid_app.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char* argv[]) {
    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lumagrid"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/128.png")));

    lumagrid::CLumagridApp app;
    if (!app.InitInstance()) {
        return 1;
    }
    return QApplication::exec();
}
