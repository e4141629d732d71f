#pragma once
// The console's report with every counter as a plain number ("0.00117",
// "27470.1"): the library's own writes a value below 0.01 or from 1000 on
// with an SI prefix ("1.17m", "27.5k"), which misleads for shares and
// seconds. A benchmark program's main runs its benchmarks with it, unless
// another format (--benchmark_format=json, csv) is asked for.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ostream>
#include <string>

namespace bench {

class PlainConsoleReporter : public benchmark::ConsoleReporter {
public:
    PlainConsoleReporter() : benchmark::ConsoleReporter(OO_None) {}

protected:
    void PrintRunData(const Run& run) override {
        std::string line = run.benchmark_name();
        line.resize(std::max(line.size(), name_field_width_), ' ');
        if (run.error_occurred) {
            GetOutputStream() << line << " ERROR OCCURRED: '" << run.error_message << "'\n";
            return;
        }
        const char* unit = benchmark::GetTimeUnitString(run.time_unit);
        char text[160];
        std::snprintf(text, sizeof text, " %10.4g %-2s %10.4g %-2s %10lld", run.GetAdjustedRealTime(), unit,
                      run.GetAdjustedCPUTime(), unit, static_cast<long long>(run.iterations));
        line += text;
        for (const auto& [name, counter] : run.counters) {
            std::snprintf(text, sizeof text, " %s=%.6g", name.c_str(), counter.value);
            line += text;
            if (counter.flags & benchmark::Counter::kIsRate) line += "/s";
        }
        if (!run.report_label.empty()) line += " " + run.report_label;
        GetOutputStream() << line << '\n';
    }
};

// The whole of a benchmark program's main.
inline int RunWithPlainCounters(int argc, char** argv) {
    bool otherFormat = false;
    for (int i = 1; i < argc; ++i)
        otherFormat = otherFormat || (std::strncmp(argv[i], "--benchmark_format=", 19) == 0 &&
                                      std::strcmp(argv[i] + 19, "console") != 0);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (otherFormat) {
        benchmark::RunSpecifiedBenchmarks();
    } else {
        PlainConsoleReporter console;
        benchmark::RunSpecifiedBenchmarks(&console);
    }
    benchmark::Shutdown();
    return 0;
}

}  // namespace bench
