// Redrawing the dot canvas for a port of 4096 lights at cell size 25 (16 columns, 256 rows), every light
// assigned and selected -- the port a colour slider drags. Beside it a floor measured in the same run: the
// same 4096 circles as plain filled ellipses, without outlines and numbers, painted with QPainter into an
// image of the canvas's size. For reference also the direct way: every circle filled, both outlines and
// the number drawn with QPainter, which is what a redraw costs without the canvas's caches.
//
//   DrawCells/AllChanged   every light changed colour (a slider step): all 4096 cells redrawn
//   DrawCells/OneChanged   one light changed (a click)
//   DrawCells/NoneChanged  a redraw request with nothing changed
//   RebuildBuffer          a new layout: headers, numbers, every cell from nothing
#include "canvas/canvas.h"
#include "canvas/canvas_geometry.h"
#include "document/lumagrid_doc.h"
#include "qt_bench_main.h"
#include "wiring_builder.h"

#include <QApplication>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <mutex>
#include <numeric>

namespace {

using namespace lumagrid;

constexpr int kLights = 4096;
constexpr int kCell = 25;

struct Port {
    lumagrid::testing::TempDir dir;
    CLumagridDoc doc{[](const std::string&, std::string& error) -> std::unique_ptr<engine::DatagramSink> {
        error = "the benchmark sends nothing";
        return nullptr;
    }};
    CCanvas canvas;

    Port() {
        const auto path = dir.File("port.lpx");
        lumagrid::testing::WriteWiringFile(path, lumagrid::testing::LargeLayout(1, kLights, 256));
        doc.LoadWiring(path.string());
        doc.SelectPort(*doc.nodes().at(0)->children.at(0));
        std::vector<std::int32_t> all(kLights);
        std::iota(all.begin(), all.end(), 1);
        doc.SelectLights(all, true, false);
        canvas.SetDocument(&doc);
        const canvas::CanvasGeometry g = canvas.Geometry();
        canvas.resize(g.width, g.height);
        canvas.RebuildBuffer();
    }

    void Colour(LightColor colour, int count = kLights) {
        const std::lock_guard guard(doc.stateLock);
        LightList& lights = *doc.GetCurrentLights();
        for (int i = 0; i < count; ++i) {
            lights[static_cast<std::size_t>(i)].colour = colour;
        }
    }
};

Port& ThePort() {
    static Port port;
    return port;
}

void DrawCellsAllChanged(benchmark::State& state) {
    Port& port = ThePort();
    std::uint32_t step = 0;
    for (auto _ : state) {
        port.Colour(0x000000FFu + (++step % 200)); // a red slider step
        port.canvas.DrawCells();
    }
    state.counters["cells"] = port.canvas.lastDrawnCells();
}
BENCHMARK(DrawCellsAllChanged)->Name("DrawCells/AllChanged")->Unit(benchmark::kMillisecond);

void DrawCellsOneChanged(benchmark::State& state) {
    Port& port = ThePort();
    std::uint32_t step = 0;
    for (auto _ : state) {
        port.Colour(0x0000FF00u + (++step % 200), 1);
        port.canvas.DrawCells();
    }
    state.counters["cells"] = port.canvas.lastDrawnCells();
}
BENCHMARK(DrawCellsOneChanged)->Name("DrawCells/OneChanged")->Unit(benchmark::kMillisecond);

void DrawCellsNoneChanged(benchmark::State& state) {
    Port& port = ThePort();
    for (auto _ : state) {
        port.canvas.DrawCells();
    }
    state.counters["cells"] = port.canvas.lastDrawnCells();
}
BENCHMARK(DrawCellsNoneChanged)->Name("DrawCells/NoneChanged")->Unit(benchmark::kMillisecond);

void RebuildBuffer(benchmark::State& state) {
    Port& port = ThePort();
    for (auto _ : state) {
        port.canvas.RebuildBuffer();
    }
}
BENCHMARK(RebuildBuffer)->Unit(benchmark::kMillisecond);

// The floor: 4096 plain filled ellipses in the cell boxes.
void Floor(benchmark::State& state) {
    const canvas::CanvasGeometry g = canvas::CanvasGeometry::Make(kCell, 16, kLights);
    QImage image(g.width, g.height, QImage::Format_RGB32);
    std::uint32_t step = 0;
    for (auto _ : state) {
        QPainter painter(&image);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xFF, static_cast<int>(++step % 200), 0));
        for (int n = 1; n <= kLights; ++n) {
            const canvas::Box box = g.CellBox(n);
            painter.drawEllipse(QRect(box.left, box.top, kCell - 1, kCell - 1));
        }
    }
}
BENCHMARK(Floor)->Name("DrawCells/AllChanged_Floor")->Unit(benchmark::kMillisecond);

// For reference: every cell drawn directly -- fill, two outlines and the number.
void DirectQPainter(benchmark::State& state) {
    const canvas::CanvasGeometry g = canvas::CanvasGeometry::Make(kCell, 16, kLights);
    QImage image(g.width, g.height, QImage::Format_RGB32);
    const QFont font = canvas::CellPainter::NumberFont(kCell);
    std::uint32_t step = 0;
    for (auto _ : state) {
        QPainter painter(&image);
        painter.setFont(font);
        const QColor fill(0xFF, static_cast<int>(++step % 200), 0);
        for (int n = 1; n <= kLights; ++n) {
            const canvas::Box box = g.CellBox(n);
            const QRect circle(box.left, box.top, kCell - 1, kCell - 1);
            painter.setPen(Qt::black);
            painter.setBrush(fill);
            painter.drawEllipse(circle);
            painter.setBrush(Qt::NoBrush);
            painter.setPen(QPen(QColor(0, 255, 0), 1, Qt::SolidLine));
            painter.drawEllipse(circle);
            painter.setPen(QPen(QColor(0, 0, 255), 1, Qt::DotLine));
            painter.drawEllipse(circle);
            painter.setPen(Qt::black);
            painter.drawText(QRect(box.left, box.top, kCell, kCell), Qt::AlignHCenter | Qt::AlignTop,
                             QString::number(n));
        }
    }
}
BENCHMARK(DirectQPainter)->Name("DrawCells/DirectQPainter")->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return lumagrid::bench::RunQtBenchmarks(argc, argv);
}
