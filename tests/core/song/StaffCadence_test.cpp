// The tonic ending of a generated melody: the closing note's octave, the
// choice of the note before it, the upper-neighbour activities, measure
// lengths and the trimmed last measure.

#include "activity/engine/Activity.h"
#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/music/KeyArithmetic.h"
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

namespace {

struct StaffCadence : TestSupport::StaffFixture {
    // "clef key 4/4 q@b q@b q@before q@penultimate | q@closing q q q |" in
    // the key; returns the penultimate and the closing note.
    std::pair<StaffItem*, StaffItem*> WriteEnding(const KeyDefinition& key, int before, int penultimate, int closing)
    {
        const std::string script = "clef key 4/4 q@180 q@180 q@" + std::to_string(before) + " q@" +
                                   std::to_string(penultimate) + " | q@" + std::to_string(closing) +
                                   " q@190 q@200 q@210 |";
        const std::vector<StaffItem*> items = Write(script);
        song.RelayoutAll();
        staff->ChangeKey(key);
        song.RelayoutAll();
        return {items[6], items[8]};
    }
};

KeyDefinition Key(int scale, int signature = 0) { return KeyDefinition{static_cast<uint8_t>(scale), static_cast<uint8_t>(signature), 0, 0}; }

} // namespace

TEST_F(StaffCadence, ClosingNoteTakesTheTonicWithinReach)
{
    struct Case {
        KeyDefinition key;
        int closing;
        int expected;
    } cases[] = {
        {Key(1), 72, 72},   // C major: already the tonic
        {Key(1), 60, 72},   // 12 below the C above
        {Key(1), 100, 72},  // the first octave within 30 wins, though 126 lies nearer
        {Key(1), 5, 18},    // the lowest C
        {Key(1, 1), 10, 49}, // G major: far below the lowest G, which is nearest
    };
    for (const Case& c : cases) {
        staff->ClearItems();
        auto [penultimate, closing] = WriteEnding(c.key, 180, 65, c.closing);
        staff->AdjustGeneratedMelodyForActivity(0);
        EXPECT_EQ(closing->GetPitch(), c.expected) << c.closing;
        EXPECT_EQ(Describe(*staff), "clef key 4/4 q q q q | w |") << c.closing;
        EXPECT_EQ(ChainFault(*staff), "");
    }
}

TEST_F(StaffCadence, PenultimateNoteBecomesTheNearestApproach)
{
    const int c = 72; // a C of C major, the closing note already on it
    struct Case {
        const char* what;
        KeyDefinition key;
        int before;
        int penultimate;
        int expected;
    } cases[] = {
        {"dominant below is nearest", Key(1), 180, 49, 49},
        {"upper neighbour nearer than the lower", Key(1), 180, 80, 80},
        {"leading tone stays", Key(1), 180, 65, 65},
        {"on the tonic: the leading tone (7 against 8)", Key(1), 180, c, 65},
        {"B flat before B: the lower neighbour is no candidate", Key(1), 64, 65, 80},
        {"harmonic minor keeps the leading tone", Key(3), 180, c, c - 7},
    };
    for (const Case& k : cases) {
        staff->ClearItems();
        const int tonic = GetKeyTonic(&k.key);
        const int closingPitch = tonic % 54 + 54;
        // The cases are written for C; keys on other tonics are moved there.
        const int shift = closingPitch - c;
        auto [penultimate, closing] = WriteEnding(k.key, k.before + shift, k.penultimate + shift, closingPitch);
        staff->AdjustGeneratedMelodyForActivity(0);
        EXPECT_EQ(closing->GetPitch(), closingPitch) << k.what;
        EXPECT_EQ(penultimate->GetPitch(), k.expected + shift) << k.what;
        EXPECT_TRUE(penultimate->alternateBits & kNoteFixed) << k.what;
        EXPECT_TRUE(closing->alternateBits & kNoteFixed) << k.what;
    }
}

TEST_F(StaffCadence, ScalesChooseTheirNeighbours)
{
    struct Case {
        int scale;
        int fromTonic;  // the penultimate note, from the tonic
        int expected;   // its new pitch, from the tonic
    } cases[] = {
        {10, 0, 7},     // Phrygian: the upper half step
        {15, 0, -7},    // chromatic: both 7 away, the lower wins
        {9, -23, -8},   // Dorian: never the dominant below, however near
        {2, -23, -23},  // natural minor: the dominant below
        {2, 0, -8},     // natural minor: whole steps both ways, the lower wins
    };
    for (const Case& k : cases) {
        staff->ClearItems();
        const KeyDefinition key = Key(k.scale);
        const int tonic = GetKeyTonic(&key) % 54 + 108;
        auto [penultimate, closing] = WriteEnding(key, 180, tonic + k.fromTonic, tonic);
        staff->AdjustGeneratedMelodyForActivity(0);
        EXPECT_EQ(penultimate->GetPitch() - tonic, k.expected) << "scale " << k.scale;
    }
}

TEST_F(StaffCadence, UpperNeighbourActivitiesAlwaysApproachFromAbove)
{
    Activity activity;
    activity.identity.activityId = 0xF3E039D1;
    bridge.SetCurrentActivity(&activity);
    auto [penultimate, closing] = WriteEnding(Key(1), 180, 49, 72);
    staff->AdjustGeneratedMelodyForActivity(0);
    EXPECT_EQ(penultimate->GetPitch(), 80);

    // One above a listed id is not one of them.
    staff->ClearItems();
    activity.identity.activityId = 0xF3E039D2;
    std::tie(penultimate, closing) = WriteEnding(Key(1), 180, 49, 72);
    staff->AdjustGeneratedMelodyForActivity(0);
    EXPECT_EQ(penultimate->GetPitch(), 49);
    bridge.SetCurrentActivity(nullptr);
}

TEST_F(StaffCadence, TiesGoAndTheMeasureIsWhole)
{
    Write("clef key 3/4 q@180 q@180 q@170 | q@72 q@80 q@90 |");
    song.RelayoutAll();
    StaffItem* penultimate = staff->firstItem->next->next->next->next->next;
    StaffItem* closing = penultimate->next->next;
    penultimate->SetTieForward();
    closing->SetTiedBackward(true);
    closing->SetTieForward();
    staff->AdjustGeneratedMelodyForActivity(0);
    EXPECT_EQ(Describe(*staff), "clef key 3/4 q q q | h. |");
    EXPECT_EQ(closing->GetDurationTicks(), 45360);
    EXPECT_FALSE(closing->IsTiedForward());
    EXPECT_FALSE(closing->IsTiedBackward());
    EXPECT_FALSE(penultimate->IsTiedForward());
    EXPECT_EQ(closing->flags & (kItemTiedForward | kItemTiedBackward), 0u);
    EXPECT_EQ(ChainFault(*staff), "");
}

TEST_F(StaffCadence, TrimDeletesWhatStandsBeforeTheClosingBarLine)
{
    for (const int trim : {0, 1}) {
        SCOPED_TRACE(trim);
        staff->ClearItems();
        const std::vector<StaffItem*> items = Write("clef key 4/4 q@180 q@180 q@170 q@65 | q@72 q@80 q@90 q@100 |");
        // A symbol between the closing note and the bar line.
        staff->LinkItemAfter(items.at(8), staff->CreateItem(kStaffItemSymbol, 1, 0));
        song.RelayoutAll();
        staff->AdjustGeneratedMelodyForActivity(trim);
        EXPECT_EQ(Describe(*staff), trim ? "clef key 4/4 q q q q | w |" : "clef key 4/4 q q q q | w kind3 |");
        EXPECT_EQ(ChainFault(*staff), "");
    }
}

TEST_F(StaffCadence, StavesWithoutAnEndingAreOnlyLaidOut)
{
    for (const char* script : {"", "clef key 4/4 q q q q", "clef key 4/4 q q q q | -q -q -q -q |"}) {
        staff->ClearItems();
        Write(script);
        const std::string before = Describe(*staff);
        song.layout.relayoutAgain = 0;
        staff->AdjustGeneratedMelodyForActivity(staff->itemCount);
        EXPECT_EQ(Describe(*staff), before) << script;
        EXPECT_EQ(ChainFault(*staff), "");
    }
}

namespace {

// The notes of the staff's last measure: those after the last bar line that
// some note follows.
std::vector<StaffItem*> LastMeasureNotes(const Staff& staff)
{
    std::vector<StaffItem*> measure;
    for (StaffItem* item = staff.firstItem; item; item = item->GetNext()) {
        if (item->kind == kStaffItemBar && item->GetNextNote())
            measure.clear();
        else if (item->kind == kStaffItemNote)
            measure.push_back(item);
    }
    return measure;
}

} // namespace

TEST_F(StaffCadence, TheTonicFillsTheLastMeasureOfEveryMeterWithTiedValues)
{
    struct Case {
        int numerator;
        int denominator;
        const char* held; // the last measure as the staff reads back
    } cases[] = {
        {4, 4, "w"},        {3, 4, "h."},        {2, 4, "h"},       {2, 2, "w"},         {6, 8, "h."},
        {12, 8, "w."},      {5, 4, "w~ q"},      {7, 8, "h.~ e"},   {9, 8, "h.~ q."},    {5, 8, "h~ e"},
        {15, 8, "w.~ q."},  {7, 4, "w.~ q"},
    };
    for (const Case& c : cases) {
        const std::string meter = std::to_string(c.numerator) + "/" + std::to_string(c.denominator);
        SCOPED_TRACE(meter);
        staff->ClearItems();
        // Two measures of the meter's own note value, each note on its own pitch.
        const char* value = c.denominator == 2 ? "h" : c.denominator == 4 ? "q" : "e";
        std::string script = "clef key " + meter;
        for (int measure = 0; measure < 2; ++measure) {
            for (int beat = 0; beat < c.numerator; ++beat)
                script += std::string(" ") + value + "@" + std::to_string(180 + 8 * ((beat + measure) % 4));
            script += " |";
        }
        Write(script);
        song.RelayoutAll();
        staff->AdjustGeneratedMelodyForActivity(staff->itemCount);

        const std::vector<StaffItem*> held = LastMeasureNotes(*staff);
        ASSERT_FALSE(held.empty());
        std::string read;
        int32_t ticks = 0;
        for (size_t i = 0; i < held.size(); ++i) {
            ticks += held[i]->GetDurationTicks();
            EXPECT_EQ(held[i]->GetPitch(), 180) << "every piece is the tonic, C";
            EXPECT_TRUE(held[i]->alternateBits & kNoteFixed) << i;
            EXPECT_EQ(held[i]->IsTiedForward(), i + 1 < held.size()) << i;
            EXPECT_EQ(held[i]->IsTiedBackward(), i > 0) << i;
        }
        EXPECT_EQ(ticks, c.numerator * (64 / c.denominator) * 945) << "the measure is full";
        const std::string described = TestSupport::DescribeVoices(*staff);
        const size_t lastBar = described.rfind(" |", described.size() - 3);
        EXPECT_EQ(described.substr(lastBar + 3, described.size() - lastBar - 5), c.held) << described;
        // The note before the tonic is fixed and tied to nothing.
        StaffItem* penultimate = held.front()->PreviousNote();
        ASSERT_NE(penultimate, nullptr);
        EXPECT_TRUE(penultimate->alternateBits & kNoteFixed);
        EXPECT_FALSE(penultimate->IsTiedForward());
        EXPECT_EQ(ChainFault(*staff), "");

        // A second ending of the same staff writes the same measure again.
        staff->AdjustGeneratedMelodyForActivity(staff->itemCount);
        EXPECT_EQ(TestSupport::DescribeVoices(*staff), described);
    }
}

TEST_F(StaffCadence, ClearingTheTiesKeepsOnlyThoseThatHoldTheTonic)
{
    const std::vector<StaffItem*> items =
        Write("clef key 5/4 q@180 q@188 q@196 q@204 q@212 | q@212 q@204 q@196 q@188 q@180 |");
    song.RelayoutAll();
    // A tie of the melody's own before the ending.
    StaffItem* first = items.at(3);
    first->SetTieForward();
    first->GetNextNote()->SetTiedBackward(true);
    staff->AdjustGeneratedMelodyForActivity(staff->itemCount);
    ASSERT_TRUE(first->IsTiedForward());
    staff->ClearTiesButClosingTonic();
    EXPECT_EQ(TestSupport::DescribeVoices(*staff), "clef key 5/4 q q q q q | w~ q |");
}
