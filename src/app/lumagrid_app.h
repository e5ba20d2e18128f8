#pragma once

#include "camera/camera_source.h"
#include "engine/datagram_sink.h"

#include <QString>

#include <functional>

#include <memory>
#include <string>

namespace lumagrid {

class CLumagridDoc;
class CMainFrame;

namespace remote {
class RemoteServer;
struct RemoteEndpoint;
} // namespace remote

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

    // Loads a wiring file at start (the command line's FILE); the commissioning pane opens its record.
    // false when the file was refused.
    bool OpenWiring(const std::string& path);

    // Starts the phone page's server (`lumagrid --remote`); without an address in `endpoint` it listens
    // on the output adapter's address. false, with `error` saying why, when it cannot listen.
    bool StartRemote(const remote::RemoteEndpoint& endpoint, QString& error);
    remote::RemoteServer& remoteServer() { return *remoteServer_; }
    // The camera of the phone page ("手机相机" of the camera check): opens the pictures of the phone that
    // sends them now, or says "no phone camera connected" while the server does not run or no phone sends.
    // Valid for as long as the application; see RemoteServer::CameraOpener for the threads.
    camera::CameraOpener PhoneCameraOpener() const;
    // Tells the phone pages how far the camera check is (step `done` of `total`; total 0: it ended).
    // Valid for as long as the application; user-interface thread only.
    std::function<void(int done, int total)> PhoneCameraProgress() const;

private:
    void InstallRemoteMenu();
    QString OutputAddress() const;

    std::unique_ptr<CLumagridDoc> document_;
    std::unique_ptr<CMainFrame> mainFrame_;
    // The phone page's server and its view of the commissioning pane; destroyed before the window.
    std::unique_ptr<remote::RemoteServer> remoteServer_;
};

} // namespace lumagrid
