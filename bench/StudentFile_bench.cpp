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

#include <QApplication>

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

void Put16(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    b[at] = static_cast<uint8_t>(v >> 8);
    b[at + 1] = static_cast<uint8_t>(v);
}

void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

std::vector<uint8_t> Record(const char* tag, uint32_t size, uint32_t version)
{
    std::vector<uint8_t> b(size, 0);
    std::copy(tag, tag + 4, b.begin());
    Put32(b, 4, size);
    if (size >= 10)
        Put16(b, 8, version);
    return b;
}

// A header cut to `size` bytes, its first password character turned as the
// older files keep it.
std::vector<uint8_t> Header(uint32_t size, wchar_t password)
{
    std::vector<uint8_t> b = Record("StHd", 168, 7);
    const std::wstring name = L"Jane Miller";
    auto turned = [](wchar_t c) { return ((static_cast<uint32_t>(c) << 1) | (static_cast<uint32_t>(c) >> 15)) & 0xFFFF; };
    for (size_t i = 0; i < name.size(); ++i)
        Put16(b, 14 + 2 * i, turned(name[i]));
    if (password)
        Put16(b, 78, turned(password));
    b.resize(size);
    Put32(b, 4, size);
    return b;
}

void Add(std::vector<uint8_t>& image, const std::vector<uint8_t>& record)
{
    image.insert(image.end(), record.begin(), record.end());
}

std::vector<uint8_t> Repeated(const std::vector<uint8_t>& record, size_t count)
{
    std::vector<uint8_t> image = Header(168, 0);
    for (size_t i = 0; i < count; ++i)
        Add(image, record);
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
    Read(state, Repeated(Record("A7Se", 8, 0), (4u << 20) / 8), true);
}
BENCHMARK(StudentFileShortRecords4MiB)->Unit(benchmark::kMillisecond);

void StudentFileRecordsToTheBound(benchmark::State& state)
{
    Read(state, Repeated(Record("A7Se", 36, 2), StudentReport::kMostRecords), false);
}
BENCHMARK(StudentFileRecordsToTheBound)->Unit(benchmark::kMillisecond);

void StudentFileManyHeaders64KiB(benchmark::State& state)
{
    std::vector<uint8_t> image;
    for (wchar_t password = 0x100; image.size() + 80 <= 64 * 1024; ++password)
        Add(image, Header(80, password));
    Read(state, image, false);
}
BENCHMARK(StudentFileManyHeaders64KiB)->Unit(benchmark::kMillisecond);

// The online copy: 1,000 activities, 20,000 examples, 19,000 score entries.
void StudentFileMergeDownloadedCopy(benchmark::State& state)
{
    CoreHub& hub = Hub();
    std::vector<uint8_t> online = Header(168, 0);
    std::vector<uint8_t> current = Header(168, 0);
    for (uint32_t id = 1; id <= 1000; ++id) {
        std::vector<uint8_t> a = Record("A6Sr", 270, 7);
        Put32(a, 10, id);
        Put32(a, 20, id);
        Add(online, a);
        if (id % 10 == 0) {
            Put32(a, 20, id + 5000);
            Add(current, a);
        }
    }
    for (uint32_t i = 0; i < 20000; ++i) {
        std::vector<uint8_t> e = Record("E6Sr", 102, 7);
        Put32(e, 10, 1 + i % 1000);
        Put32(e, 14, i / 1000);
        Put32(e, 24, i % 7 == 0 ? 8 : 3);
        Add(online, e);
        if (i % 7 == 0)
            Add(current, e);
    }
    for (uint32_t i = 0; i < 19000; ++i) {
        std::vector<uint8_t> s = Record("A7Se", 36, 2);
        Put32(s, 10, 1 + i % 1000);
        s[14] = static_cast<uint8_t>(i / 1000);
        Add(online, s);
    }
    Registry registry;
    for (auto _ : state) {
        state.PauseTiming();
        hub.setStudentReport(Registry::ReportFromFileData(current, L"MillerJane4711.stu").release());
        state.ResumeTiming();
        registry.receivedStudentFileData(online);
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
