// Writes the chord play-pattern songs into the resource folder: for each line
// "<number> <staff script>" of the manifest, "SonG<number>.mv3" holding one
// staff with the script's music, written by the program's song writer and
// read back by its reader before it is kept.
//
//   melvane_pattern_songs <manifest> <resource folder>

#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "files/song/SongFileReader.h"
#include "files/song/SongFileWriter.h"
#include "hub/HeadlessSetUp.h"
#include "tests/support/ScoreScript.h"

#include <cstdio>
#include <exception>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

int Fail(const std::string& what)
{
    std::fprintf(stderr, "melvane_pattern_songs: %s\n", what.c_str());
    return 1;
}

// One pattern song's bytes, or an empty vector when the script gives no
// notes or the song does not read back as written.
std::vector<uint8_t> PatternSongBytes(const std::string& script)
{
    CantavoCore::Song song;
    CantavoCore::Staff* staff = TestSupport::AppendScoredStaff(song, script);
    if (TestSupport::NotePitches(*staff).empty())
        return {};
    std::vector<uint8_t> bytes = CantavoCore::WriteSongFile(song);
    CantavoCore::Song back;
    const CantavoCore::SongReadOutcome outcome = CantavoCore::ReadSongFile(back, bytes, nullptr);
    if (outcome.result != CantavoCore::SongReadResult::kRead || back.staves.size() != 1
        || TestSupport::NotePitches(*back.staves[0]) != TestSupport::NotePitches(*staff))
        return {};
    return bytes;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return Fail("usage: melvane_pattern_songs <manifest> <resource folder>");
    std::ifstream manifest(argv[1]);
    if (!manifest)
        return Fail(std::string("cannot read ") + argv[1]);
    const std::string folder = argv[2];
    HeadlessSetUp headless;
    std::string line;
    int lineNumber = 0;
    int written = 0;
    while (std::getline(manifest, line)) {
        ++lineNumber;
        const size_t start = line.find_first_not_of(" \t\r");
        if (start == std::string::npos || line[start] == '#')
            continue;
        std::istringstream words(line.substr(start));
        int number = 0;
        std::string script;
        if (!(words >> number) || !std::getline(words >> std::ws, script) || number < 1)
            return Fail("line " + std::to_string(lineNumber) + ": expected a number and a staff script");
        std::vector<uint8_t> bytes;
        try {
            bytes = PatternSongBytes(script);
        } catch (const std::exception& error) {
            return Fail("line " + std::to_string(lineNumber) + ": " + error.what());
        }
        if (bytes.empty())
            return Fail("line " + std::to_string(lineNumber) + ": the pattern has no notes or does not read back");
        const std::string path = folder + "/SonG" + std::to_string(number) + ".mv3";
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out)
            return Fail("cannot write " + path);
        ++written;
    }
    return written > 0 ? 0 : Fail("the manifest names no pattern");
}
