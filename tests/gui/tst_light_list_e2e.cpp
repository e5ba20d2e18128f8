// ctest-label: threaded
// ctest-resource-lock: multicast
// The whole road of a colour, through the real main window and a real socket: load a wiring file with the
// port tree, pick a port, lay lights onto it on the canvas, give every row a colour in the colour panel,
// and receive the frames the output engine sends to 224.1.1.1 -- the port data must carry that colour in
// the wiring's channel order. Runs only in a loopback-only network namespace (tools/netns-run).

#include "app/main_frame.h"
#include "canvas/canvas.h"
#include "canvas/canvas_geometry.h"
#include "canvas/viewpanel.h"
#include "document/lumagrid_doc.h"
#include "gui_support.h"
#include "multicast_window_harness.h"
#include "panes/colour_panel.h"
#include "panes/dot_ctrl_view.h"
#include "panes/port_info_view.h"
#include "ui/message_box.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

#include <chrono>

using namespace lumagrid;
using namespace lumagrid::testing;
using namespace std::chrono_literals;

namespace {

// Two controllers, each with a GRB port of 8 lights and an RGBW port of 4 lights.
WiringSpec TwoSchemas() {
    WiringSpec spec;
    spec.width = 16;
    spec.height = 4;
    spec.schemas = {"RGB", "GRB", "RGBW"};
    int row = 0;
    for (int c = 0; c < 2; ++c) {
        PortSpec grb;
        grb.defaultSchema = 1;
        grb.lights = RowOfLights(8, 0, row, 16);
        PortSpec rgbw;
        rgbw.defaultSchema = 2;
        rgbw.lights = RowOfLights(4, 8, row, 16);
        spec.controllers.push_back(ControllerSpec{{'C'}, {grb, rgbw}});
        ++row;
    }
    return spec;
}

std::vector<std::uint8_t> Repeat(std::vector<std::uint8_t> unit, int times) {
    std::vector<std::uint8_t> out;
    for (int i = 0; i < times; ++i) {
        out.insert(out.end(), unit.begin(), unit.end());
    }
    return out;
}

} // namespace

class TestLightListEndToEnd : public QObject, MulticastWindowHarness {
    Q_OBJECT

private:
    CDotCtrlView& Pane() const { return *qobject_cast<CDotCtrlView*>(frame_->lightListPane()); }

    void ClickPort(int controller, int port) {
        QTreeWidget& tree = *frame_->portTree()->tree();
        QTreeWidgetItem* item = tree.topLevelItem(controller)->child(port);
        tree.scrollToItem(item);
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, {}, tree.visualItemRect(item).center());
        QCoreApplication::processEvents(); // the canvas lays out the port's cells
    }
    // A band from the canvas's top-left corner to the port's last light lays every light onto the port.
    void BandOverAllLights() {
        CViewpanel& pane = *frame_->canvasPane();
        const CCanvas& canvas = *pane.canvas();
        const canvas::Box last = canvas.Geometry().CellBox(doc_->lightCount());
        const QPoint start = canvas.pos() + QPoint(2, 2);
        const QPoint end = canvas.pos() + QPoint((last.left + last.right) / 2, (last.top + last.bottom) / 2);
        QTest::mousePress(&pane, Qt::LeftButton, {}, start);
        QTest::mouseMove(&pane, (start + end) / 2);
        QTest::mouseMove(&pane, end);
        QTest::mouseRelease(&pane, Qt::LeftButton, {}, end);
        QCoreApplication::processEvents();
    }
    // Types the four levels into the edits, leaving each for the next.
    void TypeColour(int r, int g, int b, int w) {
        CColourPanel& panel = *Pane().panel();
        const int levels[] = {r, g, b, w};
        for (int channel = 0; channel < 4; ++channel) {
            QLineEdit* edit = panel.edit(channel);
            edit->setFocus();
            edit->selectAll();
            QTest::keyClicks(edit, QString::number(levels[channel]));
        }
        panel.edit(0)->setFocus();
        ColourWorkerThread& worker = Pane().colourWorker();
        QVERIFY(QTest::qWaitFor([&worker]() { return worker.TakenCount() == worker.QueuedCount(); }, 5000));
    }
    // Waits for a frame whose ports match `expected` (later frames only) and returns the last one seen.
    PortData FrameLike(const std::map<std::pair<int, int>, std::vector<std::uint8_t>>& expected) {
        PortData ports;
        for (int attempt = 0; attempt < 50; ++attempt) {
            const auto frame = NextFrame();
            if (!frame) {
                break;
            }
            ports = ReassemblePorts(*frame);
            bool all = true;
            for (const auto& [where, bytes] : expected) {
                all = all && ports[where.first][static_cast<std::size_t>(where.second)] == bytes;
            }
            if (all) {
                break;
            }
        }
        return ports;
    }

private slots:
    void init() { SetUpMulticastWindowTest(QSize(1400, 900), true); }
    void cleanup() { TearDownMulticastWindowTest(); }

    void aColourForAllRowsReachesTheWireInChannelOrder() {
        ui::MessageBoxInterceptor boxes;
        QVERIFY(doc_->engine.networkOpen.load());
        const auto path = dir_->File("two-schemas.lpx");
        WriteWiringFile(path, TwoSchemas());
        frame_->portTree()->SetFileChooser(
            [&path](QWidget*) { return QString::fromStdString(path.string()); });
        QTest::mouseClick(frame_->portTree()->chooseButton(), Qt::LeftButton);

        // The RGBW port of controller 1: its lights take red, green, blue and white in that order, and the
        // same pattern is repeated on controller 2.
        ClickPort(0, 1);
        BandOverAllLights();
        QCOMPARE(Pane().Rows().size(), 4u);
        QVERIFY(Pane().panel()->allRadio()->isChecked());
        TypeColour(0x11, 0x22, 0x33, 0x44);
        PortData ports = FrameLike({{{1, 1}, Repeat({0x11, 0x22, 0x33, 0x44}, 4)}});
        QCOMPARE(ports[1][1], Repeat({0x11, 0x22, 0x33, 0x44}, 4));
        QCOMPARE(ports[2][1], Repeat({0x11, 0x22, 0x33, 0x44}, 4));
        QCOMPARE(ports[1][0], std::vector<std::uint8_t>(24, 0)); // painted black: not in the lists

        // The GRB port: green first; its lights have no white channel.
        ClickPort(0, 0);
        BandOverAllLights();
        QCOMPARE(Pane().Rows().size(), 8u);
        TypeColour(0x55, 0x66, 0x77, 0x08);
        ports = FrameLike({{{1, 0}, Repeat({0x66, 0x55, 0x77}, 8)}});
        QCOMPARE(ports[1][0], Repeat({0x66, 0x55, 0x77}, 8));
        QCOMPARE(ports[2][0], Repeat({0x66, 0x55, 0x77}, 8));
        QCOMPARE(ports[1][1], Repeat({0x11, 0x22, 0x33, 0x44}, 4)); // the other port keeps its colour
        QCOMPARE(boxes.texts(), QStringList{});
    }
};

QTEST_MAIN(TestLightListEndToEnd)
#include "tst_light_list_e2e.moc"
