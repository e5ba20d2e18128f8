#pragma once

#include "greytest/channel_list_view.h"
#include "greytest/setting_panel.h"

#include <QDialog>
#include <QPointer>

namespace lumagrid {

class CLumagridDoc;

// The grey-level test window ("Gray"): the settings panel across the top and the channel list below it.
// While it is open the document's engine sends the grey-level buffer instead of frames (the document's
// OnGreyTest switches the mode around the window). The window receives every request of the panel and the
// list as a posted UM_* message, writes levels into the grey-level buffer and runs the stepping test on a
// timer. Closing it ends the test; the counts and levels stay in the document.
// User-interface thread only: the timer and every message run there, so a tick never overlaps a handler.
class GreyTestFrm : public QDialog {
    Q_OBJECT

public:
    // Builds the panel and the list for `document` (not owned; it outlives the window) and asks to be
    // shown maximised.
    explicit GreyTestFrm(CLumagridDoc* document, QWidget* parent = nullptr);
    ~GreyTestFrm() override;

    SettingPanel* settingPanel() const { return settingPanel_; }
    CChannelListView* channelList() const { return channelList_; }
    CViewHolder* viewHolder() const { return viewHolder_; }
    int panelHeight() const { return panelHeight_; }
    bool stepping() const { return stepTimer_ != 0; }
    int stepCursor() const { return stepCursor_; }

    // One tick of the stepping test (the timer calls it; public so that tests can step without waiting).
    void StepOnce();

    // Closing the window (close request, Escape): stops the test and takes the panel and the list down.
    void done(int result) override;

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void timerEvent(QTimerEvent* event) override;

private:
    void Open(); // NOLINT(bugprone-virtual-near-miss): the window's own start-up, not QDialog::open
    void LayOut(const QSize& client);
    void StartStepping(bool start);
    void SetCheckedLevels(int level);
    void StepChannelByChannel(int step);
    void StepAllChannels(int step);
    void StoreLevel(int channel, int level);
    void StopTimer();

    CLumagridDoc* document_;
    QPointer<SettingPanel> settingPanel_;
    QPointer<CChannelListView> channelList_;
    QPointer<CViewHolder> viewHolder_;
    int panelHeight_ = 0;
    int stepTimer_ = 0;
    int stepCursor_ = 0;
};

} // namespace lumagrid
