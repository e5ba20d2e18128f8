#include "ui/text_box_keys.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace lumagrid::ui {

TextBoxKeys::TextBoxKeys(QWidget& window, QList<QAction*> actions, QObject* parent)
    : QObject(parent), window_(&window), actions_(std::move(actions)) {
    qApp->installEventFilter(this);
}

TextBoxKeys::~TextBoxKeys() {
    qApp->removeEventFilter(this);
}

bool TextBoxKeys::IsTextBox(const QWidget* widget) {
    if (widget == nullptr) {
        return false;
    }
    if (const auto* combo = qobject_cast<const QComboBox*>(widget)) {
        return combo->isEditable();
    }
    if (const auto* edit = qobject_cast<const QLineEdit*>(widget)) {
        return !edit->isReadOnly();
    }
    return qobject_cast<const QAbstractSpinBox*>(widget) != nullptr ||
           qobject_cast<const QTextEdit*>(widget) != nullptr ||
           qobject_cast<const QPlainTextEdit*>(widget) != nullptr;
}

bool TextBoxKeys::IsActionKey(const QKeyEvent& key) const {
    // The keypad's Enter carries the keypad modifier; the shortcut is written without it.
    const QKeySequence pressed(
        QKeyCombination(key.modifiers() & ~Qt::KeypadModifier, static_cast<Qt::Key>(key.key())));
    for (const QAction* action : actions_) {
        if (action->isEnabled() && action->shortcuts().contains(pressed)) {
            return true;
        }
    }
    return false;
}

bool TextBoxKeys::eventFilter(QObject* watched, QEvent* event) {
    // Before a shortcut fires, the widget with the focus is asked whether it wants the key itself: a text
    // box of the window says yes to the actions' keys.
    if (event->type() != QEvent::ShortcutOverride || window_ == nullptr) {
        return false;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || widget->window() != window_ || !IsTextBox(widget)) {
        return false;
    }
    auto* key = static_cast<QKeyEvent*>(event);
    if (IsActionKey(*key)) {
        key->accept();
        return true;
    }
    return false;
}

} // namespace lumagrid::ui
