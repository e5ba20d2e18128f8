#include <QtGlobal>

// The page's resources live in this static library: nothing references them by symbol, so they are
// registered by hand when the server is made.
static void InitRemoteResources() {
    Q_INIT_RESOURCE(remote);
}

namespace lumagrid::remote {

void RegisterPageResources() {
    InitRemoteResources();
}

} // namespace lumagrid::remote
