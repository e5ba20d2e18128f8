// The commissioning desk's operations against their floors:
// - a walk step on a port of 4096 lights (the largest a port may have), which must end in a submit of the
//   frame, against that submit alone plus the two pixels any step writes;
// - a mark in the record (one committed, durable row), against the least any durable write costs: a
//   small write and fdatasync of a file in the same folder;
// - the HTML and CSV report of 1024 ports, against formatting the same rows' figures into text.
#include "commissioning/current.h"
#include "commissioning/record_db.h"
#include "commissioning/report.h"
#include "commissioning/session.h"
#include "document/lumagrid_doc.h"
#include "wiring_builder.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <mutex>

namespace {

using namespace lumagrid;
namespace cm = lumagrid::commissioning;

engine::EndpointOpener NoNetwork()
{
    return [](const std::string&, std::string& error) -> std::unique_ptr<engine::DatagramSink> {
        error = "the benchmark sends nothing";
        return nullptr;
    };
}

// 16 ports of 4096 lights on a 256 x 256 grid.
struct WalkInstallation {
    lumagrid::testing::TempDir dir;
    CLumagridDoc doc{NoNetwork()};
    cm::Session session{doc};

    WalkInstallation()
    {
        const auto path = dir.File("walk.lpx");
        lumagrid::testing::WriteWiringFile(path, lumagrid::testing::LargeLayout(1, 4096, 256));
        doc.LoadWiring(path.string());
        doc.SelectPort(*doc.nodes().at(0)->children.at(0));
    }
};

void BM_WalkStep(benchmark::State& state)
{
    WalkInstallation w;
    const std::lock_guard guard(w.doc.stateLock);
    if (!w.session.StartWalk(*cm::FindPort(w.doc.engine, 0, 0), {}, 1)) {
        state.SkipWithError("no walk");
        return;
    }
    for (auto _ : state) {
        if (w.session.Step(+1) == 4096) {
            w.session.GoTo(1);
        }
        benchmark::DoNotOptimize(w.doc.frameImage().bytes().data());
    }
    state.counters["lights"] = 4096;
}

void BM_WalkStep_Floor(benchmark::State& state)
{
    WalkInstallation w;
    std::vector<std::uint8_t> image(w.doc.frameImage().bytes().begin(), w.doc.frameImage().bytes().end());
    std::size_t at = 0;
    for (auto _ : state) {
        image[at] = 0;
        at = (at + 4) % image.size();
        image[at] = 255;
        w.doc.engine.SubmitFrame(image);
        benchmark::DoNotOptimize(image.data());
    }
}

void BM_Mark(benchmark::State& state)
{
    lumagrid::testing::TempDir dir;
    const auto wiring = dir.File("mark.lpx");
    lumagrid::testing::WriteWiringFile(wiring, lumagrid::testing::LargeLayout(1, 16, 16));
    cm::RecordDatabase::OpenError error;
    auto database = cm::RecordDatabase::Open(wiring.string(), error);
    if (!database) {
        state.SkipWithError(error.message.c_str());
        return;
    }
    cm::PortRecordTable table(*database);
    std::int32_t n = 0;
    for (auto _ : state) {
        table.Put({n / 16 % 64, n % 16, cm::PortStatus::Ok, "checked", std::nullopt, 1765800000 + n, "bench"});
        ++n;
    }
}

void BM_Mark_Floor(benchmark::State& state)
{
    lumagrid::testing::TempDir dir;
    const int fd = ::open(dir.File("floor.bin").c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    const char row[64] = "0,0,ok,checked,1765800000,bench";
    for (auto _ : state) {
        if (::write(fd, row, sizeof row) != static_cast<ssize_t>(sizeof row) || ::fdatasync(fd) != 0) {
            state.SkipWithError("write failed");
            break;
        }
    }
    ::close(fd);
}

// 64 controllers x 16 ports x 64 lights: 1024 ports, half of them recorded.
struct ReportInstallation {
    lumagrid::testing::TempDir dir;
    engine::OutputEngine engine{NoNetwork()};
    std::vector<cm::PortRecord> records;
    std::vector<std::uint8_t> frame;

    ReportInstallation()
    {
        const auto path = dir.File("report.lpx");
        lumagrid::testing::WriteWiringFile(path, lumagrid::testing::LargeLayout(64, 64, 256));
        const std::lock_guard guard(engine.lock);
        engine.LoadLayout(path.string());
        for (int c = 0; c < 64; ++c) {
            for (int p = 0; p < 16; p += 2) {
                records.push_back({c, p, p % 4 == 0 ? cm::PortStatus::Ok : cm::PortStatus::Fault, "note & <text>",
                                   std::nullopt, 1765800000, "bench"});
            }
        }
        frame.assign(static_cast<std::size_t>(engine.frameSize()), 200);
    }
};

void BM_Report1024Ports(benchmark::State& state)
{
    ReportInstallation r;
    std::size_t bytes = 0;
    for (auto _ : state) {
        const cm::CurrentEstimate estimate = cm::EstimateCurrent(r.engine, r.frame, {});
        const cm::ReportData data = cm::CollectReport(r.engine, r.records, estimate, {}, "report.lpx", "hash", 0);
        const std::string html = cm::HtmlReport(data);
        const std::string csv = cm::CsvReport(data);
        bytes = html.size() + csv.size();
        benchmark::DoNotOptimize(html.data());
    }
    state.counters["ports"] = 1024;
    state.counters["bytes"] = static_cast<double>(bytes);
}

// The same 1024 rows' figures formatted into text, with nothing gathered, estimated or drawn.
void BM_Report1024Ports_Floor(benchmark::State& state)
{
    ReportInstallation r;
    for (auto _ : state) {
        std::string text;
        for (int c = 0; c < 64; ++c) {
            for (int p = 0; p < 16; ++p) {
                text += std::to_string(c + 1) + "," + std::to_string(p + 1) + ",64,ok,,note,2025-12-15 12:00," +
                        std::to_string(c * p) + "\r\n";
            }
        }
        benchmark::DoNotOptimize(text.data());
    }
}

BENCHMARK(BM_WalkStep)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_WalkStep_Floor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Mark)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Mark_Floor)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Report1024Ports)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Report1024Ports_Floor)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
