// lumagrid-monitor: shows live what the controllers of an installation receive.
#include "monitor_window.h"

#include "monitor/monitor_session.h"
#include "monitor/multicast_receiver.h"
#include "ui/command_line.h"
#include "ui/languages.h"

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QMessageBox>

#include <cstdio>
#include <string>
#include <vector>

namespace {

// The default address in this text and the fallback given to Value("interface") in main are
// separate literals. Change them together, or the help names an address the program does not use.
constexpr const char* kHelp =
    "usage: lumagrid-monitor [options] [FILE.lpx]\n"
    "\n"
    "Shows live what the controllers of a Lumagrid installation receive: joins 224.1.1.1:20823, checks\n"
    "every datagram, reassembles each controller's port data per frame and, given the wiring file, maps\n"
    "it back to a picture of the installation.\n"
    "\n"
    "  FILE.lpx, --wiring FILE   wiring file to map the frames back with\n"
    "  --interface ADDR          local address to join 224.1.1.1 on (default 127.0.0.1)\n"
    "  --lang zh|en              language of the window (default: English when LANG is en_*, else Chinese)\n"
    "  -h, --help                show this help and exit\n"
    "  -v, --version             show the version and exit\n";

} // namespace

int main(int argc, char** argv) {
    const lumagrid::ui::ProgramSpec spec{
        "lumagrid-monitor", kHelp, {{"interface", true}, {"wiring", true}}, true};
    const lumagrid::ui::CommandLine line = lumagrid::ui::ParseCommandLine(spec, argc, argv, stdout, stderr);
    if (line.exit) {
        return line.exitCode;
    }
    // Further down only one of the two sources is used, so giving both is refused rather than
    // ranked. Exit code 2 is also what the later start-up failures return.
    if (!line.file.empty() && line.Has("wiring")) {
        std::fputs("lumagrid-monitor: give the wiring file either as FILE or with --wiring\n", stderr);
        return 2;
    }
    // QApplication keeps referring to argc and argv for as long as it lives, so their holder is
    // declared before it and destroyed after it.
    lumagrid::ui::QtArguments qtArguments(line.qtArguments);
    QApplication app(qtArguments.argc(), qtArguments.argv());
    QApplication::setApplicationName(QStringLiteral("lumagrid-monitor"));
    QApplication::setApplicationVersion(QString::fromUtf8(lumagrid::ui::Version()));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/128.png")));
    const lumagrid::ui::InterfaceLanguage language(lumagrid::ui::ChooseLanguage(line.Value("lang")));

    using namespace lumagrid::monitor;
    const QString address = QString::fromStdString(line.Value("interface", "127.0.0.1"));
    const std::string wiringFile = line.file.empty() ? line.Value("wiring") : line.file;
    std::string error;
    // Joining comes before the window exists. On failure the reason goes both to stderr and to a
    // message box, so it is seen with or without a terminal.
    auto receiver = MulticastReceiver::Open(address.toStdString(), error);
    if (!receiver) {
        const QString text =
            QCoreApplication::translate("lumagrid-monitor", "无法在 %1 上加入 224.1.1.1:20823：%2")
                .arg(address, QString::fromStdString(error));
        std::fprintf(stderr, "lumagrid-monitor: %s\n", qPrintable(text));
        QMessageBox::critical(nullptr, QCoreApplication::translate("lumagrid-monitor", "Lumagrid 监视器"),
                              text);
        return 2;
    }
    // A live picture needs only the newest frame.
    MonitorSession session(1);
    int status = 0;
    {
        // The block ends the window's life while the session and the receiver still exist. The
        // window refers to both, to the receiver through the drop counter set below.
        MonitorWindow window(session, address);
        if (!wiringFile.empty()) {
            QString why;
            // Loading before the receiver starts means the first frames already find the wiring,
            // and that a bad file can return at once with no reception to stop.
            if (!window.LoadWiring(QFile::decodeName(QByteArray::fromStdString(wiringFile)), why)) {
                std::fprintf(stderr, "lumagrid-monitor: %s\n", qPrintable(why));
                return 2;
            }
        }
        window.WatchKernelDrops([&receiver] { return receiver->KernelDrops(); });
        session.MarkListening();
        // The handler keeps a reference to the session and runs on the receiver's thread while
        // exec() serves the window. Starting after MarkListening means no datagram is pushed into
        // an unmarked session.
        receiver->Start([&session](std::span<const std::uint8_t> datagram, const Arrival& arrival) {
            session.Push(datagram, arrival);
        });
        window.show();
        status = QApplication::exec();
        receiver->Stop();
    }
    return status;
}
