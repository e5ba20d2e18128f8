#pragma once

#include <QObject>
#include <QString>

#include <cstdint>

namespace lumagrid::remote {

// What the phone page shows of the commissioning desk. Numbers are as the installer reads them:
// controller and port 1-based (the port is the controller's socket), the light 1-based in wiring order.
struct DeskState {
    QString mode = QStringLiteral("idle"); // "idle", "walk" or "pattern"
    std::int32_t controller = 0;           // 0: no port chosen
    std::int32_t port = 0;
    std::int32_t light = 0;                      // 0 unless walking
    std::int32_t count = 0;                      // lights of the port
    bool playing = false;                        // the walk steps by itself
    QString pattern;                             // the pattern shown (its id), empty unless mode is "pattern"
    QString status = QStringLiteral("untested"); // the record of the port: "untested", "ok", "fault"
    QString note;
    std::int32_t verified = 0; // ports recorded ok or fault
    std::int32_t total = 0;    // ports with lights
    QString recordProblem;     // why there is no record (empty while the record works)

    bool operator==(const DeskState&) const = default;
};

// The operations of the commissioning desk that the phone page drives. The remote server calls them, on
// the user-interface thread, exactly as the desk's own buttons do; each returns an empty string when it
// was done, else one sentence saying why nothing was done. The light numbers are checked by the caller
// against the port (1 … count), so that a number beyond the port is refused rather than clamped.
//
// User-interface thread only.
class Desk : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    virtual DeskState State() const = 0;

    virtual QString StartWalk() = 0;
    virtual QString Step(std::int32_t delta) = 0;
    virtual QString GoTo(std::int32_t light) = 0;
    virtual QString TogglePlay() = 0;
    virtual QString ShowPattern(const QString& pattern) = 0;
    virtual QString Leave() = 0;
    virtual QString MarkOk() = 0;
    virtual QString MarkFault(const QString& note) = 0;
    virtual QString NextUntested() = 0;

signals:
    // Something the page shows may have changed (the server also polls State, so a desk that cannot
    // tell need not emit it).
    void changed();
};

// The pattern ids of the page, in the order of the desk's "图案" menu.
inline constexpr const char* kPatternIds[] = {"port-colours", "end-markers", "count-bands", "colour-order",
                                              "full-white"};

} // namespace lumagrid::remote
