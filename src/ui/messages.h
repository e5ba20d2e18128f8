#pragma once

#include "document/messages.h"

#include <QCoreApplication>
#include <QEvent>

#include <cstdint>

// Window messages between the parts of Lumagrid, carried as Qt events. One event class carries them all;
// its QEvent::Type is the message value, so a handler in a widget's event() switches on event->type()
// exactly as a message map switches on the message number.
namespace lumagrid::ui {

// The messages that the size and columns panels of the tool bar send to the main window (they carry the
// ids of the two boxes). These values lie below QEvent::User, where Qt has events of its own (101 is
// QEvent::IconTextChange), so their events take the type QEvent::User + value; UmEvent::message() gives
// the message number back. The UM_* values (1224 and up) are their own event types.
inline constexpr int kMsgSizeChosen = 101;
inline constexpr int kMsgColumnsChosen = 102;

// The event type that carries `message`.
constexpr QEvent::Type UmEventType(int message) {
    return static_cast<QEvent::Type>(message >= QEvent::User ? message : QEvent::User + message);
}

class UmEvent : public QEvent {
public:
    UmEvent(int message, std::uintptr_t wParam, std::intptr_t lParam)
        : QEvent(UmEventType(message)), message_(message), wParam_(wParam), lParam_(lParam) {}

    int message() const { return message_; }
    std::uintptr_t wParam() const { return wParam_; }
    std::intptr_t lParam() const { return lParam_; }

    // The message of `event` if it carries one of ours, else 0.
    static int MessageOf(const QEvent* event) {
        const auto* um = dynamic_cast<const UmEvent*>(event);
        return um != nullptr ? um->message() : 0;
    }

private:
    int message_;
    std::uintptr_t wParam_;
    std::intptr_t lParam_;
};

// Queues a message for `target`; it is handled on the target's thread (the user-interface thread for every
// window) once control returns to the event loop. Safe to call from any thread; a null target is ignored.
// The caller must make sure that `target` is not being destroyed meanwhile.
inline void PostUm(QObject* target, int message, std::uintptr_t wParam = 0, std::intptr_t lParam = 0) {
    if (target != nullptr) {
        QCoreApplication::postEvent(target, new UmEvent(message, wParam, lParam));
    }
}

// Hands a message to `target` at once and returns when it has been handled: whether the target accepted
// it (handlers of our messages accept them and "return 0"). User-interface thread only.
inline bool SendUm(QObject* target, int message, std::uintptr_t wParam = 0, std::intptr_t lParam = 0) {
    if (target == nullptr) {
        return false;
    }
    UmEvent event(message, wParam, lParam);
    return QCoreApplication::sendEvent(target, &event);
}

} // namespace lumagrid::ui
