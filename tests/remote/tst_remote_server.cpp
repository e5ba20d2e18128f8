// The phone page's server over real loopback sockets: who may talk to it, what it refuses, and that the
// pages and the desk follow each other.
// ctest-label: threaded
#include "remote_client.h"

#include "commissioning/desk.h"
#include "document/lumagrid_doc.h"
#include "recording_sink.h"
#include "remote/qr_image.h"
#include "remote/remote_dialog.h"
#include "remote/remote_option.h"
#include "remote/remote_server.h"
#include "remote/walk_coalescer.h"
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
    // The tests count on these sizes. Twelve lights make 12 the light where a walk on the first
    // port is clamped and 13 the first one refused, and two ports are what the pages see as a
    // total of 2.
    return testing::PortsInRows(32, 4, {12, 30});
}

QJsonObject Action(const char* action) {
    return QJsonObject{{QStringLiteral("action"), QString::fromLatin1(action)}};
}

// For a whole number of lights, negative to go back. The desk side clamps the result to the port,
// so a step past either end is a valid message and not an error.
QJsonObject StepBy(int delta) {
    return QJsonObject{{QStringLiteral("action"), QStringLiteral("step")}, {QStringLiteral("delta"), delta}};
}

// A WebSocket handshake as a browser sends it.
QByteArray Handshake(quint16 port, const QByteArray& target, const QByteArray& origin,
                     const QByteArray& host = {}) {
    // With no host given the head names the server's own address and port. A host that is given
    // goes in as it stands, so it has to carry its own port.
    const QByteArray hostLine = host.isEmpty() ? "127.0.0.1:" + QByteArray::number(port) : host;
    // The key can be the same each time because the tests look at the status of the answer, not at
    // the accept value derived from the key. The empty line at the end closes the head; without it
    // the server would go on waiting for more headers.
    return "GET " + target + " HTTP/1.1\r\nHost: " + hostLine + "\r\nOrigin: " + origin +
           "\r\nUpgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
           "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n\r\n";
}

} // namespace

// Each test function, and each row of a table, runs against a fresh document, desk and server on a
// port of its own. What one row does to the desk, its record or the request limits therefore does
// not reach the next.
class tst_RemoteServer : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before every test function and every data row, and cleanup() after it. A
    // failed check in here keeps the test function itself from running.
    void init();
    void cleanup();

    // A slot ending in _data fills the table for the slot of the same name. Qt Test runs it before
    // init(), when there is no server yet, so the rows can't hold the real token or port. They
    // hold the words TOKEN, PORT and SELF instead, and the test replaces them.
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

    void requestHeadIsParsed_data();
    void requestHeadIsParsed();
    void requestIsJudged_data();
    void requestIsJudged();
    void everyRequestOfAConnectionIsJudged_data();
    void everyRequestOfAConnectionIsJudged();
    void placesComeBackWhateverClientsDo();
    void idleConnectionsDoNotLockTheOwnerOut();
    void idleConnectionIsClosed();
    void walkMovesOfOnePeriodAreMerged_data();
    void walkMovesOfOnePeriodAreMerged();
    void stepsFromPhonesPaintOncePerPeriod();

private:
    // Built anew at each call, since the system picks another port whenever the server starts on
    // port 0. This is the origin a browser would send for the server's own page.
    QString Origin() const { return QStringLiteral("http://127.0.0.1:%1").arg(server->port()); }
    // The target of the page itself. Like the origin it must not be kept across a Start(), which
    // makes a new token.
    QByteArray TokenQuery() const { return "/?token=" + server->token().toLatin1(); }

    // One directory serves the whole run, so files written by one row are still there for the next
    // unless cleanup() removes them.
    QTemporaryDir dir;
    std::string wiringPath;
    // Declared ahead of the document, which is built with an opener taken from it, so that it is
    // destroyed after the document.
    testing::DatagramRecorder recorder;
    // Document, desk and server each work on the one before. Members are destroyed in reverse
    // order, so this order of declaration must stay even though cleanup() normally empties them
    // first.
    std::unique_ptr<CLumagridDoc> document;
    std::unique_ptr<commissioning::Desk> desk;
    int walkPaints = 0; // the walk moves that reached the desk (each one paints)
    std::unique_ptr<RemoteServer> server;
};

void tst_RemoteServer::init() {
    wiringPath = dir.filePath(QStringLiteral("hall.lpx")).toStdString();
    testing::WriteWiringFile(wiringPath, TwoPortSpec());
    document = std::make_unique<CLumagridDoc>(recorder.Opener());
    {
        // The document's state is changed under its lock. The braces release it before the desk is
        // built on the same document.
        const std::lock_guard guard(document->stateLock);
        QVERIFY(document->LoadWiring(wiringPath));
    }
    // The application's own desk, over a document that sends to a recorder.
    desk = std::make_unique<commissioning::Desk>(*document);
    // Marks need an open record: without one markOkIsRecorded would have nothing to read back
    // through records().
    desk->OpenRecord();
    QVERIFY(desk->records() != nullptr);
    walkPaints = 0;
    // The argument is a set of change bits, so one notice may tell of several changes at once. It
    // counts as one paint if the walk bit is among them, whatever else is set.
    desk->AddListener(
        [this](unsigned changes) { walkPaints += (changes & commissioning::Desk::kWalk) != 0U ? 1 : 0; });
    server = std::make_unique<RemoteServer>(*desk);
    QString error;
    // Port 0 lets the system choose a free port, so test programs running at the same time don't
    // collide. The loopback address keeps the server off the network.
    QVERIFY2(server->Start(QHostAddress::LocalHost, 0, error), qPrintable(error));
}

void tst_RemoteServer::cleanup() {
    // Torn down in the reverse of the order in init(): the server refers to the desk and the desk
    // to the document, so neither may outlive what it uses.
    server.reset();
    desk.reset();
    document.reset();
    // The record lies next to the wiring file, in the directory shared by all rows. Left there, a
    // port marked ok in one test could already count as verified when the next one opens the
    // record for the same path.
    QFile::remove(QString::fromStdString(wiringPath) + QStringLiteral(".commissioning.sqlite"));
}

void tst_RemoteServer::pageNeedsTheToken_data() {
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<int>("status");
    QTest::newRow("no token") << QByteArray("/") << 401;
    QTest::newRow("empty token") << QByteArray("/?token=") << 401;
    QTest::newRow("wrong token") << QByteArray("/?token=0123456789abcdef0123456789abcdef") << 401;
    QTest::newRow("short token") << QByteArray("/?token=0123") << 401;
    // An unknown path without the token gets 401, not 404, so the answer doesn't tell which paths
    // exist. Only with the right token does the last row get to see the 404.
    QTest::newRow("unknown path without token") << QByteArray("/etc/passwd") << 401;
    QTest::newRow("path climbing without token") << QByteArray("/../../etc/passwd") << 401;
    QTest::newRow("right token") << QByteArray("TOKEN") << 200;
    QTest::newRow("right token, other path") << QByteArray("/page.js?token=TOKEN") << 404;
}

void tst_RemoteServer::pageNeedsTheToken() {
    QFETCH(QByteArray, target);
    QFETCH(int, status);
    // The row that is just TOKEN stands for the whole target, "/?token=" included, while in
    // "/page.js?token=TOKEN" only the token is put in. The match is case-sensitive, so the
    // lower-case field name "token" is left alone.
    target.replace("TOKEN", target == "TOKEN" ? TokenQuery() : server->token().toLatin1());
    const commissioning::DeskState before = desk->State();
    const RawResponse response = Exchange(server->port(), Get(server->port(), target));
    QCOMPARE(response.status, status);
    QVERIFY(desk->State() == before);
    if (status == 200) {
        // This text is part of the real page, so it tells the page from some other answer with
        // status 200.
        QVERIFY(response.body.contains("已验证"));
    } else {
        // A refusal must be a plain message: the page's script is not handed to anyone who lacks
        // the token.
        QVERIFY(!response.body.contains("<script"));
    }
}

void tst_RemoteServer::pageCarriesAStrictPolicy() {
    const RawResponse response = Exchange(server->port(), Get(server->port(), TokenQuery()));
    QCOMPARE(response.status, 200);
    // Header names may come in any case, so the whole head is lowered and the expected texts are
    // written in lower case. This also lowers the script's base64 hash, which is why only its
    // "sha256-" prefix is checked.
    const QByteArray head = response.head.toLower();
    QVERIFY(head.contains("content-security-policy: default-src 'none'; script-src 'sha256-"));
    // Looked for in the whole head, so it may not be granted to styles any more than to scripts.
    QVERIFY(!head.contains("unsafe-inline"));
    // The semicolon at the end makes the port match exactly. Without it, port 802 would also be
    // found in an address with port 8020.
    QVERIFY(head.contains("connect-src ws://127.0.0.1:" + QByteArray::number(server->port()) + ";"));
    QVERIFY(head.contains("referrer-policy: no-referrer"));
    QVERIFY(head.contains("x-frame-options: deny"));
    // Nothing from outside: no address of another server anywhere in the page.
    QVERIFY(!response.body.contains("http://"));
    QVERIFY(!response.body.contains("https://"));
    // This also catches relative addresses, so scripts and images have to be inside the page
    // itself. A script loaded by address would not match the hash in the policy either.
    QVERIFY(!response.body.contains("src="));
}

void tst_RemoteServer::badRequestsAreRefused_data() {
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("status");
    const QByteArray host = "Host: 127.0.0.1:PORT\r\n";
    // The filler alone is 9000 bytes, above the 8192 of 8 KiB. The token and the host are right,
    // so size is the one thing left to refuse.
    QTest::newRow("head over 8 KiB") << "GET /?token=TOKEN HTTP/1.1\r\n" + host +
                                            "X-Filler: " + QByteArray(9000, 'a') + "\r\n\r\n"
                                     << 431;
    // The head announces 100000 bytes but only 1000 are sent. The answer has to come from the
    // announced length; a server that waited for the body would not answer at all.
    QTest::newRow("body over 4 KiB") << "POST /?token=TOKEN HTTP/1.1\r\n" + host +
                                            "Content-Length: 100000\r\n\r\n" + QByteArray(1000, 'x')
                                     << 413;
    // A chunked body doesn't say how long it will be, so it can't be held against the limit
    // beforehand and is refused with 411, Length Required.
    QTest::newRow("chunked body") << "POST /?token=TOKEN HTTP/1.1\r\n" + host +
                                         "Transfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n"
                                  << 411;
    QTest::newRow("not HTTP") << QByteArray("HELLO THERE\r\n\r\n") << 400;
    // Two bytes are well within the body limit and the token is right, so this request passes
    // those checks and is refused for its method.
    QTest::newRow("small POST") << "POST /?token=TOKEN HTTP/1.1\r\n" + host + "Content-Length: 2\r\n\r\n{}"
                                << 405;
    // A browser sends the name it was asked for. A foreign name that resolves to this machine
    // would reach the right socket, and the Host header is what gives it away.
    QTest::newRow("host name instead of the address")
        << QByteArray("GET /?token=TOKEN HTTP/1.1\r\nHost: lights.example:PORT\r\n\r\n") << 403;
    QTest::newRow("page of another origin")
        << "GET /?token=TOKEN HTTP/1.1\r\n" + host + "Origin: http://evil.example\r\n\r\n"
        << 403;
    // Browsers leave out Origin on many plain GET requests, such as those for an image or a link.
    // The Sec-Fetch-Site header is then the sign that another site asked.
    QTest::newRow("cross-site fetch")
        << "GET /?token=TOKEN HTTP/1.1\r\n" + host + "Sec-Fetch-Site: cross-site\r\n\r\n"
        << 403;
}

void tst_RemoteServer::badRequestsAreRefused() {
    QFETCH(QByteArray, request);
    QFETCH(int, status);
    // The order of the two replacements doesn't matter: a token consists of hex digits and so
    // can't contain the word PORT.
    request.replace("TOKEN", server->token().toLatin1()).replace("PORT", QByteArray::number(server->port()));
    const commissioning::DeskState before = desk->State();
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
    // Browsers send the word null as the origin of a page opened from a file. It has to be treated
    // as a foreign origin, not as a missing one.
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
    const commissioning::DeskState before = desk->State();
    QCOMPARE(Exchange(server->port(), request).status, status);
    // Runs the event loop for a moment, so that anything a handshake might still set off has
    // reached the desk before the states are compared. The accepted row is held to this too:
    // opening a session alone changes nothing.
    QTest::qWait(50);
    QVERIFY(desk->State() == before);
}

void tst_RemoteServer::badMessagesGetAnErrorAndChangeNothing_data() {
    // The second column is a piece of the expected error text, enough to show that the message was
    // refused for the right reason.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("says");
    QTest::newRow("not JSON") << QStringLiteral("{\"action\": \"step\",") << QStringLiteral("JSON");
    // This one is valid JSON, but a message has to be an object.
    QTest::newRow("JSON array") << QStringLiteral("[1, 2, 3]") << QStringLiteral("JSON");
    QTest::newRow("empty") << QString() << QStringLiteral("JSON");
    QTest::newRow("no action") << QStringLiteral("{\"delta\": 1}") << QStringLiteral("未知的操作");
    QTest::newRow("unknown action") << QStringLiteral("{\"action\": \"format-disk\"}")
                                    << QStringLiteral("未知的操作：format-disk");
    QTest::newRow("step without delta")
        << QStringLiteral("{\"action\": \"step\"}") << QStringLiteral("delta");
    // A number written as text is refused, not converted, and in the next row 0.5 is refused, not
    // rounded to a step of 0 or 1.
    QTest::newRow("step by text") << QStringLiteral("{\"action\": \"step\", \"delta\": \"1\"}")
                                  << QStringLiteral("delta");
    QTest::newRow("step by a fraction")
        << QStringLiteral("{\"action\": \"step\", \"delta\": 0.5}") << QStringLiteral("delta");
    // The first port has 12 lights, so 13 is the first number beyond it. A jump is refused where a
    // step would be clamped, and the message names the range.
    QTest::newRow("light beyond the port") << QStringLiteral("{\"action\": \"goto\", \"light\": 13}")
                                           << QStringLiteral("灯 13 超出端口范围（1–12）");
    QTest::newRow("light zero") << QStringLiteral("{\"action\": \"goto\", \"light\": 0}")
                                << QStringLiteral("超出端口范围");
    // Valid JSON that fits no integer type. Converting such a double to an integer is undefined in
    // C++, so it has to be caught before the range of the port is even looked at.
    QTest::newRow("light huge") << QStringLiteral("{\"action\": \"goto\", \"light\": 1e300}")
                                << QStringLiteral("light");
    QTest::newRow("unknown pattern") << QStringLiteral("{\"action\": \"pattern\", \"pattern\": \"strobe\"}")
                                     << QStringLiteral("未知的图案");
    // 600 characters are too many for a note but still far from the 20000 that make the server
    // close the connection, so here the page gets an answer and stays open.
    QTest::newRow("note too long")
        << QStringLiteral("{\"action\": \"fault\", \"note\": \"%1\"}").arg(QString(600, u'x'))
        << QStringLiteral("备注太长");
}

void tst_RemoteServer::badMessagesGetAnErrorAndChangeNothing() {
    QFETCH(QString, text);
    QFETCH(QString, says);
    PageClient page(Origin());
    QVERIFY(page.Open(server->port(), server->token()));
    // The walk starts at light 1, which gives the rows a known place: the range check has a port
    // to refer to, and the step at the end shows whether the light has moved.
    page.Send(Action("walk"));
    QCOMPARE(page.Next(QStringLiteral("state")).value(QStringLiteral("light")).toInt(), 1);
    const commissioning::DeskState before = desk->State();
    page.SendText(text);
    const QJsonObject error = page.Next(QStringLiteral("error"));
    QVERIFY2(error.value(QStringLiteral("message")).toString().contains(says),
             qPrintable(error.value(QStringLiteral("message")).toString()));
    QVERIFY(desk->State() == before);
    // The page goes on working.
    page.Send(QJsonObject{{QStringLiteral("action"), QStringLiteral("step")}, {QStringLiteral("delta"), 2}});
    // 1 + 2 = 3: the step starts from light 1, so the refused message has moved nothing.
    QCOMPARE(page.Next(QStringLiteral("state")).value(QStringLiteral("light")).toInt(), 3);
}

void tst_RemoteServer::oversizedMessageClosesOnlyThatPage() {
    PageClient big(Origin());
    PageClient other(Origin());
    QVERIFY(big.Open(server->port(), server->token()));
    QVERIFY(other.Open(server->port(), server->token()));
    // Set up before the message is sent, so that the signal can't come before anyone is listening
    // for it.
    QSignalSpy closed(&big.socket, &QWebSocket::disconnected);
    big.SendText(QStringLiteral("{\"action\": \"fault\", \"note\": \"%1\"}").arg(QString(20000, u'x')));
    QVERIFY(closed.wait(3000));
    // This is close code 1009 of the WebSocket standard, so the page can tell an oversized message
    // from a lost connection.
    QCOMPARE(big.socket.closeCode(), QWebSocketProtocol::CloseCodeTooMuchData);
    // The oversized message was a fault report in proper form. The port still being untested shows
    // that it was dropped and not carried out.
    QCOMPARE(desk->State().status, commissioning::PortStatus::Untested);
    other.Send(Action("walk"));
    QCOMPARE(other.Next(QStringLiteral("state")).value(QStringLiteral("mode")).toString(),
             QStringLiteral("walk"));
}

void tst_RemoteServer::messageFloodIsThrottled() {
    PageClient page(Origin());
    QVERIFY(page.Open(server->port(), server->token()));
    page.Send(Action("walk"));
    QVERIFY(!page.Next(QStringLiteral("state")).isEmpty());
    // A step by 0 leaves the light where it is, so the flood puts only the message limit to the
    // test and not the end of the port.
    const QJsonObject step{{QStringLiteral("action"), QStringLiteral("step")}, {QStringLiteral("delta"), 0}};
    for (int i = 0; i < 2000; ++i) {
        page.Send(step);
    }
    const QJsonObject error = page.Next(QStringLiteral("error"));
    QVERIFY(error.value(QStringLiteral("message")).toString().contains(QStringLiteral("消息太多")));
    // Once the flood has passed the page is served again.
    QTest::qWait(1500);
    // An echo has an answer type of its own and brings its id back, so a state or error left over
    // from the flood can't be taken for the answer.
    page.Send(QJsonObject{{QStringLiteral("action"), QStringLiteral("echo")}, {QStringLiteral("id"), 7}});
    QCOMPARE(page.Next(QStringLiteral("echo"), 5000).value(QStringLiteral("id")).toInt(), 7);
}

void tst_RemoteServer::requestFloodIsThrottled() {
    int refused = 0;
    for (int i = 0; i < 80; ++i) {
        const int status = Exchange(server->port(), Get(server->port(), TokenQuery())).status;
        // Each request waits for its answer before the next one goes out. Under load the server
        // may say 429, but it may not fall silent or answer anything else.
        QVERIFY(status == 200 || status == 429);
        refused += status == 429 ? 1 : 0;
    }
    // How many are refused depends on how fast the machine sends them, so the test asks for at
    // least one and not for a number.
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
    // From light 1, a step by 3 gives 4. The page that sent nothing is the one watched, and the
    // wait keeps the event loop running so that its messages can arrive.
    QTRY_COMPARE_WITH_TIMEOUT(second.LastState().value(QStringLiteral("light")).toInt(), 4, 2000);
    QCOMPARE(desk->session().light(), 4);
    // A change made at the laptop reaches every page.
    desk->Step(5);
    // The walk's own step (play) reaches them too, told by the desk, not found by a poll.
    QVERIFY(desk->TogglePlay());
    QTRY_VERIFY_WITH_TIMEOUT(first.LastState().value(QStringLiteral("playing")).toBool(), 2000);
    // Calling Tick() by hand moves the playing walk on without waiting for a timer. The laptop's
    // step took the light from 4 to 9, and this takes it to 10.
    desk->Tick();
    QTRY_COMPARE_WITH_TIMEOUT(first.LastState().value(QStringLiteral("light")).toInt(), 10, 2000);
    QTRY_COMPARE_WITH_TIMEOUT(second.LastState().value(QStringLiteral("light")).toInt(), 10, 2000);
    // Play is stopped before the step back. Otherwise a further tick could move the light away
    // from 9 while the pages are being checked.
    desk->StopPlay();
    desk->Step(-1);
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
    // The record counts ports from 0 while the pages count them from 1, so this is the port the
    // page calls 1 and Get(0, 1) below is its port 2.
    const auto record = desk->records()->Get(0, 0);
    QVERIFY(record.has_value());
    QCOMPARE(record->status, commissioning::PortStatus::Ok);
    // The record keeps where a mark came from, so a mark made on a page can be told from one made
    // at the laptop.
    QCOMPARE(record->source, commissioning::MarkSource::Phone);
    // After an ok the walk goes on at the next untested port.
    QTRY_COMPARE_WITH_TIMEOUT(page.LastState().value(QStringLiteral("port")).toInt(), 2, 2000);
    QCOMPARE(page.LastState().value(QStringLiteral("mode")).toString(), QStringLiteral("walk"));
    // Port 1 is done and port 2 is the only untested one, so asking for the next port has to stay
    // on port 2 and not go back to the first.
    page.Send(Action("next"));
    QTRY_COMPARE_WITH_TIMEOUT(page.LastState().value(QStringLiteral("port")).toInt(), 2, 2000);
    page.Send(QJsonObject{{QStringLiteral("action"), QStringLiteral("fault")},
                          {QStringLiteral("note"), QStringLiteral("light 17 dark")}});
    // A fault counts as verified just as an ok does: the number tells how many ports have been
    // looked at, not how many work.
    QTRY_COMPARE_WITH_TIMEOUT(page.LastState().value(QStringLiteral("verified")).toInt(), 2, 2000);
    QCOMPARE(desk->records()->Get(0, 1)->note, std::string("light 17 dark"));
    // Now both ports carry a mark and there is nowhere left to go, so the page is told so by an
    // error message.
    page.Send(Action("next"));
    QCOMPARE(page.Next(QStringLiteral("error")).value(QStringLiteral("message")).toString(),
             QStringLiteral("所有端口都已验证。"));
}

void tst_RemoteServer::stopClosesEveryConnection() {
    PageClient first(Origin());
    PageClient second(Origin());
    QVERIFY(first.Open(server->port(), server->token()));
    QVERIFY(second.Open(server->port(), server->token()));
    // Kept from before the stop, because the last check still has to knock at this port when the
    // server no longer listens there.
    const quint16 port = server->port();
    QSignalSpy firstClosed(&first.socket, &QWebSocket::disconnected);
    QSignalSpy secondClosed(&second.socket, &QWebSocket::disconnected);
    server->Stop();
    QTRY_COMPARE_WITH_TIMEOUT(firstClosed.size(), 1, 3000);
    QTRY_COMPARE_WITH_TIMEOUT(secondClosed.size(), 1, 3000);
    QVERIFY(!server->isListening());
    QVERIFY(server->url().isEmpty());
    // Status 0 stands for no HTTP answer at all. The short limit of 500 ms keeps the test from
    // waiting long for something that should not come.
    QCOMPARE(Exchange(port, Get(port, "/"), 500).status, 0);
}

void tst_RemoteServer::eachStartHasANewToken() {
    const QString firstToken = server->token();
    QCOMPARE(firstToken.size(), 32);
    // fromHex() skips characters that are not hex digits and toHex() writes lower case. The text
    // therefore comes back unchanged only if it was lower-case hex throughout: 32 digits for 16
    // bytes.
    QVERIFY(QByteArray::fromHex(firstToken.toLatin1()).toHex() == firstToken.toLatin1());
    QString error;
    // Started again without a Stop() in between: a start on a running server has to replace the
    // old port and token by itself.
    QVERIFY(server->Start(QHostAddress::LocalHost, 0, error));
    QVERIFY(server->token() != firstToken);
    // An address copied or scanned before the restart is worth nothing afterwards, even at the
    // right port.
    QCOMPARE(Exchange(server->port(), Get(server->port(), "/?token=" + firstToken.toLatin1())).status, 401);
    QVERIFY(server->url().endsWith(QStringLiteral("/?token=") + server->token()));
}

void tst_RemoteServer::takenPortIsReported() {
    // Both servers share the desk, so this also shows that a failed start leaves the first server
    // and its connection to the desk alone.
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
    // A port alone leaves the address null. The empty text in this column stands for that.
    QTest::newRow("port alone") << QStringLiteral("8020") << true << QString() << 8020;
    QTest::newRow("address and port")
        << QStringLiteral("192.168.1.20:8020") << true << QStringLiteral("192.168.1.20") << 8020;
    QTest::newRow("port zero") << QStringLiteral("0") << false << QString() << 0;
    // One more than 16 bits can hold. Cut down to a 16-bit port, it would silently become 0.
    QTest::newRow("port too large") << QStringLiteral("65536") << false << QString() << 0;
    QTest::newRow("not a number") << QStringLiteral("http") << false << QString() << 0;
    QTest::newRow("trailing letters") << QStringLiteral("8020x") << false << QString() << 0;
    QTest::newRow("empty") << QString() << false << QString() << 0;
    // Some parsers accept an address of three numbers and read 1.2.3 as 1.2.0.3. The option asks
    // for all four.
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
    // The error text and the result go together: a refused value must say why, and an accepted one
    // must leave the text empty.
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
    // Both the option and its value are taken out, 4 - 2 = 2, and this holds for a refused value
    // too. It can't be mistaken for a file name later on.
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
    // A comparison that stops at the end of the shorter text would take this row and the next for
    // equal.
    QTest::newRow("prefix") << QByteArray("00") << QByteArray("00ff") << false;
    QTest::newRow("longer") << QByteArray("00ff00") << QByteArray("00ff") << false;
    // Two empty texts are not a match. Otherwise a request without a token would get in whenever
    // the expected token is empty.
    QTest::newRow("both empty") << QByteArray() << QByteArray() << false;
}

void tst_RemoteServer::tokensCompare() {
    QFETCH(QByteArray, given);
    QFETCH(QByteArray, expected);
    QFETCH(bool, equal);
    QCOMPARE(TokensEqual(given, expected), equal);
}

void tst_RemoteServer::dialogStartsAndStops() {
    // init() has already started the server; the dialog is to be tested from its stopped state.
    server->Stop();
    QTcpServer probe; // a free port for the dialog
    QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 port = probe.serverPort();
    // The probe has to let go of the port before the dialog's server can listen there.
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
    // While the server runs its address is fixed, so the box is locked; a change would no longer
    // match the address and code on show.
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
    // A QR symbol of version v is 17 + 4v modules wide, so 29 is version 3 and 41 is version 6.
    // The quiet zone adds 4 modules on each side, 8 in all. At scale 1 a module is one pixel, so
    // (4, 4) is the first pixel inside the zone.
    QVERIFY(code.width() >= 29 + 8 && code.width() <= 41 + 8);
    QCOMPARE(code.pixel(0, 0), qRgb(255, 255, 255));
    QCOMPARE(code.pixel(4, 4), qRgb(0, 0, 0)); // the finder pattern's corner
}

void tst_RemoteServer::requestHeadIsParsed_data() {
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<QByteArray>("origin");
    QTest::addColumn<QByteArray>("fetchSite");
    QTest::addColumn<QByteArray>("upgrade");
    QTest::addColumn<qint64>("contentLength");
    QTest::addColumn<bool>("chunked");
    // An absent header gives an empty text, and an absent length gives -1, which keeps it apart
    // from a body announced with 0 bytes.
    const QByteArray none;
    QTest::newRow("page") << QByteArray("GET /?token=ab HTTP/1.1\r\nHost: 10.0.0.2:8020\r\n\r\n") << true
                          << QByteArray("GET") << QByteArray("/?token=ab") << QByteArray("10.0.0.2:8020")
                          << none << none << none << qint64(-1) << false;
    // Beside names in mixed case, this row asks for the fetch site and the upgrade value in lower
    // case, so later checks can compare them directly.
    QTest::newRow("names in any case, values trimmed")
        << QByteArray("GET / HTTP/1.0\r\nhOsT:   1.2.3.4:80  \r\nORIGIN: http://1.2.3.4:80\r\n"
                      "Sec-Fetch-Site: Cross-Site\r\nUPGRADE: WebSocket\r\n\r\n")
        << true << QByteArray("GET") << QByteArray("/") << QByteArray("1.2.3.4:80")
        << QByteArray("http://1.2.3.4:80") << QByteArray("cross-site") << QByteArray("websocket")
        << qint64(-1) << false;
    QTest::newRow("bare line feeds") << QByteArray("HEAD /x HTTP/1.1\nHost: h:1\n\n") << true
                                     << QByteArray("HEAD") << QByteArray("/x") << QByteArray("h:1") << none
                                     << none << none << qint64(-1) << false;
    QTest::newRow("body length") << QByteArray("POST / HTTP/1.1\r\nContent-Length: 12\r\n\r\n") << true
                                 << QByteArray("POST") << QByteArray("/") << none << none << none << none
                                 << qint64(12) << false;
    QTest::newRow("chunked") << QByteArray("POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n") << true
                             << QByteArray("POST") << QByteArray("/") << none << none << none << none
                             << qint64(-1) << true;
    // What follows the empty line belongs to a body or to the next request. Read as part of this
    // head, it would give the request an origin that it never sent.
    QTest::newRow("only the head is read")
        << QByteArray("GET / HTTP/1.1\r\nHost: a:1\r\n\r\nOrigin: http://evil.example\r\n\r\n") << true
        << QByteArray("GET") << QByteArray("/") << QByteArray("a:1") << none << none << none << qint64(-1)
        << false;
    // A refused head gives no facts, so the remaining columns just have to be filled. The test
    // returns before it reads them.
    const auto invalid = [&](const char* name, const QByteArray& head) {
        QTest::newRow(name) << head << false << none << none << none << none << none << none << qint64(-1)
                            << false;
    };
    // Taken at its word, -1 would look exactly like the value for a head without a length, and the
    // body would go unnoticed.
    invalid("negative length", "POST / HTTP/1.1\r\nContent-Length: -1\r\n\r\n");
    // Reading the leading digits and dropping the rest would make this 12, so the whole value has
    // to be a number.
    invalid("length not a number", "POST / HTTP/1.1\r\nContent-Length: 12abc\r\n\r\n");
    invalid("header without a colon", "GET / HTTP/1.1\r\nHost\r\n\r\n");
    // The HTTP standard has servers refuse a space here. Programs that trim it and programs that
    // don't would disagree on whether the request has a Host header.
    invalid("space before the colon", "GET / HTTP/1.1\r\nHost : 1.2.3.4:80\r\n\r\n");
    invalid("space in a header name", "GET / HTTP/1.1\r\nHost 1.2.3.4:80\r\n\r\n");
    invalid("header with an empty name", "GET / HTTP/1.1\r\n: x\r\n\r\n");
    invalid("HTTP/2", "GET / HTTP/2\r\n\r\n");
    invalid("no version", "GET /\r\n\r\n");
    invalid("extra word", "GET / x HTTP/1.1\r\n\r\n");
    invalid("not HTTP", "HELLO THERE\r\n\r\n");
    invalid("empty", "");
}

void tst_RemoteServer::requestHeadIsParsed() {
    QFETCH(QByteArray, head);
    QFETCH(bool, valid);
    const auto facts = ParseRequestHead(head);
    QCOMPARE(facts.has_value(), valid);
    if (!valid) {
        return;
    }
    // QTEST fetches the column as the type of the field it is compared with. That is why the
    // length column is filled with qint64 values and not plain integers.
    QTEST(facts->method, "method");
    QTEST(facts->target, "target");
    QTEST(facts->host, "host");
    QTEST(facts->origin, "origin");
    QTEST(facts->fetchSite, "fetchSite");
    QTEST(facts->upgrade, "upgrade");
    QTEST(facts->contentLength, "contentLength");
    QTEST(facts->chunked, "chunked");
}

void tst_RemoteServer::requestIsJudged_data() {
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<QByteArray>("origin");
    QTest::addColumn<QByteArray>("fetchSite");
    QTest::addColumn<qint64>("contentLength");
    QTest::addColumn<bool>("chunked");
    QTest::addColumn<QString>("listenOn");
    // 0 means that the request may pass; any other number is the HTTP status it is refused with.
    QTest::addColumn<int>("status");
    const QByteArray token = "/?token=00112233445566778899aabbccddeeff";
    const QByteArray self = "10.0.0.2:8020";
    const QByteArray none;
    const QString here = QStringLiteral("10.0.0.2");
    QTest::newRow("own page") << token << self << none << none << qint64(-1) << false << here << 0;
    QTest::newRow("own origin") << token << self << "http://" + self << QByteArray("same-origin")
                                << qint64(-1) << false << here << 0;
    QTest::newRow("navigation") << token << self << none << QByteArray("none") << qint64(-1) << false << here
                                << 0;
    QTest::newRow("any address, one of this machine's")
        << token << QByteArray("192.168.1.20:8020") << none << none << qint64(-1) << false
        << QStringLiteral("0.0.0.0") << 0;
    QTest::newRow("no token") << QByteArray("/") << self << none << none << qint64(-1) << false << here
                              << 401;
    QTest::newRow("token of another start") << QByteArray("/?token=ffffffffffffffffffffffffffffffff") << self
                                            << none << none << qint64(-1) << false << here << 401;
    QTest::newRow("token too short") << QByteArray("/?token=0011") << self << none << none << qint64(-1)
                                     << false << here << 401;
    QTest::newRow("token in another field") << QByteArray("/?key=00112233445566778899aabbccddeeff") << self
                                            << none << none << qint64(-1) << false << here << 401;
    QTest::newRow("no host") << token << none << none << none << qint64(-1) << false << here << 403;
    QTest::newRow("host name") << token << QByteArray("lights.example:8020") << none << none << qint64(-1)
                               << false << here << 403;
    QTest::newRow("other address") << token << QByteArray("10.0.0.3:8020") << none << none << qint64(-1)
                                   << false << here << 403;
    QTest::newRow("other port") << token << QByteArray("10.0.0.2:80") << none << none << qint64(-1) << false
                                << here << 403;
    // A host without a port means port 80 in HTTP, so it names another server than the one on
    // 8020.
    QTest::newRow("host without port")
        << token << QByteArray("10.0.0.2") << none << none << qint64(-1) << false << here << 403;
    QTest::newRow("IPv6 host") << token << QByteArray("[::1]:8020") << none << none << qint64(-1) << false
                               << QStringLiteral("0.0.0.0") << 403;
    QTest::newRow("another origin") << token << self << QByteArray("http://evil.example") << none
                                    << qint64(-1) << false << here << 403;
    QTest::newRow("origin of a file")
        << token << self << QByteArray("null") << none << qint64(-1) << false << here << 403;
    // The scheme is part of an origin: the same address and port over https is a different one.
    QTest::newRow("origin over https")
        << token << self << "https://" + self << none << qint64(-1) << false << here << 403;
    QTest::newRow("cross-site") << token << self << none << QByteArray("cross-site") << qint64(-1) << false
                                << here << 403;
    // Another port on the same host still counts as same-site to a browser, so this is not close
    // enough. Of the values in this table, same-origin and none pass.
    QTest::newRow("same-site") << token << self << none << QByteArray("same-site") << qint64(-1) << false
                               << here << 403;
    QTest::newRow("chunked body") << token << self << none << none << qint64(-1) << true << here << 411;
    // The limit itself is still allowed: 4096 passes and 4097 in the next row does not.
    QTest::newRow("body at the limit") << token << self << none << none << qint64(4096) << false << here << 0;
    QTest::newRow("body over the limit")
        << token << self << none << none << qint64(4097) << false << here << 413;
}

void tst_RemoteServer::requestIsJudged() {
    QFETCH(QByteArray, target);
    QFETCH(QString, listenOn);
    QFETCH(int, status);
    // The facts are filled in by hand, so the verdict is tested apart from the parser and without
    // any socket.
    RequestFacts facts;
    facts.method = "GET";
    facts.target = target;
    QFETCH(QByteArray, host);
    QFETCH(QByteArray, origin);
    QFETCH(QByteArray, fetchSite);
    QFETCH(qint64, contentLength);
    QFETCH(bool, chunked);
    facts.host = host;
    facts.origin = origin;
    facts.fetchSite = fetchSite;
    facts.contentLength = contentLength;
    facts.chunked = chunked;
    AccessPolicy policy;
    // A fixed token is what lets the rows spell out their targets in full, unlike the tests
    // against a running server.
    policy.token = QStringLiteral("00112233445566778899aabbccddeeff");
    policy.address = QHostAddress(listenOn);
    policy.port = 8020;
    QCOMPARE(Judge(facts, policy).status, status);
}

void tst_RemoteServer::everyRequestOfAConnectionIsJudged_data() {
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QByteArray>("origin");
    // Pipelined means that the second request is sent along with the first, before the first has
    // been answered.
    QTest::addColumn<bool>("pipelined");
    QTest::addColumn<int>("status");
    QTest::newRow("another origin") << QByteArray("/ws?token=TOKEN") << QByteArray("http://evil.example")
                                    << false << 403;
    QTest::newRow("another origin, sent with the page's request")
        << QByteArray("/ws?token=TOKEN") << QByteArray("http://evil.example") << true << 403;
    QTest::newRow("no token") << QByteArray("/ws") << QByteArray("SELF") << false << 401;
    QTest::newRow("no token, sent with the page's request")
        << QByteArray("/ws") << QByteArray("SELF") << true << 401;
    QTest::newRow("own page") << QByteArray("/ws?token=TOKEN") << QByteArray("SELF") << false << 101;
}

void tst_RemoteServer::everyRequestOfAConnectionIsJudged() {
    QFETCH(QByteArray, target);
    QFETCH(QByteArray, origin);
    QFETCH(bool, pipelined);
    QFETCH(int, status);
    target.replace("TOKEN", server->token().toLatin1());
    origin.replace("SELF", Origin().toLatin1());
    // HTTP/1.1 keeps the connection open unless told otherwise, and this head doesn't ask for it
    // to be closed, so the handshake can follow on the same socket.
    const QByteArray page = "GET " + TokenQuery() +
                            " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(server->port()) + "\r\n\r\n";
    const QByteArray handshake = Handshake(server->port(), target, origin);
    const commissioning::DeskState before = desk->State();
    RawConnection connection;
    QVERIFY(connection.Open(server->port()));
    RawResponse second;
    if (pipelined) {
        // Both requests go out in one write, so the handshake may already lie in the server's
        // buffer while the page is being served. The first answer is the page's; the second is
        // read separately.
        QCOMPARE(connection.Send(page + handshake).status, 200);
        second = connection.Receive();
    } else {
        QCOMPARE(connection.Send(page).status, 200);
        second = connection.Send(handshake);
    }
    // The page request before it was accepted with the right token. If that approval held for the
    // whole connection, the handshake with a foreign origin or no token would get 101 here.
    QCOMPARE(second.status, status);
    // A refused handshake gets no session and hears nothing of the desk.
    QTRY_COMPARE_WITH_TIMEOUT(server->clientCount(), status == 101 ? 1 : 0, 2000);
    if (status != 101) {
        QVERIFY(!second.body.contains("\"state\""));
        // Gives the server up to 100 ms to send something after its refusal, so that a late state
        // message would be seen as well.
        connection.socket().waitForReadyRead(100);
        QVERIFY(!connection.socket().readAll().contains("state"));
    }
    QVERIFY(desk->State() == before);
}

void tst_RemoteServer::placesComeBackWhateverClientsDo() {
    const quint16 port = server->port();
    // Without the token: a page request, then a handshake on the same connection.
    for (int i = 0; i < 80; ++i) {
        // The connection lives for one round only and is dropped at its end, whether or not the
        // server has closed it by then.
        RawConnection connection;
        QVERIFY(connection.Open(port));
        const QByteArray page = "GET / HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n\r\n";
        const int first = connection.Send(page).status;
        // Requests this fast run into the rate limit, so 429 is as good a refusal here as 401.
        QVERIFY2(first == 401 || first == 429, qPrintable(QString::number(first)));
        if (!connection.closed()) {
            const int second = connection.Send(Handshake(port, "/ws", Origin().toLatin1()), 500).status;
            // Any status but 101 will do, and so will 0 for no answer: the server may limit the
            // rate or hang up, but it must not open a session.
            QVERIFY2(second != 101, qPrintable(QString::number(second)));
        }
    }
    // With the token: sessions opened and closed, more than there are places.
    int opened = 0;
    // Counts sessions that really opened, not attempts, because some attempts fall to the rate
    // limit. The bound of 400 attempts ends the loop if places stop coming back.
    for (int attempt = 0; opened < 80 && attempt < 400; ++attempt) {
        PageClient page(Origin());
        if (!page.Open(port, server->token())) {
            QTest::qWait(100); // the owner's own requests are limited too
            continue;
        }
        ++opened;
        page.socket.close();
        // The next session waits until this one is gone from the count. With one session open at a
        // time, running out before 80 means that closed sessions kept their places.
        QTRY_COMPARE_WITH_TIMEOUT(server->clientCount(), 0, 3000);
    }
    QCOMPARE(opened, 80);
    QTRY_COMPARE_WITH_TIMEOUT(server->clientCount(), 0, 2000);
    // The owner still gets the page (once the rate of the owner's own requests allows) and a session.
    int status = 0;
    for (int attempt = 0; status != 200 && attempt < 50; ++attempt) {
        status = Exchange(port, Get(port, TokenQuery())).status;
        if (status == 429) {
            QTest::qWait(100);
        }
    }
    QCOMPARE(status, 200);
    // The session, too, once the rate allows: the page request above used the owner's budget.
    std::unique_ptr<PageClient> owner;
    for (int attempt = 0; owner == nullptr && attempt < 50; ++attempt) {
        auto page = std::make_unique<PageClient>(Origin());
        if (page->Open(port, server->token())) {
            owner = std::move(page);
        } else {
            QTest::qWait(100);
        }
    }
    QVERIFY(owner != nullptr);
    QCOMPARE(owner->LastState().value(QStringLiteral("total")).toInt(), 2);
}

void tst_RemoteServer::idleConnectionsDoNotLockTheOwnerOut() {
    const quint16 port = server->port();
    std::vector<std::unique_ptr<QTcpSocket>> idle;
    for (int i = 0; i < 100; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QStringLiteral("127.0.0.1"), port);
        // A third of them trickle a head that never ends.
        if (i % 3 == 0) {
            // Written before the connection is up; the socket holds the bytes back and sends them
            // once it is. With i from 0 to 99 this makes 34 such clients.
            socket->write("GET / HTTP/1.1\r\nHost: 127.0.0.1:");
        }
        idle.push_back(std::move(socket));
    }
    for (const auto& socket : idle) {
        // Connected, or already pushed out by the server.
        QTRY_VERIFY_WITH_TIMEOUT(socket->state() == QAbstractSocket::ConnectedState ||
                                     socket->state() == QAbstractSocket::UnconnectedState,
                                 3000);
    }
    QTest::qWait(300); // every one of them accepted by the server
    // The idle sockets are still held in the vector, so the owner's request has to find a place
    // while they are there.
    const RawResponse page = Exchange(port, Get(port, TokenQuery()));
    QCOMPARE(page.status, 200);
    QVERIFY(page.body.contains("已验证"));
    PageClient owner(Origin());
    QVERIFY(owner.Open(port, server->token()));
    owner.Send(Action("walk"));
    QCOMPARE(owner.Next(QStringLiteral("state")).value(QStringLiteral("mode")).toString(),
             QStringLiteral("walk"));
}

void tst_RemoteServer::idleConnectionIsClosed() {
    QTcpSocket idle;
    idle.connectToHost(QStringLiteral("127.0.0.1"), server->port());
    QVERIFY(idle.waitForConnected(2000));
    // The request line without the empty line that would end the head, so the server has nothing
    // to answer yet.
    idle.write("GET / HTTP/1.1\r\n");
    // Closed by the server once the head's time is up, without an answer.
    QTRY_COMPARE_WITH_TIMEOUT(idle.state(), QAbstractSocket::UnconnectedState, 3 * HttpGate::kHeadTimeoutMs);
    QVERIFY(idle.readAll().isEmpty());
}

void tst_RemoteServer::walkMovesOfOnePeriodAreMerged_data() {
    QTest::addColumn<QList<int>>("moves"); // a step by n, or from 1000 on a jump to light n - 1000
    QTest::addColumn<int>("light");
    QTest::addColumn<int>("paints");
    // A single move is painted at once, 1 + 3 = 4, and leaves nothing for the end of the period.
    // With more moves there are two paints: the first move, then the rest as one.
    QTest::newRow("one step") << QList<int>{3} << 4 << 1;
    QTest::newRow("one jump") << QList<int>{1009} << 9 << 1;
    QTest::newRow("many steps") << QList<int>(200, 1) << 12 << 2;
    QList<int> thereAndBack(100, 1);
    thereAndBack += QList<int>(5, -1);
    // Each step is clamped to the port as it comes: 12 reached, then five back.
    QTest::newRow("clamped at each step") << thereAndBack << 7 << 2;
    // From 1: to 2, down to 1, held at 1, then up to 3. The plain sum of the steps, 1 - 3, would
    // end at light 1.
    QTest::newRow("clamped below the first light") << QList<int>{1, -3, -3, 2} << 3 << 2;
    // The step to 2 is painted first. The rest starts from the jump: 5, then 8, then 7, so it can
    // be handed over as one move to light 7.
    QTest::newRow("jump then steps") << QList<int>{1, 1005, 3, -1} << 7 << 2;
    // The jump makes the steps before it pointless: only 9 has to be painted after the first step
    // to 3.
    QTest::newRow("steps then a jump") << QList<int>{2, 2, 2, 1009} << 9 << 2;
}

void tst_RemoteServer::walkMovesOfOnePeriodAreMerged() {
    QFETCH(QList<int>, moves);
    QFETCH(int, light);
    QFETCH(int, paints);
    // A walk of 12 lights at light 1, as the desk would paint it.
    std::int32_t at = 1;
    int painted = 0;
    // A period of 40 ms, then the two sides of the desk: a callback that paints a move and one
    // that tells where the walk is and how many lights it has. The second is what lets the
    // coalescer clamp each step before anything is painted.
    WalkCoalescer coalescer(
        40,
        [&](const WalkCoalescer::Move& move) {
            ++painted;
            at = std::clamp(move.absolute ? move.value : at + move.value, 1, 12);
        },
        [&]() {
            return WalkCoalescer::Position{at, 12};
        });
    // All in one go: no event is handled between them, so they arrive within one period.
    for (const int move : moves) {
        // Undoes the coding of the table: 1009 becomes a jump to light 9, while -3 stays a step
        // back by three.
        coalescer.Add(move >= 1000 ? WalkCoalescer::Move{true, move - 1000}
                                   : WalkCoalescer::Move{false, move});
    }
    QCOMPARE(painted, 1); // the first at once
    QTRY_VERIFY_WITH_TIMEOUT(!coalescer.pending(), 2000);
    QCOMPARE(painted, paints);
    QCOMPARE(at, light);
    // A quiet period paints nothing; the next move is painted at once again.
    QTest::qWait(120);
    QCOMPARE(painted, paints);
    coalescer.Add({true, 1});
    // Checked without running the event loop in between, so the paint must happen inside Add()
    // itself.
    QCOMPARE(painted, paints + 1);
    QCOMPARE(at, 1);
}

void tst_RemoteServer::stepsFromPhonesPaintOncePerPeriod() {
    PageClient first(Origin());
    PageClient second(Origin());
    QVERIFY(first.Open(server->port(), server->token()));
    QVERIFY(second.Open(server->port(), server->token()));
    first.Send(Action("walk"));
    QTRY_COMPARE_WITH_TIMEOUT(desk->session().light(), 1, 2000);
    // Starting the walk may itself count as a walk change, so the count begins after it.
    walkPaints = 0;
    // 100 steps forward from two phones, then five back: 12 is reached and left again.
    for (int i = 0; i < 50; ++i) {
        first.Send(StepBy(1));
        second.Send(StepBy(1));
    }
    for (int i = 0; i < 5; ++i) {
        second.Send(StepBy(-1));
    }
    QTRY_COMPARE_WITH_TIMEOUT(second.LastState().value(QStringLiteral("light")).toInt(), 7, 3000);
    QTRY_COMPARE_WITH_TIMEOUT(first.LastState().value(QStringLiteral("light")).toInt(), 7, 3000);
    QCOMPARE(desk->session().light(), 7);
    // One paint per period, not per message: 105 messages take a handful of periods at most.
    QVERIFY2(walkPaints < 20, qPrintable(QString::number(walkPaints)));
    // A merged move still waiting would be painted during this time and shift the light, so the
    // second check shows that the walk has settled.
    QTest::qWait(100);
    QCOMPARE(desk->session().light(), 7);
}

// The dialog and its QR pixmap need a full QApplication, which this macro creates when the test is
// built with Qt Widgets.
QTEST_MAIN(tst_RemoteServer)
#include "tst_remote_server.moc"
