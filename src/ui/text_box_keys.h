#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

class QAction;
class QKeyEvent;
class QWidget;

namespace lumagrid::ui {

// Lets the text boxes of a window keep the keys of the window's shortcuts while the operator types: a key
// that one of `actions` would take goes to the text box with the focus (a line edit, a text edit, a spin
// box, an editable combo box) instead of triggering the action. Everywhere else in the window the actions
// take their keys as usual. Watches the application's events; removes itself with its parent.
// User-interface thread only.
class TextBoxKeys : public QObject {
    Q_OBJECT

public:
    TextBoxKeys(QWidget& window, QList<QAction*> actions, QObject* parent);
    ~TextBoxKeys() override;

    // Whether `widget` takes typed text.
    static bool IsTextBox(const QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool IsActionKey(const QKeyEvent& key) const;

    QPointer<QWidget> window_;
    QList<QAction*> actions_;
};

} // namespace lumagrid::ui
