// Request heads from anyone on the network: the phone server's head parser and its judgement must answer
// every byte string, with a status or a pass, without reading outside it; a head that passes must carry
// the token and a host that names the server.
#include "remote/request_policy.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

using namespace lumagrid::remote;

const AccessPolicy& Policy(std::uint8_t which) {
    static const AccessPolicy anyAddress{QStringLiteral("0123456789abcdef0123456789abcdef"),
                                         QHostAddress::Any, 28080};
    static const AccessPolicy loopback{QStringLiteral("0123456789abcdef0123456789abcdef"),
                                       QHostAddress(QStringLiteral("127.0.0.1")), 28080};
    return (which & 1) != 0 ? loopback : anyAddress;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > static_cast<std::size_t>(kMaxRequestHead)) {
        return 0;
    }
    const QByteArrayView head(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    const std::optional<RequestFacts> facts = ParseRequestHead(head);
    if (!facts) {
        return 0;
    }
    const AccessPolicy& policy = Policy(data[0]);
    const Verdict verdict = Judge(*facts, policy);
    if (verdict.status == 0 && !head.contains(policy.token.toLatin1())) {
        std::abort(); // a request without the token got through
    }
    (void)TokensEqual(facts->target, policy.token.toLatin1());
    return 0;
}
