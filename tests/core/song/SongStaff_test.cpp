// The song, staff and beat table services that score items rely on.

#include "core/music/KeyArithmetic.h"
#include "core/music/Pitch.h"
#include "core/items/notes/StaffItemNote.h"
#include "core/items/rests/StaffItemRest.h"
#include "core/items/signs/StaffItemBar.h"
#include "core/items/signs/StaffItemClef.h"
#include "core/items/signs/StaffItemKeySignature.h"
#include "core/items/signs/StaffItemLabel.h"
#include "core/items/signs/StaffItemTimeSignature.h"
#include "core/song/BeatTable.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeHub.h"
#include "tests/support/RecordingHub.h"

#include <gtest/gtest.h>

#include <memory>

using namespace CantavoCore;

// These tests drive beat tables, songs and staves through direct field writes and public calls,
// then compare the results with values worked out by hand. The first groups cover beat positions
// and widths, then the lookup of systems and pages, the spacing of a measure, and labels and
// selection. The later ones build chains of items on staves to check searches by position and
// beat, the making of items from a kind and a code, and the accidental table that notes read. Most
// scores are built by hand without a timing pass, so a test sets the beats, positions and keys it
// needs before it asks. Where redraw requests matter, a recording hub is installed first and its
// calls are counted.
TEST(BeatTable, WidthFactorShiftsTheLaterBeats)
{
    BeatTable table(nullptr);
    // The records must exist before the loop writes to them by index; beat n is record n, so index
    // 6 has to be there.
    table.EnsureBeats(6);
    for (int beat = 1; beat <= 6; ++beat)
        table.records[static_cast<size_t>(beat)].x = 100 * beat;
    table.SetBeatWidthFactor(2, 1500); // beat 2 is 100 wide: +50 for the later beats
    // Entry 0 only pads the array so that the index is the beat; the loop starts at 1.
    const int expected[] = {0, 100, 200, 350, 450, 550, 650};
    for (int beat = 1; beat <= 6; ++beat)
        EXPECT_EQ(table.GetBeatPosition(beat), expected[beat]) << beat;
    EXPECT_EQ(table.GetBeatWidthFactor(2), 1500);
    // The same factor again changes nothing; a new factor scales the width
    // the beat has now (150), so 1000 leaves it as it is.
    table.SetBeatWidthFactor(2, 1500);
    EXPECT_EQ(table.GetBeatPosition(3), 350);
    table.SetBeatWidthFactor(2, 1000);
    EXPECT_EQ(table.GetBeatPosition(3), 350);
    // The beat is still 150 wide, so 500 halves it to 75, and beat 3 moves to 200 + 75 = 275.
    table.SetBeatWidthFactor(2, 500);
    EXPECT_EQ(table.GetBeatPosition(3), 275);
}

TEST(BeatTable, GrowsOnDemandAndExtrapolatesPositions)
{
    BeatTable table(nullptr);
    // Beat 0 and negative beats all stand at position 0 instead of indexing before the table.
    EXPECT_EQ(table.GetBeatPosition(0), 0);
    EXPECT_EQ(table.GetBeatPosition(-3), 0);
    // Taken before the next query, so that the expected value counts from the last record the
    // table held before it was asked past its end.
    const int last = static_cast<int>(table.records.size()) - 1;
    // Each beat past the last record adds 35 to that record's position, so four beats past it adds
    // 140.
    EXPECT_EQ(table.GetBeatPosition(last + 4), table.records[last].x + 35 * 4);
    EXPECT_EQ(table.GetBeatWidthFactor(40), 1000);
    // Asking for beat 40 must leave at least records 0 to 41, that is, the beat itself and the one
    // after it.
    EXPECT_GE(table.records.size(), 42u);
    table.SetBeatWidthFactor(32766, 900); // past the limit of 16-bit beats: ignored safely
    EXPECT_EQ(table.GetBeatWidthFactor(-1), 1000);
}

TEST(SongSystems, SystemForPositionHeightAndMargin)
{
    Song song;
    // With no starts listed, any position falls in system 0.
    EXPECT_EQ(song.FindSystemForPosition(500), 0);
    // The last start closes the music and opens no system, so four starts make three systems, 0 to
    // 2. Only two heights are given, which leaves system 2 without one.
    song.layout.systemStarts = {0, 300, 600, 900};
    song.layout.systemHeights = {180, 200};
    struct Case {
        int32_t x, system;
    } cases[] = {{-1, 0}, {0, 0}, {299, 0}, {300, 1}, {899, 2}, {900, 2}, {5000, 2}};  // 900 ends the music
    for (const Case& c : cases)
        EXPECT_EQ(song.FindSystemForPosition(c.x), c.system) << c.x;
    EXPECT_EQ(song.GetSystemHeight(1), 200);
    // A system without a listed height, whether past the list or negative, gets the default of
    // 250.
    EXPECT_EQ(song.GetSystemHeight(2), 250);
    EXPECT_EQ(song.GetSystemHeight(-1), 250);
    // Both margins scale by 0.144: 500 becomes 72 for system 0, and 250 becomes 36 for the later
    // ones.
    song.layout.firstSystemLeftMargin = 500;
    song.layout.systemLeftMargin = 250;
    EXPECT_EQ(song.GetSystemLeftMargin(0), 72);
    EXPECT_EQ(song.GetSystemLeftMargin(3), 36);
    song.layout.pageFirstSystems = {0, 2};
    // Page numbers count from 1 while systems count from 0, so page 2 reads entry 1 of the list,
    // which is system 2.
    song.layout.currentPage = 2;
    EXPECT_FLOAT_EQ(song.GetCurrentPageTop(), 180) << "page 2's first system stands where page 1's does";
    EXPECT_EQ(song.GetCurrentPageFirstSystem(), 2);
    // Page 0 does not exist. Asking for the page top corrects the stored page to 1, so this getter
    // writes to the layout; the last check sees that change.
    song.layout.currentPage = 0;
    EXPECT_FLOAT_EQ(song.GetCurrentPageTop(), 180) << "page 1's top is its first system's advance";
    EXPECT_EQ(song.layout.currentPage, 1);
}

// The span runs from the beat after the first bar to the second bar's own beat, both included.
TEST(SongSpacing, MeasureSpacingFromTheBeatAfterThePreviousBar)
{
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed(&bridge);
    Song song;
    song.layout.onScreen = 1;
    StaffItemBar first(kBarSingle);
    // A negative beat is raised to 0 in the bar itself, not just in the calculation, so the span
    // starts at beat 1.
    first.beatNumber = -2;
    StaffItemBar second(kBarSingle);
    second.beatNumber = 3;
    song.ApplyMeasureSpacing(&first, &second, 800);
    EXPECT_EQ(first.beatNumber, 0);
    EXPECT_EQ(song.beatTable->GetBeatWidthFactor(0), 1000);
    for (int beat = 1; beat <= 3; ++beat)
        EXPECT_EQ(song.beatTable->GetBeatWidthFactor(beat), 800);
    // The factor stops at the second bar's beat 3; beat 4 keeps the default of 1000, as beat 0
    // does.
    EXPECT_EQ(song.beatTable->GetBeatWidthFactor(4), 1000);
    EXPECT_GE(bridge.CountOf("NotationViewRequestRedraw"), 1u);

    Song hidden;
    hidden.layout.onScreen = 0;
    // A fresh hub starts its count at zero, so the redraw requested for the visible song cannot
    // show up in the check for the hidden one.
    TestSupport::RecordingHub quiet;
    ScopedBridgeHub installedQuiet(&quiet);
    // Without a previous bar the span starts at beat 1. The factors are still stored for a song
    // that is off screen; only the redraw request is left out.
    hidden.ApplyMeasureSpacing(nullptr, &second, 1200);
    EXPECT_EQ(hidden.beatTable->GetBeatWidthFactor(1), 1200);
    EXPECT_EQ(quiet.CountOf("NotationViewRequestRedraw"), 0u);
}

TEST(SongLabels, CollectsTheLabelTextsOfEveryStaff)
{
    Song song;
    auto* a = new Staff;
    auto* b = new Staff;
    song.AppendStaff(a);
    song.AppendStaff(b);
    auto* bar = new StaffItemBar(kBarSingle);
    a->AppendItem(bar);
    bar->SetLabelText(L"one");
    bar->Marks().label->kind = 1;
    // A bar without a label must add nothing to the result, not even an empty string.
    a->AppendItem(new StaffItemBar(kBarSingle));
    auto* clef = new StaffItemClef;
    b->AppendItem(clef);
    clef->SetLabelText(L"two");
    clef->Marks().label->kind = 2;
    // The caller owns the returned vector, hence the unique_ptr.
    std::unique_ptr<std::vector<std::wstring>> texts(song.CollectLabelTexts());
    // The texts follow the order of the staves in the song.
    EXPECT_EQ(*texts, (std::vector<std::wstring>{L"one", L"two"}));

    bar->Select();
    EXPECT_TRUE(a->hasSelection);
    // Cleared here so that the last check proves that deselecting, and not the earlier setup,
    // marked the song as changed.
    song.changed = 0;
    song.DeselectStaffItems();
    EXPECT_FALSE(bar->flags & kItemSelected);
    EXPECT_FALSE(a->hasSelection);
    EXPECT_TRUE(song.changed);
}

TEST(StaffQueries, StaffBelowVisibleBarsAndCorrespondingBars)
{
    Song song;
    auto* top = new Staff;
    top->yPosition = 100;
    auto* middle = new Staff;
    middle->yPosition = 250;
    auto* bottom = new Staff;
    bottom->yPosition = 400;
    // Appended out of vertical order on purpose: the staff below is found by yPosition, not by the
    // place in the song's list.
    song.AppendStaff(bottom);
    song.AppendStaff(top);
    song.AppendStaff(middle);
    EXPECT_EQ(top->GetStaffBelow(), middle);
    EXPECT_EQ(middle->GetStaffBelow(), bottom);
    EXPECT_EQ(bottom->GetStaffBelow(), nullptr);
    // A staff that belongs to no song has no neighbours to search, so the answer is null.
    Staff loose;
    EXPECT_EQ(loose.GetStaffBelow(), nullptr);

    auto* clef = new StaffItemClef;
    clef->layoutX = 0;
    auto* bar1 = new StaffItemBar(kBarSingle);
    bar1->layoutX = 200;
    bar1->beatNumber = 5;
    auto* meter = new StaffItemTimeSignature;
    meter->layoutX = 300;
    auto* bar2 = new StaffItemBar(kBarEndDouble);
    bar2->layoutX = 400;
    bar2->beatNumber = 9;
    // Hidden, so the position lookup below must pass it over, while the lookup by beat must still
    // find it.
    bar2->flags |= kItemHidden;
    for (StaffItem* item : {static_cast<StaffItem*>(clef), static_cast<StaffItem*>(bar1),
                            static_cast<StaffItem*>(meter), static_cast<StaffItem*>(bar2)})
        middle->AppendItem(item);
    // Only an exact match with a bar that is shown counts: 200 is a visible bar, 300 a time
    // signature, 400 the hidden bar, 0 the clef, and nothing stands at 250 or 900.
    struct Case {
        int32_t x;
        bool visible;
    } cases[] = {{200, true}, {300, false}, {400, false}, {250, false}, {0, false}, {900, false}};
    for (const Case& c : cases)
        EXPECT_EQ(middle->HasVisibleBarAtX(c.x), c.visible) << c.x;

    StaffItemBar other(kBarSingle);
    other.beatNumber = 9;
    // The match goes by beat and offset, so a single bar finds the end double bar on beat 9.
    EXPECT_EQ(middle->FindCorrespondingBar(&other), bar2);
    // The beat still agrees, but the offset within it no longer does, which is enough to refuse
    // the match.
    other.beatOffset = 945;
    EXPECT_EQ(middle->FindCorrespondingBar(&other), nullptr);
    other.beatNumber = 6;
    EXPECT_EQ(middle->FindCorrespondingBar(&other), nullptr);
}

TEST(StaffItems, CreateItemByKindAndCode)
{
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed(&bridge);
    Song song;
    // Ratio, key and meter are set before any item is made, because new items take them over from
    // the song's input state and the staff.
    song.input.entryTupletRatio = RhythmWord{3, 2};
    Staff staff(&song);
    staff.key = KeyDefinition{1, 2, 0, 0};
    staff.meter = MeterDefinition{3, 4, 3, 16};
    staff.clef = ClefDefinitionForNumber(kClefBass);
    // A note code carries flags above its base value: 0x2000 asks for a dot, 0x4000 for a double
    // dot and 0x10 for a stem direction. With the flags removed, 35 gives type 3 and 37 gives type
    // 5. A double dot is granted at 37 but dropped at 38, and a single dot wins when both are set.
    struct Case {
        const char* what;
        int kind, code;
        bool made;
        int type;          // duration type of a note or rest
        bool dot, doubleDot;
        uint16_t clef;     // clef value for a clef, bar type for a bar line
    } cases[] = {
        {"dotted quarter", kStaffItemNote, 0x2000 | 35, true, 3, true, false, 0},
        {"double dot dropped on a thirty-second", kStaffItemNote, 0x4000 | 38, true, 6, false, false, 0},
        {"double-dotted sixteenth", kStaffItemNote, 0x4000 | 37, true, 5, false, true, 0},
        {"dot wins over a double dot", kStaffItemNote, 0x6000 | 34, true, 2, true, false, 0},
        {"code 40 is a breve", kStaffItemNote, 40, true, 0, false, false, 0},
        {"an unknown note code is a whole", kStaffItemNote, 7, true, 1, false, false, 0},
        {"stem bit is not part of the code", kStaffItemNote, 0x10 | 35, true, 3, false, false, 0},
        {"whole-measure rest", kStaffItemRest, 191, true, 9, false, false, 0},
        {"code 186 is a whole rest", kStaffItemRest, 186, true, 1, false, false, 0},
        {"a rest's granted double dot is one dot", kStaffItemRest, 0x4000 | 179, true, 3, true, false, 0},
        {"a rest's refused double dot", kStaffItemRest, 0x4000 | 183, true, 7, false, false, 0},
        {"bass clef from the code", kStaffItemClef, 2, true, 0, false, false, ClefDefinition{2, 2}.Value()},
        {"treble clef from the code", kStaffItemClef, 1, true, 0, false, false, ClefDefinition{14, 1}.Value()},
        {"clef 7", kStaffItemClef, 7, true, 0, false, false, ClefDefinition{7, 7}.Value()},
        {"clef 12", kStaffItemClef, 12, true, 0, false, false, ClefDefinition{2, 12}.Value()},
        {"key signature", kStaffItemKeySignature, 0, true, 0, false, false, 0},
        {"time signature", kStaffItemTimeSignature, 0, true, 0, false, false, 0},
        {"bar line", kStaffItemBar, 166, true, 0, false, false, 166},
        {"unknown bar type", kStaffItemBar, 3, true, 0, false, false, kBarSingle},
        {"symbol", kStaffItemSymbol, 5, true, 0, false, false, 0},
        {"performance direction", kStaffItemPerformanceDirection, 3, true, 0, false, false, 0},
        {"kind 0", 0, 0, false, 0, false, false, 0},
        {"kind 6", 6, 0, false, 0, false, false, 0},
        {"kind 7", 7, 0, false, 0, false, false, 0},
        {"kind 10", 10, 0, false, 0, false, false, 0},
        {"kind 13", 13, 0, false, 0, false, false, 0},
        {"kind 15", 15, 0, false, 0, false, false, 0},
    };
    for (const Case& c : cases) {
        // The item is not linked into the staff, so the test owns it and frees it at the end of
        // each round.
        std::unique_ptr<StaffItem> item(staff.CreateItem(c.kind, c.code, 180));
        // This must be an ASSERT: it ends the test when an expected item is missing, or when an
        // unknown kind yields one.
        ASSERT_EQ(item != nullptr, c.made) << c.what;
        if (!item)
            continue;
        EXPECT_EQ(item->kind, c.kind) << c.what;
        EXPECT_EQ(item->staff, &staff) << c.what;
        EXPECT_EQ(item->next, nullptr) << c.what;
        EXPECT_EQ(staff.firstItem, nullptr) << "made items are not linked: " << c.what;
        if (c.kind == kStaffItemNote) {
            auto* note = static_cast<StaffItemNote*>(item.get());
            EXPECT_EQ(note->durationType, c.type) << c.what;
            EXPECT_EQ(note->dotted, c.dot) << c.what;
            EXPECT_EQ(note->doubleDotted, c.doubleDot) << c.what;
            RhythmWord ratio;
            note->GetTupletRatio(&ratio);
            EXPECT_EQ(ratio, (RhythmWord{3, 2})) << c.what;
            // The staff has no key signature item here, so the key in force on the note comes from
            // the staff's own key of two sharps.
            EXPECT_EQ(note->keyInForce.keySignature, 2) << c.what;
            EXPECT_EQ(note->meterInForce.beatsPerMeasure, 3) << c.what;
            if (c.code & 0x10) {
                EXPECT_EQ(note->GetStemDirection(), 1) << c.what;
            }
        } else if (c.kind == kStaffItemRest) {
            auto* rest = static_cast<StaffItemRest*>(item.get());
            EXPECT_EQ(rest->durationType, c.type) << c.what;
            // A rest shows a granted double dot as one dot, so the single dot is the field to
            // check here.
            EXPECT_EQ(rest->dotted, c.dot) << c.what;
            EXPECT_EQ(rest->meterInForce.beatsPerMeasure, 3) << c.what;
        } else if (c.kind == kStaffItemClef) {
            ClefDefinition clef;
            item->GetClef(&clef);
            // The clef follows the code and not the staff's bass clef: code 1 gives treble even on
            // this staff.
            EXPECT_EQ(clef.Value(), c.clef) << c.what;
        } else if (c.kind == kStaffItemKeySignature) {
            KeyDefinition key;
            item->GetKey(&key);
            EXPECT_EQ(key.keySignature, 2) << c.what;
        } else if (c.kind == kStaffItemTimeSignature) {
            MeterDefinition meter;
            item->GetMeter(&meter);
            EXPECT_EQ(meter.beatsPerMeasure, 3) << c.what;
        } else if (c.kind == kStaffItemBar) {
            // For bars the clef column holds the expected bar type: 166 is kept, and the unknown 3
            // falls back to a single bar.
            EXPECT_EQ(item->itemCode, c.clef) << c.what;
        }
    }
}

TEST(StaffItems, DeletedClefAndKeyAreForgotten)
{
    Staff staff;
    auto* clef = new StaffItemClef;
    auto* key = new StaffItemKeySignature(KeyDefinition{}, &staff);
    staff.AppendItem(clef);
    staff.AppendItem(key);
    // The staff keeps these pointers beside its item chain, so they have to be cleared when the
    // items they name go away.
    staff.clefItem = clef;
    staff.keyItem = key;
    StaffItemClef stranger;
    // Forgetting a clef that is not the remembered one must leave the pointer alone.
    staff.ForgetClefItem(&stranger);
    EXPECT_EQ(staff.clefItem, clef);
    // Emptying the chain must also clear both remembered pointers, or they would still name items
    // the staff no longer holds.
    staff.ClearItems();
    EXPECT_EQ(staff.clefItem, nullptr);
    EXPECT_EQ(staff.keyItem, nullptr);
    EXPECT_EQ(staff.firstItem, nullptr);
}

TEST(StaffAccidentals, ResetFromTheKeySignatureAndSetPerStep)
{
    Staff staff;
    staff.key = KeyDefinition{1, 2, 0, 0}; // D major: F and C sharp
    // A marker value that a reset would overwrite if its loop began at entry 0 instead of 1.
    staff.accidentalState[0] = 9;
    staff.ResetAccidentalState();
    // Entry n is diatonic step n: 1 the lowest A, 3 its C, 6 its F, 24 middle C.
    EXPECT_EQ(staff.accidentalState.size(), 56u);
    EXPECT_EQ(staff.accidentalState[0], 9) << "entry 0 stands for no step and is left alone";
    EXPECT_EQ(staff.accidentalState[1], 0);
    EXPECT_EQ(staff.accidentalState[3], 2);
    EXPECT_EQ(staff.accidentalState[6], 2);
    EXPECT_EQ(staff.accidentalState[24], 2);
    EXPECT_EQ(staff.accidentalState[25], 0);
    // Step 55 has letter (55 - 1) % 7 = 5, which is F when A is 0, so the F sharp reaches the last
    // entry too.
    EXPECT_EQ(staff.accidentalState[55], 2); // the highest F
    for (size_t step = 1; step < staff.accidentalState.size(); ++step) {
        const int letter = static_cast<int>((step - 1) % 7);
        EXPECT_EQ(staff.accidentalState[step], KeySignatureAccidentalForLetter(&staff.key, letter));
    }
    // A key signature item in force wins over the staff's own key.
    auto* item = new StaffItemKeySignature(KeyDefinition{1, 8 + 1, 0, 0}, &staff);
    staff.AppendItem(item);
    staff.keyItem = item;
    // The table does not follow a change of key by itself; it holds the old sharps until it is
    // reset.
    staff.ResetAccidentalState();
    EXPECT_EQ(staff.accidentalState[2], 3); // B flat
    EXPECT_EQ(staff.accidentalState[1], 0);

    staff.SetAccidentalState(180, 7); // middle C: step 24
    EXPECT_EQ(staff.accidentalState[24], 7);
    EXPECT_EQ(staff.accidentalState[PitchLetterIndex(180)], 7);
    // A full copy of the table, so that a stray write to any entry by the two calls below would
    // show.
    const auto before = staff.accidentalState;
    staff.SetAccidentalState(0, 3); // no pitch: nothing
    staff.SetAccidentalState(100000, 3);
    EXPECT_EQ(staff.accidentalState, before);
}

// An accidental lasts until the next bar line: drawing the bar puts the table back to the key
// signature.
TEST(StaffAccidentals, BarLineDrawingResetsThem)
{
    Staff staff;
    staff.key = KeyDefinition{1, 0, 0, 0};
    staff.ResetAccidentalState();
    // The key has no sharps or flats, so entry 24 is 0 after the reset, and 7 can only have come
    // from this call.
    staff.SetAccidentalState(180, 7);
    StaffItemBar bar(kBarSingle);
    // The bar is not linked into the staff; the staff passed to Draw is the one whose table is
    // reset.
    bar.Draw(nullptr, 0, &staff);
    EXPECT_EQ(staff.accidentalState[24], 0);
}

TEST(StaffAccidentals, NotesReadTheStaffsTableByTheirOwnStep)
{
    // D major: C sharp and F sharp are in force, so a note shows a sign only
    // where it leaves the key; the note reads the staff's table as it stands.
    Song song;
    auto* staff = new Staff;
    song.AppendStaff(staff);
    staff->key = KeyDefinition{1, 2, 0, 0};
    // The notes below read this table, so it has to be filled from the key first.
    staff->ResetAccidentalState();
    // With C sharp in force, pitch 181 agrees with the key and needs no sign, while 180, the plain
    // middle C, leaves it and gets sign 1.
    struct Case {
        int pitch;
        int sign;
    } cases[] = {{181, 0}, {204, 0}, {180, 1}, {203, 1}, {188, 0}, {189, 2}, {227, 0}};
    for (const Case& c : cases) {
        StaffItemNote note(3, c.pitch, 3, staff);
        // Gives the note its own copy of the table; the accidental decision after it rests on that
        // copy.
        note.SetGeometryForChord(staff->accidentalState);
        // The note stores the table in packed form, so it is unpacked to check that no entry was
        // lost.
        EXPECT_EQ(note.accidentalState.Unpacked(), staff->accidentalState);
        EXPECT_EQ(note.NeedsAccidental(nullptr), c.sign) << c.pitch;
    }
}
