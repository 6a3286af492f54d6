// Measures of a guided staff kept full by hidden placeholder rests, rests
// copied from a guide staff, and runs of empty measures condensed into
// multi-measure rests.

#include "core/items/StaffItem.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "tests/support/ChainChecker.h"
#include "tests/support/ScoreScript.h"
#include "tests/support/StaffFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

using namespace CantavoCore;
using TestSupport::ChainFault;
using TestSupport::Describe;
using TestSupport::WriteScore;

namespace {

// Checks how measures are padded, condensed and kept full, by comparing the chain written back as
// script text with the expected script. Guided prepares a timed staff without a pickup; most fill
// tests then run the refill and look at the placeholders, the insertion item or the calls made to
// the bridge. Tests that need a pickup change the song's timing between those two steps, since the
// preparation resets it. Lengths are in ticks: a quarter is 15120, a 4/4 measure 60480.
struct MeasureFill : TestSupport::StaffFixture {
    // A guided staff of the script, timed, without a pickup, its insertion
    // item the first item.
    std::vector<StaffItem*> Guided(const std::string& script)
    {
        staff->ClearItems();
        // Assigning the flags also drops the guided bit of an earlier call, so the score is
        // written and timed before the staff becomes guided again.
        staff->flags = kStaffEditable;
        std::vector<StaffItem*> items = WriteScore(*staff, script);
        staff->Reformat();
        song.timing.firstBeatInMeasure = 1;
        song.timing.timingMaximum = 0;
        staff->flags |= kStaffGuided;
        staff->insertionItem = staff->firstItem;
        return items;
    }
};

} // namespace

TEST_F(MeasureFill, ShortMeasuresEndInAPlaceholderRest)
{
    struct Case {
        const char* script;
        const char* filled;
    };
    // A placeholder takes what the meter leaves over: q e is 15120 + 7560 = 22680, so 37800 remain
    // of 60480. Overfull measures stay as they are, written rests count as time, a new meter holds
    // for the measures after it, and a last measure without a bar line is not filled.
    const Case cases[] = {
        {"clef key 4/4 h |", "clef key 4/4 h -p30240 |"},
        {"clef key 4/4 q e | e | h. |", "clef key 4/4 q e -p37800 | e -p52920 | h. -p15120 |"},
        {"clef key 4/4 w | h h h |", "clef key 4/4 w | h h h |"},
        {"clef key 4/4 h | 3/4 q | q |", "clef key 4/4 h -p30240 | 3/4 q -p30240 | q -p30240 |"},
        {"clef key 4/4 w | q", "clef key 4/4 w | q"},
        {"clef key 4/4 -q | -h q |", "clef key 4/4 -q -p45360 | -h q -p15120 |"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        Guided(c.script);
        staff->RefillMeasuresWithRests();
        EXPECT_EQ(Describe(*staff), c.filled);
        EXPECT_EQ(ChainFault(*staff), "");
        for (StaffItem* item = staff->firstItem; item; item = item->GetNext()) {
            if (item->kind == kStaffItemBar) {
                // Bar lines carry the filler bit whether or not their measure needed a rest, so
                // the bit alone does not identify a placeholder; the item's kind has to be checked
                // too.
                EXPECT_TRUE(item->flags & kItemMeasureFiller);
            }
            if ((item->flags & kItemMeasureFiller) && item->kind == kStaffItemRest) {
                EXPECT_TRUE(item->flags & kItemHidden);
            }
        }
        // A second fill makes the same chain.
        staff->RefillMeasuresWithRests();
        EXPECT_EQ(Describe(*staff), c.filled);
    }
}

// A grace note takes its time from the note it leads to: the measure that
// holds one is filled as without it.
TEST_F(MeasureFill, GraceNotesFillNoTime)
{
    std::vector<StaffItem*> items = Guided("clef key 4/4 e h | q e q |");
    // With this eighth counted, the gap would be 22680; as a grace note it takes nothing, and the
    // half note alone leaves 30240.
    items[3]->MakeGrace();
    items[7]->MakeGrace();
    staff->RefillMeasuresWithRests();
    EXPECT_EQ(Describe(*staff), "clef key 4/4 e h -p30240 | q e q -p30240 |");
    EXPECT_EQ(ChainFault(*staff), "");
}

TEST_F(MeasureFill, TheInsertionPointStandsBeforeTheFirstGap)
{
    std::vector<StaffItem*> items = Guided("clef key 4/4 h |");
    staff->RefillMeasuresWithRests();
    // The insertion item is the one the next input follows, here the half note, with the
    // placeholder right behind it.
    EXPECT_EQ(staff->insertionItem, items[3]);
    EXPECT_EQ(items[3]->next->GetDurationTicks(), 30240);

    items = Guided("clef key 4/4 w | q |");
    staff->RefillMeasuresWithRests();
    // The first measure is full, so the point moves on to the quarter in the second, the last item
    // before the gap.
    EXPECT_EQ(staff->insertionItem, items[5]);
}

TEST_F(MeasureFill, EveryMeasureFullUnselectsTheTool)
{
    Guided("clef key 4/4 w | h h |");
    // Forgets the calls made during preparation, so that only the fill can account for the one
    // looked for.
    bridge.ClearCalls();
    staff->RefillMeasuresWithRests();
    EXPECT_TRUE(Called("UnselectCurrentTool"));

    Guided("clef key 4/4 w | h |");
    bridge.ClearCalls();
    staff->RefillMeasuresWithRests();
    EXPECT_FALSE(Called("UnselectCurrentTool"));
}

TEST_F(MeasureFill, ANoteWithoutPitchGivesWayToARest)
{
    std::vector<StaffItem*> items = Guided("clef key 4/4 q q@188 |");
    // The backspace acts at the insertion item, so the second quarter is made current first. After
    // the fill its time belongs to the gap, 60480 - 15120 = 45360, and the point stands on the
    // quarter before it.
    staff->insertionItem = items[4];
    staff->GuidedBackspace();
    staff->RefillMeasuresWithRests();
    EXPECT_EQ(Describe(*staff), "clef key 4/4 q -p45360 |");
    EXPECT_EQ(staff->insertionItem, items[3]);
    EXPECT_EQ(ChainFault(*staff), "");
}

TEST_F(MeasureFill, OnlyTheFirstMeasureIsAPickup)
{
    Guided("clef key 4/4 e | h | q |");
    song.timing.firstBeatInMeasure = 4; // one quarter before the first bar line
    staff->RefillMeasuresWithRests();
    // The pickup is one quarter long, so its eighth leaves 7560; the later measures are filled to
    // the full 60480.
    EXPECT_EQ(Describe(*staff), "clef key 4/4 e -p7560 | h -p30240 | q -p45360 |");

    // A pickup remainder of an incomplete beat adds to the first measure.
    Guided("clef key 4/4 | h |");
    // With the first beat back at 1, the empty first measure gets just these 7560 ticks, while the
    // second is filled to its full length.
    song.timing.timingMaximum = 7560;
    staff->RefillMeasuresWithRests();
    EXPECT_EQ(Describe(*staff), "clef key 4/4 -p7560 | h -p30240 |");
}

TEST_F(MeasureFill, FilledMeasuresSumToTheirLength)
{
    const char* values[] = {"q", "h", "e", "-q", "e.", "s", "-e", "w"};
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        // The seed fixes the whole script, so a failing round can be repeated from the number in
        // the trace.
        std::mt19937 random(seed);
        // A full first measure: the staff has no pickup.
        const bool waltz = random() % 2 == 0;
        std::string script = waltz ? "clef key 4/4 3/4 h. |" : "clef key 4/4 w |";
        for (int measure = 0; measure < 6; ++measure) {
            // Between none and three values: an empty measure must become all placeholder, and
            // three whole notes overfill it.
            const int count = static_cast<int>(random() % 4);
            for (int i = 0; i < count; ++i)
                script += std::string(" ") + values[random() % std::size(values)];
            script += " |";
        }
        Guided(script);
        staff->RefillMeasuresWithRests();
        ASSERT_EQ(ChainFault(*staff), "");
        const int32_t length = waltz ? 45360 : 60480;
        int32_t sum = 0;
        bool placeholder = false;
        for (StaffItem* item = staff->firstItem; item; item = item->GetNext()) {
            if (IsNoteOrRestKind(item->kind)) {
                sum += item->GetDurationTicks();
                // Looks at the filler bit on notes and rests only, since bar lines carry it as
                // well.
                placeholder = placeholder || (item->flags & kItemMeasureFiller);
            } else if (item->kind == kStaffItemBar) {
                // A measure that got a placeholder must come out exact. One without may be longer,
                // because the fill does not shorten written notes.
                if (placeholder) {
                    EXPECT_EQ(sum, length);
                } else {
                    EXPECT_GE(sum, length);
                }
                sum = 0;
                placeholder = false;
            }
        }
    }
}

// The fill reads the pickup that the timing finds, and the timing reads the
// fill's rests: a second fill finds nothing to change, whatever the first
// measure holds, a change of meter inside it included.
TEST_F(MeasureFill, ASecondFillChangesNothing)
{
    std::vector<std::string> scripts = {
        "clef key 4/4 s 2/2 |",
        "clef key 4/4 s 2/2 | q |",
        "clef key 4/4 e 3/4 q | q |",
        "clef key 4/4 e | h |",
        "clef key 3/4 q. | h |",
        "clef key 4/4 2/2 q | h |",
        "clef key 6/8 e | q |",
    };
    // Meters are among the tokens, so a change can fall anywhere in the first measure, even
    // several in a row.
    const char* tokens[] = {"q", "e", "s", "e.", "-q", "h", "2/2", "3/4", "6/8", "4/4"};
    std::mt19937 random(1215);
    for (int round = 0; round < 60; ++round) {
        std::string script = "clef key 4/4";
        const int count = 1 + static_cast<int>(random() % 4);
        for (int i = 0; i < count; ++i)
            script += std::string(" ") + tokens[random() % std::size(tokens)];
        scripts.push_back(script + " | q |");
    }
    for (const std::string& script : scripts) {
        SCOPED_TRACE(script);
        staff->ClearItems();
        staff->flags = kStaffEditable;
        WriteScore(*staff, script);
        // The song's pickup as its own timing finds it.
        song.RelayoutAll();
        // Set only after the relayout, so the timing finds its pickup from the written notes
        // before any placeholder exists.
        staff->flags |= kStaffGuided;
        staff->RefillMeasuresWithRests();
        // No expected chain is given here; the first fill's result is the measure for the second.
        const std::string once = Describe(*staff);
        staff->RefillMeasuresWithRests();
        EXPECT_EQ(Describe(*staff), once);
        EXPECT_EQ(ChainFault(*staff), "");
        if (HasFailure())
            break;
    }
}

TEST_F(MeasureFill, AnUnguidedStaffIsLeftAlone)
{
    std::vector<StaffItem*> items = WriteScore(*staff, "clef key 4/4 h |");
    // The selection is a second witness: the call must leave it alone as well as the chain.
    items[3]->Select();
    staff->RefillMeasuresWithRests();
    EXPECT_EQ(Describe(*staff), "clef key 4/4 h |");
    EXPECT_TRUE(items[3]->flags & kItemSelected);
}

TEST_F(MeasureFill, LeadingRestsComeFromTheGuide)
{
    auto* guide = new Staff(&song);
    song.AppendStaff(guide);
    staff->guideStaff = guide;
    // Copying stops at the first note, so the last rest stays behind, and the clef, key and meter
    // are not taken along.
    WriteScore(*guide, "clef key 4/4 -q -e. q -q");
    staff->CopyLeadingRestsFromGuide();
    EXPECT_EQ(Describe(*staff), "-q -e.");
    // The copies are ordinary visible rests, not placeholders.
    for (StaffItem* item = staff->firstItem; item; item = item->GetNext())
        EXPECT_FALSE(item->flags & (kItemHidden | kItemMeasureFiller));

    staff->ClearItems();
    guide->ClearItems();
    // A guide that opens with a note has no leading rests, so nothing is copied; the same holds
    // below for a staff without a guide.
    WriteScore(*guide, "clef key 4/4 q -q");
    staff->CopyLeadingRestsFromGuide();
    EXPECT_EQ(staff->firstItem, nullptr);

    staff->guideStaff = nullptr;
    staff->CopyLeadingRestsFromGuide();
    EXPECT_EQ(staff->firstItem, nullptr);
}

TEST_F(MeasureFill, RunsOfEmptyMeasuresCondense)
{
    struct Case {
        const char* script;
        const char* condensed;
    };
    // A run needs at least two measures, each holding a single whole-measure rest, and becomes one
    // item with the count, so -m3 also replaces the bar lines in between. A key or meter ends the
    // run, and a run that reaches the end of the staff without a closing bar line is left whole.
    const Case cases[] = {
        {"clef key 4/4 -w | -w | -w | q |", "clef key 4/4 -m3 | q |"},
        {"clef key 4/4 -w | q |", "clef key 4/4 -w | q |"},
        {"clef key 4/4 -w | -w | -h q |", "clef key 4/4 -m2 | -h q |"},
        {"clef key 4/4 q | -w | -w | -w |", "clef key 4/4 q | -m3 |"},
        {"clef key 4/4 q | -w | -w | -w", "clef key 4/4 q | -w | -w | -w"},
        {"clef key 4/4 -w | -w | key -w | -w | q |", "clef key 4/4 -m2 | key -m2 | q |"},
        {"clef key 4/4 -w | -w | 3/4 -h. | q |", "clef key 4/4 -m2 | 3/4 -h. | q |"},
        {"clef key 4/4 -w -w | q |", "clef key 4/4 -w -w | q |"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        staff->ClearItems();
        WriteScore(*staff, c.script);
        staff->CondenseRestMeasures();
        EXPECT_EQ(Describe(*staff), c.condensed);
        EXPECT_EQ(ChainFault(*staff), "");
    }
}

// Every way a note joins a guided staff leaves its measure full again.
TEST_F(MeasureFill, InsertionsRefillTheMeasure)
{
    using Insert = bool (*)(Staff&, StaffItem* after, StaffItem* item);
    // The lambdas capture nothing and so convert to plain function pointers, which gives three
    // differently shaped calls one signature.
    const struct {
        const char* name;
        Insert insert;
    } ways[] = {
        {"after", [](Staff& s, StaffItem* after, StaffItem* item) { return s.InsertItemAfter(after, item); }},
        {"user", [](Staff& s, StaffItem* after, StaffItem* item) { return s.InsertUserItemAfter(after, item); }},
        {"insertion point", [](Staff& s, StaffItem*, StaffItem* item) { return s.InsertAtInsertionPoint(item); }},
    };
    for (const auto& way : ways) {
        SCOPED_TRACE(way.name);
        std::vector<StaffItem*> items = Guided("clef key 4/4 h |");
        staff->RefillMeasuresWithRests();
        ASSERT_EQ(Describe(*staff), "clef key 4/4 h -p30240 |");
        StaffItem* half = items[3];
        // The third way ignores the item passed to it and inserts at this point, so all three put
        // the quarter in the same place only if this holds.
        ASSERT_EQ(staff->insertionItem, half);
        StaffItem* quarter = staff->CreateItem(kStaffItemNote, 35, 212);
        EXPECT_TRUE(way.insert(*staff, half, quarter));
        // The old placeholder of 30240 is replaced, not kept beside the new note: 60480 - 30240 -
        // 15120 leaves 15120.
        EXPECT_EQ(Describe(*staff), "clef key 4/4 h q -p15120 |");
        EXPECT_EQ(ChainFault(*staff), "");
        EXPECT_EQ(staff->insertionItem, quarter) << "input goes on before the gap";
    }
}
