// Chord symbols suggested for the music in a song: evidence per beat,
// refusals, the choice with its successions, and the helpers that rank the
// records of a beat.

#include "generation/composer/Composer.h"

#include "core/items/chords/ChordObject.h"
#include "core/music/Pitch.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "tests/generation/composer/ComposerFixture.h"
#include "tests/support/ScoreScript.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace CantavoCore;
using TestSupport::AddChordSymbol;
using TestSupport::ComposerFixture;

namespace {

constexpr int kC = 18, kD = 26, kG = 49;

struct Symbol {
    int beat;
    int root;
    int type;
    bool operator==(const Symbol&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Symbol& s)
{
    return out << s.beat << ":" << s.root << "." << s.type;
}

struct SuggestionFixture : ComposerFixture {
    std::vector<Symbol> Suggest(const std::vector<std::string>& scripts)
    {
        while (!song.staves.empty()) {
            Staff* last = song.staves.back();
            song.staves.pop_back();
            song.ForgetStaff(last);
            delete last;
        }
        staff = nullptr;
        TestSupport::AppendScoredStaves(song, scripts);
        staff = song.staves.front();
        song.activeStaff = staff;
        TestSupport::RetimeSong(song);
        composer.ComposeOverProgression(&song);
        std::vector<Symbol> out;
        for (ChordObject* chord = song.chords.firstChord; chord; chord = chord->next)
            out.push_back({chord->GetBeat(), chord->GetRoot(), chord->GetType()});
        return out;
    }
    Composer composer;
};

std::string Repeat(const std::string& item, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += item + ((i % 4 == 3) ? " | " : " ");
    return out;
}

SuggestionRecord Record(int16_t degree, uint16_t type, int16_t score, uint16_t nonChord = 0)
{
    SuggestionRecord record;
    record.degree = degree;
    record.type = type;
    record.score = score;
    record.nonChordCount = nonChord;
    return record;
}

} // namespace

TEST_F(SuggestionFixture, ASongWithoutBeatsLosesItsChordSymbolsAndGetsNone)
{
    Song empty;
    AddChordSymbol(empty, 1, kC, 1);
    empty.timing.songLengthBeats = 0;
    composer.ComposeOverProgression(&empty);
    EXPECT_EQ(empty.CountChords(), 0);
    EXPECT_EQ(empty.unsaved, 1);
}

TEST_F(SuggestionFixture, TheLastBeatGetsNoChordOfItsOwn)
{
    AddChordSymbol(song, 2, kD, 2);
    const std::vector<Symbol> scale = Suggest({"clef key 4/4 q@180 q@188 q@196 q@203 | q@211 q@219 q@227 q@234 |"});
    ASSERT_FALSE(scale.empty());
    EXPECT_EQ(scale.front().beat, 1);
    for (const Symbol& s : scale)
        EXPECT_LT(s.beat, song.timing.songLengthBeats) << s;
    for (const Symbol& s : scale)
        EXPECT_NE(s, (Symbol{2, kD, 2})) << "the old symbols go";

    // Two beats: only the first can get one.
    const std::vector<Symbol> two = Suggest({"clef key 2/4 q@180 q@196 |"});
    ASSERT_EQ(two.size(), 1u);
    EXPECT_EQ(two.front().beat, 1);
}

TEST_F(SuggestionFixture, AChordHeldOnBeatAfterBeatIsWrittenAgainAfterNineBeats)
{
    const std::vector<Symbol> held = Suggest({"clef key 4/4 " + Repeat("q@180+196+211", 16)});
    EXPECT_EQ(held, (std::vector<Symbol>{{1, kC, 1}, {11, kC, 1}, {12, kC, 1}, {13, kC, 1}, {14, kC, 1}, {15, kC, 1}}));
}

TEST_F(SuggestionFixture, RichBeatsWantTheRootAndTheThird)
{
    // C, D and G: every candidate that holds two of them lacks its root or third.
    const std::vector<Symbol> open = Suggest({"clef key 4/4 q@180+188+211 q@180+196+211 q@180+196+211 q@180+196+211 |"});
    ASSERT_FALSE(open.empty());
    EXPECT_EQ(open.front(), (Symbol{2, kC, 1}));
}

TEST_F(SuggestionFixture, ADominantSeventhWithoutItsSeventhIsHeardAsTheTriad)
{
    const std::vector<Symbol> triad = Suggest({"clef key 4/4 q@180+196+211 q@157+173+188+211 q@180+196+211 q@180+196+211 |"});
    ASSERT_GE(triad.size(), 2u);
    EXPECT_EQ(triad[1], (Symbol{2, kG, 1}));
    // With its seventh sounding, the seventh chord is still refused at a rich beat.
    const std::vector<Symbol> seventh =
        Suggest({"clef key 4/4 q@180+196+211 q@157+173+188+203 q@180+196+211 q@180+196+211 |"});
    ASSERT_GE(seventh.size(), 2u);
    EXPECT_EQ(seventh[1].beat, 2);
    EXPECT_NE(seventh[1].type, 5);
}

TEST_F(SuggestionFixture, AnUnresolvedChromaticNeighbourRefusesTheChord)
{
    const std::string chords = "clef key 4/4 q@180+196+211 q@180+196+211 q@180+196+211 q@180+196+211 |";
    const std::vector<Symbol> plain = Suggest({chords, "clef key 4/4 q@234 q@234 q@234 q@234 |"});
    ASSERT_FALSE(plain.empty());
    EXPECT_EQ(plain.front(), (Symbol{1, kC, 1}));
    // C sharp against C, moving on to D: C major is unfit at beat 1.
    const std::vector<Symbol> clash = Suggest({chords, "clef key 4/4 e@235 e@242 q@234 q@234 q@234 |"});
    for (const Symbol& s : clash)
        EXPECT_FALSE(s.beat == 1 && s.root == kC && s.type == 1) << s;
}

TEST_F(SuggestionFixture, AShortNoteMakesFourRecordsABeatLongNoteEight)
{
    // Eight candidates of C major hold C.
    Suggest({"clef key 4/4 e@180 -e -q -h |"});
    EXPECT_EQ(composer.candidatesScored, 4u);
    composer.candidatesScored = 0;
    Suggest({"clef key 4/4 q@180 -q -h |"});
    EXPECT_EQ(composer.candidatesScored, 8u);
}

TEST_F(SuggestionFixture, NotesPastTheBeatCountAndFullClassListsStayInTheTable)
{
    // Every class of a chromatic cluster at one beat: more than eight classes.
    const std::vector<Symbol> cluster = Suggest({"clef key 4/4 q@180+181+188+189+196+203+204+211 q@219+227+234 h@180 |",
                                                 "clef key 4/4 q@157+165+173 h@180 q@180 |"});
    (void)cluster;
    // A song that claims fewer beats than its notes stand on.
    Suggest({"clef key 4/4 q@180 q@196 q@211 q@234 | q@211 q@196 q@180 q@180 |"});
    song.timing.songLengthBeats = 2;
    composer.ComposeOverProgression(&song);
    EXPECT_GE(song.CountChords(), 1);
}

TEST_F(SuggestionFixture, InASingleLineAFinalDominantSeventhBecomesMajor)
{
    // G and F on beat 2 call for G7, which resolves to C on beat 3; nothing
    // follows, so the seventh goes.
    const std::vector<Symbol> final = Suggest({"clef key 4/4 q@180 e@211 e@203 q@196 q@180 |"});
    EXPECT_EQ(final, (std::vector<Symbol>{{1, kC, 1}, {2, kG, 1}, {3, kC, 1}}));
    // With a chord change later on, the dominant seventh stays.
    const std::vector<Symbol> inside =
        Suggest({"clef key 4/4 q@180 e@211 e@203 q@196 q@180 | q@188 q@203 q@188 q@180 | q@180 q@196 q@211 q@180 |"});
    ASSERT_GE(inside.size(), 3u);
    EXPECT_EQ(inside[1], (Symbol{2, kG, 5}));
}

TEST_F(SuggestionFixture, OneSongGivesTheSameSymbolsTwice)
{
    const std::vector<std::string> music = {"clef key 4/4 q@180 q@196 q@211 q@234 | q@203 q@211 q@188 q@180 |"};
    EXPECT_EQ(Suggest(music), Suggest(music));
}

// ---- ranking the records of a beat -------------------------------------------

TEST(SuggestionRanking, TheBestRecordIsTheHighestWithTheFewestNonChordTones)
{
    SuggestionRecord row[kRecordsPerBeat] = {Record(1, 1, 4, 2), Record(5, 1, 6, 2), Record(4, 1, 6, 1),
                                              Record(2, 2, 6, 0), Record(6, 2, 3)};
    int16_t best = -1;
    EXPECT_EQ(Composer::FindBestCandidate(row, &best), 1) << "three tied, two with fewer non-chord tones";
    EXPECT_EQ(best, 3) << "the last of them wins";

    SuggestionRecord none[kRecordsPerBeat] = {Record(1, 1, -100), Record(5, 1, -100)};
    EXPECT_EQ(Composer::FindBestCandidate(none, &best), 6) << "the unused records score 0";
    EXPECT_EQ(best, 2);
}

TEST(SuggestionRanking, SuccessorsOfThePreviousChordAreWeightedWithAFallingFactor)
{
    Composer composer;
    composer.key.scale = 1;
    SuggestionRecord row[kRecordsPerBeat] = {Record(5, 1, 2), Record(1, 1, 2), Record(6, 2, 2), Record(3, 1, 2),
                                              Record(7, 7, 2)};
    // After V7 (read as V): V is no successor; I follows with f = 6 and the
    // resolution bonus 2 x 6; vi with f = 5; III and vii7 do not follow.
    composer.WeightCandidates(row, 5, 5);
    EXPECT_EQ(row[0].score, 2);
    EXPECT_EQ(row[1].score, 2 * 12 * 12);
    EXPECT_EQ(row[2].score, 2 * 10);
    EXPECT_EQ(row[3].score, 2);
    EXPECT_EQ(row[4].score, 2);
}

TEST(SuggestionRanking, ProductsAreTruncatedToSixteenBits)
{
    Composer composer;
    composer.key.scale = 1;
    SuggestionRecord row[kRecordsPerBeat] = {Record(5, 5, 3000)};
    composer.WeightCandidates(row, 5, 5);
    EXPECT_EQ(row[0].score, static_cast<int16_t>(static_cast<uint16_t>((static_cast<uint16_t>(3000 * 12) * 18) & 0xFFFF)));
}

TEST(SuggestionRanking, ThePreferredSuccessorIsTheEarliestTransition)
{
    Composer composer;
    composer.key.scale = 1;
    composer.harmonyLevel = 2;
    ChordObject first(1), second(1), third(2);
    SuggestionRecord row[kRecordsPerBeat] = {Record(4, 1, 5), Record(5, 1, 5), Record(6, 2, 4)};
    row[0].chord = &first;
    row[1].chord = &second;
    row[2].chord = &third;
    uint16_t type = 0;
    int16_t degree = 0;
    // From I in T2: 5.1 comes first, then 4.1, then 6.2 (which scores too little).
    EXPECT_EQ(composer.FindPreferredSuccessor(row, 5, 1, 1, &type, &degree), &second);
    EXPECT_EQ(type, 1);
    EXPECT_EQ(degree, 5);
    EXPECT_EQ(composer.progressionEntries, 60);
    // Without any transition from the previous chord, the first good enough record.
    EXPECT_EQ(composer.FindPreferredSuccessor(row, 5, 7, 7, &type, &degree), &first);
    EXPECT_EQ(composer.FindPreferredSuccessor(row, 9, 1, 1, &type, &degree), nullptr);
}
