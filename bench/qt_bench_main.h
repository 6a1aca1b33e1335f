#pragma once
// The main of a benchmark program that needs widgets: an offscreen application unless the
// environment names a platform, then the registered benchmarks.

#include <QApplication>

#include <benchmark/benchmark.h>

#include <functional>

namespace qt_bench {

// `teardown` runs after the benchmarks, while the application still exists.
inline int run(int argc, char **argv, const std::function<void()> &teardown = {})
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (teardown)
        teardown();
    return 0;
}

} // namespace qt_bench
