// The grey-level test window with 256 channel strips, beside floors measured in the same run: as many
// plain widgets as there are strips, made, shown and painted the same way.
//
//   GreyTest/Open256            the window opens with 256 strips, is shown and painted once, and closes
//   GreyTest/Resize256To4To256  the open window goes from 256 strips to 4 and back, painting after each
//
// The floors of the two (suffix _Floor) make and show 256 plain QWidgets; the ratio says what a strip
// costs beyond a bare widget. The counter "widgets" is how many widgets the strips hold once shown (a
// strip makes its controls when it comes into view).
#include "document/lumagrid_doc.h"
#include "greytest/channel_list_view.h"
#include "greytest/grey_test_frm.h"
#include "qt_bench_main.h"

#include <QApplication>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

using namespace lumagrid;

constexpr int kStrips = 256;

engine::EndpointOpener NoOutput() {
    return [](const std::string&, std::string& error) -> std::unique_ptr<engine::DatagramSink> {
        error = "the benchmark sends nothing";
        return nullptr;
    };
}

void Settle() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

std::unique_ptr<GreyTestFrm> OpenWindow(CLumagridDoc& doc) {
    auto window = std::make_unique<GreyTestFrm>(&doc);
    window->show();
    Settle();
    return window;
}

// How many widgets the strips of a freshly shown window hold.
int WidgetsOfStrips(CLumagridDoc& doc) {
    auto window = OpenWindow(doc);
    int count = 0;
    for (const SliderBox* strip : window->channelList()->strips()) {
        count += 1 + static_cast<int>(strip->findChildren<QWidget*>().size());
    }
    return count;
}

void Open256(benchmark::State& state) {
    CLumagridDoc doc(NoOutput());
    doc.greyChannelCount = kStrips;
    for (auto _ : state) {
        auto window = OpenWindow(doc);
        benchmark::DoNotOptimize(window->channelList()->strips().size());
        window->close();
        window.reset();
        Settle();
    }
    state.counters["widgets"] = WidgetsOfStrips(doc);
}
BENCHMARK(Open256)->Name("GreyTest/Open256")->Unit(benchmark::kMillisecond);

// `count` plain widgets in rows on a shown top-level window of the test window's size.
void MakePlain(QWidget& parent, std::vector<QWidget*>& made, int count) {
    for (int i = 0; i < count; ++i) {
        auto* widget = new QWidget(&parent);
        widget->setGeometry((i % 8) * 20, (i / 8) * 20, 18, 18);
        widget->show();
        made.push_back(widget);
    }
}

void Open256Floor(benchmark::State& state) {
    CLumagridDoc doc(NoOutput());
    doc.greyChannelCount = kStrips;
    const int count = kStrips;
    for (auto _ : state) {
        auto top = std::make_unique<QWidget>();
        top->resize(957, 600);
        std::vector<QWidget*> made;
        MakePlain(*top, made, count);
        top->show();
        Settle();
        top->close();
        top.reset();
        Settle();
    }
    state.counters["widgets"] = count;
}
BENCHMARK(Open256Floor)->Name("GreyTest/Open256_Floor")->Unit(benchmark::kMillisecond);

void Resize(benchmark::State& state) {
    CLumagridDoc doc(NoOutput());
    doc.greyChannelCount = kStrips;
    auto window = OpenWindow(doc);
    CChannelListView& list = *window->channelList();
    for (auto _ : state) {
        list.ResizeStrips(4);
        Settle();
        list.ResizeStrips(kStrips);
        Settle();
    }
    state.counters["widgets"] = WidgetsOfStrips(doc);
}
BENCHMARK(Resize)->Name("GreyTest/Resize256To4To256")->Unit(benchmark::kMillisecond);

void ResizeFloor(benchmark::State& state) {
    CLumagridDoc doc(NoOutput());
    doc.greyChannelCount = kStrips;
    const int count = kStrips;
    const int kept = 4;
    QWidget top;
    top.resize(957, 600);
    std::vector<QWidget*> made;
    MakePlain(top, made, count);
    top.show();
    Settle();
    for (auto _ : state) {
        while (static_cast<int>(made.size()) > kept) {
            delete made.back();
            made.pop_back();
        }
        Settle();
        MakePlain(top, made, count - kept);
        Settle();
    }
    state.counters["widgets"] = count;
}
BENCHMARK(ResizeFloor)->Name("GreyTest/Resize256To4To256_Floor")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return lumagrid::bench::RunQtBenchmarks(argc, argv);
}
