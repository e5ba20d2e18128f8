#pragma once

#include "remote/desk.h"

namespace lumagrid {

class CLumagridDoc;
class CommissioningPane;

// The phone page's view of the commissioning pane: every operation is the pane's own, so the laptop
// and the phones drive one walk, one pattern and one record. What the pane would ask the operator at the
// laptop (a message box: no port chosen, no record, every port verified) is checked first and answered
// to the phone instead, so that a press on the phone never leaves a dialog waiting at the laptop.
// A walk step asked for while no walk runs starts the walk on the chosen port (the first port when the
// operator chose none).
//
// User-interface thread only.
class PaneDesk : public remote::Desk {
    Q_OBJECT

public:
    PaneDesk(CLumagridDoc& document, CommissioningPane& pane, QObject* parent = nullptr);

    remote::DeskState State() const override;
    QString StartWalk() override;
    QString Step(std::int32_t delta) override;
    QString GoTo(std::int32_t light) override;
    QString TogglePlay() override;
    QString ShowPattern(const QString& pattern) override;
    QString Leave() override;
    QString MarkOk() override;
    QString MarkFault(const QString& note) override;
    QString NextUntested() override;

private:
    QString ChooseAPort();
    QString EnsureWalk();
    QString CanMark();

    CLumagridDoc& document_;
    CommissioningPane& pane_;
};

} // namespace lumagrid
