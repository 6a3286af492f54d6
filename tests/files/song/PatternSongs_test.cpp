// The chord play-pattern songs the build writes into the resource folder:
// every pattern number reads as a song of notes over a C chord, and a chord
// symbol plays its pattern fitted to its own chord.

#include "core/items/StaffItem.h"
#include "core/items/chords/ChordObject.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/resources/ResourceManager.h"
#include "hub/HeadlessSetUp.h"
#include "playback/PlayEvent.h"
#include "playback/PlayRecord.h"
#include "tests/support/ScoreScript.h"
#include "tests/support/TestPaths.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

using namespace CantavoCore;

namespace {

constexpr int kCodesPerOctave = 54;
// Pitch classes as pitch codes within an octave: C 18, D 26, E 34, G 49, B 11.
const std::set<int> kCChord = {18, 34, 49};
const std::set<int> kGChord = {49, 11, 26};

struct BuiltPatternSongs : ::testing::Test {
    HeadlessSetUp headless{TestSupport::BuiltResourceDir()};
};

} // namespace

TEST_F(BuiltPatternSongs, EveryPatternNumberReadsAsASongOverACChord)
{
    ASSERT_NE(headless.resources(), nullptr);
    // The accompaniment's patterns and every one the play-pattern chooser offers.
    for (int number = 201; number <= 226; ++number) {
        SCOPED_TRACE(number);
        Song* song = AppEngine::LoadNumberedSongResource(number);
        ASSERT_NE(song, nullptr);
        ASSERT_EQ(song->staves.size(), 1u);
        const std::vector<int> pitches = TestSupport::NotePitches(*song->staves[0]);
        EXPECT_FALSE(pitches.empty());
        for (int pitch : pitches)
            EXPECT_TRUE(kCChord.count(pitch % kCodesPerOctave)) << pitch;
    }
}

TEST_F(BuiltPatternSongs, AChordSymbolPlaysItsPatternOnItsOwnChord)
{
    Song song;
    TestSupport::AppendScoredStaff(song, "clef key 4/4 w |");
    ChordObject* chord = TestSupport::AddChordSymbol(song, 1, 211 - kCodesPerOctave, 1); // G major
    chord->SetSong(&song);
    chord->SetPlayPattern(212);
    PlayRecord* record = chord->GetPlayRecord();
    ASSERT_NE(record, nullptr);
    EXPECT_GT(chord->patternLength, 0);
    std::set<int> classes;
    for (int32_t slot = 0; slot < record->GetSlotCount(); ++slot)
        for (PlayEvent* event = record->GetEventsAt(slot); event; event = event->next)
            if (event->kind == kPlayEventNoteOn)
                classes.insert(event->pitch % kCodesPerOctave);
    EXPECT_FALSE(classes.empty());
    for (int pitchClass : classes)
        EXPECT_TRUE(kGChord.count(pitchClass)) << pitchClass;
}
