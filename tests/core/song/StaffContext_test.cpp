// The clef, key and meter in force at a beat of a staff, the song's space of
// one beat and the width of a system's clef and key area.

#include "core/items/signs/StaffItemBar.h"
#include "core/items/signs/StaffItemClef.h"
#include "core/items/signs/StaffItemKeySignature.h"
#include "core/items/rests/StaffItemRest.h"
#include "core/items/signs/StaffItemTimeSignature.h"
#include "core/music/KeyArithmetic.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"

#include <gtest/gtest.h>

using namespace CantavoCore;

namespace {

StaffItem* At(Staff* staff, StaffItem* item, int16_t beat)
{
    staff->AppendItem(item);
    item->beatNumber = beat;
    return item;
}

StaffItemTimeSignature* Meter(MeterDefinition meter)
{
    auto* item = new StaffItemTimeSignature;
    item->meter = meter;
    return item;
}

} // namespace

TEST(StaffContext, ItemsAndMeterInForceAtABeat)
{
    Song song;
    auto* staff = new Staff;
    song.AppendStaff(staff);
    // Beats: clef and key and 3/4 at 1, rests at 1-3, a bass clef and 6/8 at
    // 4, a rest at 4, a new key at 6, a rest at 7.
    StaffItem* clef = At(staff, new StaffItemClef, 1);
    StaffItem* key = At(staff, new StaffItemKeySignature(KeyDefinition{1, 2, 0, 0}, staff), 1);
    At(staff, Meter({3, 4, 3, 16}), 1);
    At(staff, new StaffItemRest(kQuarter, false, staff), 1);
    At(staff, new StaffItemRest(kQuarter, false, staff), 2);
    At(staff, new StaffItemRest(kQuarter, false, staff), 3);
    StaffItem* bass = At(staff, new StaffItemClef(ClefDefinitionForNumber(2)), 4);
    At(staff, Meter({6, 8, 2, 24}), 4);
    At(staff, new StaffItemRest(kQuarter, false, staff), 4);
    StaffItem* later = At(staff, new StaffItemKeySignature(KeyDefinition{1, 9, 0, 0}, staff), 6);
    At(staff, new StaffItemRest(kQuarter, false, staff), 7);

    struct Case {
        int beat;
        StaffItem* clef;
        StaffItem* key;
        MeterDefinition meter;
    } cases[] = {
        // The walk ends at the first item that reaches the beat, after
        // looking at it: at beat 1 the clef ends it before the key is seen.
        {0, clef, nullptr, {4, 4, 4, 16}},
        {1, clef, nullptr, {3, 4, 3, 16}},
        {2, clef, key, {3, 4, 3, 16}},
        {3, clef, key, {3, 4, 3, 16}},
        {4, bass, key, {6, 8, 2, 24}},
        {5, bass, later, {6, 8, 2, 24}},
        {6, bass, later, {6, 8, 2, 24}},
        {100, bass, later, {6, 8, 2, 24}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(staff->FindClefItemAt(c.beat), c.clef) << c.beat;
        EXPECT_EQ(staff->FindKeyItemAt(c.beat), c.key) << c.beat;
        MeterDefinition meter;
        staff->GetMeterAt(&meter, c.beat);
        EXPECT_EQ(meter, c.meter) << c.beat;
    }

    // A staff without such items: none, and 4/4.
    Staff empty;
    EXPECT_EQ(empty.FindClefItemAt(1), nullptr);
    EXPECT_EQ(empty.FindKeyItemAt(1), nullptr);
    MeterDefinition meter{6, 8, 2, 24};
    empty.GetMeterAt(&meter, 1);
    EXPECT_EQ(meter, (MeterDefinition{4, 4, 4, 16}));
}

TEST(StaffContext, NegativeBeatNumbersAreTakenAsZero)
{
    Staff staff;
    StaffItem* clef = At(&staff, new StaffItemClef, 1);
    clef->beatNumber = -3;
    At(&staff, new StaffItemRest(kQuarter, false, &staff), 2);
    EXPECT_EQ(staff.FindClefItemAt(1), clef);
    EXPECT_EQ(clef->beatNumber, 0);
}

TEST(StaffContext, OneBeatOfSpaceFollowsTheActiveStaffMeter)
{
    Song song;
    EXPECT_EQ(song.GetTempoInMeterUnits(), 35);
    auto* staff = new Staff;
    song.AppendStaff(staff);
    song.layout.baseNoteSpacing = 48;
    EXPECT_EQ(song.GetTempoInMeterUnits(), 48);
    At(staff, Meter({2, 2, 2, 32}), 1);
    EXPECT_EQ(song.GetTempoInMeterUnits(), 96);
}

TEST(StaffContext, SystemHeaderWidthTakesTheWidestClefAndKey)
{
    Song song;
    auto* upper = new Staff;
    auto* lower = new Staff;
    song.AppendStaff(upper);
    song.AppendStaff(lower);
    // Without glyphs a clef is 20 wide (its frame 0 plus 20).
    At(upper, new StaffItemClef, 1);
    auto* narrow = static_cast<StaffItemKeySignature*>(
        At(upper, new StaffItemKeySignature(KeyDefinition{1, 1, 0, 0}, upper), 1));
    narrow->width = 14;
    At(lower, new StaffItemClef, 1);
    auto* wide = static_cast<StaffItemKeySignature*>(
        At(lower, new StaffItemKeySignature(KeyDefinition{1, 4, 0, 0}, lower), 1));
    wide->width = 50;
    At(lower, new StaffItemRest(kWhole, false, lower), 1);
    EXPECT_EQ(song.GetSystemHeaderWidth(2), 20 + 50);

    // A system-header bar line right after the key adds 20.
    auto* bar = new StaffItemBar(kBarSingle);
    bar->flags |= kItemSystemHeader;
    upper->LinkItemAfter(narrow, bar);
    EXPECT_EQ(song.GetSystemHeaderWidth(2), 20 + 20 + 50);
    Song none;
    EXPECT_EQ(none.GetSystemHeaderWidth(1), 0);
}

TEST(StaffContext, MeterAtBeatNineBeforeAndAfterABarLine)
{
    // 4/4 at beat 1, notes up to beat 9, then 3/4 at beat 10: with nothing
    // between, the 3/4 item is the first item past beat 9 and counts.
    for (bool barFirst : {false, true}) {
        Staff staff;
        At(&staff, Meter({4, 4, 4, 16}), 1);
        for (int beat = 1; beat <= 9; ++beat)
            At(&staff, new StaffItemRest(kQuarter, false, &staff), static_cast<int16_t>(beat));
        if (barFirst)
            At(&staff, new StaffItemBar(kBarSingle), 10);
        At(&staff, Meter({3, 4, 3, 16}), 10);
        MeterDefinition meter;
        staff.GetMeterAt(&meter, 9);
        EXPECT_EQ(meter, barFirst ? (MeterDefinition{4, 4, 4, 16}) : (MeterDefinition{3, 4, 3, 16})) << barFirst;
        EXPECT_EQ(staff.FindMeterItemAtBeat(10), staff.LastItem());
        EXPECT_EQ(staff.FindMeterItemAtBeat(9), nullptr);
    }
}

TEST(StaffContext, ClefAndKeyInForceAndTheirDefaults)
{
    Staff empty;
    ClefDefinition clef{3, 9};
    empty.GetClefAt(&clef, 1);
    EXPECT_EQ(clef, (ClefDefinition{14, 1}));
    KeyDefinition key{4, 9, 1, 1};
    empty.GetKeyAt(&key, 1);
    EXPECT_EQ(key, (KeyDefinition{1, 0, 0, 0}));
    EXPECT_EQ(empty.GetFirstClefWidth(), 0);

    Staff staff;
    At(&staff, new StaffItemClef(ClefDefinitionForNumber(2)), 1);
    At(&staff, new StaffItemKeySignature(KeyDefinition{1, 3, 0, 0}, &staff), 1);
    At(&staff, new StaffItemRest(kQuarter, false, &staff), 2);
    staff.GetClefAt(&clef, 2);
    EXPECT_EQ(clef, ClefDefinitionForNumber(2));
    staff.GetKeyAt(&key, 2);
    EXPECT_EQ(key.keySignature, 3);
    EXPECT_GT(staff.GetFirstClefWidth(), 0);
    EXPECT_EQ(staff.GetFirstTimeSignatureWidth(), 0);
}

TEST(StaffContext, AccidentalTableFromAKey)
{
    uint8_t table[kAccidentalTableSize] = {};
    table[0] = 7;
    Staff::ResetAccidentalTable(KeyDefinition{1, 3, 0, 0}, table);  // C, F and G sharp
    for (int step = 1; step < 56; ++step) {
        const int letter = (step - 1) % 7;  // A 0 ... G 6
        EXPECT_EQ(table[step], letter == 2 || letter == 5 || letter == 6 ? 2 : 0) << step;
    }
    EXPECT_EQ(table[0], 7) << "entry 0 is not written";

    // Custom: F sharp and B flat.
    Staff::ResetAccidentalTable(KeyDefinition{1, kCustomKeySignature, (1 << 10) | (2 << 2), 0}, table);
    EXPECT_EQ(table[6], 2);
    EXPECT_EQ(table[2], 3);
    EXPECT_EQ(table[1], 0);
    EXPECT_EQ(table[13], 2);

    // A key code from a file outside the table's rows reads through the
    // masked signature lookup (200 is 0 flats): never past a row.
    Staff::ResetAccidentalTable(KeyDefinition{1, 200, 0, 0}, table);
    for (int step = 1; step < 56; ++step)
        EXPECT_EQ(table[step], 0) << step;
}

TEST(StaffContext, ChangeOperationsAddTheMissingItem)
{
    {
        // A key signature goes directly after the clef.
        Staff staff;
        StaffItem* clef = At(&staff, new StaffItemClef, 1);
        At(&staff, new StaffItemRest(kQuarter, false, &staff), 1);
        staff.ChangeKey(KeyDefinition{1, 2, 0, 0});
        ASSERT_NE(clef->GetNext(), nullptr);
        EXPECT_EQ(clef->GetNext()->kind, kStaffItemKeySignature);
        EXPECT_EQ(staff.key.keySignature, 2);
    }
    {
        // A time signature goes after the key signature.
        Staff staff;
        At(&staff, new StaffItemClef, 1);
        StaffItem* key = At(&staff, new StaffItemKeySignature(KeyDefinition{}, &staff), 1);
        At(&staff, new StaffItemRest(kQuarter, false, &staff), 1);
        staff.ChangeMeter({3, 4, 3, 16});
        ASSERT_NE(key->GetNext(), nullptr);
        ASSERT_EQ(key->GetNext()->kind, kStaffItemTimeSignature);
        MeterDefinition meter;
        key->GetNext()->GetMeter(&meter);
        EXPECT_EQ(meter, (MeterDefinition{3, 4, 3, 16}));
        // An invalid meter is taken as 4/4.
        staff.ChangeMeter({0, 128, 0, 0});
        key->GetNext()->GetMeter(&meter);
        EXPECT_EQ(meter, (MeterDefinition{4, 4, 4, 16}));
        EXPECT_EQ(staff.meter, (MeterDefinition{4, 4, 4, 16}));
    }
    {
        // On an empty staff the new item is the only one; a clef goes first.
        Staff staff;
        staff.ChangeMeter({2, 4, 2, 16});
        ASSERT_NE(staff.firstItem, nullptr);
        EXPECT_EQ(staff.firstItem->GetNext(), nullptr);
        staff.ChangeClef(ClefDefinitionForNumber(2));
        EXPECT_EQ(staff.firstItem->kind, kStaffItemClef);
        EXPECT_EQ(staff.clef, ClefDefinitionForNumber(2));
        ClefDefinition clef;
        staff.GetClefAt(&clef, 1);
        EXPECT_EQ(clef, ClefDefinitionForNumber(2));
    }
}

TEST(StaffContext, ChangeKeyMovesLaterKeySignaturesAlong)
{
    Staff staff;
    staff.key = KeyDefinition{};
    At(&staff, new StaffItemClef, 1);
    At(&staff, new StaffItemKeySignature(KeyDefinition{}, &staff), 1);
    for (int beat = 1; beat <= 4; ++beat)
        At(&staff, new StaffItemRest(kQuarter, false, &staff), static_cast<int16_t>(beat));
    StaffItem* later = At(&staff, new StaffItemKeySignature(KeyDefinition{1, 9, 0, 0}, &staff), 5);  // F major
    staff.key = KeyDefinition{}; // appending the later signature set it; the staff is in C major
    staff.ChangeKey(KeyDefinition{1, 2, 0, 0});  // C major to D major
    KeyDefinition moved;
    later->GetKey(&moved);
    EXPECT_EQ(moved.keySignature, 1) << "F major moves up a step to G major";
    EXPECT_EQ(staff.key.keySignature, 2);
}

TEST(StaffContext, ChangeOperationsReindexAndStamp)
{
    Staff staff;
    // The leading items stand before beat 1, so the key in force there is found.
    At(&staff, new StaffItemClef, 0);
    At(&staff, new StaffItemKeySignature(KeyDefinition{}, &staff), 0);
    StaffItem* rest = At(&staff, new StaffItemRest(kQuarter, false, &staff), 1);
    At(&staff, new StaffItemBar(kBarSingle), 2);
    StaffItem* after = At(&staff, new StaffItemRest(kQuarter, false, &staff), 2);

    staff.modifiedTime = 0;
    staff.ChangeKey(KeyDefinition{1, 2, 0, 0});
    EXPECT_NE(staff.modifiedTime, 0u);
    EXPECT_EQ(rest->keyInForce.keySignature, 2) << "the items are read under the new key at once";
    EXPECT_EQ(after->measureNumber, 2);

    staff.modifiedTime = 0;
    staff.ChangeMeter({3, 4, 3, 16});
    EXPECT_NE(staff.modifiedTime, 0u);
    EXPECT_EQ(after->meterInForce, (MeterDefinition{3, 4, 3, 16}));
    EXPECT_EQ(staff.itemCount, 6u);

    staff.modifiedTime = 0;
    staff.ChangeClef(ClefDefinitionForNumber(2));
    EXPECT_NE(staff.modifiedTime, 0u);
}
