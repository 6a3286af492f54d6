// Importing a MusicXML orchestral score: the bytes read, the staves, items
// and texts made and the song laid out, as opening the file does. The file
// is the one MELVANE_MUSICXML_FILE names (the 22-part orchestral sample of
// the public MusicXML sample set, kept outside the repository); without it
// a generated score of that shape: 22 parts with names, instruments, groups,
// dynamics, slurs, ties, beamed runs, chords and tuplets.
// MELVANE_MUSICXML_SAVE writes the score timed to that path, so the peers
// can be timed on the same bytes (bench/musicxml_peers.sh).
//
// A score of many parts of one measure each (1,000, 4,000 and 16,000), of
// quarters and of sixteenths: every staff's leading signs take the widest of
// their kind over all staves, bar lines align across them and notes inside
// their beats share its free space, so the time per part must stay flat as
// the parts grow.
//
//   build/melvane_bench --benchmark_filter=MusicXML

#include "bench/BenchHeadless.h"
#include "core/song/Song.h"
#include "files/import/MusicXMLImport.h"
#include "tests/support/ManyPartsScore.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using namespace CantavoCore;

namespace {

constexpr int kParts = 22;
constexpr int kMeasures = 120;

std::string Pitch(int step, int octave, int alter = 0)
{
    static const char* kSteps[] = {"C", "D", "E", "F", "G", "A", "B"};
    return std::string("<pitch><step>") + kSteps[step % 7] + "</step>" + (alter ? "<alter>" + std::to_string(alter) + "</alter>" : "")
           + "<octave>" + std::to_string(octave + step / 7) + "</octave></pitch>";
}

std::string GeneratedScore()
{
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<score-partwise version=\"3.1\">\n"
                      "<movement-title>Generated Orchestral Score</movement-title>\n<part-list>\n";
    for (int p = 0; p < kParts; ++p) {
        if (p % 6 == 0)
            xml += "<part-group type=\"start\" number=\"1\"><group-symbol>bracket</group-symbol></part-group>\n";
        const std::string id = "P" + std::to_string(p + 1);
        xml += "<score-part id=\"" + id + "\"><part-name>Instrument " + std::to_string(p + 1) + "</part-name>"
               + "<score-instrument id=\"" + id + "-I1\"><instrument-name>Instrument</instrument-name></score-instrument>"
               + "<midi-instrument id=\"" + id + "-I1\"><midi-channel>" + std::to_string(p % 16 + 1)
               + "</midi-channel><midi-program>" + std::to_string(p * 5 % 128 + 1) + "</midi-program></midi-instrument>"
               + "</score-part>\n";
        if (p % 6 == 5 || p == kParts - 1)
            xml += "<part-group type=\"stop\" number=\"1\"/>\n";
    }
    xml += "</part-list>\n";
    for (int p = 0; p < kParts; ++p) {
        xml += "<part id=\"P" + std::to_string(p + 1) + "\">\n";
        const bool bass = p >= kParts - 6;
        const int octave = bass ? 2 : 4;
        for (int m = 1; m <= kMeasures; ++m) {
            xml += "<measure number=\"" + std::to_string(m) + "\">\n";
            if (m == 1)
                xml += std::string("<attributes><divisions>12</divisions><key><fifths>-1</fifths><mode>major</mode></key>"
                                   "<time><beats>4</beats><beat-type>4</beat-type></time><clef><sign>")
                       + (bass ? "F</sign><line>4" : "G</sign><line>2") + "</line></clef></attributes>\n";
            if (m % 8 == 1)
                xml += "<direction placement=\"below\"><direction-type><dynamics><mf/></dynamics></direction-type>"
                       "<sound dynamics=\"88\"/></direction>\n";
            const int shape = (m + p) % 4;
            const int base = (m * 3 + p) % 7;
            if (shape == 0) {
                // Four beamed eighths under a slur, then a half.
                for (int n = 0; n < 4; ++n)
                    xml += "<note>" + Pitch(base + n, octave) + "<duration>6</duration><voice>1</voice><type>eighth</type>"
                           + "<stem>up</stem><beam number=\"1\">" + (n == 0 ? "begin" : n == 3 ? "end" : "continue")
                           + "</beam>" + (n == 0 ? "<notations><slur type=\"start\"/></notations>" : "")
                           + (n == 3 ? "<notations><slur type=\"stop\"/></notations>" : "") + "</note>\n";
                xml += "<note>" + Pitch(base, octave) + "<duration>24</duration><voice>1</voice><type>half</type></note>\n";
            } else if (shape == 1) {
                // Quarter chords and a rest.
                for (int n = 0; n < 3; ++n) {
                    xml += "<note>" + Pitch(base + n, octave) + "<duration>12</duration><voice>1</voice><type>quarter</type>"
                           "<notations><articulations><staccato/></articulations></notations></note>\n";
                    xml += "<note><chord/>" + Pitch(base + n + 2, octave) + "<duration>12</duration><voice>1</voice>"
                           "<type>quarter</type></note>\n";
                }
                xml += "<note><rest/><duration>12</duration><voice>1</voice><type>quarter</type></note>\n";
            } else if (shape == 2) {
                // A triplet, a dotted quarter and an eighth, a quarter tied over the bar.
                for (int n = 0; n < 3; ++n)
                    xml += "<note>" + Pitch(base + n, octave, n == 1 ? -1 : 0) + "<duration>4</duration><voice>1</voice>"
                           + "<type>eighth</type><time-modification><actual-notes>3</actual-notes><normal-notes>2"
                           + "</normal-notes></time-modification><beam number=\"1\">"
                           + (n == 0 ? "begin" : n == 2 ? "end" : "continue") + "</beam>"
                           + (n == 0 ? "<notations><tuplet type=\"start\"/></notations>" : "")
                           + (n == 2 ? "<notations><tuplet type=\"stop\"/></notations>" : "") + "</note>\n";
                xml += "<note>" + Pitch(base, octave) + "<duration>18</duration><voice>1</voice><type>quarter</type><dot/></note>\n";
                xml += "<note>" + Pitch(base + 1, octave) + "<duration>6</duration><voice>1</voice><type>eighth</type></note>\n";
                xml += "<note>" + Pitch(base + 2, octave) + "<duration>12</duration><tie type=\"start\"/><voice>1</voice>"
                       "<type>quarter</type></note>\n";
            } else {
                xml += "<note>" + Pitch((base + 4) % 7, octave) + "<duration>48</duration><tie type=\"stop\"/><voice>1</voice>"
                       "<type>whole</type></note>\n";
            }
            xml += "</measure>\n";
        }
        xml += "</part>\n";
    }
    return xml + "</score-partwise>\n";
}

const std::vector<uint8_t>& ScoreBytes()
{
    static const std::vector<uint8_t> bytes = [] {
        std::vector<uint8_t> read;
        if (const char* path = std::getenv("MELVANE_MUSICXML_FILE")) {
            std::ifstream in(path, std::ios::binary);
            read.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        if (read.empty()) {
            const std::string generated = GeneratedScore();
            read.assign(generated.begin(), generated.end());
        }
        if (const char* save = std::getenv("MELVANE_MUSICXML_SAVE")) {
            std::ofstream out(save, std::ios::binary);
            out.write(reinterpret_cast<const char*>(read.data()), static_cast<std::streamsize>(read.size()));
        }
        return read;
    }();
    return bytes;
}

// Imports the bytes into a new song at every iteration.
void ImportEachIteration(benchmark::State& state, const std::vector<uint8_t>& bytes)
{
    BenchHeadless();
    for (auto _ : state) {
        Song song;
        song.layout.onScreen = 0;
        const SongReadOutcome outcome = ImportMusicXMLFile(song, bytes);
        if (!outcome.HasSong()) {
            state.SkipWithError("the score was refused");
            break;
        }
        benchmark::DoNotOptimize(song.staves.size());
    }
}

void BM_MusicXMLImportOrchestralScore(benchmark::State& state)
{
    const std::vector<uint8_t>& bytes = ScoreBytes();
    ImportEachIteration(state, bytes);
    state.counters["bytes"] = static_cast<double>(bytes.size());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(BM_MusicXMLImportOrchestralScore)->Unit(benchmark::kMillisecond);

void BM_MusicXMLImportManyParts(benchmark::State& state)
{
    const std::string xml = TestSupport::ManyPartsScore(static_cast<int>(state.range(0)));
    ImportEachIteration(state, std::vector<uint8_t>(xml.begin(), xml.end()));
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_MusicXMLImportManyParts)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);

// The same of sixteenths: the notes inside their beats take their places
// from the free space of the beat over all staves.
void BM_MusicXMLImportManyPartsOfSixteenths(benchmark::State& state)
{
    const std::string xml =
        TestSupport::ManyPartsScore(static_cast<int>(state.range(0)), TestSupport::ManyPartsMusic::kSixteenths);
    ImportEachIteration(state, std::vector<uint8_t>(xml.begin(), xml.end()));
    state.SetComplexityN(state.range(0));
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_MusicXMLImportManyPartsOfSixteenths)
    ->Arg(1000)
    ->Arg(4000)
    ->Arg(16000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

} // namespace
