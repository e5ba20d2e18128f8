#include "ui/qt_document_views.h"

#include "ui/message_box.h"
#include "ui/messages.h"

#include <QObject>
#include <QWidget>

namespace lumagrid::ui {

QtDocumentViews::~QtDocumentViews() {
    for (auto& watch : destroyedWatch_) {
        QObject::disconnect(watch);
    }
}

void QtDocumentViews::SetTarget(ViewId view, QObject* target) {
    const std::size_t index = IndexOf(view);
    QObject::disconnect(destroyedWatch_[index]);
    {
        const std::lock_guard guard(targetsLock);
        targets_[index] = target;
    }
    if (target != nullptr) {
        // Runs on the user-interface thread inside the target's destructor, before Qt drops the events
        // still queued for it; from then on nothing new can be posted to it.
        destroyedWatch_[index] =
            QObject::connect(target, &QObject::destroyed, [this, target]() { Forget(target); });
    }
}

void QtDocumentViews::Forget(QObject* target) {
    const std::lock_guard guard(targetsLock);
    for (auto& recorded : targets_) {
        if (recorded == target) {
            recorded = nullptr;
        }
    }
}

QObject* QtDocumentViews::Target(ViewId view) const {
    const std::lock_guard guard(targetsLock);
    return targets_[IndexOf(view)];
}

void QtDocumentViews::SetMessageParent(QWidget* parent) {
    messageParent_ = parent;
}

void QtDocumentViews::PostMessage(ViewId target, int message, std::uintptr_t wParam, std::intptr_t lParam) {
    // The post happens under the lock so that the window cannot be forgotten (and destroyed) halfway.
    const std::lock_guard guard(targetsLock);
    PostUm(targets_[IndexOf(target)], message, wParam, lParam);
}

void QtDocumentViews::SendViewsReady() {
    SendUm(Target(ViewId::MainWindow), UM_VIEWS_READY);
}

void QtDocumentViews::FillPortTree(const std::vector<std::unique_ptr<LayoutInfo>>& nodes) {
    if (fillPortTree_) {
        fillPortTree_(nodes);
    }
}

void QtDocumentViews::ShowMessage(std::string_view text) {
    ShowMessageBoxLater(messageParent_.data(),
                        QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
}

void QtDocumentViews::RunGreyTestModal(CLumagridDoc& document) {
    if (runGreyTest_) {
        runGreyTest_(document);
    }
}

} // namespace lumagrid::ui
