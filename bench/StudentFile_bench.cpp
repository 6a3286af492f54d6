// Student files made to hurt, and the server listings of the browsers: each
// must be read, refused, merged or shown in under 2 s, on the main thread.
//
// - a 4 MiB file of the shortest records the reader takes (refused past the
//   bound of records), and a file of records up to the bound (read);
// - a downloaded copy of 40,000 records merged both ways with a small
//   current report, as the registry does when the online copy arrives;
// - 64 KiB of 80-byte headers, each with a readable password;
// - a listing at the downloader's 1 MiB bound shown by the server file
//   browser (its rows made, shown and torn down) and by the class account's
//   student list.
//
//   build/melvane_bench --benchmark_filter=StudentFile
//
// On the 8-core machine, shared, at a load average of 13 to 17 (real time):
// the 4 MiB file is refused in 5 ms, the file at the bound read in 4.5 ms,
// the headers in 30 ms (one key derived), the merge takes 79 ms, the
// browser's listing 250 ms (made, shown and torn down) and the student
// list's 140 ms. A walk over all records for each record took 34 s for a
// 1 MiB file and 22 s for the merge, a key a header 22 s, a row a name 21 s.

#include "bench/BenchHeadless.h"
#include "students/Registry.h"
#include "students/StudentReport.h"
#include "students/ui/FileBrowser.h"
#include "students/ui/StudentListScrollView.h"
#include "tests/support/StudentFileImages.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using TestSupport::AddRecord;
using TestSupport::StudentHeader;
using TestSupport::StudentRecord;

std::vector<uint8_t> Repeated(const std::vector<uint8_t>& record, size_t count)
{
    std::vector<uint8_t> image = StudentHeader(L"Jane Miller");
    for (size_t i = 0; i < count; ++i)
        AddRecord(image, record);
    return image;
}

// The hub the reports tell of their account; none is current.
CoreHub& Hub() { return BenchHeadless().hub(); }

void Read(benchmark::State& state, const std::vector<uint8_t>& image, bool refused)
{
    Hub();
    for (auto _ : state) {
        std::unique_ptr<StudentReport> report = Registry::ReportFromFileData(image, L"MillerJane4711.stu");
        if ((report == nullptr) != refused)
            state.SkipWithError("the file was not read as it should be");
        benchmark::DoNotOptimize(report);
    }
    state.counters["MiB"] = static_cast<double>(image.size()) / (1 << 20);
}

void StudentFileShortRecords4MiB(benchmark::State& state)
{
    Read(state, Repeated(StudentRecord("A7Se", 8, 0), (4u << 20) / 8), true);
}
BENCHMARK(StudentFileShortRecords4MiB)->Unit(benchmark::kMillisecond);

void StudentFileRecordsToTheBound(benchmark::State& state)
{
    Read(state, Repeated(StudentRecord("A7Se", 36, 2), StudentReport::kMostRecords), false);
}
BENCHMARK(StudentFileRecordsToTheBound)->Unit(benchmark::kMillisecond);

void StudentFileManyHeaders64KiB(benchmark::State& state)
{
    std::vector<uint8_t> image;
    for (wchar_t password = 0x100; image.size() + 80 <= 64 * 1024; ++password)
        AddRecord(image, StudentHeader(L"Jane Miller", std::wstring(1, password), L"", 80));
    Read(state, image, false);
}
BENCHMARK(StudentFileManyHeaders64KiB)->Unit(benchmark::kMillisecond);

// The online copy of 40,000 records and a small current report (StudentFileImages.h).
void StudentFileMergeDownloadedCopy(benchmark::State& state)
{
    CoreHub& hub = Hub();
    const TestSupport::StudentCopies copies = TestSupport::FortyThousandRecordCopies();
    Registry registry;
    for (auto _ : state) {
        state.PauseTiming();
        hub.setStudentReport(Registry::ReportFromFileData(copies.current, L"MillerJane4711.stu").release());
        state.ResumeTiming();
        registry.receivedStudentFileData(copies.online);
    }
    hub.setStudentReport(nullptr);
}
BENCHMARK(StudentFileMergeDownloadedCopy)->Unit(benchmark::kMillisecond);

// A listing of the downloader's bound: names of five letters and a tab.
std::vector<uint8_t> BoundListing()
{
    std::vector<uint8_t> listing;
    for (uint32_t i = 0; listing.size() + 6 <= (1u << 20); ++i) {
        const char name[] = {static_cast<char>('A' + i % 26), static_cast<char>('a' + i / 26 % 26),
                             static_cast<char>('a' + i / 676 % 26), static_cast<char>('a' + i / 17576 % 26), 'x'};
        listing.insert(listing.end(), name, name + 5);
        listing.push_back('\t');
    }
    return listing;
}

QApplication& Application()
{
    static int argc = 1;
    static char name[] = "melvane_bench";
    static char* argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication application(argc, argv);
    return application;
}

void StudentFileBrowserListingAtTheBound(benchmark::State& state)
{
    Application();
    Hub();
    const std::vector<uint8_t> listing = BoundListing();
    for (auto _ : state) {
        auto browser = std::make_unique<FileBrowser>("Music Library", FileBrowserView::kMusicLibrary);
        browser->show();
        browser->view()->setReceivedDirectoryData(listing);
        QApplication::processEvents();
        benchmark::DoNotOptimize(browser->view()->listView()->rows().size());
        browser.reset();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
BENCHMARK(StudentFileBrowserListingAtTheBound)->Unit(benchmark::kMillisecond);

void StudentFileClassListAtTheBound(benchmark::State& state)
{
    Application();
    std::vector<uint8_t> listing;
    for (uint32_t i = 0; listing.size() + 12 <= (1u << 20); ++i) {
        const std::string name = "S" + std::to_string(100000 + i % 100000) + ".stu\t";
        listing.insert(listing.end(), name.begin(), name.end());
    }
    for (auto _ : state) {
        auto list = std::make_unique<StudentListScrollView>(QRect(0, 0, 380, 200), nullptr);
        list->show();
        benchmark::DoNotOptimize(list->fillFromListing(listing));
        QApplication::processEvents();
        list.reset();
    }
}
BENCHMARK(StudentFileClassListAtTheBound)->Unit(benchmark::kMillisecond);

} // namespace
