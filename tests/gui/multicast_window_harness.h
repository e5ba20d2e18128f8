#pragma once

// The main window streaming real multicast, with a receiver joined to the group on loopback: the set-up
// of the window tests that check the wire. Refuses to run outside a loopback-only namespace
// (tools/netns-run). A test class derives from it after QObject, calls SetUpMulticastWindowTest() from
// init() and TearDownMulticastWindowTest() from cleanup().

#include "app/main_frame.h"
#include "document/lumagrid_doc.h"
#include "gui_support.h"
#include "multicast_receiver.h"
#include "netns_guard.h"

#include <QPointer>
#include <QSize>
#include <QStringList>
#include <QTest>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumagrid::testing {

class MulticastWindowHarness {
protected:
    // `size`: the window's size; `active`: wait until it is the active window, not only exposed.
    void SetUpMulticastWindowTest(QSize size, bool active) {
        const std::string others = NonLoopbackInterfaces();
        if (!others.empty()) {
            QFAIL(qPrintable(QStringLiteral("refusing to send: interfaces besides loopback are present (%1); "
                                            "run the tests through tools/netns-run")
                                 .arg(QString::fromStdString(others))));
        }
        receiver_ = std::make_unique<MulticastReceiver>("127.0.0.1");
        QVERIFY2(receiver_->ok(), receiver_->error().c_str());
        framesSeen_ = 0;
        dir_ = std::make_unique<TempDir>();
        doc_ = std::make_unique<CLumagridDoc>(); // the real UDP multicast output
        frame_ = new CMainFrame(*doc_, []() { return QStringList{QStringLiteral("127.0.0.1")}; });
        frame_->resize(size);
        frame_->InitialUpdate();
        frame_->show();
        if (active) {
            frame_->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(frame_.data()));
        } else {
            QVERIFY(QTest::qWaitForWindowExposed(frame_.data()));
        }
    }

    void TearDownMulticastWindowTest() {
        delete frame_.data();
        doc_.reset();
        receiver_.reset();
        dir_.reset();
    }

    // The latest whole frame received after those seen so far, within two seconds; nullopt when none came.
    std::optional<std::vector<std::vector<std::uint8_t>>> NextFrame() {
        const auto frames = SplitFrames(receiver_->WaitForFrames(framesSeen_ + 1, std::chrono::seconds(2)));
        if (frames.size() <= framesSeen_) {
            return std::nullopt;
        }
        framesSeen_ = frames.size();
        return frames.back();
    }

    std::unique_ptr<MulticastReceiver> receiver_;
    std::unique_ptr<CLumagridDoc> doc_;
    QPointer<CMainFrame> frame_;
    std::unique_ptr<TempDir> dir_;
    std::size_t framesSeen_ = 0;
};

} // namespace lumagrid::testing
