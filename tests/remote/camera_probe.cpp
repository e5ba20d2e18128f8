// The phone page's server with the real desk, for the browser tests of the page and its camera: a
// document over a small wiring file (one controller, RGB ports of 12, 30 and 8 lights) that sends to a
// recorder (nothing leaves the process), the desk, and the server on 127.0.0.1:PORT.
//
//   camera_probe --port PORT --dir DIR [--lang zh|en]
//
// Prints "remote: URL" once it listens, then one JSON line per picture the camera check would read,
// through the same opener the camera check uses:
//   {"picture": N, "width": W, "height": H, "left": [B, G, R], "right": [B, G, R]}
// (the mean colour of the picture's left and right quarters). Reads commands on stdin:
//   "progress K N"  tells the pages the camera check is at step K of N
//   "count"         prints {"pictures": ACCEPTED}
// and quits when stdin closes. Loopback namespace only (it listens on TCP).
#include "camera/camera_source.h"
#include "commissioning/desk.h"
#include "document/lumagrid_doc.h"
#include "netns_guard.h"
#include "recording_sink.h"
#include "remote/remote_server.h"
#include "ui/languages.h"
#include "wiring_builder.h"

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <opencv2/core.hpp>

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

namespace {

using namespace lumagrid;

testing::WiringSpec ProbeSpec() {
    testing::WiringSpec spec;
    spec.width = 32;
    spec.height = 4;
    spec.controllers = {testing::ControllerSpec{{'A'}, {}}};
    for (const int count : {12, 30, 8}) {
        testing::PortSpec port;
        port.lights =
            testing::RowOfLights(count, 0, static_cast<int>(spec.controllers[0].ports.size()), spec.width);
        spec.controllers[0].ports.push_back(port);
    }
    return spec;
}

std::string Option(int argc, char** argv, const char* name, const char* fallback) {
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], name) == 0) {
            return argv[i + 1];
        }
    }
    return fallback;
}

// Reads the phone's camera as the camera check does, on the user-interface thread without waiting.
class Reader {
public:
    explicit Reader(camera::CameraOpener opener) : opener_(std::move(opener)) {}

    void Poll() {
        std::string error;
        if (!source_) {
            source_ = opener_(error);
        }
        camera::CameraFrame frame;
        while (source_ && source_->Next(frame, std::chrono::milliseconds(0), error)) {
            Print(frame.picture);
        }
        if (source_ && error != "the phone sent no picture in time") {
            source_.reset(); // the phone stopped: open again when one sends
        }
    }

private:
    void Print(const cv::Mat& picture) {
        const int quarter = picture.cols / 4;
        const cv::Scalar left = cv::mean(picture(cv::Rect(0, 0, quarter, picture.rows)));
        const cv::Scalar right =
            cv::mean(picture(cv::Rect(picture.cols - quarter, 0, quarter, picture.rows)));
        std::printf("{\"picture\": %d, \"width\": %d, \"height\": %d, \"left\": [%.0f, %.0f, %.0f], "
                    "\"right\": [%.0f, %.0f, %.0f]}\n",
                    ++count_, picture.cols, picture.rows, left[0], left[1], left[2], right[0], right[1],
                    right[2]);
        std::fflush(stdout);
    }

    camera::CameraOpener opener_;
    std::unique_ptr<camera::CameraSource> source_;
    int count_ = 0;
};

void Command(remote::RemoteServer& server, const std::string& line) {
    int done = 0;
    int total = 0;
    if (std::sscanf(line.c_str(), "progress %d %d", &done, &total) == 2) {
        server.TellCameraProgress(done, total);
    } else if (line == "count") {
        std::printf("{\"pictures\": %llu}\n", static_cast<unsigned long long>(server.cameraPictures()));
        std::fflush(stdout);
    }
}

} // namespace

int main(int argc, char** argv) {
    if (const std::string others = testing::NonLoopbackInterfaces(); !others.empty()) {
        std::fprintf(stderr, "camera_probe: interfaces besides loopback (%s): run inside tools/netns-run\n",
                     others.c_str());
        return 2;
    }
    QApplication application(argc, argv);
    const ui::InterfaceLanguage language(Option(argc, argv, "--lang", "zh") == "en" ? ui::Language::English
                                                                                    : ui::Language::Chinese);
    const std::string wiring = Option(argc, argv, "--dir", "/tmp") + "/hall.lpx";
    testing::WriteWiringFile(wiring, ProbeSpec());
    testing::DatagramRecorder recorder;
    CLumagridDoc document(recorder.Opener());
    {
        const std::lock_guard guard(document.stateLock);
        if (!document.LoadWiring(wiring)) {
            std::fprintf(stderr, "camera_probe: cannot load %s\n", wiring.c_str());
            return 2;
        }
    }
    commissioning::Desk desk(document);
    desk.OpenRecord();
    remote::RemoteServer server(desk);
    QString error;
    if (!server.Start(QHostAddress::LocalHost,
                      static_cast<quint16>(std::stoi(Option(argc, argv, "--port", "0"))), error)) {
        std::fprintf(stderr, "camera_probe: %s\n", qPrintable(error));
        return 2;
    }
    std::printf("remote: %s\n", qPrintable(server.url()));
    std::fflush(stdout);

    Reader reader(server.CameraOpener());
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&reader]() { reader.Poll(); });
    poll.start(20);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    std::string pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&]() {
        char buffer[256];
        const ssize_t got = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (got <= 0) {
            QApplication::quit();
            return;
        }
        pending.append(buffer, static_cast<std::size_t>(got));
        for (std::size_t end = pending.find('\n'); end != std::string::npos; end = pending.find('\n')) {
            Command(server, pending.substr(0, end));
            pending.erase(0, end + 1);
        }
    });
    return QApplication::exec();
}
