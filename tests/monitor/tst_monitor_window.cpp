// lumagrid-monitor's window, fed with the datagrams of a real engine pass made in memory.
#include "controller_table_model.h"
#include "monitor_window.h"
#include "picture_view.h"

#include "engine/output_engine.h"
#include "engine/packetizer.h"
#include "monitor/frame_renderer.h"
#include "monitor/wiring_loader.h"
#include "multicast_receiver.h"
#include "recording_sink.h"
#include "wiring_builder.h"

#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

#include <array>
#include <span>
#include <thread>

using namespace lumagrid;
using lumagrid::monitor::MonitorSession;
using lumagrid::monitor::MonitorWindow;

namespace {

using Datagram = std::vector<std::uint8_t>;

// The datagrams of one pass of an engine that sends into memory.
std::vector<Datagram> EngineFrame(const testing::WiringSpec& spec, std::vector<std::uint8_t> image) {
    testing::DatagramRecorder recorder;
    engine::OutputEngine engine(recorder.Opener());
    {
        std::scoped_lock guard(engine.lock);
        if (!engine.LoadLayoutFromMemory(testing::BuildWiringFile(spec)))
            return {};
    }
    engine.SubmitFrame(image);
    return recorder.NextFrame(engine);
}

std::vector<std::uint8_t> Gradient(const testing::WiringSpec& spec) {
    std::vector<std::uint8_t> image(static_cast<std::size_t>(spec.width * spec.height * 4));
    for (int y = 0; y < spec.height; ++y)
        for (int x = 0; x < spec.width; ++x) {
            std::uint8_t* p = &image[static_cast<std::size_t>(y * spec.width + x) * 4];
            p[0] = static_cast<std::uint8_t>(x * 4);   // blue
            p[1] = static_cast<std::uint8_t>(y * 8);   // green
            p[2] = static_cast<std::uint8_t>(255 - x); // red
            p[3] = 0;
        }
    return image;
}

// A grey-level test frame for controllers 1 and 2: the same 512 bytes on every port.
std::vector<Datagram> GreyFrame() {
    std::array<std::uint8_t, 512> levels{};
    for (std::size_t i = 0; i < levels.size(); i += 2)
        levels[i] = static_cast<std::uint8_t>(i / 2);
    testing::DatagramRecorder recorder;
    engine::Packetizer packetizer(recorder.Opener());
    if (packetizer.SetupEndpoint("127.0.0.1") != 0)
        return {};
    std::array<std::uint32_t, 16> lengths{};
    std::array<std::span<const std::uint8_t>, 16> data{};
    lengths.fill(512);
    data.fill(levels);
    for (std::uint16_t controller = 1; controller <= 2; ++controller)
        packetizer.PacketizeController(lengths, data, controller);
    packetizer.SendTrailer();
    return recorder.Take();
}

void Feed(MonitorSession& session, const std::vector<Datagram>& datagrams) {
    for (const Datagram& d : datagrams)
        session.Push(d);
}

} // namespace

class tst_MonitorWindow : public QObject {
    Q_OBJECT

private slots:
    void init() {
        session_ = std::make_unique<MonitorSession>(1);
        window_ = std::make_unique<MonitorWindow>(*session_, QStringLiteral("127.0.0.1"));
        window_->resize(900, 700);
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        spec_ = testing::DemoLayout(); // 64 x 32 cells, RGB, GRB and RGBW lights
        testing::WriteWiringFile(dir_.filePath(QStringLiteral("demo.lpx")).toStdString(), spec_);
    }
    void cleanup() {
        window_.reset();
        session_.reset();
    }

    void showsTheSentPicture_data() {
        QTest::addColumn<bool>("wiring");
        QTest::newRow("with the wiring file") << true;
        QTest::newRow("without a wiring file: raw port rows") << false;
    }
    void showsTheSentPicture() {
        QFETCH(bool, wiring);
        QString error;
        if (wiring)
            QVERIFY2(window_->LoadWiring(dir_.filePath(QStringLiteral("demo.lpx")), error),
                     qPrintable(error));
        const auto image = Gradient(spec_);
        Feed(*session_, EngineFrame(spec_, image));
        QTRY_VERIFY(!window_->pictureView()->picture().isNull());
        const QImage picture = window_->pictureView()->picture();
        if (!wiring) {
            QCOMPARE(picture.height(), 7); // one row per port that carried data
            return;
        }
        QCOMPARE(picture.size(), QSize(64, 32));
        for (int y = 0; y < 32; ++y)
            for (int x = 0; x < 64; ++x) {
                const std::uint8_t* p = &image[static_cast<std::size_t>(y * 64 + x) * 4];
                QCOMPARE(picture.pixel(x, y), qRgb(p[2], p[1], p[0]));
            }
    }

    // The window and lumagrid-cli monitor --png draw a frame with the same renderer: the window's picture
    // is the renderer's, pixel for pixel (grey levels one pixel each, as the window scales them).
    void showsWhatTheSharedRendererDraws_data() {
        QTest::addColumn<bool>("wiring");
        QTest::addColumn<bool>("grey");
        QTest::addColumn<int>("kind");
        QTest::newRow("picture with the wiring file")
            << true << false << static_cast<int>(monitor::PictureKind::kInstallation);
        QTest::newRow("picture without a wiring file")
            << false << false << static_cast<int>(monitor::PictureKind::kPortRows);
        QTest::newRow("grey levels with the wiring file")
            << true << true << static_cast<int>(monitor::PictureKind::kGreyLevels);
    }
    void showsWhatTheSharedRendererDraws() {
        QFETCH(bool, wiring);
        QFETCH(bool, grey);
        QFETCH(int, kind);
        const QString path = dir_.filePath(QStringLiteral("demo.lpx"));
        QString error;
        if (wiring)
            QVERIFY2(window_->LoadWiring(path, error), qPrintable(error));
        auto image = Gradient(spec_);
        for (std::size_t i = 3; i < image.size(); i += 4)
            image[i] = static_cast<std::uint8_t>(i % 251); // white, added where a light takes it
        const std::vector<Datagram> datagrams = grey ? GreyFrame() : EngineFrame(spec_, image);
        QVERIFY(!datagrams.empty());
        Feed(*session_, datagrams);
        QTRY_VERIFY(!window_->pictureView()->picture().isNull());
        const QImage shown = window_->pictureView()->picture();

        monitor::FrameDecoder decoder;
        for (const Datagram& d : datagrams)
            decoder.Feed(d);
        monitor::FrameRenderer renderer(wiring ? monitor::LoadMonitorWiring(path.toStdString()).mapper
                                               : nullptr);
        QCOMPARE(static_cast<int>(renderer.Take(decoder.frame())), kind);
        const monitor::RgbPicture expected = renderer.Render(decoder.frame(), 1);
        QCOMPARE(shown.size(), QSize(expected.width, expected.height));
        for (int y = 0; y < expected.height; ++y)
            for (int x = 0; x < expected.width; ++x) {
                const std::size_t at =
                    (static_cast<std::size_t>(y) * static_cast<std::size_t>(expected.width) +
                     static_cast<std::size_t>(x)) *
                    3;
                QCOMPARE(shown.pixel(x, y),
                         qRgb(expected.rgb[at], expected.rgb[at + 1], expected.rgb[at + 2]));
            }
        if (grey)
            QCOMPARE(shown.pixel(5, 2), qRgb(37, 37, 37)); // channel 38 of the 16 x 16 board
    }

    void drawsCellsAsCirclesWhenThereIsRoom() {
        QString error;
        QVERIFY(window_->LoadWiring(dir_.filePath(QStringLiteral("demo.lpx")), error));
        Feed(*session_, EngineFrame(spec_, Gradient(spec_)));
        QTRY_VERIFY(!window_->pictureView()->picture().isNull());
        monitor::PictureView* view = window_->pictureView();
        const int cell = view->CellSize();
        QVERIFY2(cell >= monitor::PictureView::kMinCircleCell, qPrintable(QString::number(cell)));
        const QImage shot = view->grab().toImage();
        const QPoint origin((view->width() - 64 * cell) / 2, (view->height() - 32 * cell) / 2);
        // Cell (0, 0): its centre has the light's colour, its corner the canvas's black.
        QCOMPARE(shot.pixel(origin + QPoint(cell / 2, cell / 2)), qRgb(255, 0, 0));
        QCOMPARE(shot.pixel(origin), qRgb(0, 0, 0));
    }

    void countsControllersAndViolations() {
        auto datagrams = EngineFrame(spec_, Gradient(spec_));
        Feed(*session_, datagrams);
        datagrams.front()[7] = 0; // controller 1's first segment flag
        Feed(*session_, datagrams);
        window_->RefreshStatistics();
        monitor::ControllerTableModel* model = window_->tableModel();
        QCOMPARE(model->rowCount(), 3);
        QCOMPARE(model->index(0, monitor::ControllerTableModel::kController).data().toString(),
                 QStringLiteral("1"));
        QCOMPARE(model->index(0, monitor::ControllerTableModel::kViolations).data().toString(),
                 QStringLiteral("1"));
        QCOMPARE(model->index(2, monitor::ControllerTableModel::kViolations).data().toString(),
                 QStringLiteral("0"));
    }

    void pauseHoldsThePictureAndSaveWritesIt() {
        QString error;
        QVERIFY(window_->LoadWiring(dir_.filePath(QStringLiteral("demo.lpx")), error));
        Feed(*session_, EngineFrame(spec_, Gradient(spec_)));
        QTRY_VERIFY(!window_->pictureView()->picture().isNull());
        const QImage before = window_->pictureView()->picture();
        window_->SetPaused(true);
        std::vector<std::uint8_t> dark(static_cast<std::size_t>(64 * 32 * 4), 0);
        Feed(*session_, EngineFrame(spec_, dark));
        QTest::qWait(300);
        QCOMPARE(window_->pictureView()->picture(), before);
        const QString path = dir_.filePath(QStringLiteral("saved.png"));
        QVERIFY(window_->SavePicture(path));
        QCOMPARE(QImage(path).convertToFormat(QImage::Format_RGB32), before);
        window_->SetPaused(false);
        Feed(*session_, EngineFrame(spec_, dark));
        QTRY_COMPARE(window_->pictureView()->picture().pixel(0, 0), qRgb(0, 0, 0));
    }

    void refusesAnUnusableWiringFile() {
        QString error;
        QVERIFY(!window_->LoadWiring(dir_.filePath(QStringLiteral("missing.lpx")), error));
        QVERIFY(error.contains(QStringLiteral("missing.lpx")));
    }

private:
    QTemporaryDir dir_;
    testing::WiringSpec spec_;
    std::unique_ptr<MonitorSession> session_;
    std::unique_ptr<MonitorWindow> window_;
};

QTEST_MAIN(tst_MonitorWindow)
#include "tst_monitor_window.moc"
