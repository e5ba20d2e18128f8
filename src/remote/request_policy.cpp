#include "remote/request_policy.h"

#include <QRandomGenerator>
#include <QUrl>
#include <QUrlQuery>

#include <algorithm>
#include <array>
#include <string_view>

namespace lumagrid::remote {

QString MakeToken() {
    std::array<quint32, 4> words{};
    QRandomGenerator::system()->fillRange(words.data(), words.size());
    QByteArray bytes(reinterpret_cast<const char*>(words.data()), sizeof(words));
    return QString::fromLatin1(bytes.toHex());
}

bool TokensEqual(QByteArrayView given, QByteArrayView expected) {
    if (given.size() != expected.size() || expected.isEmpty()) {
        return false;
    }
    unsigned difference = 0;
    for (qsizetype i = 0; i < expected.size(); ++i) {
        difference |= static_cast<unsigned char>(given[i]) ^ static_cast<unsigned char>(expected[i]);
    }
    return difference == 0;
}

namespace {

// A header's name is one token: no space before its colon (a name such as "Host " would be read as
// "Host" by one reader and as another header by the next).
bool IsToken(QByteArrayView name) {
    static constexpr std::string_view kSigns = "!#$%&'*+-.^_`|~";
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
               kSigns.find(c) != std::string_view::npos;
    });
}

} // namespace

std::optional<RequestFacts> ParseRequestHead(QByteArrayView head) {
    const QList<QByteArray> lines = head.toByteArray().split('\n');
    if (lines.isEmpty()) {
        return std::nullopt;
    }
    const QList<QByteArray> requestLine = lines.front().trimmed().split(' ');
    if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.")) {
        return std::nullopt;
    }
    RequestFacts facts;
    facts.method = requestLine[0];
    facts.target = requestLine[1];
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        if (line.isEmpty()) {
            break;
        }
        const qsizetype colon = line.indexOf(':');
        if (colon <= 0 || !IsToken(QByteArrayView(line).first(colon))) {
            return std::nullopt;
        }
        const QByteArray name = line.left(colon).toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "host") {
            facts.host = value;
        } else if (name == "origin") {
            facts.origin = value;
        } else if (name == "sec-fetch-site") {
            facts.fetchSite = value.toLower();
        } else if (name == "upgrade") {
            facts.upgrade = value.toLower();
        } else if (name == "content-length") {
            bool ok = false;
            facts.contentLength = value.toLongLong(&ok);
            if (!ok || facts.contentLength < 0) {
                return std::nullopt;
            }
        } else if (name == "transfer-encoding") {
            facts.chunked = true;
        }
    }
    return facts;
}

namespace {

// The Host header must name the address the server listens on (an address, never a name: a page of
// another site whose name was pointed at this machine would otherwise count as this server's origin).
bool HostAllowed(const QByteArray& host, const AccessPolicy& policy) {
    const qsizetype colon = host.lastIndexOf(':');
    if (colon <= 0) {
        return false;
    }
    bool portOk = false;
    const uint port = host.mid(colon + 1).toUInt(&portOk);
    QHostAddress address;
    if (!portOk || port != policy.port || !address.setAddress(QString::fromLatin1(host.left(colon)))) {
        return false;
    }
    if (address.protocol() != QAbstractSocket::IPv4Protocol) {
        return false;
    }
    return policy.address == QHostAddress::Any || policy.address == QHostAddress::AnyIPv4 ||
           address == policy.address;
}

} // namespace

Verdict Judge(const RequestFacts& request, const AccessPolicy& policy) {
    if (request.chunked) {
        return {411, "Length Required"};
    }
    if (request.contentLength > kMaxRequestBody) {
        return {413, "Payload Too Large"};
    }
    if (!HostAllowed(request.host, policy)) {
        return {403, "Forbidden"};
    }
    // A page of another origin: browsers send its origin with the WebSocket handshake and with every
    // request that is not a plain navigation, and say "cross-site" in Sec-Fetch-Site.
    if (!request.origin.isEmpty() && request.origin != "http://" + request.host) {
        return {403, "Forbidden"};
    }
    if (request.fetchSite == "cross-site" || request.fetchSite == "same-site") {
        return {403, "Forbidden"};
    }
    const QUrlQuery query(QUrl::fromEncoded(request.target).query(QUrl::FullyEncoded));
    const QByteArray token = query.queryItemValue(QStringLiteral("token"), QUrl::FullyDecoded).toLatin1();
    if (!TokensEqual(token, policy.token.toLatin1())) {
        return {401, "Unauthorized"};
    }
    return {};
}

} // namespace lumagrid::remote
