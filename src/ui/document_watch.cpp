#include "ui/document_watch.h"

#include "document/lumagrid_doc.h"
#include "ui/messages.h"

namespace lumagrid::ui {

DocumentWatch::DocumentWatch(CLumagridDoc& document, QObject* parent) : QObject(parent), document_(document) {
    listener_ = document_.AddChangeListener([this]() {
        if (!posted_.exchange(true)) {
            PostUm(this, UM_FRAME_CHANGED);
        }
    });
}

DocumentWatch::~DocumentWatch() {
    // Once this returns no painter posts here again; a notice already posted goes with the object.
    document_.RemoveChangeListener(listener_);
}

bool DocumentWatch::event(QEvent* event) {
    if (UmEvent::MessageOf(event) == UM_FRAME_CHANGED) {
        posted_ = false;
        emit changed();
        return true;
    }
    return QObject::event(event);
}

} // namespace lumagrid::ui
