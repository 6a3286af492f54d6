// The item base: defaults, the base answers of the operation table,
// navigation over a small chain, flags, copies and labels.

#include "core/items/StaffItem.h"
#include "core/items/signs/StaffItemBar.h"
#include "core/items/signs/StaffItemClef.h"
#include "core/items/signs/StaffItemKeySignature.h"
#include "core/items/signs/StaffItemLabel.h"
#include "core/items/signs/StaffItemTimeSignature.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "platform/graphics/Font.h"
#include "tests/support/GeneratedScore.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>

using namespace CantavoCore;

namespace {

// A plain base item of a given kind, standing in for a note or rest where
// only the kind matters to the walk.
StaffItem* Plain(int16_t kind, int32_t width = 10)
{
    // The object stays a plain base item whatever kind it is given, so its virtual calls give the
    // base answers even with the kind of a note. The callers below hand the pointer to a staff
    // through AppendItem and do not delete it themselves.
    auto* item = new StaffItem;
    item->kind = kind;
    item->width = width;
    return item;
}

} // namespace

TEST(StaffItemBase, DefaultsOfTheDataModel)
{
    StaffItem item;
    EXPECT_EQ(item.beatNumber, 1);
    EXPECT_EQ(item.frameWidth, 8);
    EXPECT_EQ(item.perMille, 1000);
    EXPECT_EQ(item.measureNumber, 1);
    EXPECT_EQ(item.inSegment, 1);
    EXPECT_EQ(item.keyInForce.scale, 1);
    EXPECT_EQ(item.keyInForce.keySignature, 0);
    EXPECT_EQ(item.clefInForce.Value(), 270);
    // The last value is the beat length in 64ths: 16 of them make the quarter-note beat of 4/4,
    // and the third value is the four beats in a bar.
    EXPECT_EQ(item.meterInForce, (MeterDefinition{4, 4, 4, 16}));
    EXPECT_EQ(item.Marks().label, nullptr);
}

TEST(StaffItemBase, BaseAnswersMeanDoesNotApply)
{
    StaffItemBar bar(kBarSingle);
    EXPECT_EQ(bar.GetDurationTicks(), 0);
    EXPECT_EQ(bar.GetVoice(), 1);
    // A bar line is its own chord head and has no next member, so a loop over chord members runs
    // exactly once for it and needs no check of the kind.
    EXPECT_EQ(bar.GetChordHead(), &bar);
    EXPECT_EQ(bar.GetNextInChord(), nullptr);
    EXPECT_EQ(bar.GetPitch(), 0);
    // The bar answers to voice 1 because that is the voice GetVoice gives it. Another voice finds
    // nothing, so a caller must be ready for null.
    EXPECT_EQ(bar.FindChordMemberByVoice(1), &bar);
    EXPECT_EQ(bar.FindChordMemberByVoice(2), nullptr);
    EXPECT_EQ(bar.GetLastTiedNote(), &bar);
    EXPECT_FALSE(bar.IsNoteOrRest());
    // LowerVoiceOf hands its argument back unchanged, while VoiceForInsertion ignores the 3 and
    // answers 1.
    EXPECT_EQ(bar.LowerVoiceOf(5), 5);
    EXPECT_EQ(bar.VoiceForInsertion(3), 1);
    EXPECT_FLOAT_EQ(bar.ScaleByDuration(35), 0.0f);
    // 15120 is a real length, 16 64ths of 945 ticks, and the 0 shows that an item without a
    // duration accepts none of it.
    EXPECT_EQ(bar.ChangeDuration(15120), 0);
    EXPECT_TRUE(bar.IsOrdinaryItem());

    StaffItem base;
    // In 6/8 there are two beats of 24 64ths. At 945 ticks to a 64th a beat lasts 24 * 945 = 22680
    // ticks, so both beat getters draw on the fourth value.
    base.meterInForce = MeterDefinition{6, 8, 2, 24};
    EXPECT_EQ(base.GetBeatTicks(), 24 * 945);
    EXPECT_EQ(base.GetBeatValueIn64ths(), 24);
    MeterDefinition meter;
    base.GetMeter(&meter);
    EXPECT_EQ(meter, base.meterInForce);
    EXPECT_EQ(base.CalculateWidth(), 0);
    // A width other than 0 tells the two possible answers apart: CalculateWidth returns 0 rather
    // than the stored 7, and leaves the 7 in place.
    base.width = 7;
    EXPECT_EQ(base.CalculateWidth(), 0);
    EXPECT_EQ(base.width, 7); // the base does not store
    base.SetDurationCode(0x2003);
    EXPECT_EQ(base.itemCode, 0x2003);
}

TEST(StaffItemBase, BeatNumberHasALowerBoundOnlyThroughTheChecked)
{
    StaffItem item;
    // The item starts on beat 1, so the first round alone could not tell a write of 1 from no
    // write. The unchecked setter leaves 0 behind, and the second round then shows that
    // SetBeatNumber(-4) really stores 1.
    for (int16_t given : {int16_t(0), int16_t(-4)}) {
        item.SetBeatNumber(given);
        EXPECT_EQ(item.beatNumber, 1);
        item.SetBeatNumberUnchecked(given);
        EXPECT_EQ(item.beatNumber, given);
    }
    item.SetBeatNumber(12);
    EXPECT_EQ(item.beatNumber, 12);
}

TEST(StaffItemBase, SelectReportsEarlierStateAndAlwaysMarksTheStaff)
{
    Staff staff;
    StaffItem item;
    // The staff pointer is set by hand and the item is not in the staff's chain. Select needs just
    // this pointer to mark the staff.
    item.staff = &staff;
    EXPECT_FALSE(item.Select());
    EXPECT_TRUE(staff.hasSelection);
    // Clearing the staff's mark while the item stays selected separates the two effects: the
    // second Select returns true, leaves the item's flags alone, and still sets hasSelection
    // again.
    staff.hasSelection = 0;
    const uint32_t flags = item.flags;
    EXPECT_TRUE(item.Select());
    EXPECT_EQ(item.flags, flags);
    EXPECT_TRUE(staff.hasSelection);
    item.MouseUp();
    EXPECT_FALSE(item.flags & kItemSelected);
    EXPECT_EQ(item.FirstSelected(), nullptr);
}

TEST(StaffItemBase, SystemAndPageFlagsResolveAgainstTheRequests)
{
    // A start flag survives only where its own break flag is set, and the break flags stay as they
    // were. In the second row the system break keeps the system start, but the page start goes
    // because no page break asks for it. The last row shows that a page start does not need a
    // system start beside it.
    struct Case {
        uint32_t before, after;
    } cases[] = {
        {kItemSystemStart | kItemPageStart, 0},
        {kItemSystemStart | kItemPageStart | kItemSystemBreak, kItemSystemStart | kItemSystemBreak},
        {kItemSystemStart | kItemPageStart | kItemSystemBreak | kItemPageBreak,
         kItemSystemStart | kItemPageStart | kItemSystemBreak | kItemPageBreak},
        {kItemPageStart | kItemPageBreak, kItemPageStart | kItemPageBreak},
    };
    for (const Case& c : cases) {
        StaffItem item;
        item.flags = c.before;
        item.ResolveFlag16And17();
        EXPECT_EQ(item.flags, c.after);
    }
    StaffItem item;
    item.SetFlag16();
    EXPECT_EQ(item.flags, uint32_t(kItemSystemStart));
    // The item still carries the system start from the call before, so the exact comparison shows
    // that this call adds the page start and drops nothing.
    item.SetFlags16And18();
    EXPECT_EQ(item.flags, uint32_t(kItemSystemStart | kItemPageStart));
}

TEST(StaffItemBase, SetItemTypeLoadsGlyphsOnlyForTheTwoBreathCodes)
{
    StaffItem item;
    // The code is stored as given, and the glyph stays null because 200 loads none.
    item.SetItemType(200);
    EXPECT_EQ(item.itemCode, 200);
    EXPECT_EQ(item.glyph, nullptr);
}

TEST(StaffItemBase, CloneUnlinkedCopiesTheClassAndDropsLinks)
{
    EXPECT_EQ(StaffItem::CloneUnlinked(nullptr), nullptr);
    Staff staff;
    auto* clef = new StaffItemClef(ClefDefinitionForNumber(kClefAlto));
    auto* key = new StaffItemKeySignature(KeyDefinition{1, 2, 0, 0}, &staff);
    auto* meter = new StaffItemTimeSignature;
    auto* bar = new StaffItemBar(kBarEndDouble);
    // The casts give the braced list one element type. Pointers to four different classes would
    // leave the compiler unable to deduce it.
    for (StaffItem* item : {static_cast<StaffItem*>(clef), static_cast<StaffItem*>(key),
                            static_cast<StaffItem*>(meter), static_cast<StaffItem*>(bar)})
        staff.AppendItem(item);
    // Just one of the four items gets a label, so the loop below meets both the labelled and the
    // unlabelled case.
    key->SetLabelText(L"key");
    for (StaffItem* item = staff.firstItem; item; item = item->next) {
        // The copy belongs to the unique_ptr and is deleted at the end of each round. That is
        // sound while the original stays in the staff because the clone has no neighbours to
        // disturb.
        std::unique_ptr<StaffItem> copy(StaffItem::CloneUnlinked(item));
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->kind, item->kind);
        EXPECT_EQ(copy->next, nullptr);
        EXPECT_EQ(copy->previous, nullptr);
        EXPECT_EQ(copy->itemCode, item->itemCode);
        if (item->Marks().label) {
            ASSERT_NE(copy->Marks().label, nullptr);
            // The label must be a second object whose owner is the copy. A shared pointer would be
            // freed once by the copy and again by the original.
            EXPECT_NE(copy->Marks().label, item->Marks().label);
            EXPECT_EQ(copy->Marks().label->owner, copy.get());
            EXPECT_EQ(copy->Marks().label->text, L"key");
        }
    }
    // Key signature, time signature and bar line keep the links in their own copies.
    std::unique_ptr<StaffItem> keyCopy(key->Duplicate());
    // The chain runs clef, key, meter, bar, so these are the neighbours of the original key
    // signature, which do not point back to the copy.
    EXPECT_EQ(keyCopy->previous, clef);
    EXPECT_EQ(keyCopy->next, meter);
    std::unique_ptr<StaffItem> clefCopy(clef->Duplicate());
    // The original clef is followed by the key signature, so null here means that the clef's own
    // Duplicate drops the link, unlike the other two.
    EXPECT_EQ(clefCopy->next, nullptr);
    std::unique_ptr<StaffItem> barCopy(bar->Duplicate());
    EXPECT_EQ(barCopy->previous, meter);
    EXPECT_EQ(barCopy->staff, &staff);
    // The chord head must be the copy itself. A head copied as a plain pointer would still lead to
    // the original bar.
    EXPECT_EQ(barCopy->GetChordHead(), barCopy.get());
    // Copies of linked items must not be mistaken for chain members on deletion.
    keyCopy->next = keyCopy->previous = nullptr;
    barCopy->next = barCopy->previous = nullptr;
}

TEST(StaffItemBase, NavigationOverAChain)
{
    Staff staff;
    // The chain is clef, n1, header, bar1, zero, r1, bar2. The header has a width but is flagged
    // as a system header, and zero has no width, so the walks that skip one or the other give
    // different answers.
    StaffItem* clef = new StaffItemClef;
    StaffItem* n1 = Plain(kStaffItemNote);
    StaffItem* header = Plain(kStaffItemKeySignature, 20);
    header->flags = kItemSystemHeader;
    StaffItem* bar1 = new StaffItemBar(kBarSingle);
    StaffItem* zero = Plain(kStaffItemText, 0);
    StaffItem* r1 = Plain(kStaffItemRest);
    StaffItem* bar2 = new StaffItemBar(kBarSingle);
    for (StaffItem* item : {clef, n1, header, bar1, zero, r1, bar2})
        staff.AppendItem(item);

    EXPECT_EQ(clef->NextNoteOrRest(), n1);
    EXPECT_EQ(n1->NextBar(), bar1);
    EXPECT_EQ(n1->NextBarBeforeNote(), bar1);
    // From the clef the note n1 comes before bar1, which ends the search with null. From n1 itself
    // the search succeeds, because the starting item does not count as a note in the way.
    EXPECT_EQ(clef->NextBarBeforeNote(), nullptr);
    EXPECT_EQ(clef->NextNoteOrRestInMeasure(), n1);
    // The rest r1 lies further on, but bar1 closes the measure first.
    EXPECT_EQ(n1->NextNoteOrRestInMeasure(), nullptr);
    EXPECT_EQ(bar2->PreviousBar(), bar1);
    EXPECT_EQ(r1->PreviousNoteOrRest(), n1);
    // The item zero is passed over in both directions: going back from r1 the walk lands on bar1,
    // and the search forward from zero finds r1.
    EXPECT_EQ(r1->PreviousSpacedItem(), bar1);
    EXPECT_EQ(zero->NextSpacedItem(), r1);
    EXPECT_EQ(bar1->PreviousSpacedItem(), header);
    // The header is wide enough to count as a spaced item in the line above. Its kItemSystemHeader
    // flag is what makes this variant go on to n1.
    EXPECT_EQ(bar1->PreviousSpacedNonHeaderItem(), n1);
    // The question is whether a note or rest comes earlier in the measure, not whether the item is
    // one, so the clef also answers true. For r1 the count starts afresh at bar1.
    EXPECT_TRUE(clef->IsFirstNoteOrRestInMeasure());
    EXPECT_TRUE(n1->IsFirstNoteOrRestInMeasure());
    EXPECT_TRUE(r1->IsFirstNoteOrRestInMeasure());
    // The header between n1 and bar1 does not matter, but r1 between zero and bar2 does.
    EXPECT_TRUE(n1->IsLastBeforeBar());
    EXPECT_FALSE(zero->IsLastBeforeBar());
    // Only a rest follows n1, and a rest is not a note. The backward search in the next line
    // passes r1 and crosses bar1 to reach n1.
    EXPECT_EQ(n1->GetNextNote(), nullptr);
    EXPECT_EQ(bar2->PreviousNote(), n1);
    // Having the kind of a note is not enough here: n1 is a plain base item, and the search passes
    // it by.
    EXPECT_EQ(clef->NextItemWithNotes(), nullptr);
    EXPECT_EQ(clef->FindNextByVoice(1), n1);
    EXPECT_EQ(clef->FindNextByVoice(2), nullptr);

    // This has to stay the last step, since zero, r1 and bar2 may not be used after it. The
    // staff's last item must move back to bar1, or a later append would start from a removed item.
    bar1->DeleteFollowingItems();
    EXPECT_EQ(bar1->next, nullptr);
    EXPECT_EQ(staff.LastItem(), bar1);
}

TEST(StaffItemBase, NextItemOnSameBeat)
{
    Staff staff;
    StaffItem* a = Plain(kStaffItemText, 0);
    a->beatNumber = 3;
    StaffItem* clef = new StaffItemClef;
    clef->beatNumber = 3;
    StaffItem* later = Plain(kStaffItemSymbol);
    later->beatNumber = 4;
    for (StaffItem* item : {a, clef, later})
        staff.AppendItem(item);
    // The item a has no width and does not answer for itself, so the search moves on to the clef
    // on beat 3. It begins with the starting item, which is why the clef finds itself in the next
    // line.
    EXPECT_EQ(a->NextItemOnSameBeat(), clef);
    EXPECT_EQ(clef->NextItemOnSameBeat(), clef);
    EXPECT_EQ(later->NextItemOnSameBeat(), nullptr); // a symbol without width

    StaffItem* negative = Plain(kStaffItemText, 0);
    negative->beatNumber = -2;
    staff.AppendItem(negative);
    // The query also writes: walking on from later, it meets the beat of -2 and corrects it. The
    // check of the beat below depends on this call having run first.
    EXPECT_EQ(later->NextItemOnSameBeat(), nullptr);
    EXPECT_EQ(negative->beatNumber, 0); // a negative beat met on the way is set to 0
}

TEST(StaffItemBase, IntersectsRectUsesTheFrameOriginWithEdges)
{
    StaffItem item;
    item.SetFrame(10, 20, 5, 5);
    // The frame reaches from (10, 20) to (15, 25), but only its origin is tested, with the
    // rectangle's edges included. A rectangle ending exactly at (10, 20) or an empty one placed
    // there hits, while the one from (12, 22) misses although it overlaps the frame.
    struct Case {
        Platform::CGRect rect;
        bool expected;
    } cases[] = {
        {Platform::MakeCGRect(0, 0, 10, 20), true},
        {Platform::MakeCGRect(10, 20, 0, 0), true},
        {Platform::MakeCGRect(11, 0, 50, 50), false},
        {Platform::MakeCGRect(0, 0, 9.9, 50), false},
        {Platform::MakeCGRect(12, 22, 100, 100), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(item.IntersectsRect(c.rect), c.expected);
}

TEST(StaffItemBase, MouseDownHitsTheFrameGrownByFour)
{
    StaffItem item;
    item.SetFrame(100, 50, 10, 20);
    // The frame covers x 100 to 110 and y 50 to 70. Four more on each side gives 96 to 114 and 46
    // to 74, edges included, so 95.9 and 74.1 fall just outside.
    struct Case {
        double x, y;
        bool hit;
    } cases[] = {{96, 46, true}, {114, 74, true}, {95.9, 60, false}, {105, 74.1, false}, {105, 60, true}};
    for (const Case& c : cases)
        EXPECT_EQ(item.MouseDown(c.x, c.y), c.hit) << c.x << "," << c.y;
    EXPECT_TRUE(item.MouseDownAt(Point2D{105, 60}));
}

TEST(StaffItemBase, LabelsAreOwnedCreatedOnDemandAndFreedOnce)
{
    StaffItem item;
    EXPECT_EQ(item.GetLabelKind(), 0u);
    item.SetLabelKind(3); // nothing without a label
    EXPECT_EQ(item.Marks().label, nullptr);
    item.SetLabelText(L"A");
    ASSERT_NE(item.Marks().label, nullptr);
    // An answer other than 0 is planted so that the change of kind can be seen to reset it.
    item.Marks().label->chosenAnswer = 4;
    item.SetLabelKind(3);
    EXPECT_EQ(item.GetLabelKind(), 3u);
    EXPECT_EQ(item.Marks().label->chosenAnswer, 0u);
    item.SetLabelText(L"B");
    EXPECT_EQ(item.Marks().label->text, L"B");
    // Replacing the label frees the old one (the sanitizer build checks that
    // nothing leaks or is freed twice).
    item.SetLabel(new StaffItemLabel(&item));
    // Setting the label the item already owns must not free it, or the item would keep a dangling
    // pointer for DeleteLabel to free again.
    item.SetLabel(item.Marks().label);
    item.DeleteLabel();
    EXPECT_EQ(item.Marks().label, nullptr);
    // With no label left, a second delete does nothing.
    item.DeleteLabel();
}

TEST(StaffItemBase, LabelFontNeedsAStaffAndFallsBackToTheSongs)
{
    StaffItem item;
    EXPECT_EQ(item.GetLabelFont(), nullptr);
    Song song;
    auto* staff = new Staff;
    song.AppendStaff(staff);
    item.staff = staff;
    // Without a label of its own the item reaches the song through its staff and gets the song's
    // label font, 12 points. Once it has a label, that label's font of 16 points takes over.
    const FontRef songFont = item.GetLabelFont();
    ASSERT_NE(songFont, nullptr);
    EXPECT_EQ(songFont->PointSize(), 12);
    EXPECT_EQ(item.GetLabelFont(), song.GetLabelFont());
    item.SetLabelText(L"x");
    EXPECT_EQ(item.GetLabelFont(), item.Marks().label->font);
    EXPECT_EQ(item.GetLabelFont()->PointSize(), 16);
    // The item is declared before the song and so outlives it. Clearing the pointer keeps the
    // item's destructor from seeing a staff whose song is gone.
    item.staff = nullptr;
}

TEST(StaffItemBase, ReportErrorGoesToTheSongAtTheItemsBeat)
{
    StaffItem loose;
    loose.ReportError(5); // nothing without a staff
    Song song;
    auto* staff = new Staff;
    song.AppendStaff(staff);
    StaffItem item;
    item.staff = staff;
    item.beatNumber = 9;
    // Both errors come from beat 9, so they share one entry in errorViews, with the messages in
    // the order reported.
    item.ReportError(17);
    item.ReportError(18);
    ASSERT_EQ(song.errorViews.size(), 1u);
    EXPECT_EQ(song.errorViews[0].beat, 9);
    EXPECT_EQ(song.errorViews[0].messages, (std::vector<uint32_t>{17, 18}));
    item.staff = nullptr;
}

TEST(StaffItemBase, GlyphScaleWithoutAGlyphIsZero)
{
    StaffItem item;
    EXPECT_EQ(item.GetGlyphScale(), 0.0f);
}

// The drawing record's defaults, listed by hand: what an item that never
// made one must read.
TEST(StaffItemMarks, AnItemWithoutARecordReadsTheDefaultsAndAWriteOfOneMakesNone)
{
    // writeDefault stores the value a field has without a record, writeOther stores a different
    // one, and readsOther recognises it. A null writeDefault makes the loop skip the steps that
    // need a write without effect.
    struct Row {
        const char* field;
        std::function<void(StaffItem&)> writeDefault;
        std::function<void(StaffItem&)> writeOther;
        std::function<bool(const StaffItemMarks&)> readsOther;
    };
    const std::vector<Row> rows = {
        {"verticalOffset", [](StaffItem& i) { i.SetMark(&StaffItemMarks::verticalOffset, 0); },
         [](StaffItem& i) { i.SetMark(&StaffItemMarks::verticalOffset, -22); },
         [](const StaffItemMarks& m) { return m.verticalOffset == -22; }},
        {"highlight", [](StaffItem& i) { i.SetMark(&StaffItemMarks::highlight, 0u); },
         [](StaffItem& i) { i.SetMark(&StaffItemMarks::highlight, 1u << 19); },
         [](const StaffItemMarks& m) { return m.highlight == 1u << 19; }},
        {"markBits", [](StaffItem& i) { i.SetMark(&StaffItemMarks::markBits, 0); },
         [](StaffItem& i) { i.SetMark(&StaffItemMarks::markBits, 0x40); },
         [](const StaffItemMarks& m) { return m.markBits == 0x40; }},
        {"labelDrag", [](StaffItem& i) { i.SetMark(&StaffItemMarks::labelDrag, 0); },
         [](StaffItem& i) { i.SetMark(&StaffItemMarks::labelDrag, 1); },
         [](const StaffItemMarks& m) { return m.labelDrag == 1; }},
        {"spacedX", [](StaffItem& i) { i.SetMark(&StaffItemMarks::spacedX, 0.0f); },
         [](StaffItem& i) { i.SetMark(&StaffItemMarks::spacedX, 2.5f); },
         [](const StaffItemMarks& m) { return m.spacedX == 2.5f; }},
        {"spacedY", [](StaffItem& i) { i.SetMark(&StaffItemMarks::spacedY, 0); },
         [](StaffItem& i) { i.SetMark(&StaffItemMarks::spacedY, -7); },
         [](const StaffItemMarks& m) { return m.spacedY == -7; }},
        {"spacedWidth", [](StaffItem& i) { i.SetMark(&StaffItemMarks::spacedWidth, 0); },
         [](StaffItem& i) { i.SetMark(&StaffItemMarks::spacedWidth, 9); },
         [](const StaffItemMarks& m) { return m.spacedWidth == 9; }},
        {"placedByHand", [](StaffItem& i) { i.SetMark(&StaffItemMarks::placedByHand, false); },
         [](StaffItem& i) { i.SetMark(&StaffItemMarks::placedByHand, true); },
         [](const StaffItemMarks& m) { return m.placedByHand; }},
        // A rectangle has no equality: any write of it makes the record.
        {"frameRect", nullptr, [](StaffItem& i) { i.SetMark(&StaffItemMarks::frameRect, Platform::MakeCGRect(1, 2, 3, 4)); },
         [](const StaffItemMarks& m) { return m.frameRect.origin.y == 2 && m.frameRect.size.height == 4; }},
        {"frame", nullptr, [](StaffItem& i) { i.SetFrame(5, 6, 7, 8); },
         [](const StaffItemMarks& m) { return m.frame.origin == (Point2D{5, 6}) && m.frame.corner == (Point2D{12, 14}); }},
    };
    // The fields are compared one by one, the rectangle by its parts. A field added to
    // StaffItemMarks has to be added here too, or a wrong default for it would go unnoticed.
    const auto readsTheDefaults = [](const StaffItemMarks& m) {
        return m.label == nullptr && m.frame.origin == (Point2D{0, 0}) && m.frame.corner == (Point2D{0, 0}) &&
               m.frameRect.origin.x == 0 && m.frameRect.origin.y == 0 && m.frameRect.size.width == 0 &&
               m.frameRect.size.height == 0 && m.verticalOffset == 0 && m.highlight == 0 && m.spacedX == 0 &&
               m.spacedY == 0 && m.spacedWidth == 0 && m.markBits == 0 && m.labelDrag == 0 && !m.placedByHand;
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.field);
        // A new item for each row is needed, because a record made by one field would hide whether
        // the next field makes one.
        StaffItem item;
        EXPECT_FALSE(item.HasMarks());
        EXPECT_TRUE(readsTheDefaults(item.Marks()));
        if (row.writeDefault) {
            // SetMark must compare before it stores: writing the value that is already read leaves
            // the item without a record.
            row.writeDefault(item);
            EXPECT_FALSE(item.HasMarks()) << "a write that changes nothing makes no record";
        }
        row.writeOther(item);
        ASSERT_TRUE(item.HasMarks());
        EXPECT_TRUE(row.readsOther(item.Marks()));
        if (row.writeDefault) {
            // Once made, the record takes every write, the default's too.
            row.writeDefault(item);
            EXPECT_TRUE(item.HasMarks());
            // The whole record is checked, not just the field of this row, so a writeOther that
            // had touched a second field would show up here.
            EXPECT_TRUE(readsTheDefaults(item.Marks()));
        }
    }
}

TEST(StaffItemMarks, CopiesCarryTheRecordAndKeepTheLabelTheirOwn)
{
    Staff staff;
    auto* bar = new StaffItemBar(kBarEndDouble);
    staff.AppendItem(bar);
    // The frame is kept in two forms: frameRect as origin and size, (10, 20) with 30 by 40, and
    // frame as two corners, the far one at (40, 60).
    bar->SetFrame(10, 20, 30, 40);
    bar->EditMarks().markBits = 0x40;
    bar->EditMarks().highlight = 3;
    bar->EditMarks().verticalOffset = -5;
    bar->SetLabelText(L"bar");
    std::unique_ptr<StaffItem> copy(StaffItem::CloneUnlinked(bar));
    ASSERT_TRUE(copy->HasMarks());
    EXPECT_EQ(copy->Marks().frameRect.origin.x, 10);
    EXPECT_EQ(copy->Marks().frameRect.size.height, 40);
    EXPECT_EQ(copy->Marks().frame.corner, (Point2D{40, 60}));
    EXPECT_EQ(copy->Marks().markBits, 0x40);
    EXPECT_EQ(copy->Marks().highlight, 3u);
    EXPECT_EQ(copy->Marks().verticalOffset, -5);
    ASSERT_NE(copy->Marks().label, nullptr);
    EXPECT_NE(copy->Marks().label, bar->Marks().label);
    EXPECT_EQ(copy->Marks().label->text, L"bar");
    // The copy's record is its own: writing one leaves the other as it was.
    copy->EditMarks().markBits = 0;
    EXPECT_EQ(bar->Marks().markBits, 0x40);

    // Copying from an item without a record gives the defaults back, but
    // the label stays the one the item owns.
    StaffItemLabel* const ownLabel = copy->Marks().label;
    StaffItem plain;
    // The source has no record, yet the copy's existing one must be reset, or its old frame and
    // highlight would remain. The label is left out of the copying because it belongs to one item.
    copy->CopyBaseFieldsFrom(plain);
    EXPECT_EQ(copy->Marks().label, ownLabel);
    EXPECT_EQ(copy->Marks().frameRect.origin.x, 0);
    EXPECT_EQ(copy->Marks().highlight, 0u);
    EXPECT_EQ(copy->Marks().verticalOffset, 0);
    // And from one with a record onto one without it, the record is made.
    StaffItem fresh;
    fresh.CopyBaseFieldsFrom(*bar);
    ASSERT_TRUE(fresh.HasMarks());
    EXPECT_EQ(fresh.Marks().markBits, 0x40);
    // Unlike CloneUnlinked, CopyBaseFieldsFrom makes no second label, so the item ends up with
    // none rather than with the pointer that bar owns.
    EXPECT_EQ(fresh.Marks().label, nullptr);
    // The item is detached before it goes out of scope, so that its destructor finds no link to
    // the neighbours or the staff of bar.
    fresh.next = fresh.previous = nullptr;
    fresh.staff = nullptr;
}

// The relayout reads the drawing record but never writes it: a score laid
// out in either view without being drawn makes none for its notes, rests
// and bar lines.
TEST(StaffItemMarks, ARelayoutMakesNoRecordForTheItemsItWalks)
{
    for (const int32_t view : {kPanoramaView, kPageView}) {
        SCOPED_TRACE(view);
        Song song;
        song.layout.onScreen = 0;
        song.layout.viewMode = view;
        TestSupport::FillGeneratedScore(song, 3, 24);
        // The state of each item is noted rather than assumed to be without a record, since the
        // generated score may already have given some items one.
        std::map<const StaffItem*, bool> before;
        size_t without = 0;
        // The outer loop follows the chain and the inner one the chord members, which the chain
        // alone does not reach. For a bar line the inner loop runs once.
        for (Staff* staff : song.staves)
            for (StaffItem* item = staff->firstItem; item; item = item->next)
                for (StaffItem* member = item; member; member = member->GetNextInChord())
                    if (member->kind == kStaffItemNote || member->kind == kStaffItemRest ||
                        member->kind == kStaffItemBar) {
                        before[member] = member->HasMarks();
                        without += member->HasMarks() ? 0 : 1;
                    }
        // If nearly all items had a record beforehand, the comparison below would pass without
        // proving anything.
        ASSERT_GT(without, 20u) << "the score must hold items without a record";
        // Several passes also catch a record that is made only when an existing layout is done
        // again.
        for (int pass = 0; pass < 3; ++pass)
            song.RelayoutAll();
        size_t seen = 0;
        for (Staff* staff : song.staves)
            for (StaffItem* item = staff->firstItem; item; item = item->next)
                for (StaffItem* member = item; member; member = member->GetNextInChord()) {
                    // The relayout may add items, and those were not recorded, so they are
                    // skipped. The stored pointers serve as keys and are not followed.
                    const auto found = before.find(member);
                    if (found == before.end() || (member->kind != kStaffItemNote && member->kind != kStaffItemRest &&
                                                  member->kind != kStaffItemBar))
                        continue;
                    ++seen;
                    EXPECT_EQ(member->HasMarks(), found->second) << "kind " << member->kind;
                }
        // The counts must agree, or recorded items that vanished in the relayout would escape the
        // check without a failure.
        EXPECT_EQ(seen, before.size());
    }
}
