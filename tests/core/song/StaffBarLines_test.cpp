// Automatic bar lines: hand-worked staves, and properties over generated ones.
#include "core/items/StaffItem.h"
#include "core/items/notes/StaffItemNote.h"
#include "core/items/rests/StaffItemRest.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "tests/support/ChainChecker.h"
#include "tests/support/ScoreScript.h"
#include "tests/support/StaffFixture.h"

#include <gtest/gtest.h>

#include <iterator>
#include <map>
#include <random>
#include <string>
#include <vector>

using namespace CantavoCore;

namespace {

std::string Show(const Staff& staff) { return TestSupport::DescribeVoices(staff); }

// Ticks per voice over every note and rest and chord member.
std::map<int, int64_t> VoiceTotals(const Staff& staff)
{
    std::map<int, int64_t> totals;
    for (StaffItem* item = staff.firstItem; item; item = item->next)
        for (StaffItem* member = item; member && IsNoteOrRestKind(member->kind); member = member->GetNextInChord())
            totals[member->GetVoice()] += member->GetDurationTicks();
    return totals;
}

struct AutobarTest : TestSupport::StaffFixture {
    std::string Run(const std::string& script)
    {
        Write(script);
        staff->Autobar();
        EXPECT_EQ(TestSupport::ChainFault(*staff), "");
        return Show(*staff);
    }
    // A guided staff of the script, without a pickup, its measures filled.
    void GuidedAndFilled(const std::string& script)
    {
        staff->ClearItems();
        staff->flags = kStaffEditable;
        Write(script);
        staff->Reformat();
        song.timing.firstBeatInMeasure = 1;
        song.timing.timingMaximum = 0;
        staff->flags |= kStaffGuided;
        staff->RefillMeasuresWithRests();
    }
    // The script written, the notes at the indexes made grace notes.
    std::vector<StaffItem*> WriteWithGraces(const std::string& script, std::vector<size_t> graces)
    {
        std::vector<StaffItem*> items = Write(script);
        for (size_t index : graces)
            items[index]->MakeGrace();
        return items;
    }
};

int CountBars(const Staff& staff)
{
    int bars = 0;
    for (StaffItem* item = staff.firstItem; item; item = item->next)
        bars += item->kind == kStaffItemBar ? 1 : 0;
    return bars;
}

} // namespace

TEST_F(AutobarTest, EdgeCasesOfTheMeasure)
{
    struct Case {
        const char* script;
        const char* expected;
    };
    const Case cases[] = {
        // A fifth quarter opens a new measure; a staff ending on a full
        // measure is closed unless its last bar line came from the chain.
        {"clef key 4/4 q q q q q", "clef key 4/4 q q q q | q"},
        {"clef key 4/4 q q q q q q q q", "clef key 4/4 q q q q | q q q q |"},
        {"clef key 4/4 q q q q | q q q q", "clef key 4/4 q q q q | q q q q"},
        // A dotted half on beat 3 is tied over the new bar line.
        {"clef key 4/4 q q h.", "clef key 4/4 q q h~ | q"},
        // A whole note on beat 2: a dotted half tied to a quarter.
        {"clef key 4/4 q w", "clef key 4/4 q h.~ | q"},
        // A bar line after two beats of the second measure goes; a new one
        // follows the fourth beat.
        {"clef key 4/4 q q q q | q q | q q q q", "clef key 4/4 q q q q | q q q q | q q"},
        // A short first measure is a pickup.
        {"clef key 4/4 q | q q q q", "clef key 4/4 q | q q q q"},
        // The half rest on beat 2 shows the middle of the measure.
        {"clef key 4/4 q -h q", "clef key 4/4 q -q -q q |"},
        // A quarter rest and a half rest join first, then show the middle.
        {"clef key 4/4 -q -h q", "clef key 4/4 -h -q q |"},
        // The syncopation of a quarter between eighths stays whole.
        {"clef key 4/4 e q e q q", "clef key 4/4 e q e q q |"},
        // Two eighth rests from the beat become one quarter rest.
        {"clef key 4/4 -e -e q q q", "clef key 4/4 -q q q q |"},
        // In 3/4 a half across the bar line is cut there.
        {"clef key 3/4 h h", "clef key 3/4 h q~ | q"},
        // A later change of meter counts from where it stands: the measures
        // before it keep four beats.
        {"clef key 4/4 q q q q q q q q 3/4 q q q q q q", "clef key 4/4 q q q q | q q q q | 3/4 q q q | q q q |"},
        {"clef key 4/4 h h h h h h 2/4 q q q q", "clef key 4/4 h h | h h | h h | 2/4 q q | q q |"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        staff->DeleteAllItems();
        EXPECT_EQ(Run(c.script), c.expected);
    }
}

TEST_F(AutobarTest, AMeasureRestAcrossTheBarLineStaysWholeAndCarriesNothing)
{
    Write("clef key 4/4 q q");
    auto* rest = new StaffItemRest(kWhole, false, staff);
    rest->SetMeasureCount(1);
    staff->AppendItem(rest);
    Write("q q q q");
    const auto before = VoiceTotals(*staff);
    staff->Autobar();
    EXPECT_EQ(Show(*staff), "clef key 4/4 q q -m1 | q q q q |");
    EXPECT_EQ(VoiceTotals(*staff), before);
}

TEST_F(AutobarTest, AGuidedStaffMarksEveryBarLineAndStaysGuided)
{
    Write("clef key 4/4 q q q q | q q q q q h.");
    staff->flags |= kStaffGuided;
    staff->Autobar();
    EXPECT_TRUE(staff->flags & kStaffGuided);
    int bars = 0;
    for (StaffItem* item = staff->firstItem; item; item = item->next) {
        if (item->kind != kStaffItemBar)
            continue;
        ++bars;
        EXPECT_TRUE(item->flags & kItemMeasureFiller);
    }
    EXPECT_EQ(bars, 3);
}

TEST_F(AutobarTest, TheCarriedPartJoinsTheChordOfAnotherVoiceAtTheBarLine)
{
    // Voice 1: dotted half, half across the bar line. Voice 2: dotted half,
    // quarter, and a quarter that starts the second measure.
    Write("clef key 4/4 h.@180+170");
    StaffItem* second = staff->CreateItem(kStaffItemNote, 32 + kHalf, 180);
    second->SetVoice(1);
    StaffItem* lower = staff->CreateItem(kStaffItemNote, 32 + kQuarter, 170);
    lower->SetVoice(2);
    second->AddToChord(lower);
    staff->AppendItem(second);
    StaffItem* next = staff->CreateItem(kStaffItemNote, 32 + kQuarter, 170);
    next->SetVoice(2);
    staff->AppendItem(next);
    const auto before = VoiceTotals(*staff);

    staff->Autobar();
    EXPECT_EQ(Show(*staff), "clef key 4/4 h.+v2:h. q~+v2:q | q+v1:q");
    EXPECT_EQ(VoiceTotals(*staff), before);
    EXPECT_EQ(TestSupport::ChainFault(*staff), "");
}

// A guided staff's placeholder rests fill measures of the old meter; under a
// shorter one they take the room left in their measure and carry nothing on,
// so the staff never grows and the walk ends.
TEST_F(AutobarTest, PlaceholdersUnderAShorterMeterTakeTheRoomLeft)
{
    struct Case {
        MeterDefinition meter;
        const char* expected;
        int bars;
    };
    const Case cases[] = {
        {{2, 4, 2, 16}, "clef key 2/4 h~ | h | q -p15120 |", 3},
        {{3, 4, 3, 16}, "clef key 3/4 h.~ | q q -p15120 |", 2},
        {{6, 8, 2, 24}, nullptr, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.meter.numerator) + "/" + std::to_string(c.meter.denominator));
        GuidedAndFilled("clef key 4/4 w | q |");
        ASSERT_EQ(TestSupport::Describe(*staff), "clef key 4/4 w | q -p45360 |");
        const int64_t before = VoiceTotals(*staff)[1];

        staff->ChangeMeter(c.meter);
        staff->Autobar();
        if (c.expected) {
            EXPECT_EQ(Show(*staff), c.expected);
        }
        EXPECT_LE(VoiceTotals(*staff)[1], before);
        EXPECT_EQ(CountBars(*staff), c.bars) << Show(*staff);
        EXPECT_EQ(TestSupport::ChainFault(*staff), "");
        EXPECT_TRUE(staff->flags & kStaffGuided);
    }
}

TEST_F(AutobarTest, GeneratedGuidedStavesNeverGrowUnderANewMeter)
{
    const MeterDefinition meters[] = {{2, 4, 2, 16}, {3, 4, 3, 16}, {6, 8, 2, 24},
                                      {3, 8, 1, 24}, {5, 4, 5, 16}, {4, 4, 4, 16}};
    const char* values[] = {"q", "h", "e", "-q", "e.", "s", "-e", "w", "h."};
    std::mt19937 random(51);
    for (int round = 0; round < 120; ++round) {
        std::string script = "clef key 4/4";
        for (int measure = 0; measure < 4; ++measure) {
            const int count = static_cast<int>(random() % 4);
            for (int i = 0; i < count; ++i)
                script += std::string(" ") + values[random() % std::size(values)];
            script += " |";
        }
        const MeterDefinition& meter = meters[random() % std::size(meters)];
        SCOPED_TRACE(script + " to " + std::to_string(meter.numerator) + "/" + std::to_string(meter.denominator));
        GuidedAndFilled(script);
        const int64_t before = VoiceTotals(*staff)[1];
        staff->ChangeMeter(meter);
        staff->Autobar();
        EXPECT_LE(VoiceTotals(*staff)[1], before) << Show(*staff);
        EXPECT_EQ(TestSupport::ChainFault(*staff), "");
        EXPECT_TRUE(staff->flags & kStaffGuided);
        if (HasFailure())
            break;
    }
}

// Grace notes take their time from the note they lead to: they fill no
// measure, a bar line goes before them, and none is cut at a bar line.
TEST_F(AutobarTest, GraceNotesFillNoTime)
{
    struct Case {
        const char* script;
        std::vector<size_t> graces;
        const char* expected;
    };
    const Case cases[] = {
        // The grace note before the fourth beat stays in the measure.
        {"clef key 4/4 q q q e q q", {6}, "clef key 4/4 q q q e q | q"},
        // The one before the next downbeat goes after the bar line.
        {"clef key 4/4 q q q q e q", {7}, "clef key 4/4 q q q q | e q"},
        {"clef key 4/4 q q q q s s q", {7, 8}, "clef key 4/4 q q q q | s s q"},
        // A grace note at the end of a measure is neither cut nor tied.
        {"clef key 4/4 q q q e. e s", {7}, "clef key 4/4 q q q e. e s |"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        staff->DeleteAllItems();
        const auto items = WriteWithGraces(c.script, c.graces);
        const auto before = VoiceTotals(*staff);
        staff->Autobar();
        EXPECT_EQ(Show(*staff), c.expected);
        EXPECT_EQ(VoiceTotals(*staff), before);
        EXPECT_EQ(TestSupport::ChainFault(*staff), "");
        for (size_t index : c.graces) {
            EXPECT_FALSE(items[index]->IsTiedForward());
            // What follows a grace note is the note it leads to.
            StaffItem* next = items[index]->next;
            while (next && next->IsGrace())
                next = next->next;
            ASSERT_NE(next, nullptr);
            EXPECT_TRUE(IsNoteOrRestKind(next->kind)) << Show(*staff);
        }
    }
}

// A tuplet is never cut at a bar line, and a value that an incomplete tuplet
// left off the grid of sixty-fourths stays whole: the staff keeps its length.
TEST_F(AutobarTest, AfterAChangeToThreeFourTheBarLinesFallEveryThreeBeats)
{
    // The 3/4 put at the start of measure 3 of a new song, then quarters
    // entered: bar lines every three beats from the 3/4 on, the notes in
    // their order and unsplit, the meter at its measure's start.
    struct Case {
        const char* what;
        const char* script;
        const char* expected;
    } cases[] = {
        {"the measures as entered", "clef key 4/4 -w | -w | 3/4 q@180 q@188 q@196 | q@203 q@211 q@203 | q@196 q@188 q@180",
         "clef key 4/4 -w | -w | 3/4 q q q | q q q | q q q"},
        {"no bar lines after the meter", "clef key 4/4 -w | -w | 3/4 q@180 q@188 q@196 q@203 q@211 q@203 q@196 q@188 q@180",
         "clef key 4/4 -w | -w | 3/4 q q q | q q q | q q q |"},
        {"the old bar lines every four beats",
         "clef key 4/4 -w | -w | 3/4 q@180 q@188 q@196 q@203 | q@211 q@203 q@196 q@188 | q@180",
         "clef key 4/4 -w | -w | 3/4 q q q | q q q | q q q |"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        staff->DeleteAllItems();
        EXPECT_EQ(Run(c.script), c.expected);
        EXPECT_EQ(TestSupport::NotePitches(*staff), (std::vector<int>{180, 188, 196, 203, 211, 203, 196, 188, 180}));
        for (StaffItem* item = staff->firstItem; item; item = item->next)
            EXPECT_FALSE(item->IsTiedForward());
    }
}

TEST_F(AutobarTest, ATripletsMeasureKeepsItsBarLineWhereItWas)
{
    // Three eighths of measure 2 made a triplet: the freed half beat is a
    // rest, and the bar lines stay after every fourth beat.
    const std::vector<StaffItem*> items = Write("clef key 4/4 q q q q | e e e e e e e e | q q q q |");
    for (size_t at = 8; at <= 10; ++at)
        items[at]->SelectChord();
    ASSERT_TRUE(staff->ModifySelectedItems(Staff::kSetTuplet, 770));
    staff->DeselectAll();
    staff->Autobar();
    EXPECT_EQ(Show(*staff), "clef key 4/4 q q q q | e e e -e e e e e e | q q q q |");
    EXPECT_EQ(TestSupport::ChainFault(*staff), "");
}

TEST_F(AutobarTest, TupletsAndWhatFollowsThemKeepTheirLength)
{
    struct Case {
        const char* script;
        size_t tuplets;  // notes after the first that are 5:4 tuplet notes
        const char* expected;
    };
    const Case cases[] = {
        {"clef key 2/4 q q q q", 1, "clef key 2/4 q q q | q"},
        {"clef key 2/4 q q q q q q", 3, "clef key 2/4 q q q | q q q |"},
        {"clef key 2/4 q e q q", 1, "clef key 2/4 q e q | q"},
        {"clef key 2/4 q e e e e q q", 4, "clef key 2/4 q e e e | e q q |"},
        {"clef key 2/4 q s s q q", 2, "clef key 2/4 q s s q | q"},
        {"clef key 2/4 q q e q q", 2, nullptr},
        {"clef key 3/4 e s h q", 1, nullptr},
        {"clef key 6/8 e q h. q", 1, nullptr},
        {"clef key 4/4 q e -e h. q", 2, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        staff->DeleteAllItems();
        const auto items = Write(c.script);
        for (size_t i = 4; i < 4 + c.tuplets; ++i)
            items[i]->SetTupletRatio(RhythmWord{5, 4});
        const auto before = VoiceTotals(*staff);
        staff->Autobar();
        const std::string once = Show(*staff);
        if (c.expected) {
            EXPECT_EQ(once, c.expected);
        }
        EXPECT_EQ(VoiceTotals(*staff), before);
        EXPECT_EQ(TestSupport::ChainFault(*staff), "");
        for (size_t i = 4; i < 4 + c.tuplets; ++i) {
            RhythmWord ratio;
            items[i]->GetTupletRatio(&ratio);
            EXPECT_EQ(ratio.numerator, 5);
            EXPECT_FALSE(items[i]->IsTiedForward());
        }
        staff->Autobar();
        EXPECT_EQ(Show(*staff), once);
        EXPECT_EQ(VoiceTotals(*staff), before);
    }
}

TEST_F(AutobarTest, FindNoteOrRestAtTimeUsesTheTimesOfTheLastTimingPass)
{
    const auto items = Write("clef key 4/4 q e e | h");
    staff->Reformat();
    EXPECT_EQ(staff->FindNoteOrRestAtTime(0), items[3]);
    EXPECT_EQ(staff->FindNoteOrRestAtTime(15120), items[4]);
    EXPECT_EQ(staff->FindNoteOrRestAtTime(22680), items[5]);
    EXPECT_EQ(staff->FindNoteOrRestAtTime(30240), items[7]);
    EXPECT_EQ(staff->FindNoteOrRestAtTime(100), nullptr);
    EXPECT_EQ(staff->FindNoteOrRestAtTime(90000), nullptr);
}

TEST_F(AutobarTest, DeleteMarkedItemsMovesTheStaffsPointersOff)
{
    const auto items = Write("clef key 4/4 q | q q");
    items[4]->flags |= kItemAutoBarMark;
    items[6]->flags |= kItemAutoBarMark;
    staff->insertionItem = items[6];
    staff->timingStart = items[4];
    song.changed = 0;
    const uint64_t generation = staff->generation;
    staff->DeleteMarkedItems();
    EXPECT_GT(staff->generation, generation);
    EXPECT_EQ(Show(*staff), "clef key 4/4 q q");
    EXPECT_EQ(staff->lastItem, items[5]);
    EXPECT_EQ(staff->insertionItem, items[5]);
    EXPECT_EQ(staff->timingStart, items[3]);
    EXPECT_EQ(song.changed, 1);
    EXPECT_EQ(TestSupport::ChainFault(*staff), "");
}

TEST_F(AutobarTest, MergeJoinsOnlyAdjacentRestsAndTiesOfOnePitch)
{
    struct Case {
        const char* script;
        std::vector<int> tiedForward;  // indexes of notes tied on
        const char* expected;
    };
    const Case cases[] = {
        // A run of rests from the beat joins as far as one value holds it.
        {"clef key 4/4 -e -e -e -e", {}, "clef key 4/4 -h"},
        // Rests apart do not join, whatever stands between.
        {"clef key 4/4 -e q -e", {}, "clef key 4/4 -e q -e"},
        // Off the beat, a rest joins only within its beat.
        {"clef key 4/4 e -e -q", {}, "clef key 4/4 e -e -q"},
        // Tied notes of one pitch join; the last one's tie goes on.
        {"clef key 4/4 q q q", {3, 4}, "clef key 4/4 h."},
        // A partner that cannot join ends the join: the later note is not
        // joined across it.
        {"clef key 4/4 q e. e", {3, 4}, "clef key 4/4 q~ e.~ e"},
        // Another pitch is no partner.
        {"clef key 4/4 q q@190", {3}, "clef key 4/4 q~ q"},
        // A bar line ends the join.
        {"clef key 4/4 q | q", {3}, "clef key 4/4 q~ | q"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        staff->DeleteAllItems();
        const auto items = Write(c.script);
        for (int index : c.tiedForward) {
            items[static_cast<size_t>(index)]->SetTieForward();
            if (StaffItem* next = items[static_cast<size_t>(index)]->NextNoteInVoice())
                next->SetTiedBackward(true);
        }
        staff->Reformat();
        const auto before = VoiceTotals(*staff);
        staff->MergeRestsAndTiedNotes();
        EXPECT_EQ(Show(*staff), c.expected);
        EXPECT_EQ(VoiceTotals(*staff), before);
        EXPECT_EQ(TestSupport::ChainFault(*staff), "");
    }
}

TEST_F(AutobarTest, AnEmptyStaffComesThroughAndIsStamped)
{
    const uint64_t generation = staff->generation;
    EXPECT_TRUE(staff->Autobar());
    EXPECT_EQ(staff->firstItem, nullptr);
    EXPECT_GT(staff->generation, generation);
    EXPECT_EQ(song.unsaved, 1);
}

// ---- properties over generated staves ----------------------------------------------

namespace {

struct Generated {
    std::string meter;
    int32_t measureTicks;
};

// A random staff of notes and rests, or of two-voice chords of one length,
// with ties between equal pitches and a few bar lines in odd places.
Generated Generate(Staff& staff, std::mt19937& random)
{
    static const Generated meters[] = {{"4/4", 60480}, {"3/4", 45360}, {"2/4", 30240}, {"6/8", 45360}};
    const Generated chosen = meters[random() % 4];
    TestSupport::WriteScore(staff, "clef key " + chosen.meter);
    static const char* values[] = {"w", "h.", "h", "q.", "q", "e.", "e", "s"};
    static const int pitches[] = {170, 180, 190};
    const int count = 4 + static_cast<int>(random() % 20);
    // Either one voice of notes and rests, or two voices that move together.
    const bool twoVoices = random() % 3 == 0;
    StaffItem* previous = nullptr;
    for (int i = 0; i < count; ++i) {
        const int kind = static_cast<int>(random() % 10);
        if (kind == 0) {
            TestSupport::WriteScore(staff, "|");
            continue;
        }
        const std::string value = values[random() % 8];
        const int pitch = pitches[random() % 3];
        std::string token;
        if (twoVoices)
            token = value + "@" + std::to_string(pitch) + "+" + std::to_string(pitch - 20);
        else if (kind <= 3)
            token = "-" + value;
        else
            token = value + "@" + std::to_string(pitch);
        StaffItem* item = TestSupport::WriteScore(staff, token).front();
        // Ties only between single notes of one pitch.
        if (previous && item->kind == kStaffItemNote && !item->HasNextInChord() && previous->kind == kStaffItemNote &&
            !previous->HasNextInChord() && previous->GetPitch() == item->GetPitch() && random() % 2) {
            previous->SetTieForward();
            item->SetTiedBackward(true);
        }
        previous = item;
    }
    return chosen;
}

// The first broken tie: a note tied on whose next note in its voice is
// missing, of another pitch or not tied back.
std::string TieFault(const Staff& staff)
{
    for (StaffItem* item = staff.firstItem; item; item = item->next)
        for (StaffItem* member = item; member; member = member->GetNextInChord()) {
            if (member->kind != kStaffItemNote || !member->IsTiedForward())
                continue;
            StaffItem* next = member->NextNoteInVoice();
            if (!next || next->GetPitch() != member->GetPitch() || !next->IsTiedBackward())
                return "broken tie at time " + std::to_string(member->time);
        }
    return "";
}

// The voice-1 length of every measure closed on both sides after the first.
std::vector<int64_t> InnerMeasureLengths(const Staff& staff)
{
    std::vector<int64_t> lengths;
    bool afterFirstBar = false;
    int64_t sum = 0;
    for (StaffItem* item = staff.firstItem; item; item = item->next) {
        if (item->kind == kStaffItemBar) {
            if (afterFirstBar)
                lengths.push_back(sum);
            afterFirstBar = true;
            sum = 0;
        } else if (IsNoteOrRestKind(item->kind)) {
            sum += item->GetDurationTicks();
        }
    }
    return lengths;
}

} // namespace

TEST_F(AutobarTest, GeneratedStavesKeepTheirVoicesFillTheirMeasuresAndSettle)
{
    std::mt19937 random(20261215);
    for (int round = 0; round < 300; ++round) {
        staff->DeleteAllItems();
        const Generated generated = Generate(*staff, random);
        const std::string written = Show(*staff);
        SCOPED_TRACE(generated.meter + " " + written);
        const auto before = VoiceTotals(*staff);

        staff->Autobar();
        const std::string once = Show(*staff);
        EXPECT_EQ(VoiceTotals(*staff), before);
        EXPECT_EQ(TestSupport::ChainFault(*staff), "");
        EXPECT_EQ(TieFault(*staff), "");
        for (int64_t length : InnerMeasureLengths(*staff))
            EXPECT_EQ(length, generated.measureTicks) << once;

        staff->Autobar();
        EXPECT_EQ(Show(*staff), once);
        if (HasFailure())
            break;
    }
}
