// lumagrid-monitor: shows live what the controllers of an installation receive.
#include "monitor_window.h"

#include "monitor/monitor_session.h"
#include "monitor/multicast_receiver.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QMessageBox>

#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("lumagrid-monitor"));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Shows live what the controllers of a Lumagrid installation receive."));
    parser.addHelpOption();
    const QCommandLineOption interfaceOption(
        QStringLiteral("interface"),
        QStringLiteral("Local address to join 224.1.1.1 on (default 127.0.0.1)."), QStringLiteral("ADDR"),
        QStringLiteral("127.0.0.1"));
    const QCommandLineOption wiringOption(
        QStringLiteral("wiring"), QStringLiteral("Wiring file to map frames back."), QStringLiteral("FILE"));
    parser.addOption(interfaceOption);
    parser.addOption(wiringOption);
    parser.process(app);

    using namespace lumagrid::monitor;
    const QString address = parser.value(interfaceOption);
    std::string error;
    auto receiver = MulticastReceiver::Open(address.toStdString(), error);
    if (!receiver) {
        const QString text = QStringLiteral("Cannot join 224.1.1.1:20823 on %1: %2")
                                 .arg(address, QString::fromStdString(error));
        std::fprintf(stderr, "lumagrid-monitor: %s\n", qPrintable(text));
        QMessageBox::critical(nullptr, QStringLiteral("Lumagrid monitor"), text);
        return 2;
    }
    // A live picture needs only the newest frame.
    MonitorSession session(1);
    int status = 0;
    {
        MonitorWindow window(session, address);
        if (parser.isSet(wiringOption)) {
            QString why;
            if (!window.LoadWiring(parser.value(wiringOption), why)) {
                std::fprintf(stderr, "lumagrid-monitor: %s\n", qPrintable(why));
                return 2;
            }
        }
        session.MarkListening();
        receiver->Start([&session](std::span<const std::uint8_t> datagram) { session.Push(datagram); });
        window.show();
        status = QApplication::exec();
        receiver->Stop();
    }
    return status;
}
