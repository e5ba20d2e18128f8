/*
 * Runs the grey-level stepping test: requests arrive as posted UM_* messages in event(), which
 * checks their numbers and then changes the document, the channel list or the timer. A start
 * request arms one timer, and each tick passes through StepOnce to one of two ramps. A ramp reads
 * the current level from the strip and writes the next one both to the strip and, through
 * StoreLevel, to the document's buffer, so the two writes belong together. Child pointers may be
 * null while messages are still queued, hence the tests before use.
 */
#include "greytest/grey_test_frm.h"

#include "document/lumagrid_doc.h"
#include "greytest/channel_list_view.h"
#include "greytest/setting_panel.h"
#include "ui/dialog_units.h"
#include "ui/message_box.h"
#include "ui/messages.h"

#include <QIcon>
#include <QResizeEvent>
#include <QShowEvent>
#include <QTimerEvent>

#include <limits>

namespace lumagrid {

namespace {

constexpr int kMaxLevel = 65535;
constexpr int kMinSizedClient = 200;

// A count or channel number from a message's word; anything beyond an int is no valid number.
int WordToInt(std::uintptr_t word) {
    // Compared as an unsigned word, before the cast: on a 64-bit platform 4294967295 exceeds
    // 2147483647 and gives -1, which the count and channel checks then reject.
    return word > static_cast<std::uintptr_t>(std::numeric_limits<int>::max()) ? -1 : static_cast<int>(word);
}

} // namespace

GreyTestFrm::GreyTestFrm(CLumagridDoc* document, QWidget* parent) : QDialog(parent), document_(document) {
    setObjectName(QStringLiteral("GreyTestFrm"));
    setWindowTitle(tr("Gray"));
    setAccessibleName(windowTitle());
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowIcon(QIcon(QStringLiteral(":/icons/128.png")));
    setFont(ui::DialogFont());
    resize(ui::DialogUnits(ui::DialogFont()).rect(0, 0, 547, 319).size());
    setWindowState(windowState() | Qt::WindowMaximized);
    Open();
}

GreyTestFrm::~GreyTestFrm() {
    StopTimer();
}

void GreyTestFrm::Open() { // NOLINT(bugprone-virtual-near-miss): not QDialog::open
    int controllers = 1;
    int channels = 1;
    if (document_ != nullptr) {
        controllers = document_->greyControllerCount > 0 ? document_->greyControllerCount : controllers;
        channels = document_->greyChannelCount > 0 ? document_->greyChannelCount : channels;
    }
    settingPanel_ = new SettingPanel(controllers, channels, this);
    // The panel spans the window, as high as its layout needs.
    settingPanel_->setGeometry(0, 0, width(), settingPanel_->height());
    panelHeight_ = settingPanel_->height();

    viewHolder_ = new CViewHolder(this);
    viewHolder_->setGeometry(0, panelHeight_, width(), std::max(0, height() - panelHeight_));
    auto* list = new CChannelListView(viewHolder_);
    viewHolder_->SetView(list);
    channelList_ = list;
    // The document must be set before ResizeStrips, since new strips take their starting levels
    // from its buffer and would otherwise start at 0.
    list->SetDocument(document_);
    list->SetOwner(this);
    list->InitialUpdate();
    if (document_ != nullptr) {
        list->ResizeStrips(document_->greyChannelCount);
    }
}

// The timer goes first, so that no tick reaches parts being taken down. The panel and holder
// pointers are cleared by hand because destruction comes later; a start request still queued then
// finds no panel and is dropped.
void GreyTestFrm::done(int result) {
    StopTimer();
    if (settingPanel_ != nullptr) {
        // Later: the close may come from a key press that is still being delivered to one of its boxes.
        settingPanel_->hide();
        settingPanel_->deleteLater();
        settingPanel_ = nullptr;
    }
    if (viewHolder_ != nullptr) {
        viewHolder_->close(); // deletes itself and the list with it
        viewHolder_ = nullptr;
    }
    QDialog::done(result);
}

void GreyTestFrm::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    LayOut(event->size());
}

void GreyTestFrm::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // A window shown maximised gets its size before it counts as visible: lay it out once it does.
    LayOut(size());
}

// The panel follows every width, but the holder is resized only in a visible window of at least
// 200 by 200. With a client 1000 pixels high and a panel of 60, the holder starts at 60 and gets
// 940.
void GreyTestFrm::LayOut(const QSize& client) {
    if (settingPanel_ != nullptr) {
        settingPanel_->resize(client.width(), settingPanel_->height());
    }
    if (!isVisible() || client.width() < kMinSizedClient || client.height() < kMinSizedClient ||
        viewHolder_ == nullptr || channelList_ == nullptr) {
        return;
    }
    viewHolder_->setGeometry(0, panelHeight_, client.width(), client.height() - panelHeight_);
}

bool GreyTestFrm::event(QEvent* event) {
    const int message = ui::UmEvent::MessageOf(event);
    if (message == 0) {
        return QDialog::event(event);
    }
    const auto* um = static_cast<const ui::UmEvent*>(event);
    const int word = WordToInt(um->wParam());
    switch (message) {
    case UM_SET_CONTROLLER_COUNT:
        if (document_ != nullptr && word > 0) {
            document_->SetGreyControllerCount(word);
        }
        break;
    case UM_SET_CHANNEL_COUNT:
        // An out-of-range count leaves the document's count as it was. The list receives the word
        // as it came and itself ignores zero and negative counts.
        if (document_ != nullptr && word >= 1 && word <= kGreyChannelCount) {
            document_->greyChannelCount = word;
        }
        if (channelList_ != nullptr) {
            ui::PostUm(channelList_, UM_RESIZE_CHANNEL_LIST, um->wParam());
        }
        break;
    case UM_SET_CHANNEL_LEVEL:
        if (um->lParam() >= 0 && um->lParam() <= kMaxLevel) {
            StoreLevel(word, static_cast<int>(um->lParam()));
        }
        break;
    case UM_STEP_TEST:
        StartStepping(um->wParam() != 0);
        break;
    case UM_CHECK_ALL_CHANNELS:
        if (channelList_ != nullptr) {
            for (SliderBox* strip : channelList_->strips()) {
                if (strip->isVisible()) {
                    strip->SetChecked(um->wParam() != 0);
                }
            }
        }
        break;
    case UM_SET_CHECKED_LEVELS:
        // Only two levels can be requested: 65535 sets the maximum, any other word sets 0.
        SetCheckedLevels(word == kMaxLevel ? kMaxLevel : 0);
        break;
    default:
        return QDialog::event(event);
    }
    return true;
}

void GreyTestFrm::StoreLevel(int channel, int level) {
    if (document_ != nullptr && channel >= 1 && channel <= kGreyChannelCount) {
        document_->SetGreyLevel(channel, static_cast<std::uint16_t>(level));
    }
}

void GreyTestFrm::StartStepping(bool start) {
    if (settingPanel_ == nullptr) {
        return;
    }
    stepCursor_ = 0;
    if (!start) {
        StopTimer();
        settingPanel_->ShowRunning(false);
        return;
    }
    // Stepping all channels ignores the check boxes, so an empty selection prevents a start only
    // in this mode.
    if (settingPanel_->channelByChannel() &&
        (channelList_ == nullptr || channelList_->CollectChecked().empty())) {
        ui::ShowMessageBox(this, tr("未选中任何通道"));
        return;
    }
    StopTimer(); // a second start replaces the running timer instead of leaving it behind
    // The interval is read once and holds until the next start, whereas StepOnce reads the step
    // and the mode afresh on each tick.
    stepTimer_ = startTimer(settingPanel_->intervalMs(), Qt::PreciseTimer);
    settingPanel_->ShowRunning(true);
}

void GreyTestFrm::StopTimer() {
    // Timer id 0 means no timer, so a repeated stop does nothing.
    if (stepTimer_ != 0) {
        killTimer(stepTimer_);
        stepTimer_ = 0;
    }
}

void GreyTestFrm::SetCheckedLevels(int level) {
    if (channelList_ == nullptr) {
        return;
    }
    // This refers to the list's own vector, which the next CollectChecked call refills, so the
    // loop must not collect again.
    const std::vector<SliderBox*>& checked = channelList_->CollectChecked();
    if (checked.empty()) {
        ui::ShowMessageBox(this, tr("未选中任何通道"));
        return;
    }
    for (SliderBox* strip : checked) {
        strip->SetLevel(static_cast<std::uint16_t>(level));
        StoreLevel(strip->channel(), level);
    }
}

void GreyTestFrm::timerEvent(QTimerEvent* event) {
    if (stepTimer_ != 0 && event->timerId() == stepTimer_) {
        StepOnce();
        return;
    }
    QDialog::timerEvent(event);
}

void GreyTestFrm::StepOnce() {
    if (settingPanel_ == nullptr || channelList_ == nullptr) {
        return;
    }
    const int step = settingPanel_->precision();
    if (settingPanel_->channelByChannel()) {
        StepChannelByChannel(step);
    } else {
        StepAllChannels(step);
    }
}

void GreyTestFrm::StepChannelByChannel(int step) {
    // One checked strip at a time ramps to the top and stays there; the cursor then moves on, and a strip
    // it finds at the top starts again from 0.
    const std::vector<SliderBox*>& checked = channelList_->CollectChecked();
    // The cursor is a position among the checked strips, not a channel number, and that selection
    // is gathered anew on each tick. If the cursor is 3 and only two strips are still checked, it
    // starts over at the first.
    if (stepCursor_ >= static_cast<int>(checked.size())) {
        stepCursor_ = 0;
    }
    if (checked.empty()) {
        return;
    }
    SliderBox* strip = checked[static_cast<std::size_t>(stepCursor_)];
    const int level = strip->channelLevel();
    int next = 0;
    if (level == kMaxLevel) {
        next = 0;
    } else if (level + step >= kMaxLevel) {
        // From 65500 with step 100 the sum 65600 passes the top, so the strip stops at 65535 and
        // the next tick takes the next strip.
        next = kMaxLevel;
        ++stepCursor_;
    } else {
        next = level + step;
    }
    strip->SetLevel(static_cast<std::uint16_t>(next));
    StoreLevel(strip->channel(), next);
}

void GreyTestFrm::StepAllChannels(int step) {
    for (SliderBox* strip : channelList_->strips()) {
        // Here a level wraps and keeps the remainder: 65500 + 100 = 65600 becomes 64, and 65535 +
        // 1 becomes 0.
        const int next = (strip->channelLevel() + step) % (kMaxLevel + 1);
        strip->SetLevel(static_cast<std::uint16_t>(next));
        StoreLevel(strip->channel(), next);
    }
}

} // namespace lumagrid
