// The rest's values: codes, glyph metrics, lengths in ticks (with tuplets,
// fillers, measure rests, multi-measure and beat rests), written values
// chosen from lengths, widths by spacing mode, centring, chords and voices.

#include "core/items/notes/StaffItemNote.h"
#include "core/items/rests/StaffItemRest.h"
#include "core/items/signs/StaffItemTimeSignature.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"

#include <gtest/gtest.h>

#include <vector>

using namespace CantavoCore;

namespace {

// Puts rests on a real staff in a song, which widths, centring and chord voices depend on. Items
// passed to AppendItem stay with the staff, so a test deletes one only after UnlinkItem.
struct Line {
    Song song;
    Staff* staff = new Staff;
    Line() { song.AppendStaff(staff); }
    StaffItemRest* Add(int type, bool dotted = false)
    {
        auto* rest = new StaffItemRest(type, dotted, staff);
        staff->AppendItem(rest);
        return rest;
    }
};

} // namespace

// A code is 176 plus the type, with 0x2000 added for a dot, so a dotted quarter is 176 + 3 +
// 0x2000 = 0x20B3; the beat rest's 191 is outside that run. A dot does not widen the frame: the
// dotted quarter keeps the plain one's 7 x 18.
TEST(StaffItemRest, ConstructionGivesCodeGlyphMetricsAndDefaults)
{
    struct Case {
        int type;
        bool dotted;
        int code, width, height;
    } cases[] = {
        {kBreve, false, 176, 5, 6},       {kWhole, false, 177, 13, 4},   {kHalf, false, 178, 13, 4},
        {kQuarter, true, 0x20B3, 7, 18},  {kEighth, false, 180, 7, 9},   {kSixteenth, false, 181, 8, 15},
        {kThirtySecond, false, 182, 10, 21}, {kSixtyFourth, false, 183, 12, 27},
        {kRestHundredTwentyEighth, false, 184, 8, 11}, {kRestBeat, false, 191, 8, 11},
    };
    for (const Case& c : cases) {
        StaffItemRest rest(c.type, c.dotted, nullptr);
        EXPECT_EQ(rest.kind, kStaffItemRest);
        EXPECT_EQ(rest.itemCode, c.code) << c.type;
        EXPECT_EQ(rest.frameWidth, c.width) << c.type;
        EXPECT_EQ(rest.frameHeight, c.height) << c.type;
        EXPECT_EQ(rest.voice, 1);
        // An ordinary rest holds a count of 2 as well, so the count alone does not make a rest
        // multi-measure; the code does.
        EXPECT_EQ(rest.measureCount, 2);
        EXPECT_TRUE(rest.Rare().countText.empty());
        EXPECT_EQ(rest.GetChordHead(), &rest);
        EXPECT_EQ(rest.meterInForce, (MeterDefinition{4, 4, 4, 16}));
    }
    StaffItemRest reader;
    EXPECT_EQ(reader.itemCode, 179);
    EXPECT_EQ(reader.staff, nullptr);
    // A type outside 0-9 gives a quarter rest rather than a code with no glyph.
    for (int type : {-1, 10, 255}) {
        StaffItemRest rest(type, false, nullptr);
        EXPECT_EQ(rest.durationType, kQuarter) << type;
        EXPECT_EQ(rest.itemCode, 179) << type;
        EXPECT_EQ(rest.GetDurationTicks(), 15120) << type;
    }
}

TEST(StaffItemRest, LengthsInTicks)
{
    // 945 ticks a sixty-fourth; the table's own values written out here.
    struct Case {
        const char* what;
        int type;
        bool dotted, doubleDotted;
        RhythmWord ratio;
        uint32_t flags;
        int32_t ticks;
    } cases[] = {
        {"breve", kBreve, false, false, {}, 0, 120960},
        {"whole", kWhole, false, false, {}, 0, 60480},
        {"dotted half", kHalf, true, false, {}, 0, 45360},
        {"double dotted quarter", kQuarter, false, true, {}, 0, 26460},
        {"eighth in a triplet", kEighth, false, false, {3, 2}, 0, 5040},
        {"quarter in a quintuplet", kQuarter, false, false, {5, 4}, 0, 12096},
        {"sixty-fourth", kSixtyFourth, false, false, {}, 0, 945},
        {"one-hundred-twenty-eighth", kRestHundredTwentyEighth, false, false, {}, 0, 472},
        {"beat rest", kRestBeat, false, false, {}, 0, 15120},
        {"quarter lasting its measure", kQuarter, false, false, {}, kItemRestState, 60480},
    };
    // Dots and ratio work on the plain value: a double-dotted quarter is 15120 + 7560 + 3780 =
    // 26460, and an eighth in a triplet 7560 x 2 / 3 = 5040. Fractions of a tick are dropped, so
    // half of 945 gives 472. With kItemRestState the written value no longer counts: the quarter
    // lasts the whole 4/4 measure.
    for (const Case& c : cases) {
        StaffItemRest rest(c.type, c.dotted, nullptr);
        rest.doubleDotted = c.doubleDotted;
        rest.tupletRatio = c.ratio;
        rest.flags = c.flags;
        EXPECT_EQ(rest.GetDurationTicks(), c.ticks) << c.what;
        EXPECT_EQ(rest.GetTiedDurationTicks(), c.ticks) << c.what;
    }
}

TEST(StaffItemRest, FillerAndMultiMeasureLengths)
{
    StaffItemRest filler(kQuarter, false, nullptr);
    // SetFillerLength raises the flag too, and from then on the stored 7560 ticks stand in place
    // of the quarter's 15120.
    filler.SetFillerLength(7560);
    EXPECT_TRUE(filler.flags & kItemMeasureFiller);
    EXPECT_EQ(filler.GetDurationTicks(), 7560);

    StaffItemRest multi(kQuarter, true, nullptr);
    // One call changes the code, the count and its printed text together. It also makes the frame
    // 60 wide, whereas the record of such a rest carries a width of 31.
    multi.SetMeasureCount(4);
    EXPECT_EQ(multi.itemCode, kRestCodeMultiMeasure);
    EXPECT_EQ(multi.Rare().countText, L"4");
    EXPECT_EQ(multi.GetRestBarCount(), 4);
    EXPECT_EQ(multi.GetRestMeasureCount(), 4);
    EXPECT_EQ(multi.frameWidth, 60);
    // One measure of 3/4 without kItemVisualOnly, four with it.
    multi.meterInForce = MeterDefinition{3, 4, 3, 16};
    EXPECT_EQ(multi.GetDurationTicks(), 45360);
    multi.flags |= kItemVisualOnly;
    EXPECT_EQ(multi.GetDurationTicks(), 4 * 45360);

    // An ordinary code turns it back.
    multi.SetDurationCode(kRestCodeBase + kHalf);
    EXPECT_EQ(multi.durationType, kHalf);
    EXPECT_EQ(multi.GetRestMeasureCount(), 0);
    EXPECT_EQ(multi.GetRestBarCount(), 4);
    multi.SetDurationCode(kRestCodeMultiMeasure);
    EXPECT_EQ(multi.durationType, kWhole);
    EXPECT_FALSE(multi.dotted);
}

// The meter's last two numbers are the beats in a measure and the sixty-fourths in a beat: {6, 8,
// 2, 24} has two beats of 24, and 24 x 945 = 22680 ticks. The beat rest takes its length from
// there, so the calls that would choose a written value return 0 or false and leave the type
// alone, whether the ticks offered are shorter or longer.
TEST(StaffItemRest, BeatRestInSixEightLastsADottedQuarterAndKeepsIt)
{
    StaffItemRest rest(kRestBeat, false, nullptr);
    rest.meterInForce = MeterDefinition{6, 8, 2, 24};
    EXPECT_EQ(rest.GetDurationTicks(), 22680);
    EXPECT_EQ(rest.GetDurationUnits(), 24);
    EXPECT_EQ(rest.ChangeDuration(7560), 0);
    EXPECT_EQ(rest.ChangeDuration(60480), 0);
    EXPECT_EQ(rest.SetDurationFromTicks(60480), 0);
    EXPECT_FALSE(rest.FitsDuration(945));
    EXPECT_EQ(rest.durationType, kRestBeat);
    EXPECT_EQ(rest.GetDurationTicks(), 22680);
}

// SetDurationCode takes a bare type as well as a full code from 176 up. GetDurationCode answers
// with the type and the dot flag but without the 176, so 0x2000 + 180 comes back as 0x2004.
TEST(StaffItemRest, DurationCodesSetAndRead)
{
    struct Case {
        uint16_t code;
        int type;
        bool dotted;
        uint16_t durationCode;
    } cases[] = {
        {kRestCodeBase + kHalf, kHalf, false, 2},
        {0x20B2, kHalf, true, 0x2002},
        {0x2000 + kEighth, kEighth, true, 0x2004},
        {kSixteenth, kSixteenth, false, 5},
        // A double-dotted code leaves the value as it was (a quarter).
        {0x4000 + kHalf, kQuarter, false, 3},
    };
    for (const Case& c : cases) {
        StaffItemRest rest(kQuarter, false, nullptr);
        rest.SetDurationCode(c.code);
        EXPECT_EQ(rest.durationType, c.type) << c.code;
        EXPECT_EQ(rest.dotted, c.dotted) << c.code;
        EXPECT_EQ(rest.GetDurationCode(), c.durationCode) << c.code;
    }
}

// A unit is a sixty-fourth, so a dotted quarter is 16 + 8 = 24 units and its beat length 24 / 16 =
// 1.5. Half units are dropped: a dotted sixty-fourth stays at 1, and a one-hundred-twenty-eighth
// comes to 0, as does its beat length.
TEST(StaffItemRest, DurationUnitsAndBeatLength)
{
    struct Case {
        int type;
        bool dotted;
        int units;
    } cases[] = {{kBreve, false, 128}, {kBreve, true, 192}, {kWhole, true, 96}, {kHalf, false, 32},
                 {kQuarter, true, 24},  {kEighth, true, 12}, {kSixteenth, true, 6}, {kThirtySecond, true, 3},
                 {kSixtyFourth, false, 1}, {kSixtyFourth, true, 1}, {kRestHundredTwentyEighth, false, 0}};
    for (const Case& c : cases) {
        StaffItemRest rest(c.type, c.dotted, nullptr);
        EXPECT_EQ(rest.GetDurationUnits(), c.units) << c.type << c.dotted;
        EXPECT_FLOAT_EQ(rest.beatLength, c.units / 16.0f) << c.type << c.dotted;
    }
}

TEST(StaffItemRest, WrittenValuesChosenFromLengths)
{
    // From a shorter rest upward (lengthening) and from a longer one downward.
    struct Case {
        int32_t ticks;
        int upType;
        bool upDotted;
        int32_t upLeft;
        int downType;
        bool downDotted;
        int32_t downOver;
    } cases[] = {
        {15120, kQuarter, false, 0, kQuarter, false, 0},
        {22680, kQuarter, true, 0, kQuarter, true, 0},
        {18900, kQuarter, false, 3780, kQuarter, false, -3780},
        {60480 + 7560, kWhole, false, 7560, kWhole, false, -7560},
    };
    // In these rows both calls settle on the longest plain or dotted value within the ticks and
    // differ in the sign of what they return. For 18900 the dotted quarter, 22680, is too long, so
    // both choose the quarter: the first returns the 3780 left over, the second -3780.
    for (const Case& c : cases) {
        StaffItemRest shorter(kSixtyFourth, false, nullptr);
        EXPECT_EQ(shorter.SetDurationFromTicks(c.ticks), c.upLeft) << c.ticks;
        EXPECT_EQ(shorter.durationType, c.upType) << c.ticks;
        EXPECT_EQ(shorter.dotted, c.upDotted) << c.ticks;
        EXPECT_EQ(shorter.itemCode, kRestCodeBase + c.upType + (c.upDotted ? 0x2000 : 0)) << c.ticks;
        StaffItemRest longer(kBreve, true, nullptr);
        EXPECT_EQ(longer.SetDurationAtMostTicks(c.ticks), c.downOver) << c.ticks;
        EXPECT_EQ(longer.durationType, c.downType) << c.ticks;
        EXPECT_EQ(longer.dotted, c.downDotted) << c.ticks;
    }
    StaffItemRest rest(kHalf, false, nullptr);
    // FitsDuration does more than ask: it changes the rest to the value that fits and returns
    // whether it did so. The half becomes a quarter, and the same ticks asked again give false.
    EXPECT_TRUE(rest.FitsDuration(15120));
    EXPECT_EQ(rest.durationType, kQuarter);
    EXPECT_FALSE(rest.FitsDuration(15120));
    // Below a sixty-fourth nothing fits: the rest stays as it is.
    EXPECT_FALSE(rest.FitsDuration(500));
    EXPECT_EQ(rest.durationType, kQuarter);
}

TEST(StaffItemRest, WidthsBySpacingMode)
{
    struct Case {
        int32_t mode;
        int type;
        bool dotted;
        RhythmWord ratio;
        uint32_t flags;
        int32_t width;
    } cases[] = {
        // Worked by hand from a new song's spacing base 50: proportional, a
        // quarter is 50 wide and each value twice the next shorter; graded,
        // the grades 864 (whole), 256 (quarter), 170 (eighth), 32 (128th) per 512.
        {257, kEighth, false, {}, 0, 50},
        {258, kQuarter, false, {}, 0, 50},
        {258, kHalf, true, {}, 0, 150},                    // 100 and its half
        {258, kEighth, false, {3, 2}, 0, 16},              // 25 x 2/3 = 16.7
        {258, kRestHundredTwentyEighth, false, {}, 0, 1},  // 50 / 32 = 1.6
        {258, kWhole, false, {}, kItemRestState, 200},     // four beats of 50
        {515, kWhole, false, {}, 0, 84},                   // 84.4
        {515, kQuarter, true, {}, 0, 33},                  // 25 and a third of it
        {515, kEighth, false, {3, 2}, 0, 11},              // 16.6 x 2/3 = 11.1
        {515, kRestHundredTwentyEighth, false, {}, 0, 3},  // 3.1
        {999, kQuarter, false, {}, 0, 35},                 // an unknown mode: 35 whatever the base
        {515, kRestBeat, false, {}, 0, 50},                // one beat of 4/4
    };
    for (const Case& c : cases) {
        Line line;
        // Mode 257 gives an eighth the same base of 50 as the quarter further down. 258 is the
        // proportional mode, where a dot adds a half, and 515 the graded one, where a quarter is
        // 50 x 256 / 512 = 25 and its dot adds a third: 25 + 8.3, kept as 33.
        line.song.layout.noteSpacingMode = c.mode;
        StaffItemRest* rest = line.Add(c.type, c.dotted);
        rest->tupletRatio = c.ratio;
        rest->flags = c.flags;
        // Fractions are dropped and not rounded, so 16.7 gives 16. CalculateWidth also stores its
        // result in the rest, which the next line checks.
        EXPECT_EQ(rest->CalculateWidth(), c.width) << c.mode << " type " << c.type;
        EXPECT_EQ(rest->width, c.width);
    }
    // The per-mille value scales the result.
    Line line;
    line.song.layout.noteSpacingMode = 257;
    StaffItemRest* rest = line.Add(kQuarter);
    rest->perMille = 600;
    EXPECT_EQ(rest->CalculateWidth(), 30) << "the base 50 x 0.6";
}

TEST(StaffItemRest, BeatRestWidthFollowsTheActiveStaffMeter)
{
    Line line;
    line.song.layout.baseNoteSpacing = 40;
    auto* meter = new StaffItemTimeSignature;
    meter->meter = MeterDefinition{6, 8, 2, 24};
    // The signature goes onto the staff before the rest, so that its 6/8 is in force there. Under
    // 4/4 a beat has 16 units and the rest would be 40 wide.
    line.staff->AppendItem(meter);
    StaffItemRest* rest = line.Add(kRestBeat);
    MeterDefinition atOne;
    line.staff->GetMeterAt(&atOne, 1);
    EXPECT_EQ(atOne, (MeterDefinition{6, 8, 2, 24}));
    // 40 x 24 / 16: one dotted-quarter beat.
    EXPECT_EQ(line.song.GetTempoInMeterUnits(), 60);
    EXPECT_EQ(rest->CalculateWidth(), 60);
}

TEST(StaffItemRest, CentringBetweenNeighbours)
{
    Line line;
    StaffItemRest* before = line.Add(kQuarter);
    StaffItemRest* whole = line.Add(kWhole);
    StaffItemRest* after = line.Add(kQuarter);
    // Positions and frame widths are set by hand, as no layout runs here. ComputeCentringShift
    // stores its result in the rest, so it is called again after each change to a neighbour.
    before->layoutX = 100;
    before->frameWidth = 14;
    after->layoutX = 300;
    whole->frameWidth = 26;
    whole->ComputeCentringShift();
    // Between the right edge 114 and 300, less its own 26: (186 - 26) / 2.
    EXPECT_EQ(whole->centringShift, 80);
    // A system header item before it is passed over.
    before->flags |= kItemSystemHeader;
    whole->ComputeCentringShift();
    EXPECT_EQ(whole->centringShift, 137); // (300 - 26) / 2 from the start
    // A measure wider than the shift can hold centres it as far as it reaches.
    after->layoutX = 100000;
    whole->ComputeCentringShift();
    EXPECT_EQ(whole->centringShift, INT16_MAX);
    after->layoutX = 300;
    // Nothing after it: no shift.
    line.staff->UnlinkItem(after);
    delete after;
    whole->ComputeCentringShift();
    EXPECT_EQ(whole->centringShift, 0);
}

TEST(StaffItemRest, ChordLinksAndVoices)
{
    Line line;
    line.staff->currentVoice = 1;
    StaffItemRest* head = line.Add(kHalf);
    auto* note = new StaffItemNote(kQuarter, 227, kQuarter, line.staff);
    // JoinChord chooses the newcomer's voice: the staff's current one if it is free in the chord,
    // otherwise the highest free one. The head holds voice 1, so the note gets 8; once the current
    // voice is 3, the second member gets 3.
    head->JoinChord(note);
    // Voice 1 is taken by the head: the highest free voice.
    EXPECT_EQ(note->GetVoice(), 8);
    EXPECT_EQ(note->GetChordHead(), head);
    EXPECT_EQ(note->GetNext(), nullptr);
    line.staff->currentVoice = 3;
    auto* second = new StaffItemRest(kQuarter, false, line.staff);
    head->JoinChord(second);
    EXPECT_EQ(second->GetVoice(), 3);
    EXPECT_EQ(head->CountNotesInChord(), 1);
    EXPECT_EQ(head->FirstNoteInChord(), note);
    EXPECT_EQ(head->CountPitchedMembers(), 1);
    EXPECT_EQ(head->FindChordMemberByVoice(3), second);
    EXPECT_EQ(head->VoiceOfLongestMember(), 1);

    // The first member shorter than the head gives the chord voice.
    EXPECT_EQ(head->GetChordVoice(), 8);

    // Selecting and deselecting: the voice goes back to the staff.
    EXPECT_FALSE(head->SelectChord());
    EXPECT_TRUE(head->IsAnySelected());
    EXPECT_EQ(head->FirstSelected(), head);
    second->RareForWrite().dragHighlight = true;
    // Keeps the given member selected and takes the drag highlight from the other. The staff stays
    // in voice 3 until DeselectChord drops the whole selection and returns it to 1.
    head->DeselectChordExcept(head);
    EXPECT_EQ(line.staff->currentVoice, 3);
    EXPECT_FALSE(second->Rare().dragHighlight);
    EXPECT_TRUE(head->flags & kItemSelected);
    head->DeselectChord();
    EXPECT_EQ(line.staff->currentVoice, 1);
    EXPECT_FALSE(head->IsAnySelected());

    head->RemoveFromChord(head); // the head is not removed this way
    head->RemoveFromChord(note);
    EXPECT_EQ(head->GetNextInChord(), second);
    EXPECT_EQ(head->CountNotesInChord(), 0);
    head->SetDurationCodeForChord(kRestCodeBase + kEighth);
    EXPECT_EQ(second->durationType, kEighth);
    EXPECT_EQ(head->durationType, kEighth);
}

TEST(StaffItemRest, CopiesKeepMembersTupletAndFields)
{
    StaffItemRest head(kHalf, true, nullptr);
    head.AttachTuplet(0x0203);
    head.yOffset = 12;
    head.SetMeasureCount(3);
    auto* note = new StaffItemNote(kHalf, 227, kHalf, nullptr);
    head.AddToChord(note);
    note->flags |= kItemSelected;

    // Duplicate copies the whole chord: the tuplet and the member become new objects, and the
    // copied note names the copied rest as its head. With shared members, deleting the copy's
    // members below would break the chord it came from.
    StaffItem* copy = head.Duplicate();
    StaffItemRest* rest = AsRest(copy);
    ASSERT_NE(rest, nullptr);
    EXPECT_EQ(rest->yOffset, 12);
    EXPECT_EQ(rest->Rare().countText, L"3");
    EXPECT_NE(rest->GetTupletObject(), nullptr);
    EXPECT_NE(rest->GetTupletObject(), head.GetTupletObject());
    ASSERT_NE(rest->GetNextInChord(), nullptr);
    EXPECT_NE(rest->GetNextInChord(), note);
    EXPECT_EQ(rest->GetNextInChord()->kind, kStaffItemNote);
    EXPECT_EQ(rest->GetNextInChord()->GetChordHead(), rest);
    rest->DeleteChordMembers();
    delete rest;

    // Only the note carries kItemSelected, so the result is a note by itself, with no rest at its
    // head and no further member.
    StaffItem* selected = head.CopySelected();
    ASSERT_NE(selected, nullptr);
    EXPECT_EQ(selected->kind, kStaffItemNote);
    EXPECT_EQ(selected->GetNextInChord(), nullptr);
    delete selected;

    StaffItem* plain = head.DuplicateRest();
    EXPECT_EQ(plain->kind, kStaffItemRest);
    EXPECT_EQ(plain->itemCode, head.itemCode);
    EXPECT_EQ(plain->Marks().label, nullptr);
    delete plain;
    head.DeleteChordMembers();
}

TEST(StaffItemRest, SeldomSetFieldsGoWithEveryCopyAndStayItsOwn)
{
    StaffItemRest head(kHalf, false, nullptr);
    StaffItemRest plain(kQuarter, false, nullptr);
    head.SetMeasureCount(5);
    head.SetFillerLength(480);
    head.RareForWrite().extraLong = -65537;
    head.RareForWrite().extraByte1 = 0xF1;
    // The unary plus turns each lambda, which captures nothing, into a plain function pointer, so
    // that the list has one element type and both kinds of copy go through the same checks.
    for (StaffItem* (*copyOf)(const StaffItem&) : {+[](const StaffItem& r) { return r.Copy(); },
                                                  +[](const StaffItem& r) { return r.Duplicate(); }}) {
        std::unique_ptr<StaffItem> copy(copyOf(head));
        StaffItemRest* rest = AsRest(copy.get());
        ASSERT_NE(rest, nullptr);
        EXPECT_EQ(rest->Rare().countText, L"5");
        EXPECT_EQ(rest->Rare().fillerLength, 480u);
        EXPECT_EQ(rest->Rare().extraLong, -65537);
        EXPECT_EQ(rest->Rare().extraByte1, 0xF1);
        // Writing to the copy must not reach the rest it came from, so the head still has to read
        // 5 after this.
        rest->RareForWrite().countText = L"V";
        EXPECT_EQ(head.Rare().countText, L"5");

        std::unique_ptr<StaffItem> plainCopy(copyOf(plain));
        for (StaffItem* item : {static_cast<StaffItem*>(&plain), plainCopy.get()}) {
            EXPECT_TRUE(AsRest(item)->Rare().countText.empty());
            EXPECT_EQ(AsRest(item)->Rare().fillerLength, 0u);
            EXPECT_FALSE(AsRest(item)->Rare().moved);
        }
    }
}

TEST(StaffItemRest, CueAndFlagHelpers)
{
    StaffItemRest rest(kQuarter, false, nullptr);
    rest.MakeCue();
    EXPECT_EQ(rest.flags & (kItemGrace | kItemCue), kItemGrace | kItemCue);
    rest.ClearGraceAndCue();
    EXPECT_EQ(rest.flags & (kItemGrace | kItemCue), 0u);
    StaffItemRest source(kQuarter, false, nullptr);
    source.flags = kItemVisualOnly | kItemGrace | kItemCue;
    // Of the source's three flags, kItemVisualOnly and kItemGrace come across and kItemCue does
    // not.
    rest.CopyGraceCueFrom(&source);
    EXPECT_EQ(rest.flags, kItemVisualOnly | kItemGrace);
    EXPECT_FALSE(rest.IsBeamedRest());
    rest.flags |= kItemBeamStart;
    EXPECT_TRUE(rest.IsBeamedRest());
    EXPECT_TRUE(rest.HasWidth());
    EXPECT_TRUE(rest.IsNoteOrRest());
}

TEST(StaffItemRest, StaffCreatesRestsFromCodes)
{
    Line line;
    struct Case {
        int code;
        int type;
        bool dotted;
    } cases[] = {{176, kBreve, false}, {0x2000 + 180, kEighth, true}, {0x4000 + 179, kQuarter, true},
                 {0x4000 + 182, kThirtySecond, false}, {191, kRestBeat, false}, {200, kWhole, false}};
    // CreateItem has rules of its own for unusual codes: 200 gives a whole rest, and 0x4000 makes
    // the quarter read as dotted but not the thirty-second. The new rest knows its staff but is
    // the caller's to delete.
    for (const Case& c : cases) {
        StaffItem* item = line.staff->CreateItem(kStaffItemRest, c.code, 0);
        StaffItemRest* rest = AsRest(item);
        ASSERT_NE(rest, nullptr) << c.code;
        EXPECT_EQ(rest->durationType, c.type) << c.code;
        EXPECT_EQ(rest->dotted, c.dotted) << c.code;
        EXPECT_EQ(rest->staff, line.staff);
        delete item;
    }
}

TEST(StaffItemRest, VoicePositionQueries)
{
    StaffItemRest rest(kQuarter, false, nullptr);
    rest.voice = 2;
    rest.time = 30240;
    // Where each voice stands when the rest begins (entry 0 unused).
    const uint32_t ends[9] = {0, 30240, 15120, 45360, 0, 0, 0, 0, 30239};
    for (int k = 0; k < 9; ++k)
        rest.VoiceEndsForWrite()[k] = ends[k];
    struct Case {
        int voice;
        bool above;
        int lower;
    } cases[] = {{1, true, 2}, {2, false, 2}, {3, true, 2}, {4, false, 4}, {8, false, 2}, {0, false, 0}, {9, false, 9}};
    // IsVoiceAbove is true for a voice that has reached the rest's time or passed it: 30240 counts
    // and 30239 does not. LowerVoiceOf gives 2 for voices 1, 3 and 8, whose ends all lie after
    // voice 2's 15120. Voice 4, still at 0, and the numbers 0 and 9, outside the eight voices,
    // come back unchanged.
    for (const Case& c : cases) {
        EXPECT_EQ(rest.IsVoiceAbove(c.voice), c.above) << c.voice;
        EXPECT_EQ(rest.LowerVoiceOf(c.voice), c.lower) << c.voice;
    }
    rest.ClearVoiceArray();
    for (int k = 0; k < 9; ++k)
        EXPECT_EQ(rest.VoiceEnds()[k], 0u);
}

TEST(StaffItemRest, ChordPlacesSpacingAndSelectedExtremes)
{
    Line line;
    StaffItemRest* head = line.Add(kEighth);
    auto* low = new StaffItemNote(kEighth, 180, kEighth, line.staff);   // C4
    auto* high = new StaffItemNote(kEighth, 227, kEighth, line.staff);  // B4
    auto* whole = new StaffItemNote(kWhole, 260, kWhole, line.staff);   // no flag
    for (StaffItemNote* note : {low, high, whole}) {
        note->ComputeStaffPosition();
        head->AddToChord(note);
    }
    low->SetStemDirection(1); // the direction does not matter for a rest's chord
    for (StaffItem* member = head; member; member = member->GetNextInChord())
        member->flags |= kItemSelected;
    EXPECT_EQ(head->ChordLowestSelected(), low);
    // The whole note is selected too and has the greater pitch value, 260 against 227, yet it is
    // passed over, as is the rest at the head.
    EXPECT_EQ(head->ChordHighestSelected(), high);
    high->flags &= ~static_cast<uint32_t>(kItemSelected);
    EXPECT_EQ(head->ChordHighestSelected(), low);

    // The member x of greatest magnitude.
    low->horizontalOffset = 6;
    high->horizontalOffset = -9;
    // The sign is kept: -9 lies further out than 6, and the answer is -9, not 9.
    EXPECT_EQ(head->GetChordX(line.staff), -9);

    // A member's layout x goes to the head; spacing belongs to the head.
    high->SetLayoutX(77);
    EXPECT_EQ(head->layoutX, 77);
    high->SetSpacingFactor(1200);
    EXPECT_EQ(head->GetSpacingFactor(), 1200);
    head->perMille = 1000;
    low->perMille = 1000;
    head->ScaleSpacingForChord(500);
    EXPECT_EQ(head->perMille, 500);
    EXPECT_EQ(low->perMille, 500);

    head->SetTimeForChord(7560);
    EXPECT_EQ(whole->time, 7560);
    EXPECT_EQ(head->time, 7560);
    head->flags |= kItemHidden;
    whole->flags |= kItemHidden;
    head->ClearHiddenFlag();
    EXPECT_FALSE(whole->flags & kItemHidden);
    EXPECT_FALSE(head->flags & kItemHidden);
}

TEST(StaffItemRest, MergedChordHoldsAtMostEightMembers)
{
    StaffItemRest head(kQuarter, false, nullptr);
    for (int i = 0; i < 5; ++i)
        head.AddToChord(new StaffItemRest(kQuarter, false, nullptr));
    StaffItemRest* other = new StaffItemRest(kQuarter, false, nullptr);
    for (int i = 0; i < 4; ++i)
        other->AddToChord(new StaffItemRest(kQuarter, false, nullptr));
    head.voice = 1;
    // Six items on one side and five on the other would make eleven, so only two of the second
    // chord find room. The test does not touch other after this call, since part of its chord now
    // hangs on head.
    head.MergeChordVoices(other, 3);
    std::vector<StaffItem*> members;
    for (StaffItem* member = &head; member; member = member->GetNextInChord()) {
        members.push_back(member);
        EXPECT_EQ(member->GetChordHead(), &head);
    }
    ASSERT_EQ(members.size(), 8u);
    // The six of before keep voice 1; the two joined take 1 + 3 - 1.
    for (size_t i = 0; i < members.size(); ++i)
        EXPECT_EQ(members[i]->GetVoice(), i < 6 ? 1 : 3) << i;
    head.DeleteChordMembers();
}

TEST(StaffItemRest, VoicesEnteringAndInsertedIntoARestChord)
{
    StaffItemRest head(kHalf, false, nullptr);
    auto* member = new StaffItemRest(kQuarter, false, nullptr);
    member->SetVoice(2);
    head.AddToChord(member);
    // Both voices start with the chord: voice 2 ends first.
    EXPECT_EQ(head.VoiceEnteringChord(), 2);
    EXPECT_EQ(head.VoiceForInsertion(2), 2);  // ends before voice 1
    EXPECT_EQ(head.VoiceForInsertion(3), 1);  // no such member
    EXPECT_EQ(head.VoiceForInsertion(1), 1);
    EXPECT_EQ(head.VoiceOfLongestMember(), 1);
    // Voice 1 is a half and the member a quarter, so the lengths differ; voice 5 has no member and
    // gives false as well. Once the member is a half too, the answer turns true.
    EXPECT_FALSE(head.MembersLastLikeVoice(1));
    EXPECT_FALSE(head.MembersLastLikeVoice(5));
    member->SetDurationCode(kRestCodeBase + kHalf);
    EXPECT_TRUE(head.MembersLastLikeVoice(2));
    // Once placed, the earliest voice at or after the rest's own position
    // within its length: a lower voice at the same position comes first.
    member->VoiceEndsForWrite()[2] = 15120;
    member->VoiceEndsForWrite()[1] = 15120;
    // Voice 3 at 15000 is the earliest of the three but lies before the rest's own 15120, so it is
    // passed over. Voice 1 ties at 15120 and wins by its lower number; one tick later it loses to
    // voice 2.
    member->VoiceEndsForWrite()[3] = 15000;
    EXPECT_EQ(member->VoiceEnteringChord(), 1);
    member->VoiceEndsForWrite()[1] = 15121;
    EXPECT_EQ(member->VoiceEnteringChord(), 2);
    head.DeleteChordMembers();
}

TEST(StaffItemRest, AccidentalsOfTheNotesInARestChord)
{
    // A rest heading F sharp 4 and C4, with nothing in force: the sharp is
    // shown and stays in force on the staff; C needs no sign.
    Line line;
    StaffItemRest* head = line.Add(kQuarter);
    head->CheckAccidentalsForChord(line.staff); // no notes: nothing to do
    auto* sharp = new StaffItemNote(kQuarter, 203 + 1, kQuarter, line.staff);
    auto* plain = new StaffItemNote(kQuarter, 180, kQuarter, line.staff);
    head->AddToChord(sharp);
    head->AddToChord(plain);
    // The empty table is what puts nothing in force for the chord, so it has to be in place before
    // the check that follows.
    head->SetGeometryForChord(AccidentalTable{});
    head->CheckAccidentalsForChord(line.staff);
    EXPECT_EQ(sharp->accidental, 2);
    EXPECT_EQ(plain->accidental, 0);
    // Only F's entry changed, and once, to the sharp.
    Staff expected;
    expected.SetAccidentalState(203 + 1, 2); // 2: sharp
    // Comparing the whole state with that of a fresh staff also catches a change to any other
    // pitch.
    EXPECT_EQ(line.staff->accidentalState, expected.accidentalState);
}
