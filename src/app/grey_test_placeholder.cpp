// Stands in for the grey-level test window until it is built: an empty modal window with its title.
#include "app/grey_test_runner.h"

#include <QCoreApplication>
#include <QDialog>

namespace lumagrid {

void RunGreyTestWindow(CLumagridDoc& /*document*/, QWidget* parent) {
    QDialog window(parent);
    window.setWindowTitle(QCoreApplication::translate("lumagrid::RunGreyTestWindow", "65536级亮度测试"));
    window.resize(480, 320);
    window.exec();
}

} // namespace lumagrid
