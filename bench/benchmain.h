#pragma once

#include <benchmark/benchmark.h>

// The main function of a benchmark program: runs the benchmarks named on the command line inside
// an application object of the kind they need (QCoreApplication, or QApplication for windows).
template <typename Application> int runBenchmarks(int argc, char **argv)
{
    Application app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
