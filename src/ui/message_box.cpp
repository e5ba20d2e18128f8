#include "ui/message_box.h"

#include <QCoreApplication>
#include <QMessageBox>
#include <QMetaObject>
#include <QPointer>

namespace lumagrid::ui {

namespace {
// The newest interceptor; only the user-interface thread touches it.
MessageBoxInterceptor* activeInterceptor = nullptr;
} // namespace

MessageBoxInterceptor::MessageBoxInterceptor() : previous_(activeInterceptor) {
    activeInterceptor = this;
}

MessageBoxInterceptor::~MessageBoxInterceptor() {
    activeInterceptor = previous_;
}

QStringList MessageBoxInterceptor::Take() {
    QStringList taken;
    taken.swap(texts_);
    return taken;
}

void ShowMessageBox(QWidget* parent, const QString& text) {
    if (activeInterceptor != nullptr) {
        activeInterceptor->texts_.append(text);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(kMessageBoxTitle), text, QMessageBox::Ok, parent);
    box.setAccessibleName(text);
    box.exec();
}

void ShowMessageBoxLater(QWidget* parent, const QString& text) {
    QObject* context = QCoreApplication::instance();
    QPointer<QWidget> guardedParent(parent);
    QMetaObject::invokeMethod(
        context, [guardedParent, text]() { ShowMessageBox(guardedParent.data(), text); },
        Qt::QueuedConnection);
}

} // namespace lumagrid::ui
