// Lumagrid: commissions installations of addressable LED lights.
#include "app/lumagrid_app.h"
#include "app/main_frame.h"
#include "panes/port_info_view.h"
#include "remote/remote_option.h"
#include "remote/remote_server.h"
#include "ui/command_line.h"
#include "ui/languages.h"
#include "ui/message_box.h"

#include <QApplication>
#include <QFile>
#include <QIcon>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr const char* kHelp =
    "usage: lumagrid [options] [FILE.lpx]\n"
    "\n"
    "Lumagrid commissions installations of addressable LED lights: it opens a wiring file, lets the\n"
    "operator assign, select and colour the lights of each controller port, and streams the channel\n"
    "data every 40 ms as UDP multicast to 224.1.1.1:20823 from the first local adapter.\n"
    "\n"
    "  FILE.lpx        wiring file to open at start, as if chosen with \"..\" in the wiring box\n"
    "  --lang zh|en    language of the interface (default: English when LANG is en_*, else Chinese)\n"
    "  --remote [ADDR:]PORT\n"
    "                  start the phone page's server at launch on ADDR (default: the output adapter's\n"
    "                  address) and PORT, and print its address with the access token\n"
    "  -h, --help      show this help and exit\n"
    "  -v, --version   show the version and exit\n"
    "\n"
    "Qt's own options (-platform NAME, -style NAME ...) are passed on to Qt.\n";

} // namespace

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
    const lumagrid::ui::ProgramSpec spec{"lumagrid", kHelp, {}, true};
    const lumagrid::ui::CommandLine line = lumagrid::ui::ParseCommandLine(spec, argc, argv, stdout, stderr);
    if (line.exit) {
        return line.exitCode;
    }
    lumagrid::ui::QtArguments qtArguments(line.qtArguments);
    QApplication application(qtArguments.argc(), qtArguments.argv());
    QApplication::setApplicationName(QStringLiteral("Lumagrid"));
    QApplication::setApplicationVersion(QString::fromUtf8(lumagrid::ui::Version()));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/icons/128.png")));
    const lumagrid::ui::InterfaceLanguage language(lumagrid::ui::ChooseLanguage(line.Value("lang")));

    lumagrid::CLumagridApp app;
    if (!app.InitInstance()) {
        return 1;
    }
    // The phone server starts and says where it listens whatever the file turns out to be: a script or a
    // phone waiting for that line must not wait for someone to close a box on the laptop.
    if (remote) {
        QString error;
        if (app.StartRemote(*remote, error)) {
            std::printf("remote: %s\n", qPrintable(app.remoteServer().url()));
            std::fflush(stdout);
        } else {
            std::fprintf(stderr, "lumagrid: remote control not started: %s\n", qPrintable(error));
        }
    }
    if (!line.file.empty()) {
        const QString path = QFile::decodeName(QByteArray::fromStdString(line.file));
        // What the load would say in a box is said on stderr first, then shown once the window runs.
        QStringList said;
        bool opened = false;
        {
            lumagrid::ui::MessageBoxInterceptor boxes;
            opened = app.mainFrame()->portTree()->OpenWiring(path);
            said = boxes.Take();
        }
        if (!opened) {
            std::fprintf(stderr, "lumagrid: %s: not a usable wiring file\n", line.file.c_str());
            std::fflush(stderr);
        }
        for (const QString& text : said) {
            lumagrid::ui::ShowMessageBoxLater(app.mainFrame(), text);
        }
    }
    return QApplication::exec();
}
