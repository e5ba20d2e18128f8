/*
 * Ties the document, the main window and the phone server together and controls their lifetimes.
 * InitInstance builds the window on the document, then the server on the desk of the window's
 * commissioning pane, and the destructor takes them down in reverse. The other methods reach
 * through those objects, so apart from OpenWiring and the camera functions they need InitInstance
 * to have run.
 */
#include "app/lumagrid_app.h"

#include "app/adapters.h"
#include "app/main_frame.h"
#include "document/lumagrid_doc.h"
#include "panes/commissioning_pane.h"
#include "remote/remote_dialog.h"
#include "remote/remote_option.h"
#include "remote/remote_server.h"

#include <QComboBox>
#include <QMenu>

#include <mutex>

namespace lumagrid {

CLumagridApp::CLumagridApp(engine::EndpointOpener opener)
    : document_(std::make_unique<CLumagridDoc>(std::move(opener))) {}

CLumagridApp::~CLumagridApp() {
    remoteServer_.reset(); // before the pane: the server listens to the pane's desk
    // Reset here because the window refers to the document, and members are destroyed only after
    // this body.
    mainFrame_.reset();
}

bool CLumagridApp::InitInstance() {
    mainFrame_ = std::make_unique<CMainFrame>(*document_);
    mainFrame_->InitialUpdate();
    // The phones drive the same desk as the pane's buttons.
    remoteServer_ = std::make_unique<remote::RemoteServer>(mainFrame_->commissioningPane()->desk());
    // Has to follow the server's creation: before it, PhoneCameraOpener returns the opener that
    // always fails.
    mainFrame_->SetPhoneCamera(PhoneCameraOpener(), PhoneCameraProgress());
    InstallRemoteMenu();
    mainFrame_->showMaximized();
    return true;
}

bool CLumagridApp::OpenWiring(const std::string& path) {
    const std::lock_guard guard(document_->stateLock);
    return document_->LoadWiring(path);
}

QString CLumagridApp::OutputAddress() const {
    // The last address wins over the box's current text; loopback is used only when both are
    // empty.
    if (!mainFrame_->lastAddress().isEmpty()) {
        return mainFrame_->lastAddress();
    }
    const QString shown = mainFrame_->addressBox()->currentText();
    return shown.isEmpty() ? QStringLiteral("127.0.0.1") : shown;
}

bool CLumagridApp::StartRemote(const remote::RemoteEndpoint& endpoint, QString& error) {
    const QHostAddress address = endpoint.address.isNull() ? QHostAddress(OutputAddress()) : endpoint.address;
    return remoteServer_->Start(address, endpoint.port, error);
}

camera::CameraOpener CLumagridApp::PhoneCameraOpener() const {
    if (!remoteServer_) {
        return [](std::string& error) -> std::unique_ptr<camera::CameraSource> {
            error = "no phone camera connected";
            return nullptr;
        };
    }
    return remoteServer_->CameraOpener();
}

std::function<void(int, int)> CLumagridApp::PhoneCameraProgress() const {
    // The server is looked up at each call, so progress arriving without one is dropped. The
    // captured this must outlive the callback.
    return [this](int done, int total) {
        if (remoteServer_) {
            remoteServer_->TellCameraProgress(done, total);
        }
    };
}

void CLumagridApp::InstallRemoteMenu() {
    // The entry closes the commissioning pane's "调试" menu.
    QMenu* menu = mainFrame_->commissioningPane()->menu();
    menu->addSeparator();
    QAction* remoteAction = menu->addAction(QObject::tr("远程控制…"));
    remoteAction->setObjectName(QStringLiteral("remoteControl"));
    QObject::connect(remoteAction, &QAction::triggered, mainFrame_.get(), [this]() {
        // Adapters are listed anew at each opening, so the dialog shows the current addresses.
        remote::RemoteDialog dialog(*remoteServer_, EnumerateAdapters(), OutputAddress(), mainFrame_.get());
        dialog.exec();
    });
}

} // namespace lumagrid
