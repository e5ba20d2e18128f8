#pragma once

#include "engine/datagram_sink.h"

#include <memory>

namespace lumagrid {

class CLumagridDoc;
class CMainFrame;

// The application: one document and one main window. The document is made first (its engine starts the
// sender thread), then the main window with its panes; the panes' initial updates attach the document's
// views, which opens the network on the first adapter; then the window is shown maximised.
// Destroying the application destroys the window before the document. User-interface thread only; a
// QApplication must exist.
class CLumagridApp {
public:
    // `opener` makes the output endpoint: the real UDP multicast one, or a recorder in tests.
    explicit CLumagridApp(engine::EndpointOpener opener = engine::UdpMulticastOpener());
    ~CLumagridApp();
    CLumagridApp(const CLumagridApp&) = delete;
    CLumagridApp& operator=(const CLumagridApp&) = delete;

    // Builds the main window and shows it maximised. false when it cannot be built.
    bool InitInstance();

    CLumagridDoc& document() { return *document_; }
    CMainFrame* mainFrame() { return mainFrame_.get(); }

private:
    std::unique_ptr<CLumagridDoc> document_;
    std::unique_ptr<CMainFrame> mainFrame_;
};

} // namespace lumagrid
