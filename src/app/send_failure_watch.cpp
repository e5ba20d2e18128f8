/*
 * Polls the document's running totals of failed and sent datagrams and shows or clears the error
 * text by which total moved.
 */
#include "app/send_failure_watch.h"

#include "document/lumagrid_doc.h"

#include <QStatusBar>
#include <QTimer>

namespace lumagrid {

// Starting from the current totals keeps failures from before this label existed off the display.
SendFailureWatch::SendFailureWatch(CLumagridDoc& document, QStatusBar* statusBar)
    : QLabel(statusBar), document_(document), failed_(document.datagramsFailed()),
      sent_(document.datagramsSent()) {
    setObjectName(QStringLiteral("sendFailure"));
    setAccessibleName(tr("网络发送状态"));
    statusBar->addPermanentWidget(this);
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &SendFailureWatch::Check);
    timer->start(500);
}

void SendFailureWatch::Check() {
    const std::uint64_t failed = document_.datagramsFailed();
    const std::uint64_t sent = document_.datagramsSent();
    // Failures win when both totals moved; when neither did, the last text stays.
    if (failed != failed_) {
        setText(tr("网络发送失败") + QStringLiteral(": ") +
                QString::fromStdString(document_.LastSendError()));
    } else if (sent != sent_) {
        clear(); // datagrams go out again
    }
    failed_ = failed;
    sent_ = sent;
}

} // namespace lumagrid
