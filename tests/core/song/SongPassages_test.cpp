// Songs built from other songs: the progression signature, passages copied
// from a source song with their chord symbols, and whole songs joined.

#include "core/items/StaffItem.h"
#include "core/items/chords/ChordObject.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeHub.h"
#include "framework/bridge/InterfaceBridge.h"
#include "tests/support/ChainChecker.h"
#include "tests/support/RecordingHub.h"
#include "tests/support/ScoreScript.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace CantavoCore;
using TestSupport::ChainFault;
using TestSupport::Describe;
using TestSupport::WriteScore;

namespace {

// Checks the number computed from a song's chord symbols and the copying of music from one song
// into another. A test writes short scripts onto staves, lays out the source, calls
// AppendPassageFromSong or AppendMusicFrom, and reads the result back as pitches, chord beats or a
// described staff. The source is laid out before each copy because passages are chosen by beat.
// The hub is declared ahead of the two songs, so it is installed before they are made and outlives
// them.
struct SongPassages : ::testing::Test {
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed{&bridge};
    Song source;
    Song song;

    static Staff* AddStaffWith(Song& to, const std::string& script)
    {
        Staff* staff = to.AddStaff(0);
        WriteScore(*staff, script);
        return staff;
    }

    // AddChord takes the beat from the song's currentBeat, so that is set first and keeps the new
    // value afterwards. The chord passes to the song; callers do not delete it.
    static ChordObject* AddChordAt(Song& to, int beat, const std::wstring& name = L"C")
    {
        auto* chord = new ChordObject(1);
        chord->displayName = name;
        to.chords.currentBeat = beat;
        to.AddChord(chord);
        return chord;
    }

    // Follows the chain from firstChord, so the beats come in linked order and a misplaced chord
    // shows up.
    static std::vector<int> ChordBeats(const Song& of)
    {
        std::vector<int> beats;
        for (const ChordObject* c = of.chords.firstChord; c; c = c->next)
            beats.push_back(c->beat);
        return beats;
    }

    // Rests, clefs and bar lines are passed over: the third measure below gives 242 and 250 and
    // nothing for its rest.
    static std::vector<int> Pitches(const Staff& staff)
    {
        std::vector<int> pitches;
        for (StaffItem* item = staff.firstItem; item; item = item->GetNext())
            if (item->kind == kStaffItemNote)
                pitches.push_back(item->GetPitch());
        return pitches;
    }
};

// The number after @ is the pitch. The score fills beats 1 to 12: four quarters, four more from
// beat 5, then a quarter on 9, a half on 10 and a quarter rest on 12.
constexpr const char* kThreeMeasures =
    "clef key 4/4 q@180 q@188 q@196 q@203 | q@211 q@219 q@227 q@234 | q@242 h@250 -q |";

} // namespace

TEST_F(SongPassages, ProgressionSignatureWeighsNamesByBeat)
{
    EXPECT_EQ(song.ComputeChordProgressionSignature(), 0);
    AddChordAt(song, 3, L"ab");
    EXPECT_EQ(song.ComputeChordProgressionSignature(), 294); // (97 x 0 + 98 x 1) x 3
    AddChordAt(song, 5, L"xyz");
    // The first character weighs nothing, so "xyz" adds (121 + 244) x 5 = 1825 to the earlier 294,
    // which makes 2119.
    EXPECT_EQ(song.ComputeChordProgressionSignature(), 294 + (121 + 2 * 122) * 5);

    // Long names at late beats wrap like unsigned 32-bit arithmetic.
    Song big;
    // The weights 0 to 399 add up to 79800, and 79800 x 1114111 is already far above 32 bits
    // before any beat is multiplied in.
    const std::wstring name(400, L'\x10FFFF');
    AddChordAt(big, 32000, name);
    AddChordAt(big, 31000, name);
    const uint64_t exact = uint64_t{WeightedCharSum(name)} * 32000 + uint64_t{WeightedCharSum(name)} * 31000;
    EXPECT_EQ(static_cast<uint32_t>(big.ComputeChordProgressionSignature()), static_cast<uint32_t>(exact));
}

TEST_F(SongPassages, PassageCopiesTheNotesAndRestsOfItsBeats)
{
    AddStaffWith(source, kThreeMeasures);
    source.RelayoutAll();
    // start is a beat counted from 1 and count is a number of beats. {3, 7} covers beats 3 to 9:
    // two notes of the first measure, the whole second and 242 on beat 9. {20, 4} begins past the
    // last beat and must leave the target as written.
    struct Case {
        int start;
        int count;
        std::string expected;
        std::vector<int> pitches;
    } cases[] = {
        {5, 4, "clef key 4/4 q q q q", {211, 219, 227, 234}},
        {1, 2, "clef key 4/4 q q", {180, 188}},
        // A passage longer than a measure goes on past the bar lines, which
        // the new song's own bar lines replace.
        {3, 7, "clef key 4/4 q q q q q q q", {196, 203, 211, 219, 227, 234, 242}},
        {9, 4, "clef key 4/4 q h -q", {242, 250}},
        {20, 4, "clef key 4/4", {}},
    };
    for (const Case& c : cases) {
        Song to;
        Staff* staff = AddStaffWith(to, "clef key 4/4");
        to.AppendPassageFromSong(&source, static_cast<int16_t>(c.start), static_cast<int16_t>(c.count));
        EXPECT_EQ(Describe(*staff), c.expected) << c.start;
        EXPECT_EQ(Pitches(*staff), c.pitches) << c.start;
        EXPECT_EQ(ChainFault(*staff), "");
    }
}

TEST_F(SongPassages, PassageTakesOnlyTheChordSymbolsOfItsBeats)
{
    AddStaffWith(source, kThreeMeasures);
    source.RelayoutAll();
    AddChordAt(source, 1, L"C");
    AddChordAt(source, 5, L"F");
    AddChordAt(source, 9, L"G");

    // The first measure: the chords of beats 5 and 9 lie outside it.
    AddStaffWith(song, "clef key 4/4");
    EXPECT_EQ(song.AppendPassageFromSong(&source, 1, 4), 1);
    EXPECT_EQ(ChordBeats(song), (std::vector<int>{1}));

    // The next two measures land after the first; their chords keep their
    // distance and the answer is the last one's beat.
    EXPECT_EQ(song.AppendPassageFromSong(&source, 5, 8), 9);
    // Four beats are already filled, so the passage begins at beat 5; F and G, 0 and 4 beats into
    // it, come to 5 and 9.
    EXPECT_EQ(ChordBeats(song), (std::vector<int>{1, 5, 9}));
    EXPECT_EQ(song.chords.lastChord->displayName, L"G");

    // Nothing to copy: the answer is beat 1.
    Song empty;
    EXPECT_EQ(empty.AppendPassageFromSong(&source, 30, 4), 1);
}

TEST_F(SongPassages, PassagePassesOverStudentStavesAndMakesMissingOnes)
{
    AddStaffWith(source, "clef key 4/4 q@180 q@188 q@196 q@203 |");
    AddStaffWith(source, "clef key 4/4 h@126 h@130 |");
    source.RelayoutAll();

    Staff* student = AddStaffWith(song, "clef key 4/4");
    // The student staff comes first, so matching staves by plain index would put the melody on it.
    student->flags |= kStaffStudent;
    Staff* upper = AddStaffWith(song, "clef key 4/4");
    song.AppendPassageFromSong(&source, 1, 4);

    EXPECT_EQ(Describe(*student), "clef key 4/4");
    EXPECT_EQ(Pitches(*upper), (std::vector<int>{180, 188, 196, 203}));
    ASSERT_EQ(song.staves.size(), 3u);
    // The source's second staff has no partner left, so one is made for it, below the upper staff.
    Staff* made = song.staves[2];
    EXPECT_GT(made->yPosition, upper->yPosition);
    EXPECT_EQ(Pitches(*made), (std::vector<int>{126, 130}));
    for (Staff* staff : song.staves)
        EXPECT_EQ(ChainFault(*staff), "");
}

TEST_F(SongPassages, JoinedSongFollowsTheFirstStaffsLastBeat)
{
    Staff* first = AddStaffWith(song, "clef key 4/4 w@180 | w@188 | w@196 | w@203 | q@210");
    song.RelayoutAll();
    // Four whole notes fill beats 1 to 16, which puts the quarter on 17. The chord beats expected
    // below rest on this number.
    ASSERT_EQ(first->lastItem->beatNumber, 17);

    AddStaffWith(source, "clef key 4/4 q@211 q@219 h@227 |");
    AddStaffWith(source, "clef key 4/4 w@126 |");
    source.RelayoutAll();
    AddChordAt(source, 1, L"G");
    AddChordAt(source, 3, L"C");

    song.AppendMusicFrom(&source);
    // Each chord moves by the first staff's last beat: 1 + 17 = 18 and 3 + 17 = 20.
    EXPECT_EQ(ChordBeats(song), (std::vector<int>{18, 20}));
    EXPECT_EQ(Pitches(*first), (std::vector<int>{180, 188, 196, 203, 210, 211, 219, 227}));
    ASSERT_EQ(song.staves.size(), 2u);
    EXPECT_EQ(Pitches(*song.staves[1]), (std::vector<int>{126}));
    EXPECT_GE(song.timing.songLengthBeats, 20);
    for (Staff* staff : song.staves)
        EXPECT_EQ(ChainFault(*staff), "");

    // A song without staves takes only the chord symbols, at their own beats.
    Song bare;
    bare.AppendMusicFrom(&source);
    EXPECT_TRUE(bare.staves.empty());
    EXPECT_EQ(ChordBeats(bare), (std::vector<int>{1, 3}));
}
