#pragma once

class QWidget;

namespace lumagrid {

class CLumagridDoc;

// Shows the grey-level test window for `document` modally over `parent` and returns when it has closed.
// The document has switched the engine to grey levels before and switches it back afterwards.
void RunGreyTestWindow(CLumagridDoc& document, QWidget* parent);

} // namespace lumagrid
