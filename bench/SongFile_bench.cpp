// Saving and opening a song of 20 staves and 200 measures of quarter notes:
// saving is the file's bytes and their writing to a file; opening is reading
// the bytes and the song's full layout. LyricSong saves, opens and exports
// as MusicXML one staff of 1,000 to 8,000 measures with a syllable under
// every note (the generated MusicXML part of the import benchmarks); the
// complexity lines show each is linear in the song.
//
//   build/melvane_bench --benchmark_filter='SongFile|LyricSong'

#include "bench/BenchHeadless.h"
#include "core/items/notes/StaffItemNote.h"
#include "core/items/signs/StaffItemBar.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "files/export/MusicXMLExport.h"
#include "files/import/MusicXMLImport.h"
#include "files/song/SongFileReader.h"
#include "files/song/SongFileWriter.h"
#include "tests/support/GeneratedFiles.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

using namespace CantavoCore;

namespace {

constexpr int kStaves = 20;
constexpr int kMeasures = 200;

std::unique_ptr<Song> BigSong()
{
    auto song = std::make_unique<Song>();
    for (int s = 0; s < kStaves; ++s) {
        Staff* staff = song->AddStaff(0);
        StaffItem* last = nullptr;
        for (int m = 0; m < kMeasures; ++m) {
            for (int n = 0; n < 4; ++n) {
                auto* note = new StaffItemNote(kQuarter, 170 + 8 * ((m + n + s) % 7), kQuarter, staff);
                staff->LinkItemAfter(last, note);
                last = note;
            }
            auto* bar = new StaffItemBar(kBarSingle);
            staff->LinkItemAfter(last, bar);
            last = bar;
        }
    }
    song->RecalculateTiming(0, INT32_MAX);
    song->Relayout(0, Song::kWholeRange);
    return song;
}

void SongFileSave(benchmark::State& state)
{
    BenchHeadless();
    auto song = BigSong();
    const std::string path = (std::filesystem::temp_directory_path() / "melvane_bench_song.mv4").string();
    size_t bytes = 0;
    for (auto _ : state) {
        const std::vector<uint8_t> file = WriteSongFile(*song);
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
        out.close();
        bytes = file.size();
    }
    std::remove(path.c_str());
    state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(SongFileSave)->Unit(benchmark::kMillisecond);

void SongFileOpen(benchmark::State& state)
{
    BenchHeadless();
    const std::vector<uint8_t> file = WriteSongFile(*BigSong());
    for (auto _ : state) {
        Song song;
        benchmark::DoNotOptimize(ReadSongFile(song, file, nullptr));
    }
}
BENCHMARK(SongFileOpen)->Unit(benchmark::kMillisecond);

std::unique_ptr<Song> LyricSong(int measures)
{
    const std::string text = TestSupport::GeneratedMusicXMLPart(measures);
    auto song = std::make_unique<Song>();
    song->layout.onScreen = 0;
    ImportMusicXMLFile(*song, std::vector<uint8_t>(text.begin(), text.end()));
    return song;
}

// Times writing the lyric song of the state's measures with `write`.
template <class Write>
void TimeWritingLyricSong(benchmark::State& state, Write write)
{
    BenchHeadless();
    auto song = LyricSong(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(write(*song).size());
    state.SetComplexityN(state.range(0));
}

void LyricSongSave(benchmark::State& state) { TimeWritingLyricSong(state, WriteSongFile); }

void LyricSongOpen(benchmark::State& state)
{
    BenchHeadless();
    const std::vector<uint8_t> file = WriteSongFile(*LyricSong(static_cast<int>(state.range(0))));
    for (auto _ : state) {
        Song song;
        song.layout.onScreen = 0;
        benchmark::DoNotOptimize(ReadSongFile(song, file, nullptr));
    }
    state.SetComplexityN(state.range(0));
}

void LyricSongExportMusicXML(benchmark::State& state) { TimeWritingLyricSong(state, ExportMusicXMLFile); }

BENCHMARK(LyricSongSave)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(8000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
BENCHMARK(LyricSongOpen)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(8000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);
BENCHMARK(LyricSongExportMusicXML)->Arg(1000)->Arg(2000)->Arg(4000)->Arg(8000)->Complexity(benchmark::oN)->Unit(benchmark::kMillisecond);

} // namespace
