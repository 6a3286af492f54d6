// Inserting items into a staff's chain, the re-index walk and the insertion
// point: the rules for clicked items, guided staves, live input and the
// numbering of measures, with the chain checked after random scripts.

#include "core/items/notes/StaffItemNote.h"
#include "core/items/rests/StaffItemRest.h"
#include "core/items/signs/StaffItemBar.h"
#include "core/items/signs/StaffItemClef.h"
#include "core/items/signs/StaffItemKeySignature.h"
#include "core/items/signs/StaffItemTimeSignature.h"
#include "core/items/symbols/StaffItemSymbol.h"
#include "core/song/BeatTable.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeHub.h"
#include "tests/support/ChainChecker.h"
#include "tests/support/RecordingHub.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

using namespace CantavoCore;
using TestSupport::ChainFault;

namespace {

// Builds small staves in memory, drives them through the staff's insertion calls, and reads back
// links, indices, measure numbers and the calls recorded by the bridge hub. A fixture gives the
// single-scenario tests a song whose staff already holds a clef, an empty key signature and a 4/4
// meter, so appended items start at the fourth place. Ownership follows the return value: true
// means the chain has taken the item, false leaves it with the caller. Counters on the song and
// the hub keep adding up, so tests zero them before the call they measure. The last test mixes the
// same calls at random and checks the chain after each step.
constexpr int kPitch = 180;
// Unit for the measure fill: a half note counts 2 x 15120 = 30240 and a full 4/4 measure 4 x 15120
// = 60480.
constexpr int32_t kQuarterTicks = 15120;

// A song with one staff that starts with clef, key and 4/4.
struct OneStaff {
    // Member order matters. The hub is built and installed before the song exists, and since
    // members are destroyed in reverse, the song goes while the hub is still installed and the hub
    // outlives its installation.
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed{&bridge};
    Song song;
    // A plain pointer with no delete in the fixture; the staff is handed to the song in the
    // constructor.
    Staff* staff = nullptr;

    OneStaff()
    {
        staff = new Staff(&song);
        song.AppendStaff(staff);
        staff->AppendItem(new StaffItemClef(ClefDefinition{14, 1}));
        // The 0 in the second field means no sharps, which makes this the empty key signature that
        // a clicked one may change instead of joining the chain.
        staff->AppendItem(new StaffItemKeySignature(KeyDefinition{1, 0, 0, 0}, staff));
        auto* meter = new StaffItemTimeSignature;
        meter->SetMeter(MeterDefinition{4, 4, 4, 16});
        staff->AppendItem(meter);
    }
    // Type 1 is a whole note, 2 a half and 3 a quarter, as the fill values below show. The note
    // comes back unlinked, so the caller must delete it unless an insert takes it.
    StaffItemNote* Note(int type, int pitch = kPitch)
    {
        return new StaffItemNote(type, pitch, static_cast<uint16_t>(type), staff);
    }
    // Hands the same pointer back so that a test can create, link and remember an item in one
    // line. The type is the base class, so fields of a derived item need a cast afterwards.
    StaffItem* Append(StaffItem* item)
    {
        staff->AppendItem(item);
        return item;
    }
};

// Measure numbers of the chain's items, in order.
std::vector<int32_t> Measures(const Staff& staff)
{
    // Follows the next links until null, so an empty staff gives an empty vector and a broken link
    // would show up as a shorter one.
    std::vector<int32_t> out;
    for (StaffItem* item = staff.firstItem; item; item = item->next)
        out.push_back(item->measureNumber);
    return out;
}

} // namespace

TEST(StaffInsert, WhatMayBeClickedIn)
{
    // Ordinary staff: a bar line never stands next to a bar line.
    OneStaff s;
    // The chain becomes clef, key, meter, bar, note, bar, which offers a place right after a bar
    // line and another right before one.
    StaffItem* bar = s.Append(new StaffItemBar(kBarSingle));
    StaffItem* note = s.Append(s.Note(3));
    s.Append(new StaffItemBar(kBarSingle));
    // The clicked items are only asked about and never linked, so a local object and a unique_ptr
    // can own them.
    StaffItemBar clickedBar(kBarSingle);
    std::unique_ptr<StaffItem> clickedNote(s.Note(3));
    struct Case {
        const char* what;
        StaffItem* after;
        StaffItem* item;
        bool allowed;
        // A running total, not a count per case, because the hub is not cleared between rows: the
        // two refusals raise it to 1 and then 2, and the two allowed clicks leave it at 2. The
        // rows therefore depend on their order.
        size_t toolDrops;
    } cases[] = {
        {"bar after a bar", bar, &clickedBar, false, 1},
        {"bar before a bar", note, &clickedBar, false, 2},
        {"bar at the front", nullptr, &clickedBar, true, 2},
        {"note after a bar", bar, clickedNote.get(), true, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(s.staff->CanInsert(c.after, c.item), c.allowed) << c.what;
        EXPECT_EQ(s.bridge.CountOf("UnselectCurrentTool"), c.toolDrops) << c.what;
    }
}

TEST(StaffInsert, AGuidedStaffKeepsItsMeasuresFull)
{
    OneStaff s;
    s.staff->flags |= kStaffGuided;
    StaffItem* firstBar = s.Append(new StaffItemBar(kBarSingle));
    StaffItem* half = s.Append(s.Note(2));
    s.Append(new StaffItemBar(kBarSingle));
    StaffItem* whole = s.Append(s.Note(1));
    StaffItem* lastBar = s.Append(new StaffItemBar(kBarSingle));

    // The item passed in counts as well: the half note is the first item of its measure and
    // already gives two quarters.
    EXPECT_EQ(s.staff->MeasureFillBefore(half), 2 * kQuarterTicks);
    EXPECT_EQ(s.staff->MeasureFillBefore(firstBar), 2 * kQuarterTicks) << "a bar line starts the measure after it";
    EXPECT_EQ(s.staff->MeasureFillBefore(whole), 4 * kQuarterTicks);
    // Nothing follows the last bar line, so the measure it opens is empty.
    EXPECT_EQ(s.staff->MeasureFillBefore(lastBar), 0);

    // A whole note clicked after the half note is cut to the half that is left.
    std::unique_ptr<StaffItem> clicked(s.Note(1));
    // Two of the four quarters are taken, so a whole note (4) is shortened to type 2, a half. The
    // query changes the item it is given, which a caller must expect even before anything is
    // inserted.
    EXPECT_TRUE(s.staff->CanInsert(half, clicked.get()));
    EXPECT_EQ(clicked->GetDurationType(), 2);
    std::unique_ptr<StaffItem> quarter(s.Note(3));
    EXPECT_FALSE(s.staff->CanInsert(whole, quarter.get())) << "the measure is full";
    // A refusal leaves the duration alone; shortening happens when some room is left.
    EXPECT_EQ(quarter->GetDurationType(), 3);
    StaffItemBar bar(kBarSingle);
    EXPECT_FALSE(s.staff->CanInsert(half, &bar)) << "a guided staff takes no bar lines";
    // Two refusals have happened by now and the count is still 0: unlike the ordinary staff above,
    // these refusals on a guided staff keep the tool.
    EXPECT_EQ(s.bridge.CountOf("UnselectCurrentTool"), 0u);

    // Placeholders and notes without a pitch do not fill a measure.
    half->SetPitch(0);
    EXPECT_EQ(s.staff->MeasureFillBefore(half), 0);
    // The note and the rest carry the same filler flag, yet the expected fill is 4 quarters and
    // not 8: the flag takes the rest out of the sum but not a note with a pitch.
    whole->flags |= kItemMeasureFiller;
    auto* rest = new StaffItemRest(1, false, s.staff);
    rest->flags |= kItemMeasureFiller;
    // Unguided for the insertion, so that no refill takes the placeholders away.
    s.staff->flags &= ~kStaffGuided;
    s.staff->InsertItemAfter(whole, rest);
    EXPECT_EQ(s.staff->MeasureFillBefore(rest), 4 * kQuarterTicks) << "the note still counts, its filler does not";
    EXPECT_EQ(ChainFault(*s.staff), "");
}

TEST(StaffInsert, AKeySignatureClickedNextToAnEmptyOneChangesIt)
{
    OneStaff s;
    StaffItem* clef = s.staff->firstItem;
    StaffItem* empty = clef->next;
    // The two passes reach the empty signature from both sides: clicking right after it, then
    // clicking after the clef, where it is the next item.
    for (StaffItem* after : {empty, clef}) {
        // Reset in each pass so that the checks for exactly 1 measure a single click.
        s.song.changed = 0;
        s.song.layout.keyedOffsetsPending = 0;
        s.bridge.ClearCalls();
        KeyDefinition wanted;
        // The passes ask for different values, 2 and then 3, so a result left over from the first
        // cannot satisfy the second.
        wanted.keySignature = after == clef ? 3 : 2;
        auto* clicked = new StaffItemKeySignature(wanted, s.staff);
        EXPECT_FALSE(s.staff->InsertUserItemAfter(after, clicked));
        KeyDefinition shown;
        empty->GetKey(&shown);
        EXPECT_EQ(shown.keySignature, wanted.keySignature);
        EXPECT_EQ(s.staff->key.keySignature, shown.keySignature);
        EXPECT_EQ(s.staff->itemCount, 3u) << "nothing was added";
        EXPECT_EQ(s.song.changed, 1);
        EXPECT_EQ(s.song.layout.keyedOffsetsPending, 1);
        EXPECT_EQ(s.bridge.CountOf("SetKeyboardKeyContext"), 1u) << "the active staff tells the keyboard";
        delete clicked; // not linked: still the caller's
        // Back to no sharps, otherwise the second pass would meet a filled signature and insert a
        // new item instead of changing this one.
        empty->SetKey(KeyDefinition{1, 0, 0, 0});
    }
    // Next to a key signature with sharps a new one goes in.
    empty->SetKey(KeyDefinition{1, 2, 0, 0});
    auto* clicked = new StaffItemKeySignature(KeyDefinition{1, 4, 0, 0}, s.staff);
    EXPECT_TRUE(s.staff->InsertUserItemAfter(empty, clicked));
    EXPECT_EQ(empty->next, clicked);
    EXPECT_EQ(s.staff->insertionItem, clicked);
    EXPECT_EQ(ChainFault(*s.staff), "");
}

TEST(StaffInsert, ClickedItemsTakeVoiceAndBeat)
{
    OneStaff s;
    StaffItem* note = s.Append(s.Note(3));
    // Starts below zero so that both limits show: the note's beat is raised to 0, and the symbol,
    // which follows that beat, ends at 1.
    note->beatNumber = -2;
    auto* symbol = new StaffItemSymbol(1, s.staff);
    // Taken before the insert, because the insert moves the insertion item to the symbol and
    // pushes the old one into previousInsertionItem.
    StaffItem* before = s.staff->insertionItem;
    EXPECT_TRUE(s.staff->InsertUserItemAfter(note, symbol));
    EXPECT_EQ(note->beatNumber, 0) << "a negative beat of the item before is set to 0";
    EXPECT_EQ(symbol->beatNumber, 1) << "the item's beat setter holds beats at 1 and above";
    EXPECT_EQ(s.staff->insertionItem, symbol);
    EXPECT_EQ(s.staff->previousInsertionItem, before);
    EXPECT_EQ(s.staff->lastItem, symbol);
    EXPECT_EQ(s.staff->currentVoice, 1);

    // With the fixed-voice bit a clicked note keeps the staff's current voice.
    s.staff->connections |= 1u << 8;
    // Voice 3 differs from the 1 checked above, so the note can have got it only from the staff's
    // current voice.
    s.staff->currentVoice = 3;
    StaffItemNote* second = s.Note(3);
    EXPECT_TRUE(s.staff->InsertUserItemAfter(symbol, second));
    EXPECT_EQ(second->GetVoice(), 3);
    EXPECT_EQ(second->beatNumber, 1) << "notes keep their own beat";

    // At the front the item comes first and the insertion index is 1.
    auto* front = new StaffItemBar(kBarSingle);
    // A null `after` stands for the front of the chain, not for an error.
    EXPECT_TRUE(s.staff->InsertUserItemAfter(nullptr, front));
    EXPECT_EQ(s.staff->firstItem, front);
    EXPECT_EQ(s.staff->insertionIndex, 1u);
    EXPECT_EQ(ChainFault(*s.staff), "");
}

TEST(StaffInsert, InsertItemAfterReindexes)
{
    OneStaff s;
    StaffItem* bar = s.Append(new StaffItemBar(kBarSingle));
    StaffItem* note = s.Append(s.Note(3));
    // Building the staff may already have marked the song, so the flag is cleared to tie the later
    // 1 to this insert.
    s.song.changed = 0;
    StaffItemNote* added = s.Note(3);
    // Voice 5 is a marker: finding 1 afterwards proves that the insert assigned the voice and did
    // not keep the note's own.
    added->SetVoice(5);
    EXPECT_TRUE(s.staff->InsertItemAfter(bar, added));
    EXPECT_EQ(added->GetVoice(), 1) << "a bar line has no voice to continue";
    EXPECT_EQ(bar->next, added);
    EXPECT_EQ(added->next, note);
    EXPECT_EQ(added->measureNumber, 1) << "re-indexed: a bar line before the music opens measure 1";
    EXPECT_EQ(s.staff->insertionItem, added);
    EXPECT_EQ(s.song.changed, 1);
    // This false does not make the note the caller's again: it is still linked from the first
    // insert and must not be deleted here.
    EXPECT_FALSE(s.staff->InsertItemAfter(bar, added)) << "an item already linked is refused";
    StaffItemBar stray(kBarSingle);
    // Held by a unique_ptr because the refused insert leaves it unlinked.
    std::unique_ptr<StaffItem> other(s.Note(3));
    EXPECT_FALSE(s.staff->InsertItemAfter(&stray, other.get())) << "`after` must be in the chain";
    EXPECT_EQ(ChainFault(*s.staff), "");
}

TEST(StaffInsert, LiveInputGoesAfterTheInsertionPoint)
{
    OneStaff s;
    StaffItem* first = s.Append(s.Note(3));
    StaffItem* second = s.Append(s.Note(3));
    // Set by hand to the first of two notes, so that inserting at the point and appending at the
    // end give different chains.
    s.staff->insertionItem = first;
    s.staff->previousInsertionItem = nullptr;
    s.song.layout.keyedOffsetsPending = 0;
    StaffItemNote* played = s.Note(3);
    EXPECT_TRUE(s.staff->InsertAtInsertionPoint(played));
    EXPECT_EQ(first->next, played);
    EXPECT_EQ(played->next, second);
    EXPECT_EQ(s.staff->insertionItem, played);
    EXPECT_EQ(s.staff->previousInsertionItem, first);
    EXPECT_EQ(s.song.layout.keyedOffsetsPending, 1);

    // Without an insertion item the last item is the point.
    s.staff->insertionItem = nullptr;
    StaffItemNote* more = s.Note(3);
    EXPECT_TRUE(s.staff->InsertAtInsertionPoint(more));
    EXPECT_EQ(s.staff->lastItem, more);
    EXPECT_EQ(ChainFault(*s.staff), "");
}

TEST(StaffInsert, LiveInputOnAGuidedStaff)
{
    OneStaff s;
    s.staff->flags |= kStaffGuided;
    // Pitch 0 marks the notes a guided staff has been given but that have no pitch yet; range mode
    // below fills one in.
    StaffItem* given = s.Append(s.Note(3, 0));
    StaffItem* bar = s.Append(new StaffItemBar(kBarSingle));
    StaffItem* next = s.Append(s.Note(3, 0));

    // The point moves onto a bar line that follows it.
    s.staff->insertionItem = given;
    // Counted from 1, the given note is fourth after clef, key and meter, so item and index agree
    // before the insert.
    s.staff->insertionIndex = 4;
    StaffItemNote* played = s.Note(3);
    EXPECT_TRUE(s.staff->InsertAtInsertionPoint(played));
    EXPECT_EQ(bar->next, played);
    // The measure fill then puts a placeholder rest before the bar line,
    // steps the index past that bar line and, with no rest after the
    // played note, leaves the caret on the last item.
    EXPECT_EQ(s.staff->insertionIndex, 6u);
    EXPECT_EQ(s.staff->insertionItem, next);
    // The played note has another note after it, so the tool stays. The same call at the end of
    // the chain drops it further down.
    EXPECT_EQ(s.bridge.CountOf("UnselectCurrentTool"), 0u);
    // The insert left the point on the last item; moving it back to the played note gives range
    // mode a following note to find.
    s.staff->insertionItem = played;

    // Range mode: the pitch goes to the next given note; the played note stays the caller's.
    s.staff->rangeMode = 1;
    const uint32_t count = s.staff->itemCount;
    std::unique_ptr<StaffItemNote> pitched(s.Note(3, 196));
    // False here does not mean that nothing happened: the pitch 196 has been passed on and the
    // point has moved, while the item count stays the same.
    EXPECT_FALSE(s.staff->InsertAtInsertionPoint(pitched.get()));
    EXPECT_EQ(next->GetPitch(), 196);
    EXPECT_EQ(s.staff->insertionItem, next);
    EXPECT_EQ(s.staff->itemCount, count);
    // The point is now on the last item, so there is no target left and the point stays where it
    // is.
    StaffItemBar notANote(kBarSingle);
    EXPECT_FALSE(s.staff->InsertAtInsertionPoint(&notANote)) << "nothing after the last note";
    EXPECT_EQ(s.staff->insertionItem, next);

    // Outside range mode a note that ends the chain drops the tool.
    s.staff->rangeMode = 0;
    EXPECT_TRUE(s.staff->InsertAtInsertionPoint(s.Note(3)));
    EXPECT_EQ(s.bridge.CountOf("UnselectCurrentTool"), 1u);
    EXPECT_EQ(ChainFault(*s.staff), "");
}

TEST(StaffInsert, ReindexNumbersMeasuresAndRebuildsTheLists)
{
    OneStaff s;
    auto add = [&](StaffItem* item) { return s.Append(item); };
    add(s.Note(3));
    add(new StaffItemBar(kBarSingle));
    add(s.Note(3));
    // Cast back to the bar type because numberingStart is set through it, while the helper returns
    // the base class.
    auto* numbered = static_cast<StaffItemBar*>(add(new StaffItemBar(kBarSingle)));
    numbered->numberingStart = 10;
    add(s.Note(3));
    StaffItem* thirdBar = add(new StaffItemBar(kBarSingle));
    auto* rest = new StaffItemRest(1, false, s.staff);
    rest->SetMeasureCount(4);
    add(rest);
    add(new StaffItemBar(kBarSingle));
    StaffItem* after = add(s.Note(3));

    // A wrong count on purpose: the walk must count the chain afresh, 3 opening items plus 9 added
    // ones, and overwrite the 99.
    s.staff->itemCount = 99;
    s.staff->insertionItem = nullptr;
    EXPECT_EQ(s.staff->ReindexItems(), 12u);
    EXPECT_EQ(s.staff->itemCount, 12u);
    // The bar with its own number 10 starts measure 10; the four-measure
    // rest makes the measure after it 4 higher than its own, not 1.
    EXPECT_EQ(Measures(*s.staff), (std::vector<int32_t>{1, 1, 1, 1, 2, 2, 10, 10, 11, 14, 15, 15}));
    // The third bar line is in measure 11. The four-measure rest itself already carries 14, the
    // last measure it covers, and the next bar line opens 15.
    EXPECT_EQ(after->measureNumber - thirdBar->measureNumber, 4);
    EXPECT_EQ(s.staff->insertionItem, after) << "without an insertion item the last item is it";
    EXPECT_EQ(s.staff->previousInsertionItem, nullptr);
    EXPECT_EQ(ChainFault(*s.staff), "");
}

TEST(StaffInsert, ReindexCarriesContextBreaksSegmentsAndSelection)
{
    OneStaff s;
    // The beat table check at the end needs this, since the table is set from the first bar line
    // of the longest staff.
    s.song.longestStaff = s.staff;
    StaffItem* note = s.Append(s.Note(3));
    auto* bass = new StaffItemClef(ClefDefinition{2, 2});
    s.Append(bass);
    auto* threeFour = new StaffItemTimeSignature;
    threeFour->SetMeter(MeterDefinition{3, 4, 3, 16});
    s.Append(threeFour);
    auto* twoSharps = new StaffItemKeySignature(KeyDefinition{1, 2, 0, 0}, s.staff);
    s.Append(twoSharps);
    StaffItem* bar = s.Append(new StaffItemBar(kBarSingle));
    // With beat 2 under the 3/4 meter, the rule checked at the end gives 3 - ((2 - 1) mod 3) = 2.
    bar->beatNumber = 2;
    bar->flags |= kItemSystemStart | kBarSegmentEnd;
    StaffItem* later = s.Append(s.Note(3));
    later->flags |= kItemPageStart;
    StaffItem* last = s.Append(s.Note(3));
    later->flags |= kItemSelected;
    s.staff->insertionItem = note;
    // Put back to the opening clef so that the final value {2, 2} has to come from the walk and
    // not from the earlier append.
    s.staff->clef = ClefDefinition{14, 1};

    s.staff->ReindexItems();
    EXPECT_EQ(s.staff->insertionItem, note) << "the insertion item is kept";
    EXPECT_EQ(s.staff->hasSelection, 1);
    EXPECT_EQ(s.staff->clef.Value(), (ClefDefinition{2, 2}.Value())) << "the last clef";
    EXPECT_EQ(threeFour->meterInForce, (MeterDefinition{3, 4, 3, 16})) << "a meter item carries its own meter";
    EXPECT_EQ(bass->clefInForce.Value(), (ClefDefinition{14, 1}.Value())) << "a clef item is read under the clef before";
    EXPECT_EQ(last->clefInForce.Value(), (ClefDefinition{2, 2}.Value()));
    EXPECT_EQ(last->meterInForce, (MeterDefinition{3, 4, 3, 16}));
    EXPECT_EQ(last->keyInForce.keySignature, 2);
    // Like the clef, a key signature item is read under the key before it, here no sharps; the
    // notes after it see 2. The meter item differs by carrying its own value.
    EXPECT_EQ(twoSharps->keyInForce.keySignature, 0);
    // Two sharps: F and C sharp in every octave (steps 6 and 3, from A).
    EXPECT_EQ(s.staff->accidentalState[3], 2);
    EXPECT_EQ(s.staff->accidentalState[6], 2);
    // Step 4 lies outside the two-sharp signature, so its state must stay 0.
    EXPECT_EQ(s.staff->accidentalState[4], 0);

    // The list opens with the first item of the chain, then the items that start a system. The
    // page start on the later note counts as a system break too, although it has no system flag.
    EXPECT_EQ(s.staff->systemBreaks, (std::vector<StaffItem*>{s.staff->firstItem, bar, later}));
    // One less than the length of the list: the opening entry is the start of the music, not a
    // break.
    EXPECT_EQ(s.staff->systemBreakCount, 2u);
    // The page list also keeps a leading entry, but null and not the first item, so code that
    // walks it must allow for that.
    EXPECT_EQ(s.staff->pageBreaks, (std::vector<StaffItem*>{nullptr, later}));
    EXPECT_EQ(bar->systemIndex, 0) << "the break item still belongs to the system it ends";
    EXPECT_EQ(later->systemIndex, 1);
    EXPECT_EQ(last->systemIndex, 2);
    EXPECT_EQ(note->inSegment, 1);
    EXPECT_EQ(bar->inSegment, 0) << "a bar line carries the state after it";
    EXPECT_EQ(last->inSegment, 0);
    // The first bar line of the longest staff sets beat 1's place in its
    // measure from the bar's beat b and the meter there: 3 - ((b - 1) mod 3).
    EXPECT_EQ(s.song.beatTable->GetBeatInMeasure(1), 2);
    EXPECT_EQ(ChainFault(*s.staff), "");
}

TEST(StaffInsert, TheInsertionPoint)
{
    OneStaff s;
    StaffItem* clef = s.staff->firstItem;
    StaffItem* key = clef->next;
    StaffItem* meter = key->next;
    s.staff->insertionItem = nullptr;
    s.staff->insertionIndex = 0;
    // With no item and index 0 there is no point at all, and nothing is chosen in its place.
    EXPECT_EQ(s.staff->GetInsertionItem(), nullptr);
    // The index counts from 1, so 2 finds the key signature.
    s.staff->insertionIndex = 2;
    EXPECT_EQ(s.staff->GetInsertionItem(), key);
    EXPECT_EQ(s.staff->insertionItem, key) << "found by index and kept";
    s.staff->insertionItem = nullptr;
    // The chain has three items, so 40 falls back to the third. The item is cleared first because
    // a stored one would be returned without a search by index.
    s.staff->insertionIndex = 40;
    EXPECT_EQ(s.staff->GetInsertionItem(), meter) << "past the end: the last item";

    s.staff->insertionItem = key;
    s.staff->insertionIndex = 2;
    s.staff->MoveInsertionPoint(0);
    EXPECT_EQ(s.staff->insertionItem, key);
    // Item and index move differently: the index adds the full 3 (2 + 3 = 5), while the item goes
    // one link. After such a move the two need not name the same place.
    s.staff->MoveInsertionPoint(3);
    EXPECT_EQ(s.staff->insertionItem, meter) << "one item whatever the steps";
    EXPECT_EQ(s.staff->insertionIndex, 5u);
    s.staff->MoveInsertionPoint(1);
    EXPECT_EQ(s.staff->insertionItem, meter) << "nothing after the last item";
    // One link back for the item, while the index would fall below zero and is held there.
    s.staff->MoveInsertionPoint(-9);
    EXPECT_EQ(s.staff->insertionItem, key);
    EXPECT_EQ(s.staff->insertionIndex, 0u) << "the index holds at 0";
    // The first step reaches the clef; the second has nowhere to go and must leave the point
    // there, not null.
    s.staff->MoveInsertionPoint(-1);
    s.staff->MoveInsertionPoint(-1);
    EXPECT_EQ(s.staff->insertionItem, clef);

    // x: the item's layout x and width plus its system's left margin
    // (144 x 500 / 1000 = 72 for the first system, 144 x 250 / 1000 = 36 after).
    s.song.layout.noteSpacingMode = 257;
    s.song.layout.systemLeftMargin = 250;
    StaffItem* note = s.Append(s.Note(3));
    note->layoutX = 100;
    s.staff->insertionItem = note;
    EXPECT_EQ(s.staff->GetInsertionX(), 100 + 50 + 72);
    // Changed by hand without a re-index, so the margin is the one thing that differs: 222 becomes
    // 186.
    note->systemIndex = 1;
    EXPECT_EQ(s.staff->GetInsertionX(), 100 + 50 + 36);
    // A staff with no song and no items checks that the position is 0 when there is nothing to
    // measure.
    Staff empty;
    EXPECT_EQ(empty.GetInsertionX(), 0);
}

TEST(StaffInsert, RandomInsertScriptsKeepTheChainWhole)
{
    TestSupport::RecordingHub bridge;
    ScopedBridgeHub installed(&bridge);
    for (unsigned seed = 1; seed <= 40; ++seed) {
        // The seed fixes the whole script, so a seed and step printed by a failure are enough to
        // replay it.
        std::mt19937 random(seed);
        Song song;
        auto* staff = new Staff(&song);
        song.AppendStaff(staff);
        song.longestStaff = staff;
        const auto make = [&]() -> StaffItem* {
            // Draws 4 and 5 both fall to the default, so notes make up about a third of the items.
            switch (random() % 6) {
            case 0: return new StaffItemBar(kBarSingle);
            case 1: return new StaffItemRest(static_cast<int>(1 + random() % 5), false, staff);
            case 2: {
                KeyDefinition key;
                // Values 0 to 2 include the empty signature, so clicks can also take the path that
                // changes a key and links nothing.
                key.keySignature = static_cast<uint8_t>(random() % 3);
                return new StaffItemKeySignature(key, staff);
            }
            case 3: return new StaffItemSymbol(1, staff);
            default: {
                const int type = static_cast<int>(1 + random() % 5);
                // About one note in four has pitch 0, which a guided staff does not count toward
                // its measure.
                auto* note = new StaffItemNote(type, random() % 4 ? 180 : 0, static_cast<uint16_t>(type), staff);
                if (random() % 4 == 0)
                    note->AddToChord(new StaffItemNote(type, 196, static_cast<uint16_t>(type), staff));
                return note;
            }
            }
        };
        const auto pick = [&]() -> StaffItem* {
            // Null comes up about once in eight draws to try the front of the chain. The empty
            // check must come first, as the modulo below would otherwise divide by zero.
            if (!staff->itemCount || random() % 8 == 0)
                return nullptr;
            return staff->GetItemAtIndex(static_cast<uint32_t>(random() % staff->itemCount));
        };
        // An item an insert did not take is the caller's to delete.
        const auto keep = [](bool linked, StaffItem* item) {
            if (!linked) {
                // Chord members are released before the note that leads to them is gone.
                item->DeleteChordMembers();
                delete item;
            }
        };
        for (int step = 0; step < 150; ++step) {
            const unsigned op = random() % 10;
            switch (op) {
            case 0: staff->AppendItem(make()); break;
            case 1: {
                StaffItem* item = make();
                keep(staff->InsertItemAfter(pick(), item), item);
                break;
            }
            case 2: {
                StaffItem* item = make();
                keep(staff->InsertAtInsertionPoint(item), item);
                break;
            }
            case 3: {
                // Both draws are separate statements because C++ leaves the order of argument
                // evaluation open, and a different order of random numbers would change the script
                // for a seed.
                StaffItem* after = pick();
                StaffItem* item = make();
                // When CanInsert refuses, the && skips the insert and the false makes keep delete
                // the item, so both kinds of refusal end the same way.
                keep(staff->CanInsert(after, item) && staff->InsertUserItemAfter(after, item), item);
                break;
            }
            case 4: staff->ReindexItems(); break;
            // Steps run from -2 to 2, including 0.
            case 5: staff->MoveInsertionPoint(static_cast<int>(random() % 5) - 2); break;
            case 6: staff->GetInsertionItem(); break;
            // The pick can be null here as well, so deleting with no item is part of the script.
            case 7: staff->DeleteItem(pick()); break;
            case 8:
                // The mode bits are toggled and stay until a later toggle, while rangeMode is
                // drawn anew each time. Items already linked therefore meet rules that were not in
                // force when they went in.
                staff->flags ^= random() % 3 == 0 ? uint32_t{kStaffGuided} : 0u;
                staff->rangeMode = random() % 3 == 0;
                staff->connections ^= random() % 4 == 0 ? (1u << 8) : 0;
                break;
            default: {
                StaffItem* item = make();
                keep(staff->InsertItemAtIndex(item, 1 + static_cast<int>(random() % 4)), item);
                break;
            }
            }
            // An assertion that stops the test at the first fault, since later steps would walk a
            // chain already known to be broken. Full runs check it 40 x 150 = 6000 times.
            ASSERT_EQ(ChainFault(*staff), "") << "seed " << seed << " step " << step << " op " << op;
        }
    }
}
