// Voice-by-voice lookups in time, matching items between staves, and staves
// built or aligned after a model staff.

#include "core/items/StaffItem.h"
#include "core/items/chords/ChordObject.h"
#include "core/items/signs/StaffItemBar.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "tests/support/ChainChecker.h"
#include "tests/support/ScoreScript.h"
#include "tests/support/StaffFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace CantavoCore;
using TestSupport::ChainFault;
using TestSupport::Describe;
using TestSupport::WriteScore;

namespace {

// Tests build a staff from a short script or by hand, ask it for items or let it rewrite itself,
// and compare the outcome with items known by their place in the script. Script items count from
// 0, so after "clef key 4/4" the first note or rest is item 3. Lookups are checked by pointer and
// by the out-parameters they write or leave alone. Operations that change the chain are checked
// through its text from Describe and through ChainFault, where an empty string means no fault was
// found. A second staff acts as model or guide and shares the song with the staff under test.
constexpr int32_t kQuarterTicks = kTicksPerQuarter;

struct StaffVoices : TestSupport::StaffFixture {
    // Null until Other() first runs, so a test that passes this field must call Other() before.
    // Fill and align also accept null, and would then quietly test the case without a model.
    Staff* other = nullptr;

    std::vector<StaffItem*> Timed(Staff& onStaff, const std::string& script)
    {
        std::vector<StaffItem*> items = WriteScore(onStaff, script);
        // The lookups go by start ticks and beat numbers, so the staff is reformatted before a
        // test asks anything of it.
        onStaff.Reformat();
        return items;
    }
    Staff* Other()
    {
        if (!other) {
            other = new Staff(&song);
            song.AppendStaff(other);
            // Whatever the append leaves active, the staff under test is the active one from here
            // on.
            song.SetActiveStaff(staff);
        }
        return other;
    }
    std::vector<int32_t> Pitches(Staff& onStaff)
    {
        std::vector<int32_t> pitches;
        for (StaffItem* note = onStaff.FirstNote(); note; note = note->GetNextNote())
            pitches.push_back(note->GetPitch());
        return pitches;
    }
};

} // namespace

TEST_F(StaffVoices, NoteSoundingAtFollowsEachVoiceThroughAChord)
{
    // Voice 1 a half note; voice 2 two quarters, the first in the half note's chord.
    Write("clef key 4/4");
    StaffItem* half = staff->CreateItem(kStaffItemNote, 32 + 2, 188);
    half->SetVoice(1);
    StaffItem* firstQuarter = staff->CreateItem(kStaffItemNote, 32 + 3, 180);
    firstQuarter->SetVoice(2);
    // Only the half note is appended below; this quarter reaches the staff as a member of its
    // chord. The next item follows the shorter of the two, so the second quarter starts at one
    // quarter while the half note still sounds.
    half->AddToChord(firstQuarter);
    staff->AppendItem(half);
    StaffItem* secondQuarter = staff->CreateItem(kStaffItemNote, 32 + 3, 182);
    secondQuarter->SetVoice(2);
    staff->AppendItem(secondQuarter);
    staff->Reformat();
    ASSERT_EQ(half->GetDurationTicks(), 2 * kQuarterTicks);
    ASSERT_EQ(firstQuarter->GetDurationTicks(), kQuarterTicks);

    // Values that the first lookup must replace, so that an out-parameter left untouched shows: 7
    // and 99 become 0, and 9 becomes 1.
    uint32_t reserved = 7;
    uint16_t tie = 9;
    uint32_t start = 99;
    uint16_t measure = 0;
    EXPECT_EQ(staff->FindNoteSoundingAt(1, kQuarterTicks, &reserved, &tie, &start, &measure), half);
    EXPECT_EQ(tie, 1);
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(reserved, 0u);

    tie = 9;
    // A note covers its start tick but not its end tick, so at one quarter the first quarter is
    // over and the second begins. Tie is 0 for a note starting on the tick and 1 for one already
    // sounding.
    EXPECT_EQ(staff->FindNoteSoundingAt(2, kQuarterTicks, &reserved, &tie, &start, &measure), secondQuarter);
    EXPECT_EQ(tie, 0);
    EXPECT_EQ(start, static_cast<uint32_t>(kQuarterTicks));

    // A backward tie makes the note a continuation even at its own start, so the same lookup now
    // reports tie 1.
    secondQuarter->SetTiedBackward(true);
    EXPECT_EQ(staff->FindNoteSoundingAt(2, kQuarterTicks, &reserved, &tie, &start, &measure), secondQuarter);
    EXPECT_EQ(tie, 1);

    // Nothing of voice 3: the out-parameters keep their values.
    reserved = 5;
    tie = 6;
    start = 7;
    EXPECT_EQ(staff->FindNoteSoundingAt(3, kQuarterTicks, &reserved, &tie, &start, &measure), nullptr);
    EXPECT_EQ(reserved, 5u);
    EXPECT_EQ(tie, 6);
    EXPECT_EQ(start, 7u);
}

TEST_F(StaffVoices, NoteSoundingAtReportsTheMeasureOfTheBarsPassed)
{
    std::vector<StaffItem*> items = Timed(*staff, "clef key 4/4 w | h h | w |");
    uint16_t tie = 0;
    uint32_t start = 0;
    uint16_t measure = 0;
    // Five quarters falls in item 5, the half note that covers quarters 4 to 6. The last bar
    // passed is item 4, and its number is the measure reported.
    StaffItem* found = staff->FindNoteSoundingAt(1, 5 * kQuarterTicks, nullptr, &tie, &start, &measure);
    ASSERT_EQ(found, items[5]);
    EXPECT_EQ(tie, 1);
    EXPECT_EQ(start, static_cast<uint32_t>(4 * kQuarterTicks));
    EXPECT_EQ(measure, items[4]->GetMeasureNumber());
    // A rest starting at the tick is passed; the note after it is too late.
    Staff& second = *Other();
    Timed(second, "clef -q q");
    EXPECT_EQ(second.FindNoteSoundingAt(1, 0, nullptr, &tie, &start, nullptr), nullptr);
    EXPECT_EQ(second.FindNoteSoundingAt(1, kQuarterTicks, nullptr, &tie, &start, nullptr), second.FirstNote());
}

TEST_F(StaffVoices, ItemSoundingAtCountsEveryPrimaryItemEntered)
{
    std::vector<StaffItem*> items = Timed(*staff, "clef key 4/4 q q | q");
    int32_t count = -3;   // clamped to 0 before counting
    uint32_t start = 0;
    EXPECT_EQ(staff->FindItemSoundingAt(1, kQuarterTicks, &count, &start), items[4]);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(start, static_cast<uint32_t>(kQuarterTicks));

    count = 10;
    // Tick 1 lies inside item 3, yet the answer is item 4: this lookup gives the first timed item
    // starting at or after the tick, not the one still sounding. Items 0 to 4 are added to the
    // caller's count, 10 + 5 = 15.
    EXPECT_EQ(staff->FindItemSoundingAt(1, 1, &count, &start), items[4]);
    EXPECT_EQ(count, 15);

    count = 0;
    // The music ends at three quarters, so the search enters all seven items and returns null. It
    // still writes its results: start holds that of the last quarter.
    EXPECT_EQ(staff->FindItemSoundingAt(1, 3 * kQuarterTicks, &count, &start), nullptr);
    EXPECT_EQ(count, 7);
    EXPECT_EQ(start, static_cast<uint32_t>(2 * kQuarterTicks));
    EXPECT_EQ(staff->FindItemSoundingAt(2, 0, &count, &start), nullptr);
}

TEST_F(StaffVoices, EmptyStaffGivesNullAndZero)
{
    StaffItem probe;
    int32_t count = 0;
    uint32_t start = 4;
    EXPECT_EQ(staff->FindItemSoundingAt(1, 0, &count, &start), nullptr);
    EXPECT_EQ(count, 0);
    // Even with nothing to find, start is overwritten, from 4 to 0.
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(staff->FindNoteSoundingAt(1, 0, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(staff->FindMatchingItemAtBeat(&probe), nullptr);
    EXPECT_EQ(staff->FindMatchingItemAtBeat(nullptr), nullptr);
    EXPECT_EQ(staff->CountMarkedItems(), 0);
    EXPECT_EQ(staff->FindBarAfterBeat(0), nullptr);
}

TEST_F(StaffVoices, MatchingItemAtBeatSkipsANoteTiedBackward)
{
    std::vector<StaffItem*> mine = Timed(*staff, "clef key 4/4 h q -q | e e");
    std::vector<StaffItem*> theirs = Timed(*Other(), "clef key 4/4 q q q q | q");
    // Matching goes by beat, not by place in the chain: item 5 there meets item 4 here, because
    // one half note here spans two quarters there.
    EXPECT_EQ(staff->FindMatchingItemAtBeat(theirs[5]), mine[4]);  // beat 3
    EXPECT_EQ(staff->FindMatchingItemAtBeat(theirs[6]), mine[5]);  // a rest at beat 4
    EXPECT_EQ(staff->FindMatchingItemAtBeat(theirs[4]), nullptr);  // beat 2: the half note sounds
    EXPECT_EQ(staff->FindMatchingItemAtBeat(theirs[8]), mine[7]);  // beat 5
    // A note tied backward begins nothing at its beat, so the match is lost although the beat
    // numbers still agree.
    mine[4]->SetTiedBackward(true);
    EXPECT_EQ(staff->FindMatchingItemAtBeat(theirs[5]), nullptr);
    mine[5]->SetTiedBackward(true);                                 // a rest has no tie
    EXPECT_EQ(staff->FindMatchingItemAtBeat(theirs[6]), mine[5]);
}

TEST_F(StaffVoices, MarksBarTypesAndBarsAfterBeats)
{
    std::vector<StaffItem*> mine = Timed(*staff, "clef key 4/4 w | w | w");
    std::vector<StaffItem*> model = Timed(*Other(), "clef key 4/4 w | h h | w");
    mine[3]->SetMark(&StaffItemMarks::markBits, 0x40);
    mine[6]->SetMark(&StaffItemMarks::markBits, 2);
    EXPECT_EQ(staff->CountMarkedItems(), 2);
    staff->ClearMarks();
    EXPECT_EQ(staff->CountMarkedItems(), 0);

    // The analyzer's evaluation marks count alone; the fixed bit of a
    // generated cadence is no mark and outlives the clearing.
    mine[3]->SetMark(&StaffItemMarks::highlight, 1u << 13);
    mine[6]->alternateBits = kNoteFixed;
    EXPECT_EQ(staff->CountMarkedItems(), 1);
    staff->ClearMarks();
    EXPECT_EQ(staff->CountMarkedItems(), 0);
    EXPECT_EQ(mine[6]->alternateBits, kNoteFixed);

    EXPECT_EQ(staff->FindBarAfterBeat(0), mine[4]);
    // The comparison is strict: asked with the first bar's own beat, the search gives the second.
    // No bar closes the last measure, so nothing follows the second one.
    EXPECT_EQ(staff->FindBarAfterBeat(mine[4]->beatNumber), mine[6]);
    EXPECT_EQ(staff->FindBarAfterBeat(mine[6]->beatNumber), nullptr);

    // The model's second bar is item 7 and this staff's is item 6, since the model splits measure
    // 2 into two half notes. The codes must still go from first bar to first and from second to
    // second.
    model[4]->itemCode = 163;
    model[7]->itemCode = 166;
    const uint64_t before = staff->generation;
    staff->CopyBarTypesFrom(Other());
    EXPECT_EQ(mine[4]->itemCode, 163);
    EXPECT_EQ(mine[6]->itemCode, 166);
    EXPECT_GT(staff->generation, before);
    // Neither a null model nor one without items may disturb the bar types already copied.
    staff->CopyBarTypesFrom(nullptr);
    Staff empty(&song);
    staff->CopyBarTypesFrom(&empty);
    EXPECT_EQ(mine[4]->itemCode, 163);
}

TEST_F(StaffVoices, FillAfterAModelAddsPlaceholderMeasuresOnce)
{
    Timed(*Other(), "clef key 4/4 w | w | w | w |");
    staff->FillWithMeasureRestsLike(other);
    EXPECT_EQ(Describe(*staff), "-p60480 | -p60480 | -p60480 | -p60480 |");
    EXPECT_TRUE(staff->flags & kStaffGuided);
    for (StaffItem* item = staff->firstItem; item; item = item->GetNext()) {
        EXPECT_TRUE(item->flags & kItemMeasureFiller);
        if (item->kind == kStaffItemRest) {
            EXPECT_TRUE(item->flags & kItemHidden);
        }
    }
    EXPECT_EQ(ChainFault(*staff), "");
    // The first item is a placeholder: the insertion item stays as it was.
    EXPECT_EQ(staff->insertionItem, nullptr);

    const std::string once = Describe(*staff);
    // The second fill finds the model's length already reached. An unchanged generation shows that
    // the staff was not touched at all, which equal text alone would not prove.
    const uint64_t generation = staff->generation;
    staff->FillWithMeasureRestsLike(other);
    EXPECT_EQ(Describe(*staff), once);
    EXPECT_EQ(staff->generation, generation);
}

TEST_F(StaffVoices, FillCompletesTheLastMeasureBeforeFollowingTheModel)
{
    Timed(*Other(), "clef key 4/4 w | w | w |");
    std::vector<StaffItem*> mine = Timed(*staff, "clef key 4/4 h");
    staff->FillWithMeasureRestsLike(other);
    // The half note leaves 60480 - 30240 = 30240 ticks open, so a rest of that length and a bar
    // close measure 1 before two whole placeholder measures follow.
    EXPECT_EQ(Describe(*staff), "clef key 4/4 h -p30240 | -p60480 | -p60480 |");
    // The insertion item stays at the last written note, not at a placeholder behind it.
    EXPECT_EQ(staff->insertionItem, mine[3]);
    EXPECT_EQ(ChainFault(*staff), "");
    staff->FillWithMeasureRestsLike(other);
    EXPECT_EQ(Describe(*staff), "clef key 4/4 h -p30240 | -p60480 | -p60480 |");
}

TEST_F(StaffVoices, FillWithoutAModelReachesTheFirstChordSymbol)
{
    auto* chord = new ChordObject;
    // In 4/4, beats 1 to 4 and 5 to 8 fill two measures, so beat 9 opens the third and the fill
    // must reach three.
    chord->SetBeat(9);
    song.chords.firstChord = song.chords.lastChord = chord;
    std::vector<StaffItem*> mine = Timed(*staff, "clef key 4/4 h");
    staff->FillWithMeasureRestsLike(nullptr);
    // Measure 3 holds the chord symbol's beat.
    EXPECT_EQ(Describe(*staff), "clef key 4/4 h -p30240 | -p60480 | -p60480 |");
    EXPECT_TRUE(staff->flags & kStaffGuided);
    EXPECT_EQ(staff->insertionItem, mine[3]);
    EXPECT_EQ(ChainFault(*staff), "");

    // Without chord symbols a complete staff stays as it is.
    song.chords.firstChord = song.chords.lastChord = nullptr;
    // Deleted only once both ends of the song's chord list are cleared, so the next fill cannot
    // reach freed memory.
    delete chord;
    const std::string filled = Describe(*staff);
    staff->FillWithMeasureRestsLike(nullptr);
    EXPECT_EQ(Describe(*staff), filled);
}

TEST_F(StaffVoices, AlignGivesEachNoteTheGuidePitchAtItsStart)
{
    Timed(*Other(), "clef key 4/4 q@188 q@190 h@192 |");
    // These notes start at 0, 1.5, 2, 2.5 and 3 quarters. The guide changes pitch at 1 and 2, so
    // the second note takes 190 and the last three take 192.
    Timed(*staff, "clef key 4/4 q.@0 e@0 e@0 e@0 q@0 |");
    staff->AlignWithGuide(other);
    EXPECT_EQ(Pitches(*staff), (std::vector<int32_t>{188, 190, 192, 192, 192}));
    // The flag holds off a nested call, so it must be down again afterwards or later alignments
    // would do nothing.
    EXPECT_FALSE(staff->flags & Staff::kGuideHandingDown);

    // A note tied on takes the same cell's pitch, whatever sounds at its own start.
    staff->ClearItems();
    std::vector<StaffItem*> tied = Timed(*staff, "clef key 4/4 q@0 q@0 h@0 |");
    // The tie is set on both of its notes. The second starts where the guide has 190 but takes 188
    // from the first.
    tied[3]->SetTieForward();
    tied[4]->SetTiedBackward(true);
    staff->AlignWithGuide(other);
    EXPECT_EQ(Pitches(*staff), (std::vector<int32_t>{188, 188, 192}));
}

TEST_F(StaffVoices, AlignDoesNothingWithoutNotesOrWhileRunning)
{
    Timed(*Other(), "clef key 4/4 -w |");
    Timed(*staff, "clef key 4/4 q@200 |");
    staff->AlignWithGuide(other);
    EXPECT_EQ(Pitches(*staff), (std::vector<int32_t>{200}));
    staff->AlignWithGuide(nullptr);

    Staff guide(&song);
    Timed(guide, "clef key 4/4 w@188 |");
    staff->flags |= Staff::kGuideHandingDown;
    staff->AlignWithGuide(&guide);
    EXPECT_EQ(Pitches(*staff), (std::vector<int32_t>{200}));
    staff->flags &= ~Staff::kGuideHandingDown;
    staff->AlignWithGuide(&guide);
    EXPECT_EQ(Pitches(*staff), (std::vector<int32_t>{188}));
}

TEST_F(StaffVoices, AlignKeepsCellsInsideTheGrid)
{
    // Beat numbers from a file can lie before beat 1 or past the guide's end;
    // a 64th-note beat has no step.
    Timed(*Other(), "clef key 4/4 w@188 |");
    std::vector<StaffItem*> mine = Timed(*staff, "clef key 4/4 q@0 q@0 q@0 |");
    // Set after the reformat, so that the alignment meets these values. The guide has a single
    // pitch, so the result shows that lookups stay within the grid, not which cell they choose.
    mine[3]->beatNumber = 0;
    mine[4]->beatNumber = 30000;
    mine[5]->meterInForce.beatValueIn64ths = 1;
    staff->AlignWithGuide(other);
    EXPECT_EQ(Pitches(*staff), (std::vector<int32_t>{188, 188, 188}));
}

TEST_F(StaffVoices, TrimRemovesLeadingWholeBeatRests)
{
    struct Case {
        const char* script;
        const char* trimmed;
    };
    // A rest goes if it lasts a whole number of beats; one of 0.75 or 1.5 beats stays, but the
    // walk goes on past it, as "-q. -q q" shows. A bar or a note ends the walk. With no sign in
    // front, one of two quarter rests remains.
    const Case cases[] = {
        {"clef key 4/4 -q -h -e. q", "clef key 4/4 -e. q"},
        {"clef key 4/4 -q. -q q", "clef key 4/4 -q. q"},
        {"clef key 4/4 -h. | -q q", "clef key 4/4 | -q q"},
        {"clef key 4/4 q -q", "clef key 4/4 q -q"},
        {"-q -q q", "-q q"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        staff->ClearItems();
        Timed(*staff, c.script);
        staff->insertionItem = staff->lastItem;
        staff->TrimLeadingBeatRests();
        EXPECT_EQ(Describe(*staff), c.trimmed);
        EXPECT_EQ(ChainFault(*staff), "");
    }

    staff->ClearItems();
    std::vector<StaffItem*> items = Timed(*staff, "clef -q -q e");
    // The insertion item is the second rest. Both rests go, so it must fall back past the first
    // one to the clef.
    staff->insertionItem = items[2];
    staff->TrimLeadingBeatRests();
    EXPECT_EQ(staff->insertionItem, items[0]);
    EXPECT_EQ(ChainFault(*staff), "");
}

TEST_F(StaffVoices, RelinkPairsEachSlurStartWithTheNextEnd)
{
    std::vector<StaffItem*> items = Timed(*staff, "clef q q q q q");
    items[1]->flags |= kItemSlurStart | kItemSelected;
    items[3]->flags |= kItemSlurEnd;
    // This start has no end after it. Relinking must not invent one on item 5, while the pair from
    // item 1 to item 3 stays.
    items[4]->flags |= kItemSlurStart;
    staff->hasSelection = 1;
    staff->RelinkSlurs();
    EXPECT_FALSE(items[1]->flags & kItemSelected);
    EXPECT_TRUE(items[3]->flags & kItemSlurEnd);
    EXPECT_FALSE(items[5]->flags & kItemSlurEnd);
    song.LayoutSlurs();
    EXPECT_EQ(ChainFault(*staff), "");
}
