// The phone page's server over real loopback sockets: who may talk to it, what it refuses, and that the
// pages and the desk follow each other.
// ctest-label: threaded
#include "remote_client.h"

#include "document/lumagrid_doc.h"
#include "recording_sink.h"
#include "remote/qr_image.h"
#include "remote/remote_dialog.h"
#include "remote/remote_option.h"
#include "remote/remote_server.h"
#include "remote/session_desk.h"
#include "wiring_builder.h"

#include <QComboBox>
#include <QJsonDocument>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <mutex>

using namespace lumagrid;
using namespace lumagrid::remote;
using namespace lumagrid::remote::test;

namespace {

// One controller: an RGB port of 12 lights at socket 1 and one of 30 at socket 2.
testing::WiringSpec TwoPortSpec() {
    testing::WiringSpec spec;
    spec.width = 32;
    spec.height = 4;
    testing::PortSpec first;
    first.lights = testing::RowOfLights(12, 0, 0, spec.width);
    testing::PortSpec second;
    second.lights = testing::RowOfLights(30, 0, 1, spec.width);
    spec.controllers = {testing::ControllerSpec{{'A'}, {first, second}}};
    return spec;
}

QJsonObject Action(const char* action) {
    return QJsonObject{{QStringLiteral("action"), QString::fromLatin1(action)}};
}

} // namespace

class tst_RemoteServer : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void pageNeedsTheToken_data();
    void pageNeedsTheToken();
    void pageCarriesAStrictPolicy();
    void badRequestsAreRefused_data();
    void badRequestsAreRefused();
    void handshakeNeedsTokenAndOrigin_data();
    void handshakeNeedsTokenAndOrigin();
    void badMessagesGetAnErrorAndChangeNothing_data();
    void badMessagesGetAnErrorAndChangeNothing();
    void oversizedMessageClosesOnlyThatPage();
    void messageFloodIsThrottled();
    void requestFloodIsThrottled();
    void pagesAndDeskFollowEachOther();
    void markOkIsRecorded();
    void stopClosesEveryConnection();
    void eachStartHasANewToken();
    void takenPortIsReported();
    void remoteOption_data();
    void remoteOption();
    void tokensCompare_data();
    void tokensCompare();
    void dialogStartsAndStops();

private:
    QString Origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(server->port()); }
    QByteArray TokenQuery() const { return "/?token=" + server->token().toLatin1(); }

    QTemporaryDir dir;
    std::string wiringPath;
    testing::DatagramRecorder recorder;
    std::unique_ptr<CLumagridDoc> document;
    std::unique_ptr<SessionDesk> desk;
    std::unique_ptr<RemoteServer> server;
};

void tst_RemoteServer::init() {
    wiringPath = dir.filePath(QStringLiteral("hall.lpx")).toStdString();
    testing::WriteWiringFile(wiringPath, TwoPortSpec());
    document = std::make_unique<CLumagridDoc>(recorder.Opener());
    {
        const std::lock_guard guard(document->stateLock);
        QVERIFY(document->LoadWiring(wiringPath));
    }
    desk = std::make_unique<SessionDesk>(*document);
    desk->OnWiringLoaded(wiringPath);
    server = std::make_unique<RemoteServer>(*desk);
    QString error;
    QVERIFY2(server->Start(QHostAddress::LocalHost, 0, error), qPrintable(error));
}

void tst_RemoteServer::cleanup() {
    server.reset();
    desk.reset();
    document.reset();
    QFile::remove(QString::fromStdString(wiringPath) + QStringLiteral(".commissioning.sqlite"));
}

void tst_RemoteServer::pageNeedsTheToken_data() {
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<int>("status");
    QTest::newRow("no token") << QByteArray("/") << 401;
    QTest::newRow("empty token") << QByteArray("/?token=") << 401;
    QTest::newRow("wrong token") << QByteArray("/?token=0123456789abcdef0123456789abcdef") << 401;
    QTest::newRow("short token") << QByteArray("/?token=0123") << 401;
    QTest::newRow("unknown path without token") << QByteArray("/etc/passwd") << 401;
    QTest::newRow("path climbing without token") << QByteArray("/../../etc/passwd") << 401;
    QTest::newRow("right token") << QByteArray("TOKEN") << 200;
    QTest::newRow("right token, other path") << QByteArray("/page.js?token=TOKEN") << 404;
}

void tst_RemoteServer::pageNeedsTheToken() {
    QFETCH(QByteArray, target);
    QFETCH(int, status);
    target.replace("TOKEN", target == "TOKEN" ? TokenQuery() : server->token().toLatin1());
    const DeskState before = desk->State();
    const RawResponse response = Exchange(server->port(), Get(server->port(), target));
    QCOMPARE(response.status, status);
    QVERIFY(desk->State() == before);
    if (status == 200) {
        QVERIFY(response.body.contains("已验证"));
    } else {
        QVERIFY(!response.body.contains("<script"));
    }
}

void tst_RemoteServer::pageCarriesAStrictPolicy() {
    const RawResponse response = Exchange(server->port(), Get(server->port(), TokenQuery()));
    QCOMPARE(response.status, 200);
    const QByteArray head = response.head.toLower();
    QVERIFY(head.contains("content-security-policy: default-src 'none'; script-src 'sha256-"));
    QVERIFY(!head.contains("unsafe-inline"));
    QVERIFY(head.contains("connect-src ws://127.0.0.1:" + QByteArray::number(server->port()) + ";"));
    QVERIFY(head.contains("referrer-policy: no-referrer"));
    QVERIFY(head.contains("x-frame-options: deny"));
    // Nothing from outside: no address of another server anywhere in the page.
    QVERIFY(!response.body.contains("http://"));
    QVERIFY(!response.body.contains("https://"));
    QVERIFY(!response.body.contains("src="));
}

void tst_RemoteServer::badRequestsAreRefused_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");
    const QByteArray host = "Host: 127.0.0.1:PORT\r\n";
    QTest::newRow("head over 8 KiB") << "GET /?token=TOKEN HTTP/1.1\r\n" + host +
                                            "X-Filler: " + QByteArray(9000, 'a') + "\r\n\r\n"
                                     << 431;
    QTest::newRow("body over 4 KiB") << "POST /?token=TOKEN HTTP/1.1\r\n" + host +
                                            "Content-Length: 100000\r\n\r\n" + QByteArray(1000, 'x')
                                     << 413;
    QTest::newRow("chunked body") << "POST /?token=TOKEN HTTP/1.1\r\n" + host +
                                         "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n"
                                  << 411;
    QTest::newRow("not HTTP") << QByteArray("HELLO THERE\r\n\r\n") << 400;
    QTest::newRow("small POST") << "POST /?token=TOKEN HTTP/1.1\r\n" + host + "Content-Length: 2\r\n\r\n{}"
                                << 405;
    QTest::newRow("host name instead of the address")
        << QByteArray("GET /?token=TOKEN HTTP/1.1\r\nHost: lights.example:PORT\r\n\r\n") << 403;
    QTest::newRow("page of another origin")
        << "GET /?token=TOKEN HTTP/1.1\r\n" + host + "Origin: http://evil.example\r\n\r\n"
        << 403;
    QTest::newRow("cross-site fetch")
        << "GET /?token=TOKEN HTTP/1.1\r\n" + host + "Sec-Fetch-Site: cross-site\r\n\r\n"
        << 403;
}

void tst_RemoteServer::badRequestsAreRefused() {
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    request.replace("TOKEN", server->token().toLatin1()).replace("PORT", QByteArray::number(server->port()));
    const DeskState before = desk->State();
    QCOMPARE(Exchange(server->port(), request).status, status);
    QVERIFY(desk->State() == before);
    // The server goes on serving.
    QCOMPARE(Exchange(server->port(), Get(server->port(), TokenQuery())).status, 200);
}

void tst_RemoteServer::handshakeNeedsTokenAndOrigin_data() {
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QByteArray>("origin");
    QTest::addColumn<int>("status");
    QTest::newRow("no token") << QByteArray("/ws") << QByteArray("SELF") << 401;
    QTest::newRow("wrong token") << QByteArray("/ws?token=ffffffffffffffffffffffffffffffff")
                                 << QByteArray("SELF") << 401;
    QTest::newRow("page of another origin")
        << QByteArray("/ws?token=TOKEN") << QByteArray("http://evil.example") << 403;
    QTest::newRow("page served from a file") << QByteArray("/ws?token=TOKEN") << QByteArray("null") << 403;
    QTest::newRow("own page") << QByteArray("/ws?token=TOKEN") << QByteArray("SELF") << 101;
}

void tst_RemoteServer::handshakeNeedsTokenAndOrigin() {
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, origin);
    QFETCH(int, status);
    target.replace("TOKEN", server->token().toLatin1());
    origin.replace("SELF", Origin().toLatin1());
    const QByteArray request =
        "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(server->port()) +
        "\r\nOrigin: " + origin +
        "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
        "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n";
    const DeskState before = desk->State();
    QCOMPARE(Exchange(server->port(), request).status, status);
    QTest::qWait(50);
    QVERIFY(desk->State() == before);
}

void tst_RemoteServer::badMessagesGetAnErrorAndChangeNothing_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("says");
    QTest::newRow("not JSON") << QStringLiteral("{\"action\": \"step\",") << QStringLiteral("JSON");
    QTest::newRow("JSON array") << QStringLiteral("[1, 2, 3]") << QStringLiteral("JSON");
    QTest::newRow("empty") << QString() << QStringLiteral("JSON");
    QTest::newRow("no action") << QStringLiteral("{\"delta\": 1}") << QStringLiteral("未知的操作");
    QTest::newRow("unknown action") << QStringLiteral("{\"action\": \"format-disk\"}")
                                    << QStringLiteral("未知的操作：format-disk");
    QTest::newRow("step without delta")
        << QStringLiteral("{\"action\": \"step\"}") << QStringLiteral("delta");
    QTest::newRow("step by text") << QStringLiteral("{\"action\": \"step\", \"delta\": \"1\"}")
                                  << QStringLiteral("delta");
    QTest::newRow("step by a fraction")
        << QStringLiteral("{\"action\": \"step\", \"delta\": 0.5}") << QStringLiteral("delta");
    QTest::newRow("light beyond the port") << QStringLiteral("{\"action\": \"goto\", \"light\": 13}")
                                           << QStringLiteral("灯 13 超出端口范围（1–12）");
    QTest::newRow("light zero") << QStringLiteral("{\"action\": \"goto\", \"light\": 0}")
                                << QStringLiteral("超出端口范围");
    QTest::newRow("light huge") << QStringLiteral("{\"action\": \"goto\", \"light\": 1e300}")
                                << QStringLiteral("light");
    QTest::newRow("unknown pattern") << QStringLiteral("{\"action\": \"pattern\", \"pattern\": \"strobe\"}")
                                     << QStringLiteral("未知的图案");
    QTest::newRow("note too long")
        << QStringLiteral("{\"action\": \"fault\", \"note\": \"%1\"}").arg(QString(600, u'x'))
        << QStringLiteral("备注太长");
}

void tst_RemoteServer::badMessagesGetAnErrorAndChangeNothing() {
    QFETCH(QString, text);
    QFETCH(QString, says);
    PageClient page(Origin());
    QVERIFY(page.Open(server->port(), server->token()));
    page.Send(Action("walk"));
    QCOMPARE(page.Next(QStringLiteral("state")).value(QStringLiteral("light")).toInt(), 1);
    const DeskState before = desk->State();
    page.SendText(text);
    const QJsonObject error = page.Next(QStringLiteral("error"));
    QVERIFY2(error.value(QStringLiteral("message")).toString().contains(says),
             qPrintable(error.value(QStringLiteral("message")).toString()));
    QVERIFY(desk->State() == before);
    // The page goes on working.
    page.Send(QJsonObject{{QStringLiteral("action"), QStringLiteral("step")}, {QStringLiteral("delta"), 2}});
    QCOMPARE(page.Next(QStringLiteral("state")).value(QStringLiteral("light")).toInt(), 3);
}

void tst_RemoteServer::oversizedMessageClosesOnlyThatPage() {
    PageClient big(Origin());
    PageClient other(Origin());
    QVERIFY(big.Open(server->port(), server->token()));
    QVERIFY(other.Open(server->port(), server->token()));
    QSignalSpy closed(&big.socket, &QWebSocket::disconnected);
    big.SendText(QStringLiteral("{\"action\": \"fault\", \"note\": \"%1\"}").arg(QString(20000, u'x')));
    QVERIFY(closed.wait(3000));
    QCOMPARE(big.socket.closeCode(), QWebSocketProtocol::CloseCodeTooMuchData);
    QCOMPARE(desk->State().status, QStringLiteral("untested"));
    other.Send(Action("walk"));
    QCOMPARE(other.Next(QStringLiteral("state")).value(QStringLiteral("mode")).toString(),
             QStringLiteral("walk"));
}

void tst_RemoteServer::messageFloodIsThrottled() {
    PageClient page(Origin());
    QVERIFY(page.Open(server->port(), server->token()));
    page.Send(Action("walk"));
    QVERIFY(!page.Next(QStringLiteral("state")).isEmpty());
    const QJsonObject step{{QStringLiteral("action"), QStringLiteral("step")}, {QStringLiteral("delta"), 0}};
    for (int i = 0; i < 2000; ++i) {
        page.Send(step);
    }
    const QJsonObject error = page.Next(QStringLiteral("error"));
    QVERIFY(error.value(QStringLiteral("message")).toString().contains(QStringLiteral("消息太多")));
    // Once the flood has passed the page is served again.
    QTest::qWait(1500);
    page.Send(QJsonObject{{QStringLiteral("action"), QStringLiteral("echo")}, {QStringLiteral("id"), 7}});
    QCOMPARE(page.Next(QStringLiteral("echo"), 5000).value(QStringLiteral("id")).toInt(), 7);
}

void tst_RemoteServer::requestFloodIsThrottled() {
    int refused = 0;
    for (int i = 0; i < 80; ++i) {
        const int status = Exchange(server->port(), Get(server->port(), TokenQuery())).status;
        QVERIFY(status == 200 || status == 429);
        refused += status == 429 ? 1 : 0;
    }
    QVERIFY(refused > 0);
    QTest::qWait(1100);
    QCOMPARE(Exchange(server->port(), Get(server->port(), TokenQuery())).status, 200);
}

void tst_RemoteServer::pagesAndDeskFollowEachOther() {
    PageClient first(Origin());
    PageClient second(Origin());
    QVERIFY(first.Open(server->port(), server->token()));
    QVERIFY(second.Open(server->port(), server->token()));
    QCOMPARE(server->clientCount(), 2);
    first.Send(Action("walk"));
    first.Send(QJsonObject{{QStringLiteral("action"), QStringLiteral("step")}, {QStringLiteral("delta"), 3}});
    QTRY_COMPARE_WITH_TIMEOUT(second.LastState().value(QStringLiteral("light")).toInt(), 4, 2000);
    QCOMPARE(desk->session().light(), 4);
    // A change made at the laptop reaches every page.
    desk->Step(5);
    QTRY_COMPARE_WITH_TIMEOUT(first.LastState().value(QStringLiteral("light")).toInt(), 9, 2000);
    QTRY_COMPARE_WITH_TIMEOUT(second.LastState().value(QStringLiteral("light")).toInt(), 9, 2000);
    QCOMPARE(second.LastState().value(QStringLiteral("count")).toInt(), 12);
    first.Send(Action("last"));
    QTRY_COMPARE_WITH_TIMEOUT(second.LastState().value(QStringLiteral("light")).toInt(), 12, 2000);
    first.Send(QJsonObject{{QStringLiteral("action"), QStringLiteral("pattern")},
                           {QStringLiteral("pattern"), QStringLiteral("count-bands")}});
    QTRY_COMPARE_WITH_TIMEOUT(second.LastState().value(QStringLiteral("pattern")).toString(),
                              QStringLiteral("count-bands"), 2000);
}

void tst_RemoteServer::markOkIsRecorded() {
    PageClient page(Origin());
    QVERIFY(page.Open(server->port(), server->token()));
    QCOMPARE(page.LastState().value(QStringLiteral("total")).toInt(), 2);
    page.Send(Action("walk"));
    page.Send(Action("ok"));
    QTRY_COMPARE_WITH_TIMEOUT(page.LastState().value(QStringLiteral("verified")).toInt(), 1, 2000);
    const auto record = desk->records()->Get(0, 0);
    QVERIFY(record.has_value());
    QCOMPARE(record->status, commissioning::PortStatus::Ok);
    page.Send(Action("next"));
    QTRY_COMPARE_WITH_TIMEOUT(page.LastState().value(QStringLiteral("port")).toInt(), 2, 2000);
    page.Send(QJsonObject{{QStringLiteral("action"), QStringLiteral("fault")},
                          {QStringLiteral("note"), QStringLiteral("light 17 dark")}});
    QTRY_COMPARE_WITH_TIMEOUT(page.LastState().value(QStringLiteral("verified")).toInt(), 2, 2000);
    QCOMPARE(desk->records()->Get(0, 1)->note, std::string("light 17 dark"));
    page.Send(Action("next"));
    QCOMPARE(page.Next(QStringLiteral("error")).value(QStringLiteral("message")).toString(),
             QStringLiteral("所有端口都已测试"));
}

void tst_RemoteServer::stopClosesEveryConnection() {
    PageClient first(Origin());
    PageClient second(Origin());
    QVERIFY(first.Open(server->port(), server->token()));
    QVERIFY(second.Open(server->port(), server->token()));
    const quint16 port = server->port();
    QSignalSpy firstClosed(&first.socket, &QWebSocket::disconnected);
    QSignalSpy secondClosed(&second.socket, &QWebSocket::disconnected);
    server->Stop();
    QTRY_COMPARE_WITH_TIMEOUT(firstClosed.size(), 1, 3000);
    QTRY_COMPARE_WITH_TIMEOUT(secondClosed.size(), 1, 3000);
    QVERIFY(!server->isListening());
    QVERIFY(server->url().isEmpty());
    QCOMPARE(Exchange(port, Get(port, "/"), 500).status, 0);
}

void tst_RemoteServer::eachStartHasANewToken() {
    const QString firstToken = server->token();
    QCOMPARE(firstToken.size(), 32);
    QVERIFY(QByteArray::fromHex(firstToken.toLatin1()).toHex() == firstToken.toLatin1());
    QString error;
    QVERIFY(server->Start(QHostAddress::LocalHost, 0, error));
    QVERIFY(server->token() != firstToken);
    QCOMPARE(Exchange(server->port(), Get(server->port(), "/?token=" + firstToken.toLatin1())).status, 401);
    QVERIFY(server->url().endsWith(QStringLiteral("/?token=") + server->token()));
}

void tst_RemoteServer::takenPortIsReported() {
    RemoteServer second(*desk);
    QString error;
    QVERIFY(!second.Start(QHostAddress::LocalHost, server->port(), error));
    QVERIFY2(error.contains(QString::number(server->port())), qPrintable(error));
    QVERIFY(!second.isListening());
    QCOMPARE(Exchange(server->port(), Get(server->port(), TokenQuery())).status, 200);
}

void tst_RemoteServer::remoteOption_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("port");
    QTest::newRow("port alone") << QStringLiteral("8020") << true << QString() << 8020;
    QTest::newRow("address and port")
        << QStringLiteral("192.168.1.20:8020") << true << QStringLiteral("192.168.1.20") << 8020;
    QTest::newRow("port zero") << QStringLiteral("0") << false << QString() << 0;
    QTest::newRow("port too large") << QStringLiteral("65536") << false << QString() << 0;
    QTest::newRow("not a number") << QStringLiteral("http") << false << QString() << 0;
    QTest::newRow("trailing letters") << QStringLiteral("8020x") << false << QString() << 0;
    QTest::newRow("empty") << QString() << false << QString() << 0;
    QTest::newRow("short address") << QStringLiteral("1.2.3:80") << false << QString() << 0;
    QTest::newRow("host name") << QStringLiteral("laptop:80") << false << QString() << 0;
    QTest::newRow("negative") << QStringLiteral("-80") << false << QString() << 0;
}

void tst_RemoteServer::remoteOption() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QString, address);
    QFETCH(int, port);
    std::string error;
    const auto endpoint = ParseRemoteEndpoint(text.toStdString(), error);
    QCOMPARE(endpoint.has_value(), valid);
    QCOMPARE(error.empty(), valid);
    if (valid) {
        QCOMPARE(endpoint->address.isNull() ? QString() : endpoint->address.toString(), address);
        QCOMPARE(int(endpoint->port), port);
    }
    // The option is taken out of the command line, the rest stays in order.
    QByteArray program("lumagrid"), option("--remote"), value = text.toUtf8(), file("hall.lpx");
    char* argv[] = {program.data(), option.data(), value.data(), file.data(), nullptr};
    int argc = 4;
    bool found = false;
    error.clear();
    const auto taken = TakeRemoteOption(argc, argv, found, error);
    QVERIFY(found);
    QCOMPARE(taken.has_value(), valid);
    QCOMPARE(argc, 2);
    QCOMPARE(QByteArray(argv[1]), QByteArray("hall.lpx"));
}

void tst_RemoteServer::tokensCompare_data() {
    QTest::addColumn<QByteArray>("given");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<bool>("equal");
    QTest::newRow("same") << QByteArray("00ff") << QByteArray("00ff") << true;
    QTest::newRow("last differs") << QByteArray("00fe") << QByteArray("00ff") << false;
    QTest::newRow("first differs") << QByteArray("10ff") << QByteArray("00ff") << false;
    QTest::newRow("prefix") << QByteArray("00") << QByteArray("00ff") << false;
    QTest::newRow("longer") << QByteArray("00ff00") << QByteArray("00ff") << false;
    QTest::newRow("both empty") << QByteArray() << QByteArray() << false;
}

void tst_RemoteServer::tokensCompare() {
    QFETCH(QByteArray, given);
    QFETCH(QByteArray, expected);
    QFETCH(bool, equal);
    QCOMPARE(TokensEqual(given, expected), equal);
}

void tst_RemoteServer::dialogStartsAndStops() {
    server->Stop();
    QTcpServer probe; // a free port for the dialog
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    probe.close();
    RemoteDialog dialog(*server, {QStringLiteral("127.0.0.1")}, QStringLiteral("127.0.0.1"));
    QCOMPARE(dialog.portBox()->value(), 8020);
    QCOMPARE(dialog.addressBox()->currentText(), QStringLiteral("127.0.0.1"));
    dialog.portBox()->setValue(port);
    dialog.startStopButton()->click();
    QVERIFY(server->isListening());
    QCOMPARE(dialog.urlLabel()->text(), server->url());
    QVERIFY(dialog.urlLabel()->text().startsWith(QStringLiteral("http://127.0.0.1:%1/?token=").arg(port)));
    QVERIFY(!dialog.qrLabel()->pixmap().isNull());
    QVERIFY(!dialog.addressBox()->isEnabled());
    dialog.startStopButton()->click();
    QVERIFY(!server->isListening());
    QCOMPARE(dialog.urlLabel()->text(), QStringLiteral("远程控制未启动"));
    // A refused address is said in the dialog.
    dialog.addressBox()->setEditText(QStringLiteral("lights.example"));
    dialog.startStopButton()->click();
    QVERIFY(!server->isListening());
    QVERIFY(!dialog.messageLabel()->text().isEmpty());
    // The QR code's size follows the address's length: a version 3-4 symbol with its quiet zone.
    const QImage code =
        QrImage(QStringLiteral("http://192.168.100.200:8020/?token=0123456789abcdef0123456789abcdef"), 1);
    QVERIFY(code.width() >= 29 + 8 && code.width() <= 41 + 8);
    QCOMPARE(code.pixel(0, 0), qRgb(255, 255, 255));
    QCOMPARE(code.pixel(4, 4), qRgb(0, 0, 0)); // the finder pattern's corner
}

QTEST_MAIN(tst_RemoteServer)
#include "tst_remote_server.moc"
