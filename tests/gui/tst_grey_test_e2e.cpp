// ctest-label: threaded
// ctest-resource-lock: multicast
// The grey-level test through the real main window and a real socket: the menu command opens the test
// window, two controllers are chosen and a few levels set with the strips and "最大"; every pass then
// carries, for controllers 1 and 2 only, one datagram whose 16 ports each hold the 512 bytes of the
// grey-level buffer, then the trailer. Once the window closes the next passes carry frames again.
// Runs only in a loopback-only network namespace (tools/netns-run).

#include "app/main_frame.h"
#include "document/lumagrid_doc.h"
#include "greytest/channel_list_view.h"
#include "greytest/grey_test_frm.h"
#include "greytest/setting_panel.h"
#include "greytest/slider_box.h"
#include "gui_support.h"
#include "multicast_window_harness.h"
#include "ui/message_box.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <mutex>

using namespace lumagrid;
using namespace lumagrid::testing;
using namespace std::chrono_literals;

namespace {

// Three controllers with one port of 10 lights each.
WiringSpec ThreeControllers() {
    WiringSpec spec;
    spec.width = 16;
    spec.height = 4;
    for (int c = 0; c < 3; ++c) {
        ControllerSpec controller;
        controller.ports = {PortOf(10, c)};
        spec.controllers.push_back(controller);
    }
    return spec;
}

void Flush() {
    for (int i = 0; i < 4; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

} // namespace

class TestGreyTestEndToEnd : public QObject, MulticastWindowHarness {
    Q_OBJECT

private:
    // The next frame (after those seen) that satisfies `wanted`, within about two seconds of frames.
    template <typename Wanted> std::vector<std::vector<std::uint8_t>> NextFrameWhere(Wanted wanted) {
        for (int attempt = 0; attempt < 50; ++attempt) {
            auto frame = NextFrame();
            if (!frame) {
                break;
            }
            if (wanted(*frame)) {
                return std::move(*frame);
            }
        }
        return {};
    }

private slots:
    void init() { SetUpMulticastWindowTest(QSize(1200, 800), false); }
    void cleanup() { TearDownMulticastWindowTest(); }

    void twoControllersReceiveTheLevelsThenFramesAgain() {
        ui::MessageBoxInterceptor boxes;
        QVERIFY(doc_->engine.networkOpen.load());
        const auto path = dir_->File("three.lpx");
        WriteWiringFile(path, ThreeControllers());
        {
            const std::lock_guard guard(doc_->stateLock);
            QVERIFY(doc_->LoadWiring(path.string()));
        }
        const auto isFrameOfThree = [](const std::vector<std::vector<std::uint8_t>>& frame) {
            const PortData ports = ReassemblePorts(frame);
            return ports.size() == 3 && ports.count(3) == 1 && !ports.at(3)[0].empty() &&
                   ports.at(3)[0].size() != 512;
        };
        QVERIFY2(!NextFrameWhere(isFrameOfThree).empty(), "no frame before the test");

        GreyLevelBuffer expected{};
        std::vector<std::vector<std::uint8_t>> greyFrame;
        QPointer<GreyTestFrm> seen;
        QTimer::singleShot(0, [&]() {
            auto* window = qobject_cast<GreyTestFrm*>(QApplication::activeModalWidget());
            if (window == nullptr) {
                return;
            }
            seen = window;
            SettingPanel& panel = *window->settingPanel();
            panel.controllerBox()->setCurrentIndex(1); // 2 controllers
            const auto& strips = window->channelList()->strips();
            strips[0]->coarseSlider()->setSliderPosition(0x12);
            strips[0]->fineSlider()->setSliderPosition(0x34);
            QLineEdit* edit = strips[2]->levelEdit();
            edit->setText(QStringLiteral("70000"));
            QTest::keyClick(edit, Qt::Key_Return); // takes the number as leaving the box does
            strips[7]->SetChecked(true);
            QTest::mouseClick(panel.maximumButton(), Qt::LeftButton);
            Flush();
            expected = doc_->greyLevelBuffer();
            greyFrame = NextFrameWhere([&expected](const std::vector<std::vector<std::uint8_t>>& frame) {
                const PortData ports = ReassemblePorts(frame);
                return ports.size() == 2 && ports.count(1) == 1 && ports.count(2) == 1 &&
                       ports.at(2)[15] == std::vector<std::uint8_t>(expected.begin(), expected.end());
            });
            window->close();
        });
        QAction* command = frame_->findChild<QAction*>(QString::number(CMainFrame::kIdGreyTest));
        QVERIFY(command != nullptr);
        command->trigger(); // returns when the window has closed
        QVERIFY2(!greyFrame.empty(), "no grey-level pass for two controllers");

        QCOMPARE(GreyLevelOf(expected, 1), 0x1234);
        QCOMPARE(GreyLevelOf(expected, 3), 65535);
        QCOMPARE(GreyLevelOf(expected, 8), 65535);
        QCOMPARE(GreyLevelOf(expected, 2), 0);
        // One datagram per controller, then the trailer; every port holds the whole buffer.
        QCOMPARE(greyFrame.size(), 3u);
        QVERIFY(IsTrailer(greyFrame.back()));
        QCOMPARE(greyFrame[0].size(), 8872u);
        QCOMPARE(greyFrame[1].size(), 8872u);
        const PortData ports = ReassemblePorts(greyFrame);
        const std::vector<std::uint8_t> levels(expected.begin(), expected.end());
        for (int controller : {1, 2}) {
            for (int port = 0; port < 16; ++port) {
                QCOMPARE(ports.at(controller)[static_cast<std::size_t>(port)], levels);
            }
        }
        QCOMPARE(doc_->greyControllerCount, 2);
        QCOMPARE(static_cast<int>(doc_->engine.outputMode.load()), 0);

        // Closed: frames of the three controllers again.
        QVERIFY2(!NextFrameWhere(isFrameOfThree).empty(), "no frame after the window closed");
        QCOMPARE(boxes.texts(), QStringList{});
    }
};

QTEST_MAIN(TestGreyTestEndToEnd)
#include "tst_grey_test_e2e.moc"
