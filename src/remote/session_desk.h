#pragma once

#include "commissioning/record_db.h"
#include "commissioning/session.h"
#include "remote/desk.h"

#include <map>
#include <memory>
#include <string>
#include <utility>

class QTimer;

namespace lumagrid {
class CLumagridDoc;
}

namespace lumagrid::remote {

// The commissioning desk's operations over the commissioning core alone: a walk session on the document
// and the record of the wiring file. The application uses it for the phone page when no commissioning
// pane drives the session; tests use it to drive the server without a window.
//
// Every operation holds the document's stateLock around the session, as the desk's buttons do.
// User-interface thread only.
class SessionDesk : public Desk {
    Q_OBJECT

public:
    explicit SessionDesk(CLumagridDoc& document, QObject* parent = nullptr);
    ~SessionDesk() override;

    // Opens the record of the wiring file just loaded (and drops a walk of the previous layout). An empty
    // path closes the record. The reason a record was refused shows in State().recordProblem.
    void OnWiringLoaded(const std::string& wiringPath);
    // The step rate of play, in milliseconds per light.
    void SetPlayInterval(int milliseconds);

    DeskState State() const override;
    QString StartWalk() override;
    QString Step(std::int32_t delta) override;
    QString GoTo(std::int32_t light) override;
    QString TogglePlay() override;
    QString ShowPattern(const QString& pattern) override;
    QString Leave() override;
    QString MarkOk() override;
    QString MarkFault(const QString& note) override;
    QString NextUntested() override;

    const commissioning::Session& session() const { return session_; }
    commissioning::PortRecordTable* records() const { return records_.get(); }

private:
    std::optional<commissioning::PortRef> ChosenPort() const;
    QString EnsureWalk();
    QString Mark(commissioning::PortStatus status, const QString& note);
    void StopPlay();
    void PlayTick();

    CLumagridDoc& document_;
    commissioning::Session session_;
    std::unique_ptr<commissioning::RecordDatabase> database_;
    std::unique_ptr<commissioning::PortRecordTable> records_;
    std::map<std::pair<int, int>, commissioning::PortRecord> recordCache_; // (controller, physical port)
    QString recordProblem_;
    QTimer* play_ = nullptr;
};

} // namespace lumagrid::remote
