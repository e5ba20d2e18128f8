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
    // The document's texts (document/texts.h) are translated here, where they are shown.
    const QString shown = QCoreApplication::translate("lumagrid::Messages", text.toUtf8().constData());
    if (activeInterceptor != nullptr) {
        activeInterceptor->texts_.append(shown);
        return;
    }
    QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(kMessageBoxTitle), shown, QMessageBox::Ok, parent);
    // The texts carry paths, wiring-file names and the record's words: shown as they are, never as markup.
    box.setTextFormat(Qt::PlainText);
    box.setAccessibleName(shown);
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
