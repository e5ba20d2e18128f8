// The main window's lower-right pane is the light list with its colour panel (CDotCtrlView).
#include "app/light_list_pane.h"
#include "panes/dot_ctrl_view.h"

namespace lumagrid {

QWidget* CreateLightListPane(CLumagridDoc& document, QWidget* parent) {
    return new CDotCtrlView(document, parent);
}

void InitialUpdateLightListPane(QWidget* pane) {
    if (auto* view = qobject_cast<CDotCtrlView*>(pane)) {
        view->OnInitialUpdate();
    }
}

bool LightListPaneExists() {
    return true;
}

} // namespace lumagrid
