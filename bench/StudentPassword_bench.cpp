// Checking a student file's password: one PBKDF2-HMAC-SHA-256 of 20,000
// rounds. The password dialog waits for it on the main thread, so it must
// stay under 100 ms a check.
//
//   build/melvane_bench --benchmark_filter=CheckStudentPassword

#include "students/StudentReport.h"

#include <benchmark/benchmark.h>

namespace {

void CheckStudentPassword(benchmark::State& state)
{
    StudentReport report;
    report.SetNames(L"Ann", L"Lee");
    report.CreateHeaderRecord();
    report.SetPassword(L"correct horse");
    for (auto _ : state)
        benchmark::DoNotOptimize(report.CheckPassword(L"correct horse"));
}
BENCHMARK(CheckStudentPassword)->Unit(benchmark::kMillisecond);

} // namespace
