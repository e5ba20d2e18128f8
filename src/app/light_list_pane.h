#pragma once

class QWidget;

namespace lumagrid {

class CLumagridDoc;

// The lower-right pane of the main window (the light list with its colour panel). The main window builds
// it through these functions so that it does not depend on how the pane is made.

// Creates the pane as a child of `parent`.
QWidget* CreateLightListPane(CLumagridDoc& document, QWidget* parent);
// The pane's initial update (the light list starts its colour worker there); runs before the canvas
// pane's, which attaches the document's views.
void InitialUpdateLightListPane(QWidget* pane);
// Whether the pane is the light list (it then receives the document's UM_PORT_CHANGED).
bool LightListPaneExists();

} // namespace lumagrid
