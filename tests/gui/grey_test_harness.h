#pragma once

// The grey-level test window on a document of its own, for the window tests. The document's output is a
// recorder that is never opened: nothing is sent.

#include "document/lumagrid_doc.h"
#include "greytest/channel_list_view.h"
#include "greytest/grey_test_frm.h"
#include "greytest/setting_panel.h"
#include "greytest/slider_box.h"
#include "recording_sink.h"
#include "ui/message_box.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QSlider>
#include <QTest>

#include <memory>
#include <vector>

namespace lumagrid::testing {

class GreyTestHarness {
public:
    GreyTestHarness() : doc(recorder.Opener()) {}
    ~GreyTestHarness() { Close(); }

    // Opens the window as the menu command would (but not modally) and waits until it is active.
    GreyTestFrm& Open() {
        window = std::make_unique<GreyTestFrm>(&doc);
        window->show();
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window.get())) {
            qWarning("the grey-level test window did not become active");
        }
        Flush();
        return *window;
    }
    void Close() {
        if (window) {
            window->close();
            window.reset();
            Flush();
        }
    }

    // Delivers the posted messages: a strip's level passes the list on its way to the window, and a
    // panel's channel count the window on its way to the list.
    static void Flush() {
        for (int i = 0; i < 4; ++i) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }

    SettingPanel& Panel() const { return *window->settingPanel(); }
    CChannelListView& List() const { return *window->channelList(); }
    SliderBox& Strip(int channel) const { return *List().strips().at(static_cast<std::size_t>(channel - 1)); }
    std::uint16_t Level(int channel) const { return GreyLevelOf(doc.greyLevelBuffer(), channel); }

    // Every strip's shown level (its member, both sliders and the number box) agrees with the buffer.
    bool StripsMatchBuffer() const {
        for (SliderBox* strip : List().strips()) {
            const int level = Level(strip->channel());
            if (strip->channelLevel() != level || strip->coarseSlider()->value() != level / 256 ||
                strip->fineSlider()->value() != level % 256 ||
                strip->levelEdit()->text() != QString::number(level)) {
                qWarning("CH%d shows %d, the buffer holds %d", strip->channel(), strip->channelLevel(),
                         level);
                return false;
            }
        }
        return true;
    }

    // No message box ever waits for a click; tests that read the texts make an interceptor of their own.
    ui::MessageBoxInterceptor quietBoxes;
    DatagramRecorder recorder;
    CLumagridDoc doc;
    std::unique_ptr<GreyTestFrm> window;
};

} // namespace lumagrid::testing
