// Finding the next passage like the selected one: each option alone, the
// two interval modes, continuing after a match, starting again after an
// option change, the staff's end, edits between presses and the clipboards.

#include "notation/FindPassage.h"

#include "core/items/StaffItem.h"
#include "core/items/chords/ChordIdentifier.h"
#include "core/song/BeatTable.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeForwards.h"
#include "tests/support/StaffFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace CantavoCore;

namespace {

// Pitch codes around middle C.
constexpr int C = 180, D = 188, E = 196, F = 203, G = 211;
constexpr int Eb = 195, Ds = 189;

std::string Notes(const std::vector<int>& pitches, const char* value = "q")
{
    std::string script;
    for (int p : pitches)
        script += std::string(" ") + value + "@" + std::to_string(p);
    return script;
}

struct FindPassageTest : TestSupport::StaffFixture {
    FindPassage finder;
    std::vector<StaffItem*> items;  // the script's items
    std::vector<StaffItem*> notes;  // its notes and rests, in order

    void Score(const std::string& script)
    {
        staff->ClearItems();
        items = Write("clef 4/4" + script);
        notes.clear();
        for (StaffItem* item : items)
            if (IsNoteOrRestKind(item->kind))
                notes.push_back(item);
        song.RelayoutAll();
        bridge.SetCurrentSong(&song);
    }
    void Select(size_t first, size_t last)
    {
        for (size_t i = first; i <= last; ++i)
            notes[i]->Select();
    }
    // The indexes of the selected notes and rests.
    std::vector<size_t> Selected() const
    {
        std::vector<size_t> out;
        for (size_t i = 0; i < notes.size(); ++i)
            if (notes[i]->IsAnySelected())
                out.push_back(i);
        return out;
    }
    // The indexes of the last match, first to last.
    std::pair<int, int> Match() const
    {
        auto index = [&](StaffItem* item) {
            for (size_t i = 0; i < notes.size(); ++i)
                if (notes[i] == item)
                    return static_cast<int>(i);
            return -1;
        };
        return {index(finder.MatchStart()), index(finder.MatchEnd())};
    }
    static FindOptions Only(uint8_t bits, bool tonal = false)
    {
        return FindOptions::FromConditions(static_cast<uint8_t>(bits | (tonal ? kFindTonalIntervals : kFindRealIntervals)));
    }
};

using Outcome = FindPassage::Outcome;

} // namespace

TEST(FindPassageOptions, TheDefaultConditionsAndTheTonalButton)
{
    const FindOptions d = FindOptions::FromConditions(kDefaultFindConditions);
    EXPECT_TRUE(d.matchStartingPitch);
    EXPECT_TRUE(d.matchMelodicShape);
    EXPECT_FALSE(d.useTonalIntervals);
    EXPECT_FALSE(d.matchPitchClasses);
    EXPECT_TRUE(d.matchRhythm);
    EXPECT_TRUE(FindOptions::FromConditions(kFindTonalIntervals).useTonalIntervals);
    EXPECT_TRUE(FindOptions::FromConditions(0).useTonalIntervals) << "the tonal button is on whenever the real one is off";
}

TEST(FindPassageIntervals, ValuesBySizeAndDirection)
{
    ChordIdentifier identifier;
    identifier.intervalMode = 1;
    // Tonal: generic numbers, so thirds of either quality agree.
    EXPECT_EQ(FindPassage::IntervalValue(identifier, C, E, true), 3);
    EXPECT_EQ(FindPassage::IntervalValue(identifier, C, Eb, true), 3);
    EXPECT_EQ(FindPassage::IntervalValue(identifier, E, C, true), -3);
    EXPECT_EQ(FindPassage::IntervalValue(identifier, C, C, true), 1);
    // Real: major and minor thirds differ, a direction only flips the sign.
    const int16_t major = FindPassage::IntervalValue(identifier, C, E, false);
    EXPECT_NE(major, FindPassage::IntervalValue(identifier, C, Eb, false));
    EXPECT_EQ(FindPassage::IntervalValue(identifier, E, C, false), -major);
    EXPECT_EQ(FindPassage::IntervalValue(identifier, D, F + 1, false), major) << "D to F sharp is a major third too";
    // The augmented second C to D sharp is not the minor third C to E flat.
    EXPECT_NE(FindPassage::IntervalValue(identifier, C, Ds, false), FindPassage::IntervalValue(identifier, C, Eb, false));
    EXPECT_EQ(FindPassage::IntervalValue(identifier, 0, E, false), 0) << "a missing pitch";
}

TEST_F(FindPassageTest, MelodicShapeInRealAndTonalModes)
{
    // [C D E] G C D Eb G C D E
    struct Case {
        std::vector<int> score;
        bool tonal;
        std::pair<int, int> match;
    } cases[] = {
        {{C, D, E, G, C, D, Eb, G, C, D, E}, false, {8, 10}},
        {{C, D, E, G, C, D, Eb, G, C, D, E}, true, {4, 6}},
        // Falling E D C, past a rising C D E and a G F E whose second step is
        // a half step: the real mode finds only E D C, the tonal G F E first.
        {{E, D, C, C, D, E, G, G, F, E, E, D, C}, false, {10, 12}},
        {{E, D, C, C, D, E, G, G, F, E, E, D, C}, true, {7, 9}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "tonal " << c.tonal << " match " << c.match.first);
        finder.SetSong(nullptr);
        Score(Notes(c.score));
        Select(0, 2);
        ASSERT_EQ(finder.FindNext(&song, Only(kFindMelodicShape, c.tonal)), Outcome::Match);
        EXPECT_EQ(Match(), c.match);
        EXPECT_EQ(finder.IntervalList().size(), 2u);
        std::vector<size_t> expected = {0, 1, 2};
        for (int i = c.match.first; i <= c.match.second; ++i)
            expected.push_back(static_cast<size_t>(i));
        EXPECT_EQ(Selected(), expected) << "the match is selected and the selection stays";
    }
}

TEST_F(FindPassageTest, StartingPitchClassIsTheSpelledClass)
{
    // [Eb F] C D# E Eb: D sharp sounds like E flat but is another class.
    Score(Notes({Eb, F, C, Ds, E, Eb + 54}));
    Select(0, 1);
    ASSERT_EQ(finder.FindNext(&song, Only(kFindStartingPitch)), Outcome::Match);
    EXPECT_EQ(Match(), (std::pair<int, int>{5, 5})) << "an octave higher is the same class";
}

TEST_F(FindPassageTest, WithEveryOptionOffTheNextNoteOrRestAlone)
{
    Score(" q@180 q@188 -q q@196 |");
    Select(0, 1);
    ASSERT_EQ(finder.FindNext(&song, FindOptions{}), Outcome::Match);
    EXPECT_EQ(Match(), (std::pair<int, int>{2, 2}));
    EXPECT_EQ(finder.FindNext(&song, FindOptions{}), Outcome::Match);
    EXPECT_EQ(Match(), (std::pair<int, int>{3, 3}));
}

TEST_F(FindPassageTest, RhythmAndPitchClasses)
{
    // [q q h] | q q q q | q q h |
    Score(" q@180 q@188 h@196 | q@180 q@188 q@196 q@203 | q@211 q@211 h@180 |");
    Select(0, 2);
    ASSERT_EQ(finder.FindNext(&song, Only(kFindRhythm)), Outcome::Match);
    EXPECT_EQ(Match(), (std::pair<int, int>{7, 9})) << "q q h comes again only in the third measure";
    EXPECT_EQ(finder.RhythmList().size(), 3u);

    finder.SetSong(nullptr);
    Score(" q@180 q@188 h@196 | h@180 q@188 q@195 | h@180 e@188 e@196 q@203 |");
    Select(0, 2);
    ASSERT_EQ(finder.FindNext(&song, Only(kFindPitchClasses)), Outcome::Match);
    EXPECT_EQ(Match(), (std::pair<int, int>{6, 8})) << "C D E in any rhythm; C D Eb is not it";
}

TEST_F(FindPassageTest, TheDefaultOptionsTogether)
{
    // Same start, shape and rhythm: only the last passage has all three.
    Score(" q@180 q@188 h@196 | q@188 q@196 h@203 | q@180 q@188 q@196 q@180 | q@180 q@188 h@196 |");
    Select(0, 2);
    ASSERT_EQ(finder.FindNext(&song, FindOptions::FromConditions(kDefaultFindConditions)), Outcome::Match);
    EXPECT_EQ(Match(), (std::pair<int, int>{10, 12}));
}

TEST_F(FindPassageTest, ContinuingAfterAMatchAndStartingAgainAfterAnOptionClick)
{
    // [C D E] C D E C D E | F C D E
    Score(Notes({C, D, E, C, D, E, C, D, E}) + " |" + Notes({F, C, D, E}));
    Select(0, 2);
    const FindOptions shape = Only(kFindMelodicShape | kFindPitchClasses);
    ASSERT_EQ(finder.FindNext(&song, shape), Outcome::Match);
    EXPECT_EQ(Match(), (std::pair<int, int>{3, 5}));
    ASSERT_EQ(finder.FindNext(&song, shape), Outcome::Match);
    EXPECT_EQ(Match(), (std::pair<int, int>{6, 8})) << "the second press continues after the first match";
    // An option click: the search starts again from the selection, which has
    // grown by both matches, with the pattern of the first search.
    finder.Restart();
    ASSERT_EQ(finder.FindNext(&song, shape), Outcome::Match);
    EXPECT_EQ(finder.PitchList(), (std::vector<uint16_t>{C, D, E}));
    EXPECT_EQ(Match(), (std::pair<int, int>{10, 12}));
    EXPECT_EQ(finder.FindNext(&song, shape), Outcome::NoMatch);
}

TEST_F(FindPassageTest, APassageRunningOffTheStaffsEndDoesNotMatch)
{
    struct Case {
        const char* script;
        uint8_t option;
    } cases[] = {
        {" q@180 q@188 q@196 | q@180 q@188 |", kFindMelodicShape},
        {" q@180 q@188 q@196 | q@180 q@188 |", kFindPitchClasses},
        {" q@180 q@188 h@196 | q@180 q@188 |", kFindRhythm},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        finder.SetSong(nullptr);
        Score(c.script);
        Select(0, 2);
        EXPECT_EQ(finder.FindNext(&song, Only(c.option)), Outcome::NoMatch);
        EXPECT_EQ(Selected(), (std::vector<size_t>{0, 1, 2}));
        EXPECT_STREQ(FindPassage::MessageFor(Outcome::NoMatch), "(No match found)");
    }
}

TEST_F(FindPassageTest, WithoutSelectionOrSongNothingIsFound)
{
    Score(Notes({C, D, E}));
    EXPECT_FALSE(FindPassage::CanSearch(&song));
    EXPECT_FALSE(FindPassage::CanSearch(nullptr));
    EXPECT_EQ(finder.FindNext(&song, Only(kFindMelodicShape)), Outcome::NoMatch);
    EXPECT_EQ(finder.FindNext(nullptr, Only(kFindMelodicShape)), Outcome::NoSong);
    Select(0, 0);
    EXPECT_TRUE(FindPassage::CanSearch(&song));
}

TEST_F(FindPassageTest, TheLastMatchDeletedBetweenPresses)
{
    Score(Notes({C, D, E, C, D, E, G, C, D, E}));
    Select(0, 2);
    const FindOptions shape = Only(kFindMelodicShape);
    ASSERT_EQ(finder.FindNext(&song, shape), Outcome::Match);
    ASSERT_EQ(Match(), (std::pair<int, int>{3, 5}));
    StaffItem* gone = notes[5];
    staff->DeleteItem(gone);
    staff->StampModificationTime();
    notes.erase(notes.begin() + 5);
    // The position named the deleted item: the search starts again from the
    // selection with the same pattern and finds the passage after the edit.
    ASSERT_EQ(finder.FindNext(&song, shape), Outcome::Match);
    EXPECT_EQ(finder.PitchList(), (std::vector<uint16_t>{C, D, E}));
    EXPECT_EQ(Match(), (std::pair<int, int>{6, 8}));
}

TEST_F(FindPassageTest, ANewSongStartsAFreshSearch)
{
    Score(Notes({C, D, E, C, D, E}));
    Select(0, 2);
    ASSERT_EQ(finder.FindNext(&song, Only(kFindMelodicShape)), Outcome::Match);
    {
        Song other;
        auto* otherStaff = new Staff(&other);
        other.AppendStaff(otherStaff);
        std::vector<StaffItem*> written = TestSupport::WriteScore(*otherStaff, "clef 4/4" + Notes({E, D, C, E, D, C}));
        std::vector<StaffItem*> otherNotes;
        for (StaffItem* item : written)
            if (item->kind == kStaffItemNote)
                otherNotes.push_back(item);
        ASSERT_EQ(otherNotes.size(), 6u);
        for (size_t i = 0; i < 3; ++i)
            otherNotes[i]->Select();
        ASSERT_EQ(finder.FindNext(&other, Only(kFindMelodicShape)), Outcome::Match);
        EXPECT_EQ(finder.PitchList(), (std::vector<uint16_t>{E, D, C}));
        EXPECT_EQ(finder.MatchStart(), otherNotes[3]);
    }
    // The other song is gone; searching the first again never reads it.
    ASSERT_EQ(finder.FindNext(&song, Only(kFindMelodicShape)), Outcome::NoMatch)
        << "the selection now runs to the end of the staff";
    EXPECT_EQ(finder.PitchList(), (std::vector<uint16_t>{C, D, E, C, D, E}));
}

TEST_F(FindPassageTest, TheClipboardsStayAsTheUserLeftThem)
{
    Score(Notes({C, D, E, C, D, E}));
    notes[4]->Select();
    song.CopySelection();
    StaffItem* copied = ::GetStaffItemClipboard();
    ASSERT_NE(copied, nullptr);
    song.DeselectAll();
    Select(0, 2);
    ASSERT_EQ(finder.FindNext(&song, Only(kFindMelodicShape)), Outcome::Match);
    EXPECT_EQ(::GetStaffItemClipboard(), copied);
    EXPECT_EQ(copied->GetPitch(), D);
    EXPECT_EQ(copied->next, nullptr);
    ::SetStaffItemClipboard(nullptr);
}

TEST_F(FindPassageTest, TheViewScrollsToTheMatchsLayoutPlace)
{
    Score(Notes({C, D, E, G, C, D, E}));
    Select(0, 2);
    bridge.ClearCalls();
    ASSERT_EQ(finder.FindNext(&song, Only(kFindMelodicShape)), Outcome::Match);
    StaffItem* start = notes[4];
    ASSERT_GT(start->layoutX, 0);
    const std::vector<TestSupport::BridgeCall> goals = bridge.CallsTo("SetScrollGoal");
    ASSERT_EQ(goals.size(), 1u);
    const double x = start->layoutX + song.GetSystemLeftMargin(start->systemIndex) - 50;
    EXPECT_DOUBLE_EQ(std::stod(goals[0].args[0]), x);
    EXPECT_EQ(std::stod(goals[0].args[1]), 0);
    EXPECT_DOUBLE_EQ(std::stod(goals[0].args[2]), 0.5);
    EXPECT_EQ(bridge.CountOf("ScrollToGoal"), 1u);
}

TEST_F(FindPassageTest, InPageViewTheMatchsPageComesFirst)
{
    // C D E C | G A B G | C D E C: the third measure stands on page 2.
    Score(Notes({C, D, E, C}) + " |" + Notes({G, G, G, G}) + " |" + Notes({C, D, E, C}) + " |");
    Select(0, 2);
    song.layout.viewMode = 2;
    song.layout.pageCount = 2;
    song.layout.pageFirstSystems = {0, 2};
    song.layout.systemHeights = {100, 100, 100, 100};
    for (size_t beat = 0; beat < song.beatTable->records.size(); ++beat)
        song.beatTable->records[beat].systemIndex = beat >= 9 ? 2 : (beat >= 5 ? 1 : 0);
    song.layout.lastRelayoutFirstBeat = 1;
    song.layout.lastRelayoutLastBeat = song.timing.songLengthBeats;
    ASSERT_EQ(finder.FindNext(&song, Only(kFindMelodicShape)), Outcome::Match);
    EXPECT_EQ(Match(), (std::pair<int, int>{8, 10}));
    EXPECT_EQ(song.layout.currentPage, 2);
    song.layout.viewMode = 1;
}
