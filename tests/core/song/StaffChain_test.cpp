// The staff as a whole: its defaults, its key spelling, its sound settings
// and the item chain, checked after every operation of random scripts.

#include "core/items/notes/StaffItemNote.h"
#include "core/items/rests/StaffItemRest.h"
#include "core/items/signs/StaffItemBar.h"
#include "core/items/signs/StaffItemClef.h"
#include "core/items/signs/StaffItemKeySignature.h"
#include "core/items/signs/StaffItemTimeSignature.h"
#include "core/items/text/TextItem.h"
#include "core/items/ItemServices.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeHub.h"
#include "tests/support/ChainChecker.h"
#include "tests/support/RecordingHub.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>
#include <vector>

using namespace CantavoCore;
using TestSupport::ChainFault;

namespace {

// Half of the draws give a note (results 2 and 3 of four), a quarter each a bar or a rest. About
// one note in three also gets a chord member, so the scripts hold items that hang on a head and
// are not in the chain themselves. The result is unlinked; the call that takes it puts it on the
// staff.
StaffItem* MakeItem(std::mt19937& random, Staff* staff)
{
    switch (random() % 4) {
    case 0: return new StaffItemBar(kBarSingle);
    case 1: return new StaffItemRest(3, false, staff);
    default: {
        auto* note = new StaffItemNote(4, 180, 4, staff);
        if (random() % 3 == 0)
            note->AddToChord(new StaffItemNote(4, 196, 4, staff));
        return note;
    }
    }
}

// An empty staff answers null without drawing a number, which also keeps the remainder from
// dividing by zero. Callers therefore pass null on to the staff whenever the chain is empty.
StaffItem* PickItem(std::mt19937& random, const Staff& staff)
{
    if (!staff.itemCount)
        return nullptr;
    return staff.GetItemAtIndex(static_cast<uint32_t>(random() % staff.itemCount));
}

} // namespace

// Forty seeds of 120 steps give 4800 operations, each followed by a check of the whole chain.
TEST(StaffChain, RandomScriptsKeepTheChainWhole)
{
    TestSupport::RecordingHub bridge;
    // Declared before the songs, so the hub is still installed while each song and its staff are
    // destroyed.
    ScopedBridgeHub installed(&bridge);
    for (unsigned seed = 1; seed <= 40; ++seed) {
        std::mt19937 random(seed);
        Song song;
        // Handed to the song by AppendStaff and not deleted here; a fresh song and staff per seed
        // keep one script from affecting the next.
        auto* staff = new Staff(&song);
        song.AppendStaff(staff);
        // Kept at hand so that operation 6 can anchor it to a random item.
        auto* text = new TextItem(staff);
        staff->InsertTextItemAfter(nullptr, text);
        for (int step = 0; step < 120; ++step) {
            const unsigned op = random() % 9;
            // Drawn on every step, whatever the operation, and null when the chain is empty.
            // Operations 4, 6 and 7 use it without a guard, so the staff has to accept null there.
            StaffItem* some = PickItem(random, *staff);
            switch (op) {
            case 0:
            case 1:
                staff->AppendItem(MakeItem(random, staff));
                break;
            case 2:
                // One time in four the item to follow is null even though the chain may have
                // items, so linking without a predecessor is exercised on full chains as well as
                // empty ones.
                staff->LinkItemAfter(random() % 4 ? some : nullptr, MakeItem(random, staff));
                break;
            case 3:
                // Positions run from 1 to 5. On a short chain many of them lie past the end, for
                // example 5 with two items, and the item must still be linked.
                staff->InsertItemAtIndex(MakeItem(random, staff), 1 + static_cast<int>(random() % 5));
                break;
            case 4:
                staff->DeleteItem(some);
                break;
            case 5:
                // Null has to be kept out here, because the same item is linked again afterwards.
                // The new neighbour is picked after the unlinking, so it cannot be the item
                // itself, and it is null when that item was the only one.
                if (some) {
                    staff->UnlinkItem(some);
                    // Given back to the caller, which links it again elsewhere.
                    staff->LinkItemAfter(PickItem(random, *staff), some);
                }
                break;
            case 6:
                // Everything outside the chain names items that may go next.
                staff->timingStart = some;
                staff->firstDrawnItem = PickItem(random, *staff);
                staff->lastDrawnItem = PickItem(random, *staff);
                staff->currentPageItem = PickItem(random, *staff);
                // Nine entries, 0 to 8: entry 0 and one for each voice up to 8.
                staff->lastDrawnNote[random() % 9] = some;
                // The lists may hold the same item twice, when the pick is the first item, and
                // null entries, so emptying them of a deleted item has to cope with both.
                staff->systemBreaks = {staff->firstItem, some};
                staff->pageBreaks = {nullptr, some};
                text->anchorNote = some;
                song.input.studentNote = some;
                song.selection.copiedItemsMark = PickItem(random, *staff);
                song.playback.positionMarkerItem = PickItem(random, *staff);
                song.playback.positionMarkerTarget = PickItem(random, *staff);
                song.input.pendingTupletItems[random() % 32] = some;
                break;
            case 7:
                // Thinned to one step in 54, and clearing below to one in 180, because two of nine
                // operations append a single item: more frequent mass deletion would keep the
                // chain too short to test much.
                if (random() % 6 == 0)
                    staff->DeleteItemsAfter(some);
                break;
            default:
                if (random() % 20 == 0)
                    staff->ClearItems();
                break;
            }
            // An empty string means no fault. The assertion ends the test at the first bad step,
            // since later steps would work on a broken chain; the message tells which seed, step
            // and operation led there.
            ASSERT_EQ(ChainFault(*staff), "") << "seed " << seed << " step " << step << " op " << op;
        }
    }
}

// Appends a clef, key, meter and note in turn. Each of the first three changes the staff's own
// context, and the note at the end has to carry all three.
TEST(StaffChain, AppendingTheFirstItemChangesNothingElse)
{
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed(&bridge);
    Song song;
    // Knows the song but is not appended to it, and is declared after it, so it is destroyed
    // first, while the song it points to still exists.
    Staff staff(&song);
    // Set to zero here so that the checks below see the appends alone and nothing left by the
    // construction.
    song.changed = 0;
    auto* clef = new StaffItemClef(ClefDefinition{2, 2});
    staff.AppendItem(clef);
    EXPECT_EQ(staff.itemCount, 1u);
    EXPECT_EQ(staff.insertionItem, clef);
    // With nothing before it, the first item fills both insertion fields. From the second append
    // on, the previous one trails by an item, as the key shows below.
    EXPECT_EQ(staff.previousInsertionItem, clef);
    EXPECT_EQ(song.changed, 0) << "the first item does not mark the song";
    EXPECT_EQ(staff.clef.Value(), (ClefDefinition{2, 2}.Value())) << "a clef gives the staff its clef";

    auto* key = new StaffItemKeySignature(KeyDefinition{1, 3, 0, 0}, &staff);
    staff.AppendItem(key);
    EXPECT_EQ(song.changed, 1);
    EXPECT_EQ(staff.key.keySignature, 3);
    EXPECT_EQ(staff.previousInsertionItem, clef);
    EXPECT_EQ(staff.insertionItem, key);
    // The index counts the position after the insertion item: the key sits at index 1, so the next
    // item would go in at 2.
    EXPECT_EQ(staff.insertionIndex, 2u);
    auto* meter = new StaffItemTimeSignature;
    // Six eighths counted in two beats: the third number is what the note later reports as its
    // beats per measure.
    meter->SetMeter(MeterDefinition{6, 8, 2, 24});
    staff.AppendItem(meter);
    EXPECT_EQ(staff.meter, (MeterDefinition{6, 8, 2, 24}));
    auto* note = new StaffItemNote(4, 180, 4, &staff);
    staff.AppendItem(note);
    EXPECT_EQ(note->keyInForce.keySignature, 3) << "later items take the staff's context";
    EXPECT_EQ(note->clefInForce.Value(), (ClefDefinition{2, 2}.Value()));
    EXPECT_EQ(note->meterInForce.beatsPerMeasure, 2);
    EXPECT_EQ(staff.itemCount, 4u);
    EXPECT_EQ(staff.LastItem(), note);
}

TEST(StaffChain, ItemsByPosition)
{
    // A staff without a song; appending and inserting have to work with no song to mark.
    Staff staff;
    EXPECT_EQ(staff.GetItemAtIndex(0), nullptr);
    StaffItem* items[3];
    for (StaffItem*& item : items) {
        item = new StaffItemBar(kBarSingle);
        staff.AppendItem(item);
    }
    EXPECT_EQ(staff.GetItemAtIndex(0), items[0]);
    EXPECT_EQ(staff.GetItemAtIndex(2), items[2]);
    // Valid indexes end at itemCount - 1, so with three items index 3 already answers null.
    EXPECT_EQ(staff.GetItemAtIndex(3), nullptr);

    // Position 1 goes in after the first item; a position past the end after the last.
    auto* second = new StaffItemBar(kBarDoubleRepeat);
    staff.InsertItemAtIndex(second, 1);
    EXPECT_EQ(staff.GetItemAtIndex(1), second);
    // The insertion point follows the inserted item: it is at index 1, so the index after it is 2.
    EXPECT_EQ(staff.insertionIndex, 2u);
    EXPECT_EQ(staff.insertionItem, second);
    auto* end = new StaffItemBar(kBarDoubleRepeat);
    // 40 is far past the four items present, so the bar becomes the last one and the count reaches
    // five.
    staff.InsertItemAtIndex(end, 40);
    EXPECT_EQ(staff.lastItem, end);
    EXPECT_EQ(staff.itemCount, 5u);
    EXPECT_EQ(ChainFault(staff), "");
}

// The deletion is asked of an item, not of the staff, yet the staff's last item and count have to
// come out right, so the item must reach its staff.
TEST(StaffChain, DeletingFollowingItemsGoesThroughTheStaff)
{
    Staff staff;
    auto* first = new StaffItemBar(kBarSingle);
    staff.AppendItem(first);
    for (int i = 0; i < 4; ++i)
        staff.AppendItem(new StaffItemNote(4, 180, 4, &staff));
    // Both fields name an item that is about to be deleted, so the deletion has outside names to
    // clear as well as links.
    staff.timingStart = staff.lastItem;
    staff.lastDrawnNote[1] = staff.lastItem;
    first->DeleteFollowingItems();
    EXPECT_EQ(staff.lastItem, first);
    EXPECT_EQ(staff.itemCount, 1u);
    EXPECT_EQ(ChainFault(staff), "");
}

TEST(StaffChain, AnUnlinkedItemBelongsToTheCallerAgain)
{
    Staff staff;
    auto* a = new StaffItemBar(kBarSingle);
    auto* b = new StaffItemBar(kBarDoubleRepeat);
    staff.AppendItem(a);
    staff.AppendItem(b);
    // Unlinking takes the item off the staff without destroying it: its links are read right
    // after, and the test still has to free it.
    staff.UnlinkItem(b);
    EXPECT_EQ(staff.lastItem, a);
    EXPECT_EQ(staff.insertionItem, a) << "the insertion point moves to the item before";
    EXPECT_EQ(b->next, nullptr);
    EXPECT_EQ(b->previous, nullptr);
    // Unlinking or deleting an item that is not linked changes nothing.
    staff.UnlinkItem(b);
    staff.DeleteItem(b);
    EXPECT_EQ(staff.itemCount, 1u);
    EXPECT_EQ(ChainFault(staff), "");
    // Needed because the staff no longer owns it and DeleteItem above left it alone. The first bar
    // goes with the staff.
    delete b;
}

// Anchors and cursors are set to a chord member, which is reachable only through its head. Four
// ways of removing the head are tried, and after each one every such field has to be null, so a
// removal that looked for chain items alone would leave pointers to a freed note.
TEST(StaffChain, ChordMembersThatGoWithTheirHeadAreForgotten)
{
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed(&bridge);
    // The lambdas capture nothing, so they convert to plain function pointers.
    struct Case {
        const char* what;
        void (*remove)(Staff&, StaffItem* head);
    } cases[] = {
        {"the head deleted", [](Staff& staff, StaffItem* head) { staff.DeleteItem(head); }},
        {"the items after the bar deleted", [](Staff& staff, StaffItem*) { staff.firstItem->DeleteFollowingItems(); }},
        {"the chain cleared", [](Staff& staff, StaffItem*) { staff.ClearItems(); }},
        {"the staff forgotten by its song", [](Staff& staff, StaffItem*) { staff.song->ForgetStaff(&staff); }},
    };
    for (const Case& c : cases) {
        Song song;
        auto* staff = new Staff(&song);
        song.AppendStaff(staff);
        staff->AppendItem(new StaffItemBar(kBarSingle));
        auto* head = new StaffItemNote(4, 180, 4, staff);
        auto* member = new StaffItemNote(4, 196, 4, staff);
        head->AddToChord(member);
        staff->AppendItem(head);
        ASSERT_EQ(member->GetChordHead(), head) << c.what;
        auto* lyric = new TextItem(staff);
        lyric->anchorNote = member;
        // Set directly rather than through an insert call, which is enough for a list of one text.
        staff->firstTextItem = lyric;
        song.input.studentNote = member;
        song.selection.copiedItemsMark = member;
        song.playback.positionMarkerItem = member;
        song.input.pendingTupletItems[0] = member;
        staff->lastDrawnNote[2] = member;

        // From here on the member's address is not used again. The staff and the lyric are still
        // read, so even the song's forgetting of the staff must leave both alive.
        c.remove(*staff, head);
        EXPECT_EQ(lyric->anchorNote, nullptr) << c.what;
        EXPECT_EQ(song.input.studentNote, nullptr) << c.what;
        EXPECT_EQ(song.selection.copiedItemsMark, nullptr) << c.what;
        EXPECT_EQ(song.playback.positionMarkerItem, nullptr) << c.what;
        EXPECT_EQ(song.input.pendingTupletItems[0], nullptr) << c.what;
        EXPECT_EQ(staff->lastDrawnNote[2], nullptr) << c.what;
    }
}

// Clearing a staff forgets its items in one walk of its texts: every
// syllable anchored to one of its notes (or their chord members) loses its
// anchor, one anchored to another staff's note keeps it, and the break
// lists are emptied.
TEST(StaffChain, ClearingAStaffWithLyricsForgetsEveryAnchorOfItsOwn)
{
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed(&bridge);
    Song song;
    auto* staff = new Staff(&song);
    song.AppendStaff(staff);
    auto* other = new Staff(&song);
    song.AppendStaff(other);
    // The note on the second staff is what the foreign text is anchored to; it must outlive the
    // clearing of the first.
    auto* elsewhere = new StaffItemNote(4, 180, 4, other);
    other->AppendItem(elsewhere);
    std::vector<TextItem*> syllables;
    // Gives 40 notes, eight of them chords (k = 0, 5, ... 35), and five bars (after k = 7, 15, 23,
    // 31 and 39), each named in both break lists.
    for (int k = 0; k < 40; ++k) {
        auto* note = new StaffItemNote(4, 180 + k % 7, 4, staff);
        if (k % 5 == 0)
            note->AddToChord(new StaffItemNote(4, 210, 4, staff));
        staff->AppendItem(note);
        if (k % 8 == 7) {
            staff->AppendItem(new StaffItemBar(kBarSingle));
            // The last item is the bar appended just above.
            staff->systemBreaks.push_back(staff->lastItem);
            staff->pageBreaks.push_back(staff->lastItem);
        }
        auto* syllable = new TextItem(staff);
        syllable->line = 1;
        // Eight syllables hang on the chord member instead of the head, so clearing has to match
        // anchors against members too.
        syllable->anchorNote = k % 5 == 0 ? note->GetNextInChord() : note;
        staff->AppendTextItem(syllable);
        syllables.push_back(syllable);
    }
    // Belongs to the staff being cleared but is anchored elsewhere, so dropping all anchors
    // without looking at them would fail the check below. It comes last in the text list, after
    // all those that lose theirs.
    auto* foreign = new TextItem(staff);
    foreign->anchorNote = elsewhere;
    staff->AppendTextItem(foreign);

    staff->ClearItems();
    for (size_t k = 0; k < syllables.size(); ++k)
        EXPECT_EQ(syllables[k]->anchorNote, nullptr) << "syllable " << k;
    EXPECT_EQ(foreign->anchorNote, elsewhere);
    EXPECT_TRUE(staff->systemBreaks.empty());
    EXPECT_TRUE(staff->pageBreaks.empty());
    EXPECT_EQ(staff->firstItem, nullptr);
    EXPECT_EQ(staff->itemCount, 0u);
    EXPECT_EQ(TestSupport::ChainFault(*other), "");
}

TEST(StaffChain, ResetNoteAndRestXClearsTheOffsetsOfNotesAndRests)
{
    Staff staff;
    auto* bar = new StaffItemBar(kBarSingle);
    auto* note = new StaffItemNote(4, 180, 4, &staff);
    auto* rest = new StaffItemRest(4, false, &staff);
    // The casts give the braced list a single element type, without which the loop could not
    // deduce one.
    for (StaffItem* item : {static_cast<StaffItem*>(bar), static_cast<StaffItem*>(note), static_cast<StaffItem*>(rest)}) {
        staff.AppendItem(item);
        // Set after appending, so the reset is the only step left that can change it.
        item->horizontalOffset = 7;
    }
    staff.ResetNoteAndRestX();
    EXPECT_EQ(note->GetX(), 0);
    EXPECT_EQ(rest->GetX(), 0);
    EXPECT_EQ(bar->GetX(), 7) << "bar lines keep theirs";
}

TEST(StaffObject, NewStaffDefaults)
{
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed(&bridge);
    Song song;
    // Has to be set before the staff is made and appended, because the staff takes its text size
    // from the song during that.
    song.fonts.textFontSize = 18;
    auto* first = new Staff(&song);
    song.AppendStaff(first);
    song.AppendStaff(new Staff(&song));
    auto* third = new Staff(&song);
    song.AppendStaff(third);

    const Staff& s = *first;
    EXPECT_EQ(s.song, &song);
    EXPECT_EQ(s.clef.Value(), (ClefDefinition{14, 1}.Value())) << "treble";
    EXPECT_EQ(s.key.scale, 1);
    EXPECT_EQ(s.key.keySignature, 0);
    EXPECT_EQ(s.meter, (MeterDefinition{4, 4, 4, 16}));
    EXPECT_EQ(s.instrument, 1);
    EXPECT_EQ(s.volume, 110);
    EXPECT_EQ(s.soundOn, 1);
    // Compared as a whole: a new staff has this flag and no other.
    EXPECT_EQ(s.flags, kStaffEditable);
    EXPECT_FALSE(s.IsEditLocked());
    EXPECT_EQ(s.options & 0x10, 0u) << "five lines";
    EXPECT_EQ(s.itemCount, 0u);
    EXPECT_EQ(s.insertionIndex, 0u);
    EXPECT_EQ(s.firstItem, nullptr);
    EXPECT_EQ(s.lastItem, nullptr);
    EXPECT_EQ(s.yPosition, 100);
    EXPECT_EQ(s.showMeasureNumbers, 0);
    EXPECT_EQ(s.centerLyrics, 1);
    EXPECT_EQ(s.startsInSegment, 1);
    EXPECT_EQ(s.inSegment, 1);
    EXPECT_EQ(s.currentVoice, 1);
    EXPECT_EQ(s.keptSettingA, 1);
    EXPECT_EQ(s.labelFontSize, 24);
    EXPECT_EQ(s.labelStyle, 349);
    EXPECT_EQ(s.firstDrawnBeat, 1);
    EXPECT_EQ(s.firstBeatInMeasure, 1u);
    EXPECT_FLOAT_EQ(s.lyricBaseline, 10.0f);
    EXPECT_EQ(s.lyricLineCount, 4);
    EXPECT_EQ(s.lyricLineSpacing, 16);
    EXPECT_EQ(s.textFontSize, 18) << "the song's text size";
    // A new staff already has a spelling table; 3 is also the first entry of the sharp-key row in
    // the KeySpelling test.
    EXPECT_EQ(s.spelling[1], 3);
    EXPECT_FLOAT_EQ(first->origin.y, 120);
    // Staves are laid out 48 apart, the height that GetLayoutSize reports: the third is at 120 + 2
    // * 48 = 216.
    EXPECT_FLOAT_EQ(third->origin.y, 216);

    Staff loose;
    // 29 is the lowest position kept: -5 is raised to it, while 29 and 30 pass unchanged.
    for (auto [asked, kept] : {std::pair{-5, 29}, {29, 29}, {30, 30}}) {
        loose.SetYPosition(asked);
        EXPECT_EQ(loose.yPosition, kept) << asked;
    }
    loose.flags |= kStaffEditLocked;
    EXPECT_TRUE(loose.IsEditLocked());
}

TEST(StaffObject, KeySpelling)
{
    Staff staff;
    const std::vector<uint16_t> sharps{3, 4, 11, 18, 19, 26, 27, 34, 41, 42, 49, 50};
    // Entries 1 to 12 are read, skipping entry 0, and the capture by reference makes each call
    // read the table as it stands then. The copy check below compares all 13 entries.
    const auto table = [&] { return std::vector<uint16_t>(staff.keySpelling + 1, staff.keySpelling + 13); };

    staff.BuildKeySpelling(KeyDefinition{1, 2, 0, 0}); // D major
    EXPECT_EQ(table(), sharps);
    EXPECT_TRUE(std::equal(staff.keySpelling, staff.keySpelling + 13, staff.spelling)) << "copied into spelling";

    KeyDefinition custom{1, kCustomKeySignature, 0, 0};
    // One bit replaces one entry: the second goes from 4 to 10, and the other eleven stay as in
    // the D major row.
    custom.customKeySignature = 1u << 3; // B flat only
    staff.BuildKeySpelling(custom);
    std::vector<uint16_t> bFlat = sharps;
    bFlat[1] = 10;
    EXPECT_EQ(table(), bFlat);

    staff.BuildKeySpelling(KeyDefinition{1, 14, 0, 0}); // six flats
    EXPECT_EQ(table(), (std::vector<uint16_t>{9, 10, 17, 18, 25, 26, 33, 40, 41, 48, 49, 56}));
    // The minor rows follow the sixteen major ones, so code 7 in minor is row 16 + 7 = 23.
    staff.BuildKeySpelling(KeyDefinition{2, 7, 0, 0}); // minor, seven sharps: row 23
    EXPECT_EQ(table(), (std::vector<uint16_t>{51, 4, 11, 12, 19, 26, 27, 34, 35, 42, 43, 50}));
    staff.BuildKeySpelling(KeyDefinition{0, 40, 0, 0}); // codes above 15 read as 15
    EXPECT_EQ(table(), (std::vector<uint16_t>{3, 10, 17, 18, 25, 32, 33, 40, 41, 48, 49, 56}));
}

TEST(StaffObject, SoundSettingsMarkTheSongChanged)
{
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed(&bridge);
    Song song;
    auto* staff = new Staff(&song);
    song.AppendStaff(staff);
    auto* second = new Staff(&song);
    song.AppendStaff(second);

    // Reset before each setter, so that a 1 can come only from the call in between.
    song.changed = 0;
    staff->SetSoundOn(false);
    EXPECT_EQ(song.changed, 1);
    song.changed = 0;
    staff->SetSoundOn(false);
    EXPECT_EQ(song.changed, 0) << "the same value again changes nothing";
    // 1 is the default instrument, so nothing really changes. Unlike SetSoundOn, this setter does
    // not compare before it marks.
    staff->SetInstrument(1);
    EXPECT_EQ(song.changed, 1) << "the same instrument still marks";
    song.changed = 0;
    staff->SetVolume(90);
    EXPECT_EQ(staff->volume, 90);
    EXPECT_EQ(song.changed, 1);

    EXPECT_EQ(staff->GetFollowingStaff(), second);
    EXPECT_EQ(second->GetFollowingStaff(), nullptr);
    // With no song there is nothing to mark and no staff to follow; the setters still have to
    // store their values.
    Staff loose;
    loose.SetInstrument(41);
    loose.SetVolume(20);
    EXPECT_EQ(loose.instrument, 41);
    EXPECT_EQ(loose.GetFollowingStaff(), nullptr);
    EXPECT_EQ(loose.GetTotalDurationTicks(), 0);
}

TEST(StaffObject, LastDrawnNotePerVoice)
{
    Staff staff;
    auto* note = new StaffItemNote(4, 180, 4, &staff);
    auto* other = new StaffItemNote(4, 196, 4, &staff);
    staff.AppendItem(note);
    staff.AppendItem(other);
    staff.SetLastDrawnNoteForVoice(note, 0);
    EXPECT_EQ(staff.lastDrawnNote[0], note) << "voice 0 keeps entry 0";
    EXPECT_EQ(staff.GetLastDrawnNoteForVoice(1), nullptr);
    // Voice 9 is written to entry 1 and voice 12 read from it, so the setter and the getter have
    // to map high voices alike.
    staff.SetLastDrawnNoteForVoice(other, 9);
    EXPECT_EQ(staff.lastDrawnNote[1], other) << "voices above 8 share entry 1";
    EXPECT_EQ(staff.GetLastDrawnNoteForVoice(12), other);
    staff.DeleteItem(other);
    EXPECT_EQ(staff.GetLastDrawnNoteForVoice(1), nullptr) << "a deleted note is forgotten";
}

TEST(StaffObject, TheStaffAsAWhole)
{
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed(&bridge);
    Song song;
    song.fonts.textFontSize = 20;
    auto* staff = new Staff(&song);
    song.AppendStaff(staff);
    EXPECT_DOUBLE_EQ(ItemServices::FontPointSize(staff->textFont), 20) << "the song's text font";
    EXPECT_DOUBLE_EQ(ItemServices::FontPointSize(staff->labelFont), 14);

    staff->layoutWidth = 930;
    EXPECT_DOUBLE_EQ(staff->GetLayoutSize().width, 930);
    EXPECT_DOUBLE_EQ(staff->GetLayoutSize().height, 48);
    staff->StampModificationTime();
    EXPECT_NE(staff->modifiedTime, 0u);

    // Channels 0 to 15 are kept. Anything outside becomes 0 and is not clamped to the nearest end:
    // 16 gives 0, not 15.
    for (auto [asked, kept] : {std::pair{15, 15}, {16, 0}, {200, 0}, {-1, 0}, {0, 0}}) {
        staff->SetMidiChannel(asked);
        EXPECT_EQ(staff->midiChannel, kept) << asked;
    }

    // Locked with notes: edit-locked and a note somewhere, a chord member counting too.
    staff->AppendItem(new StaffItemBar(kBarSingle));
    auto* rest = new StaffItemRest(3, false, staff);
    staff->AppendItem(rest);
    // Without the editable flag the staff counts as locked, but a bar and a rest alone do not make
    // it locked with notes.
    staff->flags &= ~kStaffEditable;
    EXPECT_FALSE(staff->IsLockedWithNotes()) << "no note";
    // The chain head stays a rest, so the note is found only by looking into the chord.
    rest->AddToChord(new StaffItemNote(3, 180, 3, staff));
    EXPECT_TRUE(staff->IsLockedWithNotes());
    staff->flags |= kStaffEditable;
    EXPECT_FALSE(staff->IsLockedWithNotes()) << "editable";
    // The editable flag is still set here: the lock counts in spite of it.
    staff->flags |= kStaffEditLocked;
    EXPECT_TRUE(staff->IsLockedWithNotes());
}

TEST(StaffObject, BarLinesJoinTheStaffBelowByConnectionMode)
{
    Staff staff;
    auto* middle = new StaffItemBar(kBarSingle);
    auto* systemEnd = new StaffItemBar(kBarSingle);
    auto* last = new StaffItemBar(kBarSingle);
    for (StaffItem* bar : {static_cast<StaffItem*>(middle), static_cast<StaffItem*>(systemEnd), static_cast<StaffItem*>(last)})
        staff.AppendItem(bar);
    systemEnd->flags |= kItemSystemStart; // bit 16: a system break after the bar
    // Mode 0 joins every bar, mode 1 just those that end a system or the staff, and mode 2 none.
    struct Case {
        uint8_t mode;
        bool middle, systemEnd, last;
    } cases[] = {{0, true, true, true}, {1, false, true, true}, {2, false, false, false}};
    for (const Case& c : cases) {
        staff.barConnection = c.mode;
        // Set again each round, so modes 1 and 2 have to clear the flag and not merely leave it
        // unset. The other two bars keep what the previous round gave them, which mode 2 must then
        // take away.
        middle->flags |= kBarConnectsBelow;
        staff.ApplyBarlineConnection();
        EXPECT_EQ((middle->flags & kBarConnectsBelow) != 0, c.middle) << int(c.mode);
        EXPECT_EQ((systemEnd->flags & kBarConnectsBelow) != 0, c.systemEnd) << int(c.mode);
        EXPECT_EQ((last->flags & kBarConnectsBelow) != 0, c.last) << int(c.mode);
    }
}
