/*
 * Sets up and tears down a staff, makes the items that can go into its chain, and answers small
 * questions about that chain. The constructor takes font and place from the owning song, when
 * there is one, and derives the pitch spelling from the key. New items copy the key, meter and
 * tuplet ratio in force, but are not linked here, so the caller places them or deletes them. The
 * queries walk from firstItem along the next links. Changes reach the rest of the program through
 * the generation stamps, which undo compares, and through calls to the song, which do nothing on a
 * staff without one.
 */
#include "core/song/Staff.h"

#include "core/music/KeyArithmetic.h"
#include "core/music/Pitch.h"
#include "core/items/StaffItem.h"
#include "core/items/signs/StaffItemBar.h"
#include "core/items/signs/StaffItemClef.h"
#include "core/items/signs/StaffItemKeySignature.h"
#include "core/items/notes/StaffItemNote.h"
#include "core/items/symbols/StaffItemPerformanceDirection.h"
#include "core/items/rests/StaffItemRest.h"
#include "core/items/symbols/StaffItemSymbol.h"
#include "core/items/signs/StaffItemTimeSignature.h"
#include "core/song/Song.h"
#include "framework/bridge/InterfaceBridge.h"
#include "framework/system/Milliseconds.h"
#include "core/music/Duration.h"

#include <algorithm>
#include <array>
#include <iterator>

namespace CantavoCore {

Staff::Staff(Song* owner) : song(owner)
{
    // A staff made where a deleted one was is not taken for it.
    generationBeforeAppends = Song::NextUndoGeneration();
    if (song) {
        textFont = song->GetTextFont();
        textFontSize = static_cast<int16_t>(song->fonts.textFontSize);
        // The place depends on how many staves the song holds now, so a staff is made before it
        // joins the list: with two staves there, the third starts at 120 + 96 = 216.
        origin = Point2D{0, static_cast<float>(120 + 48 * song->staves.size())};
    } else {
        origin = Point2D{0, 120};
    }
    // Covers both a missing song and a song without a text font. The size is set by then, so the
    // fallback takes the song's size where there is a song.
    if (!textFont)
        textFont = ItemServices::SystemFont(textFontSize);
    labelFont = ItemServices::SystemFont(14);
    BuildKeySpelling(key);
}

Staff::~Staff()
{
    // The texts first: the items' removal then has no anchors to clear.
    DeleteTextItems();
    ClearItems();
    // The break lists only point at items of the chain, so emptying them frees nothing.
    pageBreaks.clear();
    systemBreaks.clear();
    textFont.reset();
    labelFont.reset();
}

namespace {

// Spelling rows of the key signature codes 0 to 15, and 16 to 31 for the
// other scales; a custom key starts from row 0.
using SpellingRow = std::array<uint16_t, 12>;
constexpr SpellingRow kSharpRow{3, 4, 11, 18, 19, 26, 27, 34, 41, 42, 49, 50};
constexpr SpellingRow kFlatRow{3, 10, 11, 18, 25, 26, 33, 34, 41, 48, 49, 56};

// Rows without a case of their own share one of the two common rows: 8 to 11 and 27 to 29 the flat
// one, any other the sharp one.
SpellingRow SpellingRowFor(int row)
{
    switch (row) {
    case 6: return {3, 4, 11, 18, 19, 26, 27, 34, 35, 42, 49, 50};
    case 7: return {3, 4, 11, 12, 19, 26, 27, 34, 35, 42, 49, 50};
    case 12: case 13: return {3, 10, 17, 18, 25, 26, 33, 40, 41, 48, 49, 56};
    case 14: return {9, 10, 17, 18, 25, 26, 33, 40, 41, 48, 49, 56};
    case 15: return {3, 10, 17, 18, 25, 32, 33, 40, 41, 48, 49, 56};
    case 19: return {3, 4, 11, 18, 19, 26, 27, 34, 35, 42, 49, 50};
    case 21: return {3, 4, 11, 18, 19, 26, 27, 34, 35, 42, 43, 50};
    case 22: return {3, 4, 11, 18, 19, 20, 27, 34, 35, 42, 49, 50};
    case 23: return {51, 4, 11, 12, 19, 26, 27, 34, 35, 42, 43, 50};
    case 24: return {3, 10, 11, 18, 25, 26, 33, 34, 41, 42, 49, 50};
    case 25: return {3, 10, 11, 18, 19, 26, 33, 34, 41, 48, 49, 56};
    case 26: return {3, 10, 11, 18, 25, 26, 33, 34, 41, 42, 49, 56};
    case 30: return {3, 10, 17, 18, 25, 26, 33, 34, 41, 48, 49, 56};
    case 31: return {3, 10, 17, 18, 25, 26, 33, 40, 41, 48, 49, 56};
    default:
        return (row >= 8 && row <= 11) || (row >= 27 && row <= 29) ? kFlatRow : kSharpRow;
    }
}

} // namespace

void Staff::BuildKeySpelling(const KeyDefinition& from)
{
    ComputeKeySpelling(from, keySpelling);
    std::copy(std::begin(keySpelling), std::end(keySpelling), std::begin(spelling));
}

void Staff::ComputeKeySpelling(const KeyDefinition& from, uint16_t out[13])
{
    SpellingRow row = kSharpRow;
    if (from.keySignature != kCustomKeySignature) {
        // Codes above 15 are held at 15; otherwise a code of 20 with scale 0 would land among the
        // rows of the other scales. Code 3 with scale 2 gives row 19.
        const int code = from.keySignature > 15 ? 15 : from.keySignature;
        row = SpellingRowFor(code + (from.scale >= 2 ? 16 : 0));
    } else {
        // Two bits per letter from A: the low one a sharp, the high one a flat.
        const auto bit = [&](int letter, bool flat) {
            // Letter C is 2, so its sharp is bit 4 and its flat bit 5.
            return (from.customKeySignature >> (2 * letter + (flat ? 1 : 0))) & 1;
        };
        enum { A, B, C, D, E, F, G };
        // A sharp and B flat compete for the same step, so the sharp wins when both bits are set.
        // The tests below each have an entry to themselves.
        if (bit(A, false))
            row[1] = 4;
        else if (bit(B, true))
            row[1] = 10;
        if (bit(C, true))
            row[2] = 17;
        if (bit(B, false))
            row[3] = 12;
        if (bit(D, true))
            row[4] = 25;
        if (bit(E, true))
            row[6] = 33;
        if (bit(F, true))
            row[7] = 40;
        if (bit(E, false))
            row[8] = 35;
        if (bit(G, true))
            row[9] = 48;
        if (bit(A, true))
            row[11] = 2;
    }
    // Rows count from 0 and steps from 1, so row entry 0 goes to step 1, and the unused entry 0 is
    // cleared.
    out[0] = 0;
    for (size_t step = 1; step <= 12; ++step)
        out[step] = row[step - 1];
}

void Staff::ApplyBarlineConnection()
{
    // Here mode 2 clears the bit: the staff asked for no connections at all.
    // The layout passes, which meet one bar line at a time, leave it instead.
    for (StaffItem* item = firstItem; item; item = item->GetNext()) {
        if (item->kind != kStaffItemBar)
            continue;
        if (barConnection > 1)
            item->flags &= ~kBarConnectsBelow;
        else
            ApplyBarlineConnectionTo(item);
    }
}

void Staff::ApplyBarlineConnectionTo(StaffItem* bar)
{
    if (barConnection > 1)
        return;
    // In mode 1 a bar line connects when it carries the system-start flag or ends the chain, so
    // the answer for a bar can change once an item is linked after it.
    const bool connects =
        barConnection == 0 || (barConnection == 1 && ((bar->flags & kItemSystemStart) || bar == lastItem));
    if (connects)
        bar->flags |= kBarConnectsBelow;
    else
        bar->flags &= ~kBarConnectsBelow;
}

// Makes an item of the kind from a tool code. The caller owns the result, which is not yet in the
// chain; an unknown kind gives null.
StaffItem* Staff::CreateItem(int kind, int code, int pitch)
{
    // Bit 13 asks for a dot; bit 14 for a double dot, granted for the
    // durations down to the sixteenth only.
    const bool dot = (code & kDurationDotted) != 0;
    // A single dot wins when both bits are set. The mask keeps bits 1 to 3 of the code: 37 gives 4
    // and may take the double dot, 38 gives 6 and may not.
    const bool doubleDot = !dot && (code & kDurationDoubleDotted) && (code & 14) < 6;
    int value = code & ~(kDurationDotted | kDurationDoubleDotted);
    StaffItem* item = nullptr;
    switch (kind) {
    case kStaffItemNote: {
        // Bit 4 of a note code forces stem direction 1 and must be cleared before the type is
        // read: code 52 becomes 36, which is type 4. Without it the stem follows the current
        // setting of the interface.
        const int8_t stem = (code & 0x10) ? 1 : ::GetStemDirection();
        value &= ~0x10;
        const int type = value >= 32 && value <= 39 ? value - 32 : value == 40 ? 0 : 1;
        const uint16_t dots = static_cast<uint16_t>((dot ? kDurationDotted : 0) | (doubleDot ? kDurationDoubleDotted : 0));
        item = new StaffItemNote(type, pitch, dots, this);
        if (song)
            item->SetTupletRatio(song->input.entryTupletRatio);
        item->SetStemDirection(stem);
        item->flags |= kItemOwnStem;
        item->meterInForce = meter;
        item->keyInForce = key;
        break;
    }
    case kStaffItemRest: {
        // Codes 176-183 give types 0-7, 191 the whole-measure rest, any other
        // a whole rest; a rest takes one dot at most.
        const int type = value >= 176 && value <= 183 ? value - 176 : value == 191 ? 9 : 1;
        // A double dot that passed the limit above becomes a single one: 181 asked for with a
        // double dot gets one dot, 182 gets none.
        item = new StaffItemRest(type, dot || doubleDot, this);
        if (song)
            item->SetTupletRatio(song->input.entryTupletRatio);
        item->meterInForce = meter;
        break;
    }
    case kStaffItemSymbol:
        item = new StaffItemSymbol(static_cast<uint16_t>(value), this);
        break;
    case kStaffItemClef: {
        static constexpr uint8_t kClefOffsets[13] = {14, 14, 2, 8, 6, 12, 10, 7, 16, 4, 0, 4, 2};
        // Unknown numbers become clef 1, which also keeps the index inside the table.
        const int number = value >= 1 && value <= 12 ? value : 1;
        ClefDefinition made;
        made.offset = kClefOffsets[number];
        made.number = static_cast<uint8_t>(number);
        item = new StaffItemClef(made);
        break;
    }
    case kStaffItemKeySignature:
        // Key and time signatures ignore the code and take what the staff has in force.
        item = new StaffItemKeySignature(key, this);
        break;
    case kStaffItemTimeSignature:
        item = new StaffItemTimeSignature;
        item->SetMeter(meter);
        break;
    case kStaffItemBar:
        // An unknown bar type makes a single bar line.
        item = new StaffItemBar(static_cast<uint16_t>(value >= kBarSingle && value <= kBarDoubleRepeat ? value : kBarSingle));
        item->meterInForce = meter;
        break;
    case kStaffItemPerformanceDirection:
        item = new StaffItemPerformanceDirection(value, this);
        break;
    default:
        return nullptr;
    }
    // Some of the constructors above are not given the staff, so it is set here for every kind.
    item->SetStaff(this);
    return item;
}

// Finds this staff's bar line at the same beat and offset as `bar`, which may belong to another
// staff; the first match in chain order wins. The walk also raises negative beat numbers to 0, so
// it can change items it passes.
StaffItemBar* Staff::FindCorrespondingBar(StaffItemBar* bar)
{
    if (!bar)
        return nullptr;
    for (StaffItem* item = firstItem; item; item = item->GetNext()) {
        if (item->beatNumber < 0)
            item->beatNumber = 0;
        if (item->kind == kStaffItemBar && item->beatNumber == bar->beatNumber &&
            item->GetBeatOffset() == bar->GetBeatOffset())
            return static_cast<StaffItemBar*>(item);
    }
    return nullptr;
}

void Staff::ForgetClefItem(StaffItem* item)
{
    // Only a pointer to this very item is cleared, so a later clef already in force stays.
    if (clefItem == item)
        clefItem = nullptr;
}

void Staff::ForgetKeySignatureItem(StaffItem* item)
{
    if (keyItem == item)
        keyItem = nullptr;
}

Staff* Staff::GetStaffBelow() const { return song ? song->GetStaffBelow(this) : nullptr; }

// The first item standing exactly at x decides, so a note there ahead of a bar line gives false. A
// bar line past x ends the walk early, which relies on bar lines standing in rising x order.
bool Staff::HasVisibleBarAtX(int32_t x) const
{
    for (StaffItem* item = firstItem; item; item = item->GetNext()) {
        if (item->kind == kStaffItemBar && item->layoutX > x)
            return false;
        if (item->layoutX == x)
            return item->kind == kStaffItemBar && !(item->flags & kItemHidden);
    }
    return false;
}

void Staff::MarkSelection() { hasSelection = 1; }

// The height matches the step of 48 by which the constructor places staves below one another.
Platform::CGSize Staff::GetLayoutSize() const { return Platform::CGSize{static_cast<float>(layoutWidth), 48.0f}; }

void Staff::StampModificationTime()
{
    modifiedTime = ::GetMilliseconds();
    generation = Song::NextUndoGeneration();
    // Setting both to the same generation tells holders of a kept walk that this was more than an
    // append, so they must not resume it.
    generationBeforeAppends = generation;
}

// The lock is tested first, so an editable staff costs no walk, and the walk stops at the first
// note.
bool Staff::IsLockedWithNotes() const
{
    if (!IsEditLocked())
        return false;
    for (StaffItem* item = firstItem; item; item = item->GetNext())
        if (item->CountNotesInChord() > 0)
            return true;
    return false;
}

// The range is checked before the narrowing cast, which would turn 259 into channel 3; here 259,
// 16 and -1 all give 0.
void Staff::SetMidiChannel(int channel) { midiChannel = static_cast<uint8_t>(channel >= 0 && channel < 16 ? channel : 0); }

void Staff::MarkSongChanged()
{
    if (song)
        song->MarkChanged();
}

// Asks only for a refresh; a change to the music needs MarkSongChanged as well.
void Staff::NotifyChanged()
{
    if (song)
        song->Refresh();
}

} // namespace CantavoCore
