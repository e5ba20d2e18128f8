// Messages from a phone that holds the token: the protocol must answer every byte string with an error or
// the desk's state, without reading outside it, and leave the desk usable. An input is up to eight
// messages, one per line, handled in turn against one desk that lives across inputs (as a phone's session
// does, for a few thousand inputs at a time), over a small wiring with a record on disk, so that marks are
// written and read back.
#include "remote/remote_protocol.h"

#include "commissioning/record_db.h"
#include "document/lumagrid_doc.h"
#include "recording_sink.h"
#include "wiring_builder.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <unistd.h>

namespace {

using namespace lumagrid;

testing::WiringSpec SmallSpec() {
    return testing::PortsInRows(16, 3, {5, 12, 3});
}

// The record keeps every mark, and the desk reads the latest of each port back after a mark (a scan of the
// record's index): over millions of inputs the record would grow without end and each input slow down
// with it (from 1,700 to 110 executions a second in a campaign). A session's record is started afresh
// after this many inputs, which keeps the run's record the size of a long working day's.
constexpr int kInputsPerRecord = 4096;

struct Bench {
    // The walk's paints reach the recorder only while the engine sends; kept from growing all the same.
    void Drain() {
        if (recorder.Count() > 1024) {
            (void)recorder.Take();
        }
    }
    void OpenDesk() {
        desk.reset();
        for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
            std::error_code ignored;
            std::filesystem::remove(record + suffix, ignored);
        }
        desk = std::make_unique<commissioning::Desk>(*document);
        desk->OpenRecord();
        inputs = 0;
    }
    testing::DatagramRecorder recorder;
    std::unique_ptr<CLumagridDoc> document;
    std::unique_ptr<commissioning::Desk> desk;
    std::string record; // where the desk keeps the record of `hall.lpx`
    int inputs = 0;
};

Bench& TheBench() {
    static Bench* bench = [] {
        auto* made = new Bench; // lives for the whole run, as the program's document
        const std::filesystem::path folder =
            std::filesystem::temp_directory_path() / ("lumagrid-fuzz-phone-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        const std::string wiring = (folder / "hall.lpx").string();
        testing::WriteWiringFile(wiring, SmallSpec());
        made->document = std::make_unique<CLumagridDoc>(made->recorder.Opener());
        {
            const std::lock_guard guard(made->document->stateLock);
            if (!made->document->LoadWiring(wiring)) {
                std::abort();
            }
        }
        made->record = commissioning::RecordDatabase::BesidePath(wiring);
        made->OpenDesk();
        return made;
    }();
    return *bench;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    Bench& bench = TheBench();
    if (++bench.inputs > kInputsPerRecord) {
        bench.OpenDesk();
    }
    commissioning::Desk& desk = *bench.desk;
    const QByteArrayView input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    qsizetype start = 0;
    for (int message = 0; message < 8 && start <= input.size(); ++message) {
        qsizetype end = input.indexOf('\n', start);
        if (end < 0) {
            end = input.size();
        }
        const QByteArray out = remote::HandleMessage(desk, input.sliced(start, end - start));
        // Every answer ends with the desk's state, a JSON object of type "state".
        const QByteArray last = out.trimmed().split('\n').last();
        const QJsonObject state = QJsonDocument::fromJson(last).object();
        if (state.value(QStringLiteral("type")).toString() != QLatin1String("state")) {
            std::abort();
        }
        start = end + 1;
    }
    bench.Drain();
    return 0;
}
