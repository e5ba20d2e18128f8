#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QHostAddress>
#include <QString>

#include <optional>

namespace lumagrid::remote {

// Limits of the phone page's server. The page is one GET; everything else goes over the WebSocket in
// short JSON messages, so anything larger is not from the page.
inline constexpr qsizetype kMaxRequestHead = qsizetype{8} * 1024; // request line and headers
inline constexpr qint64 kMaxRequestBody = qint64{4} * 1024;       // a request body (the page sends none)
inline constexpr qint64 kMaxConnectionBytes = qint64{256} * 1024; // everything one connection may send before
                                                                  // it is upgraded
inline constexpr quint64 kMaxMessageBytes = quint64{4} * 1024;    // one WebSocket message

// A new random access token: 128 bits from the system's random source, as 32 lower-case hex digits.
QString MakeToken();
// Compares two tokens in time that depends only on their lengths, so that a guesser learns nothing from
// how long a refusal takes.
bool TokensEqual(QByteArrayView given, QByteArrayView expected);

// What the server needs to know of one request, from its head.
struct RequestFacts {
    QByteArray method;
    QByteArray target; // path and query, as sent
    QByteArray host;
    QByteArray origin;
    QByteArray fetchSite; // Sec-Fetch-Site
    QByteArray upgrade;
    qint64 contentLength = -1;
    bool chunked = false;
};

// Reads the request line and headers of `head` (the bytes up to and including the blank line). nullopt
// for a head that is not HTTP/1.x.
std::optional<RequestFacts> ParseRequestHead(QByteArrayView head);

// Who may talk to the server: the token of this start, and the address it listens on (Any: any local
// address).
struct AccessPolicy {
    QString token;
    QHostAddress address;
    quint16 port = 0;
};

// The answer to a request before it reaches the page or the WebSocket: 0 to let it pass, else the HTTP
// status to answer with (400 bad head, 401 token missing or wrong, 403 another origin or a host name
// instead of the address, 411/413 a body that is chunked or too large).
struct Verdict {
    int status = 0;
    QByteArray reason;
};
Verdict Judge(const RequestFacts& request, const AccessPolicy& policy);

} // namespace lumagrid::remote
