/*
 * Runs the test window from the stack, destroying it once exec returns.
 */
#include "greytest/grey_test_runner.h"

#include "greytest/grey_test_frm.h"

namespace lumagrid {

void RunGreyTestWindow(CLumagridDoc& document, QWidget* parent) {
    GreyTestFrm window(&document, parent);
    window.exec();
}

} // namespace lumagrid
