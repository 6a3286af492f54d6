// Ninth, eleventh and thirteenth chords played with tones left out are read
// as the complete chord, at every root and with any tone in the bass, while
// every voicing the identification tables read before keeps its reading.

#include "core/music/Pitch.h"
#include "core/items/chords/ChordIdentifier.h"
#include "core/items/chords/IdentificationTables.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using CantavoCore::ChordIdentifier;

namespace {

// Which chord member an offset above the root is, by its generic interval:
// the inversion value when that member is in the bass.
int MemberInversion(int offset)
{
    switch (offset % 54) {
    case 0: return 0;
    case 15: case 16: return 1;                   // third
    case 30: case 31: case 32: return 2;          // fifth
    case 45: case 46: case 47: return 3;          // seventh
    case 7: case 8: case 9: return 4;             // ninth
    case 23: case 24: return 5;                   // eleventh
    case 38: case 39: return 6;                   // thirteenth
    default: return -1;
    }
}

struct Incomplete {
    const char* what;
    std::vector<int> offsets; // the tones played, above the root
    int type;                 // the chord they are read as
    bool bySound;             // read as that chord in semitones too
};

// Read by hand: the complete chord each stands for, or where the same tones
// are a chord with fewer tones left out, that chord.
const Incomplete kIncomplete[] = {
    {"9th without 5th", {0, 16, 46, 62}, 13, true},
    {"minor flat 9 without 5th", {0, 15, 46, 61}, 14, true},
    {"7th min 9 without 5th", {0, 16, 46, 61}, 33, true},
    {"7th aug 9 without 5th", {0, 16, 46, 63}, 34, true},
    {"major 9th without 5th", {0, 16, 47, 62}, 35, true},
    {"minor 9th sharp 7 without 5th", {0, 15, 47, 62}, 36, true},
    {"sharp 11th without 5th", {0, 16, 46, 78}, 41, false}, // by sound a 7th flat 5
    {"13th without 5th", {0, 16, 46, 62, 93}, 21, true},
    {"minor flat 13th without 5th", {0, 15, 46, 62, 92}, 22, false}, // by sound a min 9th sharp 5
    {"minor-major 7th add 11 without 5th", {0, 15, 47, 77}, 69, true},
    {"minor-major 7th add 13 without 5th", {0, 15, 47, 93}, 71, false}, // by sound a 7th min 9 without 5th
    {"major with minor 13th without 9th", {0, 16, 31, 46, 92}, 56, true},
};

struct Reading {
    int code, root, inversion;
};

Reading Identify(int mode, std::vector<uint16_t> pitches)
{
    ChordIdentifier id;
    id.intervalMode = static_cast<uint16_t>(mode);
    uint16_t p[6] = {};
    std::copy(pitches.begin(), pitches.end(), p);
    const int code = id.Identify(p);
    return {code, id.GetRoot(), id.GetInversion()};
}

} // namespace

TEST(IncompleteChords, ReadAsTheirChordAtEveryRootAndBass)
{
    std::mt19937 shuffle(11);
    for (const Incomplete& c : kIncomplete) {
        for (int mode : {1, 2}) {
            if (mode == 2 && !c.bySound)
                continue;
            for (int rootSlot : {3, 11, 18, 19, 26, 33, 41, 42, 48, 49}) {
                std::vector<int> tones;
                for (int offset : c.offsets)
                    tones.push_back(162 + rootSlot + offset);
                if (std::any_of(tones.begin(), tones.end(), IsUnusedPitchCode))
                    continue;
                for (size_t bassMember = 0; bassMember < tones.size(); ++bassMember) {
                    // The bass below everything, the others within two octaves above.
                    std::vector<uint16_t> voicing;
                    int bass = tones[bassMember];
                    while (bass >= *std::min_element(tones.begin(), tones.end()))
                        bass -= 54;
                    voicing.push_back(static_cast<uint16_t>(bass));
                    for (size_t i = 0; i < tones.size(); ++i) {
                        if (i != bassMember)
                            voicing.push_back(static_cast<uint16_t>(tones[i]));
                    }
                    const Reading expected{c.type, rootSlot, MemberInversion(c.offsets[bassMember])};
                    for (int round = 0; round < 4; ++round) {
                        std::shuffle(voicing.begin(), voicing.end(), shuffle);
                        const Reading r = Identify(mode, voicing);
                        const std::string where = std::string(c.what) + ", mode " + std::to_string(mode) +
                                                  ", root " + std::to_string(rootSlot) + ", bass member " +
                                                  std::to_string(bassMember);
                        EXPECT_EQ(r.code, expected.code) << where;
                        EXPECT_EQ(r.root, expected.root) << where;
                        EXPECT_EQ(r.inversion, expected.inversion) << where;
                    }
                }
            }
        }
    }
}

TEST(IncompleteChords, ChordsOfOtherTypesKeepTheirReading)
{
    // The same tones as an incomplete extended chord, but complete chords of
    // their own: C E F# Bb by sound is a 7th flat 5, C E G Bb A a 7th add 13,
    // D E A a sus 2 chord on D; C E Bb A (a 7th add 13 without 5th) is the
    // minor flat 9 without 7th on A, and C E B A (a major 7th add 13 without
    // 5th) the minor 9th without 7th on A, both with the third in the bass.
    struct Case {
        int mode;
        std::vector<uint16_t> pitches;
        Reading reading;
    } cases[] = {
        {2, {180, 196, 204, 226}, {32, 18, 0}},
        {1, {180, 196, 211, 226, 273}, {60, 18, 0}},
        {1, {188, 196, 219}, {63, 26, 0}},
        {1, {180, 196, 226, 219}, {43, 3, 1}},
        {2, {180, 196, 226, 219}, {43, 3, 1}},
        {1, {180, 196, 227, 219}, {55, 3, 1}},
        {2, {180, 196, 227, 219}, {55, 3, 1}},
    };
    for (const Case& c : cases) {
        const Reading r = Identify(c.mode, c.pitches);
        EXPECT_EQ(r.code, c.reading.code) << "mode " << c.mode << ", type " << c.reading.code;
        EXPECT_EQ(r.root, c.reading.root) << "mode " << c.mode << ", type " << c.reading.code;
        EXPECT_EQ(r.inversion, c.reading.inversion) << "mode " << c.mode << ", type " << c.reading.code;
    }
}

TEST(IncompleteChords, EveryEarlierReadingStays)
{
    // Written out from both tables before the incomplete chords were added
    // and checked by eye: mode, five intervals, code, inversion, root index.
    std::ifstream in(TestSupport::SourceDir() + "/tests/core/items/chords/IdentificationRows_golden.txt");
    ASSERT_TRUE(in) << "golden file missing";
    std::string line;
    bool any[3] = {};
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields(line);
        int mode = 0, intervals[5] = {}, code = 0, inversion = 0, rootIndex = 0;
        fields >> mode;
        for (int& i : intervals)
            fields >> i;
        fields >> code >> inversion >> rootIndex;
        ASSERT_TRUE(fields) << line;
        ASSERT_TRUE(mode == 1 || mode == 2) << line;
        any[mode] = true;
        const auto& table = IdentificationTable(mode);
        const auto row = std::find_if(table.begin(), table.end(), [&](const IdentificationRow& r) {
            return std::equal(intervals, intervals + 5, r.intervals);
        });
        ASSERT_NE(row, table.end()) << line;
        EXPECT_EQ(row->chordCode, code) << line;
        EXPECT_EQ(row->inversion, inversion) << line;
        EXPECT_EQ(row->rootIndex, rootIndex) << line;
    }
    EXPECT_TRUE(any[1] && any[2]);
}
