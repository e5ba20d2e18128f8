#pragma once

#include <QDialog>
#include <QStringList>

class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;

namespace lumagrid::remote {

class RemoteServer;

// "远程控制": chooses the address and port of the phone page's server, starts and stops it, and shows the
// page's address with its token as text and as a QR code for the phone's camera.
// User-interface thread only.
class RemoteDialog : public QDialog {
    Q_OBJECT

public:
    // `addresses` are this machine's IPv4 addresses; `preferred` (the output adapter's) is chosen first.
    RemoteDialog(RemoteServer& server, const QStringList& addresses, const QString& preferred,
                 QWidget* parent = nullptr);

    QComboBox* addressBox() const { return address_; }
    QSpinBox* portBox() const { return port_; }
    QPushButton* startStopButton() const { return startStop_; }
    QLabel* urlLabel() const { return url_; }
    QLabel* qrLabel() const { return qr_; }
    QLabel* messageLabel() const { return message_; }

    static constexpr int kDefaultPort = 8020;

private:
    void OnStartStop();
    void ShowServer();

    RemoteServer& server_;
    QComboBox* address_ = nullptr;
    QSpinBox* port_ = nullptr;
    QPushButton* startStop_ = nullptr;
    QLabel* url_ = nullptr;
    QLabel* qr_ = nullptr;
    QLabel* clients_ = nullptr;
    QLabel* message_ = nullptr;
};

} // namespace lumagrid::remote
