// Copies of whole staves and the settings that apply to a whole staff.

#include "core/items/notes/StaffItemNote.h"
#include "core/items/rests/StaffItemRest.h"
#include "core/items/signs/StaffItemBar.h"
#include "core/items/text/TextItem.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeHub.h"
#include "tests/support/ChainChecker.h"
#include "tests/support/RecordingHub.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

using namespace CantavoCore;
using TestSupport::ChainFault;

namespace {

// Copies whole staves and their selected items, and applies settings to a whole staff, then
// compares the result with the source field by field and item by item. Each test starts from a
// TwoSongs, whose one staff stands in song while other serves as the target of clones. Items go in
// with AppendItem, the operation runs, and Pitches and ChainFault then read the chains of copy and
// source. The source is read again after a change to the copy, because a shared item would show up
// there.
struct TwoSongs {
    TestSupport::RecordingHub bridge;
    // Members are built in this order and destroyed in reverse: the hub must exist before its
    // address is taken here, and the songs declared after it are destroyed while both are still
    // alive.
    ScopedBridgeHub installed{&bridge};
    Song song;
    Song other;
    Staff* staff = nullptr;

    TwoSongs()
    {
        staff = new Staff(&song);
        song.AppendStaff(staff);
    }
    // The note is a bare allocation; each caller hands it to a staff or a chord at once.
    StaffItemNote* Note(int pitch = 180) { return new StaffItemNote(3, pitch, 3, staff); }
};

// Follows next only, so a chord gives just the pitch of its head, and an item that is not a note
// gives -1. A chord of 180 and 196, a bar line and a note of 200 read as 180, -1, 200.
std::vector<int32_t> Pitches(const Staff& staff)
{
    std::vector<int32_t> out;
    for (StaffItem* item = staff.firstItem; item; item = item->next)
        out.push_back(item->kind == kStaffItemNote ? item->GetPitch() : -1);
    return out;
}

} // namespace

// Every copied field of the source, and the fields a copy leaves at the
// constructor's values; each is given a value no constructor gives.
#define MELVANE_COPIED_FIELDS(X)                                                                                      \
    X(options, 0x93u) X(beatCount, 17) X(showMeasureNumbers, 1) X(midiChannel, 9) X(currentItemType, 44u)          \
    X(textFontSize, 21) X(keptSettingC, 5) X(labelFontSize, 30) X(labelStyle, 348) X(repeatLabel, 1)                 \
    X(showLyricLines, 1) X(flags, kStaffStudent | kStaffGuided) X(connections, 0x108u) X(rangeMode, 1)               \
    X(hasSelection, 1) X(hideTextControls, 1) X(inSegment, 0) X(insertionIndex, 2u) X(instrument, 41)                \
    X(drawInSegment, 1) X(voiceLock, 1) X(lyricBaseline, 22.5f) X(lyricLineCount, 2) X(contentEnd, 640)             \
    X(soundOn, 0) X(firstBeatInMeasure, 3u) X(pickupRemainder, 945u) X(keptSettingE, 8u) X(layoutWidth, 777)        \
    X(volume, 64) X(yPosition, 260) X(staffId, 6) X(keptSettingF, 348) X(vocalStyle, 1) X(highestVoice, 3)          \
    X(soundSuspended, 1) X(transposition, -12) X(stashedHiddenFlags, 5)

// The values here only spoil the source: the check ignores them and compares the clone with a
// newly built staff, so a field that was copied by mistake shows up as a difference.
#define MELVANE_KEPT_FIELDS(X)                                                                                        \
    X(keptSettingA, 0) X(keptSettingB, 1) X(barConnection, 2) X(startsInSegment, 0) X(centerLyrics, 0)              \
    X(modifiedTime, 123456u) X(firstDrawnBeat, 9) X(textSelection, 1) X(labelling, 3) X(currentVoice, 4)           \
    X(lastDrawnBeat, 33) X(systemBreakCount, 2u) X(lyricLineSpacing, 20) X(notationType, 4u) X(timingWork, 7u)     \
    X(textDragLock, 1)

// The two lists are expanded once to set the source and once to check the clone, so a field added
// to a list is both set and compared.
TEST(StaffCopies, ACloneEqualsItsSourceOnEveryCopiedField)
{
    TwoSongs s;
    Staff& source = *s.staff;
#define SET_FIELD(field, value) source.field = value;
    MELVANE_COPIED_FIELDS(SET_FIELD)
    MELVANE_KEPT_FIELDS(SET_FIELD)
#undef SET_FIELD
    KeyDefinition dFlat;
    dFlat.keySignature = 13;
    source.key = dFlat;
    source.BuildKeySpelling(dFlat);
    // Written by hand after the key's tables are built, so the table comparison below also covers
    // an entry that was set directly.
    source.spelling[4] = 12;
    source.clef = ClefDefinition{2, 2};
    source.meter = MeterDefinition{6, 8, 2, 24};
    source.accidentalState[9] = 3;
    source.label = L"Violin";
    source.partName = L"Part 1";
    source.origin = Point2D{3, 400};
    source.labelFont = ItemServices::SystemFont(19);
    // Any staff would do as a guide; the clone must end up with none, just as it loses the part
    // name.
    source.guideStaff = &source;
    source.AppendItem(s.Note());
    source.AppendItem(new StaffItemBar(kBarSingle));

    // Supplies the constructor's values for the kept fields. It is built for the same song as the
    // clone, so that the song makes no difference between them.
    Staff fresh(&s.other);
    // The clone names the other song as its own but is not appended to it, so the test owns and
    // frees it.
    std::unique_ptr<Staff> clone(source.Clone(&s.other));
    EXPECT_EQ(clone->song, &s.other);
#define COPIED(field, value) EXPECT_EQ(clone->field, source.field) << #field;
    MELVANE_COPIED_FIELDS(COPIED)
#undef COPIED
#define KEPT(field, value) EXPECT_EQ(clone->field, fresh.field) << #field << " keeps the constructor's value";
    MELVANE_KEPT_FIELDS(KEPT)
#undef KEPT
    EXPECT_TRUE(std::equal(std::begin(source.spelling), std::end(source.spelling), std::begin(clone->spelling)));
    EXPECT_TRUE(std::equal(std::begin(source.keySpelling), std::end(source.keySpelling), std::begin(clone->keySpelling)));
    EXPECT_EQ(clone->key, source.key);
    EXPECT_EQ(clone->clef.Value(), source.clef.Value());
    EXPECT_EQ(clone->meter, source.meter);
    EXPECT_EQ(clone->accidentalState, source.accidentalState);
    EXPECT_EQ(clone->label, L"Violin");
    EXPECT_FLOAT_EQ(clone->origin.y, 400);
    EXPECT_EQ(clone->labelFont, source.labelFont) << "the label font is shared";
    EXPECT_EQ(clone->partName, L"");
    EXPECT_EQ(clone->guideStaff, nullptr);
    EXPECT_NE(clone->textFont, nullptr);
    // Two items were appended, a note and a bar line, and the copied insertion index of 2 stands
    // beside that count.
    EXPECT_EQ(clone->itemCount, 2u) << "the count of its own chain";
    EXPECT_EQ(clone->insertionIndex, 2u);
    EXPECT_EQ(ChainFault(*clone), "");
    EXPECT_EQ(ChainFault(source), "");
}

TEST(StaffCopies, ACloneOwnsItsItems)
{
    TwoSongs s;
    StaffItemNote* chord = s.Note(180);
    // The second note hangs under the first and does not count as an item, which is why the staff
    // holds three items and not four.
    chord->AddToChord(s.Note(196));
    s.staff->AppendItem(chord);
    s.staff->AppendItem(new StaffItemBar(kBarSingle));
    s.staff->AppendItem(s.Note(200));
    // The mark belongs to the song, not to the staff, so Clone has to set it in the song it is
    // given, and on the copy instead of the original.
    s.song.selection.copiedItemsMark = s.staff->lastItem;
    auto* text = new TextItem(s.staff);
    text->line = 2;
    s.staff->InsertTextItemAfter(nullptr, text);

    std::unique_ptr<Staff> clone(s.staff->Clone(&s.other));
    ASSERT_EQ(clone->itemCount, 3u);
    EXPECT_NE(clone->firstItem, chord);
    EXPECT_EQ(clone->firstItem->CountNotesInChord(), 2) << "chord members are copied";
    EXPECT_NE(clone->firstItem->GetNextInChord(), chord->GetNextInChord());
    EXPECT_EQ(clone->firstItem->GetNextInChord()->staff, clone.get());
    EXPECT_EQ(s.other.selection.copiedItemsMark, clone->lastItem) << "the copy of the marked item is marked";
    ASSERT_NE(clone->firstTextItem, nullptr);
    EXPECT_NE(clone->firstTextItem, text);
    EXPECT_EQ(clone->firstTextItem->line, 2);
    EXPECT_EQ(clone->firstTextItem->staff, clone.get());

    // Takes an item out of the clone alone; a chain that shared items with the source would now
    // damage the source too.
    clone->DeleteItem(clone->lastItem);
    EXPECT_EQ(s.staff->itemCount, 3u) << "the source keeps its items";
    EXPECT_EQ(Pitches(*s.staff), (std::vector<int32_t>{180, -1, 200}));
    EXPECT_EQ(ChainFault(*clone), "");
    EXPECT_EQ(ChainFault(*s.staff), "");
}

TEST(StaffCopies, CopyingMusicKeepsTheTargetsInsertionIndex)
{
    TwoSongs s;
    for (int i = 0; i < 4; ++i)
        s.staff->AppendItem(s.Note());
    auto* target = new Staff(&s.song);
    s.song.AppendStaff(target);
    // This bar line is replaced, not added to: the target ends with the source's 4 items and not
    // with 5.
    target->AppendItem(new StaffItemBar(kBarSingle));
    target->insertionIndex = 1;
    target->lyricLineSpacing = 20;
    target->CopyMusicItems(*s.staff);
    EXPECT_EQ(target->itemCount, 4u);
    EXPECT_EQ(target->insertionIndex, 1u);
    EXPECT_EQ(ChainFault(*target), "");

    // Copying from an empty staff gives an empty chain.
    Staff empty(&s.song);
    target->CopyItems(empty);
    EXPECT_EQ(target->firstItem, nullptr);
    EXPECT_EQ(target->itemCount, 0u);
    EXPECT_EQ(ChainFault(*target), "");
}

TEST(StaffCopies, SelectedItemsAsADeselectedChain)
{
    TwoSongs s;
    // With nothing selected the result is null, not an empty staff or item.
    EXPECT_EQ(s.staff->CloneSelectedItemsDeselected(), nullptr);
    std::vector<StaffItem*> selected;
    for (int pitch : {180, 190, 200, 210}) {
        StaffItemNote* note = s.Note(pitch);
        s.staff->AppendItem(note);
        if (pitch != 190) {
            note->Select();
            selected.push_back(note);
        }
    }
    // The unselected 190 is left out and its neighbours' copies are linked directly, giving 180,
    // 200, 210. The chain belongs to the caller.
    StaffItem* chain = s.staff->CloneSelectedItemsDeselected();
    std::vector<int32_t> pitches;
    for (StaffItem* copy = chain; copy;) {
        EXPECT_FALSE(copy->flags & kItemSelected);
        EXPECT_TRUE(std::find(selected.begin(), selected.end(), copy) == selected.end());
        pitches.push_back(copy->GetPitch());
        // Read before the delete, since the copy's own link is gone afterwards.
        StaffItem* following = copy->next;
        delete copy;
        copy = following;
    }
    EXPECT_EQ(pitches, (std::vector<int32_t>{180, 200, 210}));
    for (StaffItem* original : selected)
        EXPECT_TRUE(original->flags & kItemSelected) << "the originals stay selected";
}

TEST(StaffCopies, WholeStaffSettings)
{
    TwoSongs s;
    Staff& staff = *s.staff;

    // A custom key fills the accidental state from its own bits: F sharp, B flat.
    KeyDefinition custom;
    custom.keySignature = kCustomKeySignature;
    // Each letter has two bits, starting at bit 2 * (step - 1) with A as step 1; 1 is a sharp and
    // 2 a flat. F is step 6, so its sharp is 1 at bit 10; B is step 2, so its flat is 2 at bits 2
    // and 3, which is 1 << 3. In the accidental state these become 2 and 3.
    custom.customKeySignature = (1u << 10) | (1u << 3);
    staff.SetKeyDefinition(custom);
    EXPECT_EQ(staff.key, custom);
    EXPECT_EQ(staff.accidentalState[6], 2) << "F";
    EXPECT_EQ(staff.accidentalState[13], 2) << "F an octave up";
    EXPECT_EQ(staff.accidentalState[2], 3) << "B";
    EXPECT_EQ(staff.accidentalState[1], 0) << "A";
    EXPECT_EQ(staff.spelling[2], 4) << "the spelling tables stay";

    staff.ResumeSound();
    EXPECT_EQ(staff.soundOn, 1) << "never suspended: as it was";
    // Sound that was switched off without SuspendSound must stay off: ResumeSound acts only when
    // soundSuspended is set, and then clears it.
    staff.soundOn = 0;
    staff.ResumeSound();
    EXPECT_EQ(staff.soundOn, 0);
    staff.soundOn = 1;
    staff.SuspendSound();
    EXPECT_EQ(staff.soundOn, 0);
    EXPECT_EQ(staff.soundSuspended, 1);
    staff.ResumeSound();
    EXPECT_EQ(staff.soundOn, 1);
    EXPECT_EQ(staff.soundSuspended, 0);

    StaffItem* firstBar = new StaffItemBar(kBarSingle);
    staff.AppendItem(firstBar);
    StaffItemNote* tied = s.Note();
    tied->flags |= kItemTiedForward;
    staff.AppendItem(tied);
    StaffItem* bar = new StaffItemBar(kBarSingle);
    staff.AppendItem(bar);
    // Both bar lines get the same narrowed spacing, so the different results below come from their
    // positions alone.
    firstBar->perMille = bar->perMille = 700;
    staff.ResetBarSpacing();
    EXPECT_EQ(firstBar->perMille, 700) << "the first item is left";
    EXPECT_EQ(bar->perMille, 1000);
    staff.ClearAllTies();
    EXPECT_FALSE(tied->IsTiedForward());

    staff.SetLabel(L"Bass");
    EXPECT_EQ(staff.label, L"Bass");
    EXPECT_FALSE(staff.HasGuideStaff());
    // Earlier calls may have marked the song already, so the mark is cleared to make the next call
    // prove itself.
    s.song.changed = 0;
    staff.MarkSongChanged();
    EXPECT_EQ(s.song.changed, 1);

    auto* item = new StaffItemBar(kBarEndDouble);
    staff.AppendAndReindex(item);
    EXPECT_EQ(staff.lastItem, item);
    // The bar lines open measures 1, 2 and 3 in turn, and the new one is numbered within the same
    // call that appends it.
    EXPECT_EQ(item->measureNumber, 3) << "the bar line before the first note opens measure 1";
    EXPECT_EQ(ChainFault(staff), "");
}

// The student staff gets one item for each of the guide's, in the same order, with the pitch of
// each note set to 0. Bar line and rest both read as -1.
TEST(StaffCopies, AGuidedCopyKeepsTheRhythmWithoutPitches)
{
    TwoSongs s;
    StaffItem* bar = new StaffItemBar(kBarSingle);
    s.staff->AppendItem(bar);
    s.staff->AppendItem(s.Note(180));
    s.staff->AppendItem(new StaffItemRest(3, false, s.staff));
    s.staff->AppendItem(s.Note(200));
    auto* student = new Staff(&s.song);
    s.song.AppendStaff(student);
    student->CopyFromGuideStaff(s.staff);
    EXPECT_EQ(student->GetGuideStaff(), s.staff);
    EXPECT_EQ(Pitches(*student), (std::vector<int32_t>{-1, 0, -1, 0}));
    EXPECT_EQ(student->insertionItem, student->firstItem) << "the item before the first note";
    EXPECT_EQ(Pitches(*s.staff), (std::vector<int32_t>{-1, 180, -1, 200}));
    EXPECT_EQ(ChainFault(*student), "");
}
