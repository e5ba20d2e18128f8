#pragma once

#include <QString>
#include <QStringList>

class QWidget;

// The operator's message boxes: one OK button, one of the fixed texts, the application's title.
// User-interface thread only.
namespace lumagrid::ui {

// The title of every message box (the application's title).
inline constexpr const char* kMessageBoxTitle = "Lumagrid";

// Shows the box modally and returns when the operator has pressed OK. A text of document/texts.h is shown
// in the interface's language. While a MessageBoxInterceptor
// exists, the text is recorded there instead and nothing is shown.
// The box runs a nested event loop: never call this while holding the document's stateLock (posted
// messages whose handlers take the lock can run inside it).
void ShowMessageBox(QWidget* parent, const QString& text);

// Shows the box once control is back in the event loop, so that a caller holding locks (the document
// calls it with stateLock held) never runs a nested event loop. A parent destroyed meanwhile is dropped
// (the box is shown without a parent). An interceptor records the text when the box would be shown.
void ShowMessageBoxLater(QWidget* parent, const QString& text);

// For tests: while an interceptor exists, message boxes record their texts here instead of showing.
// Interceptors nest; the newest one records. Create and destroy them on the user-interface thread.
class MessageBoxInterceptor {
public:
    MessageBoxInterceptor();
    ~MessageBoxInterceptor();
    MessageBoxInterceptor(const MessageBoxInterceptor&) = delete;
    MessageBoxInterceptor& operator=(const MessageBoxInterceptor&) = delete;

    // Every text shown since construction (or the last Take), oldest first.
    const QStringList& texts() const { return texts_; }
    QStringList Take();

private:
    friend void ShowMessageBox(QWidget* parent, const QString& text);
    QStringList texts_;
    MessageBoxInterceptor* previous_;
};

} // namespace lumagrid::ui
