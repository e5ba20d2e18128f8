// The phone page's own behaviours over real loopback sockets: choosing a port and going back, where
// "正常" moves on to, the three-way progress, the answer without the token, the page in English, and the
// phone's camera (pictures in, bad pictures refused, the camera source the check opens).
// ctest-label: threaded
#include "remote_client.h"

#include "camera/pushed_camera.h"
#include "commissioning/desk.h"
#include "document/lumagrid_doc.h"
#include "recording_sink.h"
#include "remote/page_texts.h"
#include "remote/remote_protocol.h"
#include "remote/remote_server.h"
#include "ui/languages.h"
#include "wiring_builder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <opencv2/imgcodecs.hpp>

#include <memory>
#include <mutex>
#include <thread>

using namespace lumagrid;
using namespace lumagrid::remote;
using namespace lumagrid::remote::test;

namespace {

// One controller: RGB ports of 12, 30 and 8 lights at sockets 1, 2 and 3.
testing::WiringSpec ThreePortSpec() {
    return testing::PortsInRows(32, 4, {12, 30, 8});
}

QJsonObject Action(const char* action) {
    return QJsonObject{{QStringLiteral("action"), QString::fromLatin1(action)}};
}

// Controller and port are counted from 1, as printed on the sockets; the desk's own physicalPort
// counts from 0.
QJsonObject ChoosePort(int controller, int port) {
    return QJsonObject{{QStringLiteral("action"), QStringLiteral("port")},
                       {QStringLiteral("controller"), controller},
                       {QStringLiteral("port"), port}};
}

// A missing port, or one that is not a number, reads as 0. Ports are counted from 1, so 0 stands
// for no port chosen.
int PortOf(const QJsonObject& state) {
    return state.value(QStringLiteral("port")).toInt();
}

// A picture as a phone sends it: left half red, right half blue.
QByteArray Jpeg(int width = 64, int height = 48) {
    // OpenCV orders colours blue, green, red, so (255, 0, 0) is blue. The whole picture is blue
    // first, then the left half is painted red.
    cv::Mat picture(height, width, CV_8UC3, cv::Scalar(255, 0, 0));
    picture(cv::Rect(0, 0, width / 2, height)).setTo(cv::Scalar(0, 0, 255));
    std::vector<std::uint8_t> bytes;
    cv::imencode(".jpg", picture, bytes);
    // This constructor copies the bytes, which it must, as the vector ends with the function.
    return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<qsizetype>(bytes.size()));
}

bool HasChinese(const QString& text) {
    // Matches the main block of Chinese characters only; full-width punctuation lies outside it
    // and is not found. Static, so the pattern is compiled once.
    static const QRegularExpression han(QStringLiteral("[\\x{4e00}-\\x{9fff}]"));
    return text.contains(han);
}

} // namespace

// Each test gets its own document, desk and server, built by init() and taken down by cleanup().
// Server and pages share the test's thread, so answers arrive only while the test waits in Next, a
// QTRY macro or a signal spy.
class tst_PhonePage : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void choosePortAndGoBack();
    void badPortChoiceIsRefused_data();
    void badPortChoiceIsRefused();
    void okMovesOnOnlyToAnUntestedPort();
    void stateAndPortsCarryTheThreeWayProgress();
    void markWithAnIdIsAnsweredDone();
    void protocolTakesBytes_data();
    void protocolTakesBytes();
    void unauthorizedPageSaysWhereTheTokenIs_data();
    void unauthorizedPageSaysWhereTheTokenIs();
    void pageHasEveryTextFromTheTable();
    void pageSpeaksEnglish();

    void pictureReachesTheCamera();
    void badPictureIsRefusedAndTheConnectionStays_data();
    void badPictureIsRefusedAndTheConnectionStays();
    void picturesBeyondTheRateAreRefused();
    void pictureRateFollowsTheClock();
    void cameraOpensOnlyWhileAPhoneSends();
    void secondPhoneWaitsForTheFirst();
    void cameraProgressReachesThePages();
    void pushedCameraKeepsTheNewestAndStops();

private:
    QString Origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(server->port()); }
    std::unique_ptr<PageClient> OpenPage();

    // One directory for the whole run. Each test writes the same file name into it, which is why
    // cleanup() has to remove the record kept beside the wiring file.
    QTemporaryDir dir;
    std::string wiringPath;
    // Declared before the document, so it outlives the document that was made with its opener.
    testing::DatagramRecorder recorder;
    std::unique_ptr<CLumagridDoc> document;
    std::unique_ptr<commissioning::Desk> desk;
    std::unique_ptr<RemoteServer> server;
};

// Qt Test calls this before each test, and before each row of a table. The order is fixed: the
// desk is made on the loaded document and the server on the desk.
void tst_PhonePage::init() {
    wiringPath = dir.filePath(QStringLiteral("hall.lpx")).toStdString();
    testing::WriteWiringFile(wiringPath, ThreePortSpec());
    document = std::make_unique<CLumagridDoc>(recorder.Opener());
    {
        // LoadWiring is called with the document's state lock held. The block ends the lock before
        // the desk and the server are built on the document.
        const std::lock_guard guard(document->stateLock);
        QVERIFY(document->LoadWiring(wiringPath));
    }
    desk = std::make_unique<commissioning::Desk>(*document);
    desk->OpenRecord();
    QVERIFY(desk->records() != nullptr);
    server = std::make_unique<RemoteServer>(*desk);
    QString error;
    // Port 0 lets the system choose a free port, so tests running side by side do not collide. The
    // tests ask server->port() for the real one.
    QVERIFY2(server->Start(QHostAddress::LocalHost, 0, error), qPrintable(error));
}

// Takes things down in the reverse order of init(), because the server refers to the desk and the
// desk to the document. The record file goes last, once its users are gone; left in place, its
// marks would show up in the next test.
void tst_PhonePage::cleanup() {
    server.reset();
    desk.reset();
    document.reset();
    QFile::remove(QString::fromStdString(wiringPath) + QStringLiteral(".commissioning.sqlite"));
}

std::unique_ptr<PageClient> tst_PhonePage::OpenPage() {
    auto page = std::make_unique<PageClient>(Origin());
    if (!page->Open(server->port(), server->token())) {
        // QVERIFY returns without a value and so cannot be used here; callers check for null
        // instead.
        return nullptr;
    }
    return page;
}

void tst_PhonePage::choosePortAndGoBack() {
    auto page = OpenPage();
    QVERIFY(page);
    page->Send(ChoosePort(1, 2));
    QCOMPARE(PortOf(page->Next(QStringLiteral("state"))), 2);
    // Socket 2 on the page is index 1 in the desk.
    QCOMPARE(desk->CurrentPort()->physicalPort, 1);
    page->Send(Action("walk"));
    // 30 is the number of lights on port 2, so the walk covers the chosen port and no other.
    QCOMPARE(page->Next(QStringLiteral("state")).value(QStringLiteral("count")).toInt(), 30);
    // Now 3 is the current port and 2 the previous one. Going back swaps the two, so two steps
    // back end at 3 again.
    page->Send(ChoosePort(1, 3));
    const QJsonObject third = page->Next(QStringLiteral("state"));
    QCOMPARE(PortOf(third), 3);
    QCOMPARE(third.value(QStringLiteral("mode")).toString(), QStringLiteral("walk")); // the walk follows
    page->Send(Action("back"));
    QCOMPARE(PortOf(page->Next(QStringLiteral("state"))), 2);
    // Back again: the port left is the previous one now.
    page->Send(Action("back"));
    QCOMPARE(PortOf(page->Next(QStringLiteral("state"))), 3);
}

void tst_PhonePage::badPortChoiceIsRefused_data() {
    QTest::addColumn<QJsonObject>("message");
    QTest::addColumn<QString>("error");
    QTest::newRow("no such socket") << ChoosePort(1, 9) << QStringLiteral("没有控制器 1 的端口 9");
    QTest::newRow("no such controller") << ChoosePort(2, 1) << QStringLiteral("没有控制器 2 的端口 1");
    // The page's numbers start at 1, so 0 must not be taken for the first port.
    QTest::newRow("0-based port") << ChoosePort(1, 0) << QStringLiteral("没有控制器 1 的端口 0");
    // The text "2" is not turned into a number; the message is refused for its types before any
    // port is looked up.
    QTest::newRow("port as text") << QJsonObject{{QStringLiteral("action"), QStringLiteral("port")},
                                                 {QStringLiteral("controller"), 1},
                                                 {QStringLiteral("port"), QStringLiteral("2")}}
                                  << QStringLiteral("“port” 需要整数 “controller” 和 “port”");
    QTest::newRow("back before any choice") << Action("back") << QStringLiteral("还没有上一个端口");
}

void tst_PhonePage::badPortChoiceIsRefused() {
    QFETCH(QJsonObject, message);
    QFETCH(QString, error);
    auto page = OpenPage();
    QVERIFY(page);
    // Kept for comparison: a refused message must leave the whole desk state as it was, not just
    // the port.
    const commissioning::DeskState before = desk->State();
    page->Send(message);
    QCOMPARE(page->Next(QStringLiteral("error")).value(QStringLiteral("message")).toString(), error);
    QVERIFY(desk->State() == before);
}

void tst_PhonePage::okMovesOnOnlyToAnUntestedPort() {
    auto page = OpenPage();
    QVERIFY(page);
    page->Send(ChoosePort(1, 2));
    page->Send(QJsonObject{{QStringLiteral("action"), QStringLiteral("fault")},
                           {QStringLiteral("note"), QStringLiteral("dark")}});
    // Goes back to port 1, so that the next untested port in line would be 2 if faults counted as
    // untested.
    page->Send(ChoosePort(1, 1));
    // Several state messages are on their way, so this waits for the newest one to show port 1
    // instead of counting messages.
    QTRY_COMPARE(PortOf(page->LastState()), 1);
    page->Send(Action("ok"));
    // Port 2 is marked (a fault): "正常" skips it.
    QTRY_COMPARE(page->LastState().value(QStringLiteral("ok")).toInt(), 1);
    // From 1 to 3, passing over 2. The mark count was awaited first, so this port is read from a
    // state that already includes the mark.
    QCOMPARE(PortOf(page->LastState()), 3);
    page->Send(Action("ok"));
    QTRY_COMPARE(page->LastState().value(QStringLiteral("ok")).toInt(), 2);
    // Every port is marked: the desk stays where it is.
    QCOMPARE(PortOf(page->LastState()), 3);
    // Two ports are good and one is faulty: none is left untested, which is what complete means
    // here.
    QVERIFY(page->LastState().value(QStringLiteral("complete")).toBool());
}

void tst_PhonePage::stateAndPortsCarryTheThreeWayProgress() {
    auto page = OpenPage();
    QVERIFY(page);
    // Open() read up to the first state and passed over whatever came before it, so the search
    // starts again from the beginning of the list.
    page->seen = 0; // the ports came with the first state
    QJsonObject ports = page->Next(QStringLiteral("ports"));
    QCOMPARE(ports.value(QStringLiteral("ports")).toArray().size(), 3);
    page->Send(ChoosePort(1, 2));
    page->Send(QJsonObject{{QStringLiteral("action"), QStringLiteral("fault")},
                           {QStringLiteral("note"), QStringLiteral("x")}});
    ports = page->Next(QStringLiteral("ports"));
    const QJsonArray list = ports.value(QStringLiteral("ports")).toArray();
    // The list follows the port order from 0, so entry 1 is port 2 and entry 0 is port 1.
    QCOMPARE(list.at(1).toObject().value(QStringLiteral("status")).toString(), QStringLiteral("fault"));
    QCOMPARE(list.at(1).toObject().value(QStringLiteral("count")).toInt(), 30);
    QCOMPARE(list.at(0).toObject().value(QStringLiteral("status")).toString(), QStringLiteral("untested"));
    // The counts travel in the state message, which can arrive after the list of ports, hence the
    // wait.
    QTRY_COMPARE(page->LastState().value(QStringLiteral("fault")).toInt(), 1);
    const QJsonObject state = page->LastState();
    QCOMPARE(state.value(QStringLiteral("ok")).toInt(), 0);
    // Each port is counted in one of the three groups: 0 good + 1 fault + 2 untested = 3 ports.
    QCOMPARE(state.value(QStringLiteral("untested")).toInt(), 2);
    // A fault is marked, not done: the progress is not complete.
    QCOMPARE(state.value(QStringLiteral("complete")).toBool(), false);
}

void tst_PhonePage::markWithAnIdIsAnsweredDone() {
    // The page clears its note field on this answer, and only on it.
    auto page = OpenPage();
    QVERIFY(page);
    page->Send(QJsonObject{{QStringLiteral("action"), QStringLiteral("fault")},
                           {QStringLiteral("note"), QStringLiteral("no data")},
                           {QStringLiteral("id"), QStringLiteral("mark")}});
    QCOMPARE(page->Next(QStringLiteral("done")).value(QStringLiteral("id")).toString(),
             QStringLiteral("mark"));
    // A note of 501 characters is too long. The error carries the same id as the request, so the
    // page can tell which request failed and keep what was typed.
    page->Send(QJsonObject{{QStringLiteral("action"), QStringLiteral("fault")},
                           {QStringLiteral("note"), QString(501, u'x')},
                           {QStringLiteral("id"), QStringLiteral("mark")}});
    QCOMPARE(page->Next(QStringLiteral("error")).value(QStringLiteral("id")).toString(),
             QStringLiteral("mark"));
    page->Send(QJsonObject{{QStringLiteral("action"), QStringLiteral("echo")}, {QStringLiteral("id"), 7}});
    QVERIFY(!page->Next(QStringLiteral("echo")).isEmpty());
    for (qsizetype i = 0; i < page->messages.size(); ++i) {
        QVERIFY(page->messages.at(i).value(QStringLiteral("type")).toString() != QLatin1String("done") ||
                i < page->seen);
    }
    // The refused note has not replaced the first one.
    QCOMPARE(desk->State().note, std::string("no data"));
}

void tst_PhonePage::protocolTakesBytes_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("firstType");
    // The port in the state after the message; 0 means that none is chosen, as at the start of
    // each row.
    QTest::addColumn<int>("port");
    QTest::newRow("choose port 3") << QByteArray(R"({"action":"port","controller":1,"port":3})") << "state"
                                   << 3;
    // No port is chosen yet, so a step begins at the first one.
    QTest::newRow("step starts the walk") << QByteArray(R"({"action":"step","delta":1})") << "state" << 1;
    // With an id the answer comes before the state: the first line is "done" and the last is the
    // state with port 1.
    QTest::newRow("done with an id") << QByteArray(R"({"action":"next","id":1})") << "done" << 1;
    QTest::newRow("not JSON") << QByteArray("\xff\xfe{") << "error" << 0;
    QTest::newRow("nested garbage") << QByteArray(R"({"action":{"a":[1,2]}})") << "error" << 0;
    // Valid JSON, but no light number can hold it. It must be refused before a conversion to int,
    // which C++ leaves undefined for a value out of range.
    QTest::newRow("huge number") << QByteArray(R"({"action":"goto","light":1e300})") << "error" << 0;
    QTest::newRow("number past any integer")
        << QByteArray(R"({"action":"goto","light":70000000000000000000000000000})") << "error" << 0;
    QTest::newRow("negative past any integer")
        << QByteArray(R"({"action":"step","delta":-9e30})") << "error" << 0;
    QTest::newRow("fraction") << QByteArray(R"({"action":"goto","light":2.5})") << "error" << 0;
    QTest::newRow("empty") << QByteArray() << "error" << 0;
}

void tst_PhonePage::protocolTakesBytes() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, firstType);
    QFETCH(int, port);
    // Called without a socket, so that bytes which are not valid text can be tried as well. The
    // desk is the one from init(), new for each row.
    const QByteArray out = HandleMessage(*desk, bytes);
    // The answer holds one JSON object per line. Trimming drops the final line break, which would
    // otherwise make the last entry empty.
    const QList<QByteArray> lines = out.trimmed().split('\n');
    QVERIFY(!lines.isEmpty());
    QCOMPARE(QJsonDocument::fromJson(lines.first()).object().value(QStringLiteral("type")).toString(),
             firstType);
    // The state comes last after an error too, so a page always ends up with the desk's real
    // state.
    const QJsonObject state = QJsonDocument::fromJson(lines.last()).object();
    QCOMPARE(state.value(QStringLiteral("type")).toString(), QStringLiteral("state"));
    QCOMPARE(PortOf(state), port);
}

void tst_PhonePage::unauthorizedPageSaysWhereTheTokenIs_data() {
    QTest::addColumn<QByteArray>("target");
    QTest::newRow("no token") << QByteArray("/");
    QTest::newRow("wrong token") << QByteArray("/?token=0123456789abcdef0123456789abcdef");
    QTest::newRow("WebSocket path without token") << QByteArray("/ws");
}

void tst_PhonePage::unauthorizedPageSaysWhereTheTokenIs() {
    QFETCH(QByteArray, target);
    const RawResponse response = Exchange(server->port(), Get(server->port(), target));
    QCOMPARE(response.status, 401);
    QVERIFY(response.head.toLower().contains("content-type: text/html; charset=utf-8"));
    const QString body = QString::fromUtf8(response.body);
    // Chinese and English stand on the same page, whatever the interface language is. The body is
    // compared as served, so the menu arrow appears in its escaped form, &gt;.
    for (const QString& needed :
         {QStringLiteral("二维码"), QStringLiteral("调试 &gt; 远程控制…"), QStringLiteral("访问码"),
          QStringLiteral("QR code"), QStringLiteral("Commissioning &gt; Remote control…"),
          QStringLiteral("token")}) {
        QVERIFY2(body.contains(needed), qPrintable(needed));
    }
    // The page explains where to find the token but must not contain it, as it goes to someone who
    // has not shown one.
    QVERIFY(!body.contains(server->token()));
    QVERIFY(!response.body.contains("<script"));
}

void tst_PhonePage::pageHasEveryTextFromTheTable() {
    // A small template shows the three replacements: a known key gives its text, an unknown key
    // gives nothing, and the TEXTS mark gives the block of JSON.
    const QByteArray html =
        BuildPage(QByteArrayLiteral("<p>{{next}}</p><p>{{unknownKey}}</p>"
                                    "<script type=\"application/json\">/*TEXTS*/</script>"),
                  {}, {});
    QVERIFY(html.contains("<p>下一个未测端口</p>"));
    QVERIFY(html.contains("<p></p>"));
    // The JSON block cannot be closed by a text.
    QVERIFY(!html.contains("</script></script>"));
    const RawResponse response =
        Exchange(server->port(), Get(server->port(), "/?token=" + server->token().toLatin1()));
    QCOMPARE(response.status, 200);
    // In the real page no placeholder may be left over.
    QVERIFY(!response.body.contains("{{"));
    QVERIFY(response.body.contains("<html lang=\"zh-CN\">"));
}

void tst_PhonePage::pageSpeaksEnglish() {
    // Made before the second server, and kept alive until the end of the test, so the page is both
    // built and fetched in English. The server from init() was started without it.
    const ui::InterfaceLanguage english(ui::Language::English);
    QVERIFY(english.complete());
    RemoteServer englishServer(*desk);
    QString error;
    QVERIFY2(englishServer.Start(QHostAddress::LocalHost, 0, error), qPrintable(error));
    const RawResponse response = Exchange(
        englishServer.port(), Get(englishServer.port(), "/?token=" + englishServer.token().toLatin1()));
    QCOMPARE(response.status, 200);
    const QString page = QString::fromUtf8(response.body);
    QVERIFY(page.contains(QStringLiteral("<html lang=\"en\">")));
    QVERIFY(page.contains(QStringLiteral(">Next untested port<")));
    // 11 is the length of id="texts">, so start is the first character of the JSON, which runs to
    // the next closing tag.
    const qsizetype start = page.indexOf(QStringLiteral("id=\"texts\">")) + 11;
    const QJsonObject texts =
        QJsonDocument::fromJson(
            page.mid(start, page.indexOf(QStringLiteral("</script>"), start) - start).toUtf8())
            .object();
    // Also catches a page without the block: the wrong piece of text would not parse and would
    // give an empty object, and the loop below would then check nothing.
    QVERIFY(!texts.isEmpty());
    for (auto it = texts.begin(); it != texts.end(); ++it) {
        // A value is a text or a list of texts. A list is written out as JSON, so that all of its
        // entries are searched together.
        const QString text = it.value().isString()
                                 ? it.value().toString()
                                 : QString::fromUtf8(QJsonDocument(it.value().toArray()).toJson());
        QVERIFY2(!HasChinese(text), qPrintable(it.key() + QStringLiteral(": ") + text));
    }
    // Nothing Chinese anywhere in the page as served but the script's own comments: the markup's words
    // all come from the table.
    const qsizetype script = page.indexOf(QStringLiteral("<script>"));
    // If there were no plain script tag, left(-1) would give the whole page and the check would
    // become stricter, not weaker.
    QVERIFY2(!HasChinese(page.left(script)), qPrintable(page.left(script)));
}

void tst_PhonePage::pictureReachesTheCamera() {
    auto page = OpenPage();
    QVERIFY(page);
    page->socket.sendBinaryMessage(Jpeg(64, 48));
    // The answer is sent once the picture is taken in, so after it the picture can be read without
    // waiting.
    QCOMPARE(page->Next(QStringLiteral("frame")).value(QStringLiteral("accepted")).toInt(), 1);
    std::string error;
    const std::unique_ptr<camera::CameraSource> source = server->CameraOpener()(error);
    QVERIFY2(source, error.c_str());
    camera::CameraFrame frame;
    QVERIFY2(source->Next(frame, std::chrono::milliseconds(0), error), error.c_str());
    QCOMPARE(frame.picture.cols, 64);
    QCOMPARE(frame.picture.rows, 48);
    // at() takes the row first, then the column. Columns 8 and 56 lie well inside the halves,
    // which meet at column 32, and the loose limits allow for what JPEG does to colours.
    const cv::Vec3b left = frame.picture.at<cv::Vec3b>(24, 8);
    const cv::Vec3b right = frame.picture.at<cv::Vec3b>(24, 56);
    QVERIFY(left[2] > 200 && left[0] < 60);   // red (BGR)
    QVERIFY(right[0] > 200 && right[2] < 60); // blue
}

void tst_PhonePage::badPictureIsRefusedAndTheConnectionStays_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("error");
    const QByteArray good = Jpeg();
    QTest::newRow("text bytes") << QByteArray("hello, camera") << QStringLiteral("相机画面不是 JPEG 图片");
    // The length is given because of the zero bytes at the end: 8 bytes of signature and 4 zeros
    // make 12.
    QTest::newRow("PNG") << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\0", 12)
                         << QStringLiteral("相机画面不是 JPEG 图片");
    QTest::newRow("cut short (no end marker)")
        << good.first(good.size() / 2) << QStringLiteral("相机画面不是 JPEG 图片");
    // Begins and ends as a JPEG does, so it gets past the marker check and fails only in the
    // decoder, with a different message.
    QTest::newRow("markers around garbage")
        << QByteArray("\xff\xd8garbage-garbage\xff\xd9") << QStringLiteral("相机画面无法解码");
    // One byte past the limit, with the right markers at both ends, so that only the size can be
    // the reason for the refusal.
    QByteArray large(PhoneCamera::kMaxFrameBytes + 1, 'x');
    large[0] = '\xff';
    large[1] = '\xd8';
    large[large.size() - 2] = '\xff';
    large[large.size() - 1] = '\xd9';
    QTest::newRow("too large") << large << QStringLiteral("相机画面太大（最多 1024 KiB）");
}

void tst_PhonePage::badPictureIsRefusedAndTheConnectionStays() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, error);
    auto page = OpenPage();
    QVERIFY(page);
    // Set up before anything is sent, so a disconnect at any point in the test is counted.
    QSignalSpy closed(&page->socket, &QWebSocket::disconnected);
    page->socket.sendBinaryMessage(bytes);
    const QJsonObject refusal = page->Next(QStringLiteral("error"), 5000);
    QCOMPARE(refusal.value(QStringLiteral("message")).toString(), error);
    // This flag tells an error about a picture from an error about an action; the rate test below
    // counts refusals by it.
    QVERIFY(refusal.value(QStringLiteral("frame")).toBool());
    QCOMPARE(server->cameraPictures(), std::uint64_t{0});
    std::string reason;
    // A refused picture does not make the phone a sending camera, so there is still nothing to
    // open.
    QVERIFY(!server->CameraOpener()(reason));
    // Still usable: a good picture and a message after it are taken.
    page->socket.sendBinaryMessage(Jpeg());
    // The count is 1, so the refused picture was not counted.
    QCOMPARE(page->Next(QStringLiteral("frame")).value(QStringLiteral("accepted")).toInt(), 1);
    page->Send(ChoosePort(1, 2));
    QCOMPARE(PortOf(page->Next(QStringLiteral("state"))), 2);
    QCOMPARE(closed.count(), 0);
}

void tst_PhonePage::picturesBeyondTheRateAreRefused() {
    auto page = OpenPage();
    QVERIFY(page);
    const QByteArray picture = Jpeg();
    // Ten seconds' worth at once: however slow the machine, most of the volley is over the rate.
    const int sent = 10 * PhoneCamera::kFramesPerSecond;
    for (int i = 0; i < sent; ++i) {
        page->socket.sendBinaryMessage(picture);
    }
    int accepted = 0;
    int refused = 0;
    while (accepted + refused < sent) {
        // No events run between the end of the inner loop and this line, so nothing can arrive
        // unnoticed and each new message is looked at exactly once.
        const auto before = page->messages.size();
        QTRY_VERIFY(page->messages.size() > before);
        for (auto i = before; i < page->messages.size(); ++i) {
            const QJsonObject message = page->messages.at(i);
            accepted += message.value(QStringLiteral("type")).toString() == QLatin1String("frame") ? 1 : 0;
            if (message.value(QStringLiteral("frame")).toBool()) {
                QCOMPARE(message.value(QStringLiteral("message")).toString(),
                         QStringLiteral("相机画面太多（每秒最多 15 张）"));
                ++refused;
            }
        }
    }
    // Every picture got its answer; the burst went through, the rest of the volley was refused.
    QVERIFY2(accepted >= 2 * PhoneCamera::kFramesPerSecond, qPrintable(QString::number(accepted)));
    QVERIFY(refused > 0);
    // The server's own count agrees with the answers that the page received.
    QCOMPARE(server->cameraPictures(), static_cast<std::uint64_t>(accepted));
    // The loop above read the list directly, so Next has to be told to start after it.
    page->seen = static_cast<int>(page->messages.size());
    page->Send(QJsonObject{{QStringLiteral("action"), QStringLiteral("echo")}, {QStringLiteral("id"), 1}});
    QVERIFY(!page->Next(QStringLiteral("echo")).isEmpty());
}

void tst_PhonePage::pictureRateFollowsTheClock() {
    // The frame budget on the caller's clock: a burst of twice the rate, then the rate.
    PhoneCamera camera;
    RateBucket bucket;
    const QByteArray picture = Jpeg();
    // Only its address is passed, the same in each call, so all the pictures come from one sender.
    const int sender = 0;
    for (int i = 0; i < 2 * PhoneCamera::kFramesPerSecond; ++i) {
        QVERIFY(camera.Take(&sender, bucket, picture, 1000).isEmpty());
    }
    QCOMPARE(camera.Take(&sender, bucket, picture, 1000), QStringLiteral("相机画面太多（每秒最多 15 张）"));
    // 1000 / 15 is 66 in whole numbers, and one more makes 67 ms. That earns 67 * 15 / 1000 =
    // 1.005 pictures, while 66 ms would earn only 0.99.
    QCOMPARE(camera.Take(&sender, bucket, picture, 1000 + 1000 / PhoneCamera::kFramesPerSecond + 1),
             QString());
    // At the same instant the one picture earned is already spent.
    QVERIFY(
        !camera.Take(&sender, bucket, picture, 1000 + 1000 / PhoneCamera::kFramesPerSecond + 1).isEmpty());
    // With budget to spare, what is not a picture is still refused and counts for nothing.
    QVERIFY(!camera.Take(&sender, bucket, QByteArray("junk"), 5000).isEmpty());
    // 30 from the burst and 1 earned later make 31; neither the refused pictures nor the junk are
    // in it.
    QCOMPARE(camera.accepted(), std::uint64_t{2 * PhoneCamera::kFramesPerSecond + 1});
}

void tst_PhonePage::cameraOpensOnlyWhileAPhoneSends() {
    // The same opener is used throughout: it looks at the server's present state on each call, so
    // its answer changes as the phone starts and stops.
    const camera::CameraOpener opener = server->CameraOpener();
    std::string error;
    QVERIFY(!opener(error));
    QCOMPARE(error, std::string("no phone camera connected"));
    auto page = OpenPage();
    QVERIFY(page);
    // Emptied so that the next comparison cannot pass on the text left by the first attempt.
    error.clear();
    QVERIFY(!opener(error)); // connected, but its camera sends nothing
    QCOMPARE(error, std::string("no phone camera connected"));
    page->socket.sendBinaryMessage(Jpeg());
    QVERIFY(!page->Next(QStringLiteral("frame")).isEmpty());
    std::unique_ptr<camera::CameraSource> source = opener(error);
    QVERIFY(source);
    camera::CameraFrame frame;
    QVERIFY(source->Next(frame, std::chrono::milliseconds(0), error));
    // The page stops its camera: the open source ends, and nothing opens until a page sends again.
    page->Send(
        QJsonObject{{QStringLiteral("action"), QStringLiteral("camera")}, {QStringLiteral("on"), false}});
    // The page waits for no answer to this message, so the opener is tried again until the server
    // has handled it.
    QTRY_VERIFY(!opener(error));
    QVERIFY(!source->Next(frame, std::chrono::milliseconds(0), error));
    QCOMPARE(error, std::string("the phone camera stopped"));
    page->socket.sendBinaryMessage(Jpeg());
    QVERIFY(!page->Next(QStringLiteral("frame")).isEmpty());
    // The ended source does not come back to life; after a stop a new one has to be opened.
    source = opener(error);
    QVERIFY(source);
    // The server stops: the source ends, the opener says so.
    server->Stop();
    // The picture sent before the source was opened has not been read, yet Next gives false: after
    // a stop no waiting picture is handed out.
    QVERIFY(!source->Next(frame, std::chrono::milliseconds(0), error));
    QVERIFY(!opener(error));
}

void tst_PhonePage::secondPhoneWaitsForTheFirst() {
    auto first = OpenPage();
    auto second = OpenPage();
    QVERIFY(first && second);
    // The phone whose picture is taken first holds the camera; being connected is not enough.
    first->socket.sendBinaryMessage(Jpeg());
    QVERIFY(!first->Next(QStringLiteral("frame")).isEmpty());
    second->socket.sendBinaryMessage(Jpeg());
    QCOMPARE(second->Next(QStringLiteral("error")).value(QStringLiteral("message")).toString(),
             QStringLiteral("另一部手机的相机正在使用"));
    // The first goes: the second's pictures are taken.
    QSignalSpy gone(server.get(), &RemoteServer::clientsChanged);
    first->socket.close();
    // Waits until the server has noticed the close. Before that the first phone still holds the
    // camera, and the second would be refused again.
    QVERIFY(gone.wait(3000));
    second->socket.sendBinaryMessage(Jpeg());
    QVERIFY(!second->Next(QStringLiteral("frame")).isEmpty());
}

void tst_PhonePage::cameraProgressReachesThePages() {
    auto page = OpenPage();
    QVERIFY(page);
    server->TellCameraProgress(3, 12);
    const QJsonObject progress = page->Next(QStringLiteral("camera"));
    QCOMPARE(progress.value(QStringLiteral("done")).toInt(), 3);
    QCOMPARE(progress.value(QStringLiteral("total")).toInt(), 12);
    // A total of 0 is passed on like any other, so the pages hear of it too.
    server->TellCameraProgress(0, 0);
    QCOMPARE(page->Next(QStringLiteral("camera")).value(QStringLiteral("total")).toInt(), 0);
}

void tst_PhonePage::pushedCameraKeepsTheNewestAndStops() {
    camera::PushedCamera pictures;
    std::string error;
    for (int i = 0; i < 2 * static_cast<int>(camera::PushedCamera::kKeep); ++i) {
        // Each picture has its own width, 10, 12, 14 and so on, by which it can be recognised when
        // it is read back.
        const QByteArray jpeg = Jpeg(10 + 2 * i, 8);
        QVERIFY(pictures.Push(
            {reinterpret_cast<const std::uint8_t*>(jpeg.data()), static_cast<std::size_t>(jpeg.size())},
            error));
    }
    // Nobody reads, so once kKeep pictures are held each further one pushes out the oldest. Push
    // still reports success for the new one.
    QCOMPARE(pictures.dropped(), std::uint64_t{camera::PushedCamera::kKeep});
    camera::CameraFrame frame;
    QVERIFY(pictures.Next(frame, std::chrono::milliseconds(0), error));
    // Pictures 0 to kKeep - 1 are gone, so the first one read has index kKeep, and its width
    // follows from that.
    QCOMPARE(frame.picture.cols, 10 + 2 * static_cast<int>(camera::PushedCamera::kKeep)); // the oldest kept
    // A reader waiting on another thread is woken by Stop.
    camera::CameraFrame waited;
    bool got = true;
    std::string waitError;
    std::thread reader([&]() {
        // Empties the queue without waiting, so that the long Next after it finds nothing and has
        // to wait.
        while (pictures.Next(waited, std::chrono::milliseconds(0), waitError)) {
        }
        got = pictures.Next(waited, std::chrono::seconds(30), waitError);
    });
    // Gives the thread time to reach its wait. If Stop() comes first after all, Next still returns
    // false with the same message, so the result does not depend on timing.
    QTest::qWait(50);
    pictures.Stop();
    // got and waitError are written by the other thread without a lock, so they may be read only
    // after the join.
    reader.join();
    QVERIFY(!got);
    // The text shows that Stop() ended the wait and not the 30 seconds running out.
    QCOMPARE(waitError, std::string("the phone camera stopped"));
    const QByteArray jpeg = Jpeg();
    // After Stop() a good picture is refused as well.
    QVERIFY(!pictures.Push(
        {reinterpret_cast<const std::uint8_t*>(jpeg.data()), static_cast<std::size_t>(jpeg.size())}, error));
}

QTEST_MAIN(tst_PhonePage)
#include "tst_phone_page.moc"
