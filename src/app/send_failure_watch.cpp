#include "app/send_failure_watch.h"

#include "engine/output_engine.h"

#include <QStatusBar>
#include <QTimer>

namespace lumagrid {

SendFailureWatch::SendFailureWatch(engine::OutputEngine& engine, QStatusBar* statusBar)
    : QLabel(statusBar), engine_(engine), failed_(engine.DatagramsFailed()), sent_(engine.DatagramsSent()) {
    setObjectName(QStringLiteral("sendFailure"));
    setAccessibleName(tr("网络发送状态"));
    statusBar->addPermanentWidget(this);
    auto* timer = new QTimer(this);
    connect(timer, &QTimer::timeout, this, &SendFailureWatch::Check);
    timer->start(500);
}

void SendFailureWatch::Check() {
    const std::uint64_t failed = engine_.DatagramsFailed();
    const std::uint64_t sent = engine_.DatagramsSent();
    if (failed != failed_) {
        setText(tr("网络发送失败") + QStringLiteral(": ") + QString::fromStdString(engine_.LastSendError()));
    } else if (sent != sent_) {
        clear(); // datagrams go out again
    }
    failed_ = failed;
    sent_ = sent;
}

} // namespace lumagrid
