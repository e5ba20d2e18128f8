// Stands in for the light list pane until it is built: an empty pane that takes no messages.
#include "app/light_list_pane.h"

#include <QWidget>

namespace lumagrid {

QWidget* CreateLightListPane(CLumagridDoc& /*document*/, QWidget* parent) {
    auto* pane = new QWidget(parent);
    pane->setObjectName(QStringLiteral("CDotCtrlView"));
    pane->setAccessibleName(QStringLiteral("CDotCtrlView"));
    return pane;
}

void InitialUpdateLightListPane(QWidget* /*pane*/) {}

bool LightListPaneExists() {
    return false;
}

} // namespace lumagrid
