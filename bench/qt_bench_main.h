#pragma once

// The main of a benchmark program whose benchmarks need a QApplication: Qt draws offscreen, and
// `beforeQtGoes` runs after the benchmarks while the application still exists (for what must be freed
// before it).
#include <QApplication>
#include <QByteArray>

#include <benchmark/benchmark.h>

#include <functional>

namespace lumagrid::bench {

inline int RunQtBenchmarks(int argc, char** argv, const std::function<void()>& beforeQtGoes = {}) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (beforeQtGoes)
        beforeQtGoes();
    return 0;
}

} // namespace lumagrid::bench
