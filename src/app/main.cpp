// Lumagrid: commissions installations of addressable LED lights.
#include "app/lumagrid_app.h"
#include "remote/remote_option.h"
#include "remote/remote_server.h"

#include <QApplication>
#include <QFile>
#include <QIcon>

#include <cstdio>
#include <optional>
#include <string>

int main(int argc, char* argv[]) {
    // "--remote [ADDR:]PORT" is taken out before anything else reads the command line.
    bool remoteGiven = false;
    std::string remoteError;
    const std::optional<lumagrid::remote::RemoteEndpoint> remote =
        lumagrid::remote::TakeRemoteOption(argc, argv, remoteGiven, remoteError);
    if (!remoteError.empty()) {
        std::fprintf(stderr, "lumagrid: %s\n", remoteError.c_str());
        return 2;
    }

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Lumagrid"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/128.png")));

    lumagrid::CLumagridApp app;
    if (!app.InitInstance()) {
        return 1;
    }
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() > 1) {
        const std::string path = QFile::encodeName(arguments.at(1)).toStdString();
        if (!app.OpenWiring(path)) {
            std::fprintf(stderr, "lumagrid: %s: not a usable wiring file\n", path.c_str());
        }
    }
    if (remote) {
        QString error;
        if (app.StartRemote(*remote, error)) {
            std::printf("remote: %s\n", qPrintable(app.remoteServer().url()));
            std::fflush(stdout);
        } else {
            std::fprintf(stderr, "lumagrid: remote control not started: %s\n", qPrintable(error));
        }
    }
    return QApplication::exec();
}
