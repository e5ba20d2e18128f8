/*
 * Lets the user start and stop the remote server and shows how to reach it. Control runs one way:
 * OnStartStop only calls Start or Stop, and the server's signals bring ShowServer to redraw every
 * widget that depends on its state. The dialog holds a reference to the server, which must outlive
 * it, and keeps no copy of the listening state.
 */
#include "remote/remote_dialog.h"

#include "remote/qr_image.h"
#include "remote/remote_server.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHostAddress>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace lumagrid::remote {

RemoteDialog::RemoteDialog(RemoteServer& server, const QStringList& addresses, const QString& preferred,
                           QWidget* parent)
    : QDialog(parent), server_(server) {
    setWindowTitle(tr("远程控制"));
    address_ = new QComboBox(this);
    address_->setAccessibleName(tr("地址"));
    address_->setEditable(true);
    address_->addItems(addresses);
    // A preferred address missing from the list is put in front and chosen; an empty one leaves
    // the box's own selection.
    if (const int found = address_->findText(preferred); found >= 0) {
        address_->setCurrentIndex(found);
    } else if (!preferred.isEmpty()) {
        address_->insertItem(0, preferred);
        address_->setCurrentIndex(0);
    }
    port_ = new QSpinBox(this);
    port_->setAccessibleName(tr("端口"));
    port_->setRange(1, 65535);
    // A dialog opened while the server runs shows the port in use instead of the default.
    port_->setValue(server.isListening() ? server.port() : kDefaultPort);
    startStop_ = new QPushButton(this);
    startStop_->setAccessibleName(tr("启动或停止远程控制"));
    url_ = new QLabel(this);
    url_->setAccessibleName(tr("网页地址"));
    url_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    url_->setTextFormat(Qt::PlainText);
    qr_ = new QLabel(this);
    qr_->setAccessibleName(tr("二维码"));
    qr_->setAlignment(Qt::AlignCenter);
    clients_ = new QLabel(this);
    clients_->setAccessibleName(tr("已连接的手机"));
    message_ = new QLabel(this);
    message_->setAccessibleName(tr("消息"));
    message_->setWordWrap(true);
    message_->setTextFormat(Qt::PlainText); // says back what was typed
    auto* close = new QPushButton(tr("关闭"), this);
    close->setAccessibleName(tr("关闭"));

    auto* form = new QFormLayout;
    form->addRow(tr("地址："), address_);
    form->addRow(tr("端口："), port_);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(startStop_);
    buttons->addStretch();
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(url_);
    layout->addWidget(qr_);
    layout->addWidget(clients_);
    layout->addWidget(message_);
    layout->addLayout(buttons);

    connect(startStop_, &QPushButton::clicked, this, &RemoteDialog::OnStartStop);
    // Closing does not stop the server; phones stay connected.
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    connect(&server_, &RemoteServer::listeningChanged, this, &RemoteDialog::ShowServer);
    connect(&server_, &RemoteServer::clientsChanged, this, &RemoteDialog::ShowServer);
    // No signal has fired yet, so the first display has to be drawn by hand.
    ShowServer();
}

// Clears the old message first, so an error from an earlier try does not stand beside a new
// result.
void RemoteDialog::OnStartStop() {
    message_->clear();
    if (server_.isListening()) {
        server_.Stop();
        return;
    }
    QHostAddress address;
    // The box is editable, so its text can be anything. setAddress also accepts IPv6, hence the
    // separate protocol check.
    if (!address.setAddress(address_->currentText().trimmed()) ||
        address.protocol() != QAbstractSocket::IPv4Protocol) {
        message_->setText(tr("“%1” 不是 IPv4 地址").arg(address_->currentText()));
        return;
    }
    QString error;
    if (!server_.Start(address, static_cast<quint16>(port_->value()), error)) {
        // Start fills error when it fails; on success the new state is shown through
        // listeningChanged.
        message_->setText(error);
    }
}

void RemoteDialog::ShowServer() {
    const bool on = server_.isListening();
    startStop_->setText(on ? tr("停止") : tr("启动"));
    // Address and port are read only when starting, so they are locked while the server listens.
    address_->setEnabled(!on);
    port_->setEnabled(!on);
    url_->setText(on ? server_.url() : tr("远程控制未启动"));
    // An empty pixmap removes the old code, which would otherwise still invite scanning after a
    // stop.
    qr_->setPixmap(on ? QPixmap::fromImage(QrImage(server_.url(), 5)) : QPixmap());
    clients_->setText(on ? tr("已连接的手机：%1").arg(server_.clientCount()) : QString());
}

} // namespace lumagrid::remote
