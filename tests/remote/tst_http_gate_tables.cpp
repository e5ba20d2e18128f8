// The phone server's head parser, its judgement and the gate's rate bucket, called directly with tables of
// named heads: what each field becomes, which heads are refused and with which status, without a socket.
#include "remote/http_gate.h"
#include "remote/request_policy.h"

#include <QTest>

using namespace lumagrid::remote;

namespace {

const char* const kToken = "0123456789abcdef0123456789abcdef";

AccessPolicy LoopbackPolicy() {
    return {QString::fromLatin1(kToken), QHostAddress(QStringLiteral("127.0.0.1")), 28080};
}

AccessPolicy AnyAddressPolicy() {
    return {QString::fromLatin1(kToken), QHostAddress::Any, 28080};
}

// A GET of `target` with the given header lines, as a browser sends it.
QByteArray Get(const QByteArray& target, const QByteArray& headers) {
    // Adds only the closing blank line, so each header passed in has to end with its own line
    // break.
    return "GET " + target + " HTTP/1.1\r\n" + headers + "\r\n";
}

QByteArray WithToken(const QByteArray& path = "/") {
    return path + "?token=" + kToken;
}

} // namespace

// Qt Test runs the slot named with _data first, then the test once for each row it added. The
// slots in this class share no state, so their order does not matter.
class TestHttpGateTables : public QObject {
    Q_OBJECT

private slots:
    void parsesTheFieldsOfAHead_data();
    void parsesTheFieldsOfAHead();
    void refusesHeadsThatAreNotHttp_data();
    void refusesHeadsThatAreNotHttp();
    void judgesARequest_data();
    void judgesARequest();
    void comparesTokens_data();
    void comparesTokens();
    void rateBucketLetsABurstThroughThenTheRate();
};

void TestHttpGateTables::parsesTheFieldsOfAHead_data() {
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("target");
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<QByteArray>("origin");
    QTest::addColumn<QByteArray>("fetchSite");
    QTest::addColumn<QByteArray>("upgrade");
    QTest::addColumn<qint64>("contentLength");
    QTest::addColumn<bool>("chunked");

    // The row that shows the defaults: a header that is not there gives an empty field, and a
    // missing Content-Length gives -1, which keeps it apart from a length of 0.
    QTest::newRow("plain page request")
        << Get("/?token=t", "Host: 127.0.0.1:28080\r\n") << QByteArray("GET") << QByteArray("/?token=t")
        << QByteArray("127.0.0.1:28080") << QByteArray() << QByteArray() << QByteArray() << qint64{-1}
        << false;
    // Besides the header names, the values of Upgrade and Sec-Fetch-Site come out in lower case
    // (WebSocket becomes websocket), so later comparisons need only one spelling.
    QTest::newRow("websocket handshake, names in any case")
        << Get("/ws", "hOsT: 10.0.0.2:28080\r\nORIGIN: http://10.0.0.2:28080\r\nUpgrade: WebSocket\r\n"
                      "Sec-Fetch-Site: Same-Origin\r\n")
        << QByteArray("GET") << QByteArray("/ws") << QByteArray("10.0.0.2:28080")
        << QByteArray("http://10.0.0.2:28080") << QByteArray("same-origin") << QByteArray("websocket")
        << qint64{-1} << false;
    // Only the blanks around a value go: "  12 " is read as 12. HTTP/1.0 is accepted here as well
    // as 1.1.
    QTest::newRow("values trimmed, bare LF line ends")
        << QByteArray("POST /x HTTP/1.0\nHost:   127.0.0.1:1   \nContent-Length:  12 \n\n")
        << QByteArray("POST") << QByteArray("/x") << QByteArray("127.0.0.1:1") << QByteArray() << QByteArray()
        << QByteArray() << qint64{12} << false;
    QTest::newRow("transfer-encoding means chunked, whatever its value")
        << Get("/", "Transfer-Encoding: gzip\r\n") << QByteArray("GET") << QByteArray("/") << QByteArray()
        << QByteArray() << QByteArray() << QByteArray() << qint64{-1} << true;
    // The blank line ends the head, so the Host after it must leave the field empty.
    QTest::newRow("lines after the blank line are not headers")
        << QByteArray("GET / HTTP/1.1\r\n\r\nHost: 127.0.0.1:28080\r\n") << QByteArray("GET")
        << QByteArray("/") << QByteArray() << QByteArray() << QByteArray() << QByteArray() << qint64{-1}
        << false;
    QTest::newRow("unknown headers are passed over")
        << Get("/", "X-Whatever: 1\r\nAccept: */*\r\n") << QByteArray("GET") << QByteArray("/")
        << QByteArray() << QByteArray() << QByteArray() << QByteArray() << qint64{-1} << false;
}

void TestHttpGateTables::parsesTheFieldsOfAHead() {
    QFETCH(QByteArray, head);
    const std::optional<RequestFacts> facts = ParseRequestHead(head);
    // Stops the row before the optional is dereferenced, and prints the head that was refused.
    QVERIFY2(facts.has_value(), head.constData());
    // QTEST compares with the current row's column of the given name, so these names must match
    // the addColumn calls.
    QTEST(facts->method, "method");
    QTEST(facts->target, "target");
    QTEST(facts->host, "host");
    QTEST(facts->origin, "origin");
    QTEST(facts->fetchSite, "fetchSite");
    QTEST(facts->upgrade, "upgrade");
    QTEST(facts->contentLength, "contentLength");
    QTEST(facts->chunked, "chunked");
}

void TestHttpGateTables::refusesHeadsThatAreNotHttp_data() {
    QTest::addColumn<QByteArray>("head");
    QTest::newRow("empty") << QByteArray();
    // The version decides here: the line has three words like a good request line, but HTTP/2.0 is
    // not taken.
    QTest::newRow("HTTP/2 preface") << QByteArray("PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n");
    QTest::newRow("HTTP/0.9 request line") << QByteArray("GET /\r\n\r\n");
    QTest::newRow("four words in the request line") << QByteArray("GET / x HTTP/1.1\r\n\r\n");
    QTest::newRow("space before a header's colon") << Get("/", "Host : 127.0.0.1:28080\r\n");
    QTest::newRow("header without a colon") << Get("/", "Host 127.0.0.1:28080\r\n");
    QTest::newRow("header line starting with a colon") << Get("/", ": value\r\n");
    QTest::newRow("negative content length") << Get("/", "Content-Length: -1\r\n");
    QTest::newRow("content length not a number") << Get("/", "Content-Length: 12abc\r\n");
    // The length is given because the last byte is zero: a constructor that looked for the end of
    // the string would keep only four of the five bytes.
    QTest::newRow("not HTTP at all") << QByteArray("\x16\x03\x01\x02\x00", 5);
}

void TestHttpGateTables::refusesHeadsThatAreNotHttp() {
    QFETCH(QByteArray, head);
    QVERIFY(!ParseRequestHead(head).has_value());
}

void TestHttpGateTables::judgesARequest_data() {
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<bool>("listensOnAnyAddress");
    // 0 means the request is let through; any other value is the HTTP status it is refused with.
    QTest::addColumn<int>("status");

    // The Host that fits the loopback policy. Most refusal rows keep the rest of the request right
    // and change one thing, so the status can be put down to that one thing.
    const QByteArray host = "Host: 127.0.0.1:28080\r\n";
    QTest::newRow("page with the token") << Get(WithToken(), host) << false << 0;
    QTest::newRow("websocket from the page's own origin")
        << Get(WithToken("/ws"), host + "Origin: http://127.0.0.1:28080\r\nUpgrade: websocket\r\n") << false
        << 0;
    QTest::newRow("same-origin fetch")
        << Get(WithToken(), host + "Sec-Fetch-Site: same-origin\r\n") << false << 0;
    // Listening on any address, the server cannot know which of its addresses the browser used, so
    // another IPv4 address is accepted as long as the port is right.
    QTest::newRow("any address: another local address in Host")
        << Get(WithToken(), "Host: 192.168.1.20:28080\r\n") << true << 0;
    QTest::newRow("token missing") << Get("/", host) << false << 401;
    QTest::newRow("token wrong by one digit")
        << Get("/?token=0123456789abcdef0123456789abcdee", host) << false << 401;
    QTest::newRow("token a prefix") << Get("/?token=0123456789abcdef", host) << false << 401;
    // %30 is the character 0, so the token is compared after percent-decoding and this request
    // passes.
    QTest::newRow("token percent-encoded is the same token")
        << Get("/?token=%30123456789abcdef0123456789abcdef", host) << false << 0;
    // The token is right in this row, so the 403 comes from the missing Host alone.
    QTest::newRow("no Host") << Get(WithToken(), "") << false << 403;
    QTest::newRow("Host a name, not the address")
        << Get(WithToken(), "Host: localhost:28080\r\n") << false << 403;
    QTest::newRow("Host another port") << Get(WithToken(), "Host: 127.0.0.1:28081\r\n") << false << 403;
    QTest::newRow("Host without a port") << Get(WithToken(), "Host: 127.0.0.1\r\n") << false << 403;
    QTest::newRow("Host another address") << Get(WithToken(), "Host: 127.0.0.2:28080\r\n") << false << 403;
    // Any address covers IPv4 literals here; an IPv6 literal is refused even with the right port.
    QTest::newRow("Host IPv6 on any address") << Get(WithToken(), "Host: [::1]:28080\r\n") << true << 403;
    QTest::newRow("another origin") << Get(WithToken(), host + "Origin: http://evil.example\r\n") << false
                                    << 403;
    QTest::newRow("origin over https")
        << Get(WithToken(), host + "Origin: https://127.0.0.1:28080\r\n") << false << 403;
    QTest::newRow("cross-site fetch")
        << Get(WithToken(), host + "Sec-Fetch-Site: cross-site\r\n") << false << 403;
    QTest::newRow("same-site fetch") << Get(WithToken(), host + "Sec-Fetch-Site: same-site\r\n") << false
                                     << 403;
    QTest::newRow("chunked body") << Get(WithToken(), host + "Transfer-Encoding: chunked\r\n") << false
                                  << 411;
    // The limit itself is allowed: 4096 passes and 4097, in the next row, gives 413.
    QTest::newRow("body at the limit") << Get(WithToken(), host + "Content-Length: 4096\r\n") << false << 0;
    QTest::newRow("body past the limit")
        << Get(WithToken(), host + "Content-Length: 4097\r\n") << false << 413;
    // This head lacks Host and token too, so 411 shows which check comes first. With the next row
    // the order is chunked (411), then host (403), then token (401).
    QTest::newRow("chunked is judged before the host")
        << Get("/", "Transfer-Encoding: chunked\r\n") << false << 411;
    QTest::newRow("a wrong host is judged before the token")
        << Get("/", "Host: localhost:28080\r\n") << false << 403;
}

void TestHttpGateTables::judgesARequest() {
    QFETCH(QByteArray, head);
    QFETCH(bool, listensOnAnyAddress);
    QFETCH(int, status);
    const std::optional<RequestFacts> facts = ParseRequestHead(head);
    QVERIFY2(facts.has_value(), head.constData());
    const Verdict verdict = Judge(*facts, listensOnAnyAddress ? AnyAddressPolicy() : LoopbackPolicy());
    QCOMPARE(verdict.status, status);
    // A reason is given exactly when the request is refused; an accepted one has status 0 and no
    // reason.
    QCOMPARE(verdict.reason.isEmpty(), status == 0);
}

void TestHttpGateTables::comparesTokens_data() {
    QTest::addColumn<QByteArray>("given");
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<bool>("equal");
    QTest::newRow("same") << QByteArray(kToken) << QByteArray(kToken) << true;
    QTest::newRow("last byte differs") << QByteArray("abcd") << QByteArray("abce") << false;
    QTest::newRow("first byte differs") << QByteArray("xbcd") << QByteArray("abcd") << false;
    QTest::newRow("longer") << QByteArray("abcde") << QByteArray("abcd") << false;
    QTest::newRow("shorter") << QByteArray("abc") << QByteArray("abcd") << false;
    // Equal by content, yet refused: otherwise a request without a token would match a server
    // whose token is not set.
    QTest::newRow("both empty: no token is never a match") << QByteArray() << QByteArray() << false;
}

void TestHttpGateTables::comparesTokens() {
    QFETCH(QByteArray, given);
    QFETCH(QByteArray, expected);
    QTEST(TokensEqual(given, expected), "equal");
}

void TestHttpGateTables::rateBucketLetsABurstThroughThenTheRate() {
    RateBucket bucket;
    const int rate = 20;
    int taken = 0;
    // The caller passes the time in milliseconds, so the test moves the clock by hand and never
    // sleeps. The loop ends at the first refusal.
    while (bucket.Take(rate, 1000))
        ++taken;
    // With a rate of 20 this is 40 takes.
    QCOMPARE(taken, 2 * rate); // a burst of twice the rate, all at one instant
    QVERIFY(!bucket.Take(rate, 1000));
    // 50 ms * 20 / 1000 = 1, exactly one take; the next line shows that it is spent.
    QVERIFY(bucket.Take(rate, 1050)); // one earned in 50 ms at 20 a second
    QVERIFY(!bucket.Take(rate, 1050));
    // A long pause refills to the burst and no further.
    taken = 0;
    // Almost 99 seconds at 20 a second would earn nearly 2000 takes, but the bucket holds 40 at
    // most.
    while (bucket.Take(rate, 100000))
        ++taken;
    QCOMPARE(taken, 2 * rate);
}

// Parsing and judging need no window, so the test runs with a core application and without a
// display.
QTEST_GUILESS_MAIN(TestHttpGateTables)
#include "tst_http_gate_tables.moc"
