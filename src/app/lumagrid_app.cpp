#include "app/lumagrid_app.h"

#include "app/main_frame.h"
#include "document/lumagrid_doc.h"

namespace lumagrid {

CLumagridApp::CLumagridApp(engine::EndpointOpener opener)
    : document_(std::make_unique<CLumagridDoc>(std::move(opener))) {}

CLumagridApp::~CLumagridApp() {
    mainFrame_.reset();
}

bool CLumagridApp::InitInstance() {
    mainFrame_ = std::make_unique<CMainFrame>(*document_);
    mainFrame_->InitialUpdate();
    mainFrame_->showMaximized();
    return true;
}

} // namespace lumagrid
