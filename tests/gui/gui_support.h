#pragma once

// Helpers shared by the window tests.

#include "document/document_views.h"
#include "ui/messages.h"
#include "wiring_builder.h"

#include <QEvent>
#include <QObject>
#include <QString>

#include <string>
#include <utility>
#include <vector>

namespace lumagrid::testing {

// Records the Lumagrid messages that reach a window (posted or sent), in the order they are handled.
class MessageSpy : public QObject {
public:
    explicit MessageSpy(QObject* target) : target_(target) { target->installEventFilter(this); }
    ~MessageSpy() override {
        if (target_ != nullptr) {
            target_->removeEventFilter(this);
        }
    }
    std::vector<int> Take() { return std::exchange(messages_, {}); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == target_) {
            if (const int message = ui::UmEvent::MessageOf(event); message != 0) {
                messages_.push_back(message);
            }
        }
        return false;
    }

private:
    QObject* target_;
    std::vector<int> messages_;
};

// A port of `lights` lights laid along the rows of a 64-wide grid from row `row`.
inline PortSpec PortOf(int lights, int row) {
    PortSpec port;
    port.lights = RowOfLights(lights, 0, row, 64);
    return port;
}

// Two controllers: 1号控制器 with ports of 120 and 64 lights, 2号控制器 with one of 40 lights.
inline WiringSpec TwoControllers() {
    WiringSpec spec;
    spec.width = 64;
    spec.height = 32;
    ControllerSpec first;
    first.ports = {PortOf(120, 0), PortOf(64, 2)};
    ControllerSpec second;
    second.ports = {PortOf(40, 4)};
    spec.controllers = {first, second};
    return spec;
}

inline QString PathText(const TempDir& dir, const std::string& name) {
    return QString::fromStdString(dir.File(name).string());
}

} // namespace lumagrid::testing
