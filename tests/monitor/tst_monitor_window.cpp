// lumagrid-monitor's window, fed with the datagrams of a real engine pass made in memory.
#include "controller_table_model.h"
#include "monitor_window.h"
#include "picture_view.h"

#include "commissioning/network_check.h"
#include "engine/output_engine.h"
#include "engine/packetizer.h"
#include "monitor/frame_renderer.h"
#include "monitor/network_health.h"
#include "monitor/wiring_loader.h"
#include "multicast_receiver.h"
#include "recording_sink.h"
#include "wiring_builder.h"

#include <QBrush>
#include <QImage>
#include <QLabel>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <array>
#include <functional>
#include <optional>
#include <span>
#include <thread>

using namespace lumagrid;
using lumagrid::monitor::MonitorSession;
using lumagrid::monitor::MonitorWindow;

namespace {

using Datagram = std::vector<std::uint8_t>;

// The datagrams of one pass of an engine that sends into memory.
std::vector<Datagram> EngineFrame(const testing::WiringSpec& spec, std::vector<std::uint8_t> image) {
    // The recorder is declared before the engine that uses its opener, so it is destroyed after
    // it.
    testing::DatagramRecorder recorder;
    engine::OutputEngine engine(recorder.Opener());
    {
        // The inner scope holds the engine's lock for the layout load only and gives it up before
        // the frame is submitted. A layout that fails to load yields an empty list, not a test
        // failure, so callers that depend on datagrams have to notice that themselves.
        std::scoped_lock guard(engine.lock);
        if (!engine.LoadLayoutFromMemory(testing::BuildWiringFile(spec)))
            return {};
    }
    engine.SubmitFrame(image);
    return recorder.NextFrame(engine);
}

// Four bytes per cell in the order blue, green, red, white. At 64 x 32 nothing wraps: blue reaches
// 63 * 4 = 252, green 31 * 8 = 248, and red falls from 255 to 192. Each cell therefore has its own
// colour, and a cell drawn in the wrong place shows up in a comparison.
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
    // Even bytes count up and odd bytes stay 0, so byte 2 * k holds k: byte 74 holds 37. The 512
    // bytes make 256 levels, 0 to 255.
    std::array<std::uint8_t, 512> levels{};
    for (std::size_t i = 0; i < levels.size(); i += 2)
        levels[i] = static_cast<std::uint8_t>(i / 2);
    testing::DatagramRecorder recorder;
    engine::Packetizer packetizer(recorder.Opener());
    if (packetizer.SetupEndpoint("127.0.0.1") != 0)
        return {};
    std::array<std::uint32_t, 16> lengths{};
    std::array<std::span<const std::uint8_t>, 16> data{};
    // All 16 ports point at the one levels array, which has to stay alive until both controllers
    // are packetized.
    lengths.fill(512);
    data.fill(levels);
    for (std::uint16_t controller = 1; controller <= 2; ++controller)
        packetizer.PacketizeController(lengths, data, controller);
    // The trailer goes last, after the data of both controllers, and only then are the recorded
    // datagrams taken.
    packetizer.SendTrailer();
    return recorder.Take();
}

// Pushes without an Arrival, which is enough for tests of pictures and violation counts. Tests
// that depend on senders or timing use Stream.
void Feed(MonitorSession& session, const std::vector<Datagram>& datagrams) {
    for (const Datagram& d : datagrams)
        session.Push(d);
}

// Both sources use the same port, so only the address tells one program from the other.
constexpr monitor::DatagramSource kApplication{0x7F000001, 21570};  // 127.0.0.1:21570
constexpr monitor::DatagramSource kOtherProgram{0x7F000002, 21570}; // 127.0.0.2:21570

// The controller a data datagram belongs to (its first segment's), 0 for the trailer.
std::uint16_t ControllerOf(const Datagram& d) {
    // An 18-byte datagram is taken as the trailer. In others the controller number sits in bytes 4
    // and 5, low byte first, so 02 00 gives 2.
    return d.size() == 18 ? 0 : static_cast<std::uint16_t>(d[4] | (d[5] << 8));
}

// `passes` passes of `frame` 40 ms apart, the last one ending now, each datagram from the sender and
// kept or dropped as `route` says (nullopt: dropped).
void Stream(MonitorSession& session, const std::vector<Datagram>& frame, int passes,
            const std::function<std::optional<monitor::DatagramSource>(int pass, const Datagram&)>& route) {
    // Arrival times are computed, not waited for, so seconds of traffic are pushed at once. With
    // 50 passes the first is stamped 2000 ms ago and the last 40 ms ago; all datagrams of one pass
    // share a stamp.
    const auto start = std::chrono::steady_clock::now() - std::chrono::milliseconds(40) * passes;
    for (int k = 0; k < passes; ++k) {
        const auto at = start + std::chrono::milliseconds(40) * k;
        for (const Datagram& d : frame) {
            // The route gets a reference to the element in the caller's vector, not a copy, so a
            // route may recognise a datagram by its address.
            if (const auto source = route(k, d))
                session.Push(d, monitor::Arrival{*source, at});
        }
    }
}

} // namespace

// Qt Test runs each private slot as a test, once per row where a slot of the same name ending in
// _data exists, with init before and cleanup after every run. Session and window are therefore
// fresh each time, while the temporary directory is shared by the whole run and keeps what earlier
// tests wrote.
class tst_MonitorWindow : public QObject {
    Q_OBJECT

private slots:
    void init() {
        // The window is built on a reference to the session, so the session has to exist first.
        session_ = std::make_unique<MonitorSession>(1);
        window_ = std::make_unique<MonitorWindow>(*session_, QStringLiteral("127.0.0.1"));
        window_->resize(900, 700);
        window_->show();
        QVERIFY(QTest::qWaitForWindowExposed(window_.get()));
        spec_ = testing::DemoLayout(); // 64 x 32 cells, RGB, GRB and RGBW lights
        testing::WriteWiringFile(dir_.filePath(QStringLiteral("demo.lpx")).toStdString(), spec_);
    }
    // Reverse order of init: the window goes before the session it refers to.
    void cleanup() {
        window_.reset();
        session_.reset();
    }

    void showsTheSentPicture_data() {
        QTest::addColumn<bool>("wiring");
        QTest::newRow("with the wiring file") << true;
        QTest::newRow("without a wiring file: raw port rows") << false;
    }
    // The white byte of the gradient is 0, so with the wiring file the colours must come back
    // exactly: cell (10, 3) has blue 40, green 24, red 245 and must show as qRgb(245, 24, 40).
    void showsTheSentPicture() {
        QFETCH(bool, wiring);
        QString error;
        if (wiring)
            QVERIFY2(window_->LoadWiring(dir_.filePath(QStringLiteral("demo.lpx")), error),
                     qPrintable(error));
        const auto image = Gradient(spec_);
        Feed(*session_, EngineFrame(spec_, image));
        // Pushing does not hand back a picture; the macro keeps the event loop running until the
        // window shows one or the wait times out.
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
        // The expected kind travels as an int, which spares registering the enum as a metatype for
        // QFETCH.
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
        // A row is 256 bytes and 256 % 251 = 5, so white shifts by 5 from one row to the next:
        // cell (0, 0) gets 3 and cell (0, 1), at i = 259, gets 8.
        for (std::size_t i = 3; i < image.size(); i += 4)
            image[i] = static_cast<std::uint8_t>(i % 251); // white, added where a light takes it
        const std::vector<Datagram> datagrams = grey ? GreyFrame() : EngineFrame(spec_, image);
        // Both frame makers report a failed setup as an empty list; without this check the test
        // would merely time out waiting for a picture.
        QVERIFY(!datagrams.empty());
        Feed(*session_, datagrams);
        QTRY_VERIFY(!window_->pictureView()->picture().isNull());
        const QImage shown = window_->pictureView()->picture();

        // The same datagrams go through a second decoder and renderer, apart from the window's, to
        // give the expected picture. A null mapper stands for no wiring file. Take sees the frame
        // first and reports which kind of picture it leads to, then Render draws it.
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
                // Three bytes per pixel, row after row: in a picture 64 wide, pixel (5, 2) starts
                // at (2 * 64 + 5) * 3 = 399.
                const std::size_t at =
                    (static_cast<std::size_t>(y) * static_cast<std::size_t>(expected.width) +
                     static_cast<std::size_t>(x)) *
                    3;
                QCOMPARE(shown.pixel(x, y),
                         qRgb(expected.rgb[at], expected.rgb[at + 1], expected.rgb[at + 2]));
            }
        // Row 2, column 5 of a board 16 wide is index 2 * 16 + 5 = 37, and GreyFrame gives that
        // index the level 37. This ties the result to a fixed number, where the loop above only
        // compares two renderings.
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
        // Below this size the corner check further down would not hold, so the test first makes
        // sure the window from init left enough room; the message prints the size it got.
        QVERIFY2(cell >= monitor::PictureView::kMinCircleCell, qPrintable(QString::number(cell)));
        const QImage shot = view->grab().toImage();
        // The picture is centred in the view, so half of the leftover space lies on each side: a
        // view 800 wide with cells of 10 has (800 - 640) / 2 = 80 to the left.
        const QPoint origin((view->width() - 64 * cell) / 2, (view->height() - 32 * cell) / 2);
        // Cell (0, 0): its centre has the light's colour, its corner the canvas's black.
        QCOMPARE(shot.pixel(origin + QPoint(cell / 2, cell / 2)), qRgb(255, 0, 0));
        QCOMPARE(shot.pixel(origin), qRgb(0, 0, 0));
    }

    void countsControllersAndViolations() {
        auto datagrams = EngineFrame(spec_, Gradient(spec_));
        Feed(*session_, datagrams);
        // Only the second feed is damaged. The first was clean, so exactly one violation is
        // expected for controller 1 and none for controller 3 in row 2.
        datagrams.front()[7] = 0; // controller 1's first segment flag
        Feed(*session_, datagrams);
        // Brings the table up to date at once, so the checks below need no wait for the event
        // loop.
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
        // Leaves the window time to redraw; without the wait, the comparison could pass simply
        // because nothing had been processed yet.
        QTest::qWait(300);
        QCOMPARE(window_->pictureView()->picture(), before);
        const QString path = dir_.filePath(QStringLiteral("saved.png"));
        QVERIFY(window_->SavePicture(path));
        // A PNG may load in another pixel format than the one shown, so it is converted before the
        // images are compared.
        QCOMPARE(QImage(path).convertToFormat(QImage::Format_RGB32), before);
        window_->SetPaused(false);
        // The dark frame is sent again after resuming, so the test does not depend on what becomes
        // of frames that arrive during a pause.
        Feed(*session_, EngineFrame(spec_, dark));
        QTRY_COMPARE(window_->pictureView()->picture().pixel(0, 0), qRgb(0, 0, 0));
    }

    void healthColumnColoursEachController_data() {
        QTest::addColumn<int>("fault");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("level");
        QTest::newRow("clean stream")
            << 0 << QStringLiteral("正常") << static_cast<int>(monitor::HealthLevel::kGood);
        QTest::newRow("controller 2 loses its first datagram now and then")
            << 1 << QStringLiteral("故障") << static_cast<int>(monitor::HealthLevel::kFault);
    }
    void healthColumnColoursEachController() {
        QFETCH(int, fault);
        QFETCH(QString, text);
        QFETCH(int, level);
        const auto frame = EngineFrame(spec_, Gradient(spec_));
        // Points into frame and is compared by address in the route below. It works because Stream
        // passes on the elements of this same vector; a copy of the frame would never match.
        const Datagram* firstOfTwo = &*std::find_if(frame.begin(), frame.end(),
                                                    [](const Datagram& d) { return ControllerOf(d) == 2; });
        Stream(*session_, frame, 50, [&](int k, const Datagram& d) -> std::optional<monitor::DatagramSource> {
            // Drops the datagram in passes 5, 15, 25, 35 and 45, which is 5 of 50.
            if (fault == 1 && k % 10 == 5 && &d == firstOfTwo)
                return std::nullopt;
            return kApplication;
        });
        window_->RefreshStatistics();
        monitor::ControllerTableModel* model = window_->tableModel();
        QCOMPARE(model->rowCount(), 3);
        const QModelIndex health = model->index(1, monitor::ControllerTableModel::kHealth);
        QCOMPARE(health.data().toString(), text);
        QCOMPARE(health.data(Qt::BackgroundRole).value<QBrush>().color(),
                 monitor::ControllerTableModel::HealthColour(static_cast<monitor::HealthLevel>(level)));
        // Controller 1 is never touched: its figures are those of the stream.
        const QString tip =
            model->index(0, monitor::ControllerTableModel::kHealth).data(Qt::ToolTipRole).toString();
        // The tooltip must tell of 50 frames and a median interval of 40 ms, the spacing Stream
        // uses. The text stops after the decimal point, so the digits that follow are left open.
        QVERIFY2(tip.contains(QStringLiteral("出现于 50 帧")), qPrintable(tip));
        QVERIFY2(tip.contains(QStringLiteral("帧间隔：中位 40.")), qPrintable(tip));
        QVERIFY2(tip.contains(QStringLiteral("127.0.0.1:21570")), qPrintable(tip));
        // Every datagram came from one source, so even the faulty row must not raise the banner
        // about senders.
        QVERIFY(!window_->senderBanner()->isVisibleTo(window_.get()));
    }

    void bannerNamesASecondSender() {
        const auto frame = EngineFrame(spec_, Gradient(spec_));
        // Passes 1, 5, 9, 13 and 17 carry controller 2 from the other address; the remaining
        // controllers keep a single sender throughout.
        Stream(*session_, frame, 20, [](int k, const Datagram& d) {
            return k % 4 == 1 && ControllerOf(d) == 2 ? kOtherProgram : kApplication;
        });
        window_->RefreshStatistics();
        QLabel* banner = window_->senderBanner();
        QVERIFY(banner->isVisibleTo(window_.get()));
        // Plain text keeps the label from reading any part of the message as markup.
        QCOMPARE(banner->textFormat(), Qt::PlainText);
        QVERIFY2(banner->text().contains(QStringLiteral("控制器 2 ")), qPrintable(banner->text()));
        QVERIFY2(banner->text().contains(QStringLiteral("127.0.0.1:21570、127.0.0.2:21570")),
                 qPrintable(banner->text()));
        monitor::ControllerTableModel* model = window_->tableModel();
        // Only the controller with two senders turns faulty; controller 1 in the same stream stays
        // good.
        QCOMPARE(model->index(1, monitor::ControllerTableModel::kHealth).data().toString(),
                 QStringLiteral("故障"));
        QCOMPARE(model->index(0, monitor::ControllerTableModel::kHealth).data().toString(),
                 QStringLiteral("正常"));
        // Saves a picture of the window when the variable names a path. The outcome of the test
        // does not depend on it.
        if (!qEnvironmentVariableIsEmpty("LUMAGRID_MONITOR_SHOT"))
            window_->grab().save(qEnvironmentVariable("LUMAGRID_MONITOR_SHOT"));
    }

    void silentControllerIsGreyedWithItsTime() {
        const auto frame = EngineFrame(spec_, Gradient(spec_));
        // Controller 3 stops after 40 of 100 passes (1.6 s in); the others go on for 2.4 s.
        Stream(*session_, frame, 100, [](int k, const Datagram& d) -> std::optional<monitor::DatagramSource> {
            // The last pass with controller 3 is k = 39, stamped 39 * 40 = 1560 ms after the
            // start, which is 1.6 s to one decimal.
            if (k >= 40 && ControllerOf(d) == 3)
                return std::nullopt;
            return kApplication;
        });
        window_->RefreshStatistics();
        monitor::ControllerTableModel* model = window_->tableModel();
        const QModelIndex health = model->index(2, monitor::ControllerTableModel::kHealth);
        QCOMPARE(health.data().toString(), QStringLiteral("静默（自 1.6 秒起）"));
        const QModelIndex number = model->index(2, monitor::ControllerTableModel::kController);
        QCOMPARE(number.data(Qt::ForegroundRole).value<QBrush>().color(), QColor(140, 140, 140));
        // A controller that is still sending returns no foreground at all, so the view falls back
        // to its normal text colour.
        QVERIFY(
            !model->index(0, monitor::ControllerTableModel::kController).data(Qt::ForegroundRole).isValid());
        QVERIFY2(health.data(Qt::ToolTipRole).toString().contains(QStringLiteral("自 1.6 秒起静默")),
                 qPrintable(health.data(Qt::ToolTipRole).toString()));
    }

    void recordsTheNetworkCheckInTheWiringFilesRecord() {
        QString message;
        QVERIFY(!window_->RecordNetworkCheck(message)); // no wiring file: no record to keep it in
        QVERIFY(!message.isEmpty());
        const QString path = dir_.filePath(QStringLiteral("demo.lpx"));
        QString error;
        QVERIFY2(window_->LoadWiring(path, error), qPrintable(error));
        // A single pass out of 30 from the other address is enough to count as one problem.
        Stream(*session_, EngineFrame(spec_, Gradient(spec_)), 30, [](int k, const Datagram& d) {
            return k == 3 && ControllerOf(d) == 1 ? kOtherProgram : kApplication;
        });
        QVERIFY2(window_->RecordNetworkCheck(message), qPrintable(message));
        QVERIFY2(message.contains(QStringLiteral("1 个问题")), qPrintable(message));

        // Opens the record afresh from the wiring file's path, so the checks see what was stored
        // and not what the window holds.
        commissioning::RecordDatabase::OpenError refused;
        auto record = commissioning::RecordDatabase::Open(path.toStdString(), refused);
        QVERIFY2(record != nullptr, refused.message.c_str());
        const auto checks = commissioning::NetworkCheckTable(*record).All();
        // The directory outlives each test, so another test that records a check for demo.lpx
        // could change this count.
        QCOMPARE(checks.size(), std::size_t{1});
        QCOMPARE(checks[0].controllers.size(), std::size_t{3});
        // Both senders of controller 1 are kept in one string, separated by a space.
        QCOMPARE(checks[0].controllers[0].senders, std::string("127.0.0.1:21570 127.0.0.2:21570"));
        QCOMPARE(checks[0].problems.size(), std::size_t{1});
        QCOMPARE(checks[0].host, commissioning::HostName());
    }

    void refusesAnUnusableWiringFile() {
        QString error;
        // No test writes this name into the directory. The error has to name the file, so that the
        // user can tell which one failed.
        QVERIFY(!window_->LoadWiring(dir_.filePath(QStringLiteral("missing.lpx")), error));
        QVERIFY(error.contains(QStringLiteral("missing.lpx")));
    }

private:
    QTemporaryDir dir_;
    testing::WiringSpec spec_;
    // Declared before window_, so that it is also destroyed after it if cleanup has not run.
    std::unique_ptr<MonitorSession> session_;
    std::unique_ptr<MonitorWindow> window_;
};

// Supplies main and the application object. The moc file is included below because a class with
// Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(tst_MonitorWindow)
#include "tst_monitor_window.moc"
