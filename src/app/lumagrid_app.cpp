#include "app/lumagrid_app.h"

#include "app/adapters.h"
#include "app/main_frame.h"
#include "document/lumagrid_doc.h"
#include "remote/remote_dialog.h"
#include "remote/remote_option.h"
#include "remote/remote_server.h"
#include "remote/session_desk.h"

#include <QComboBox>
#include <QMenu>
#include <QMenuBar>

#include <mutex>

namespace lumagrid {

CLumagridApp::CLumagridApp(engine::EndpointOpener opener)
    : document_(std::make_unique<CLumagridDoc>(std::move(opener))) {}

CLumagridApp::~CLumagridApp() {
    remoteServer_.reset();
    desk_.reset();
    mainFrame_.reset();
}

bool CLumagridApp::InitInstance() {
    mainFrame_ = std::make_unique<CMainFrame>(*document_);
    mainFrame_->InitialUpdate();
    desk_ = std::make_unique<remote::SessionDesk>(*document_);
    remoteServer_ = std::make_unique<remote::RemoteServer>(*desk_);
    InstallRemoteMenu();
    mainFrame_->showMaximized();
    return true;
}

bool CLumagridApp::OpenWiring(const std::string& path) {
    bool loaded = false;
    {
        const std::lock_guard guard(document_->stateLock);
        loaded = document_->LoadWiring(path);
    }
    desk_->OnWiringLoaded(loaded ? path : std::string());
    return loaded;
}

QString CLumagridApp::OutputAddress() const {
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

void CLumagridApp::InstallRemoteMenu() {
    // The commissioning menu "调试" holds the entry; it is made here when the window has none yet.
    QMenuBar* bar = mainFrame_->menuBar();
    QMenu* menu = nullptr;
    for (QAction* action : bar->actions()) {
        if (action->menu() != nullptr && action->menu()->title().startsWith(QObject::tr("调试"))) {
            menu = action->menu();
        }
    }
    if (menu == nullptr) {
        menu = new QMenu(QObject::tr("调试"), bar);
        const QList<QAction*> menus = bar->actions();
        bar->insertMenu(menus.isEmpty() ? nullptr : menus.back(), menu); // before the help menu
    }
    QAction* remoteAction = menu->addAction(QObject::tr("远程控制…"));
    remoteAction->setObjectName(QStringLiteral("remoteControl"));
    QObject::connect(remoteAction, &QAction::triggered, mainFrame_.get(), [this]() {
        remote::RemoteDialog dialog(*remoteServer_, EnumerateAdapters(), OutputAddress(), mainFrame_.get());
        dialog.exec();
    });
}

} // namespace lumagrid
