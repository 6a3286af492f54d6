// The written accompaniment of the chord-symbol row: two braced staves
// filled chord by chord from pattern songs written on C and re-pitched to
// each chord, then barred, stemmed and beamed like the rest of the score.

#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/items/chords/ChordIdentifier.h"
#include "core/items/chords/ChordObject.h"
#include "core/music/IntervalArithmetic.h"
#include "core/music/KeyArithmetic.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeForwards.h"
#include "framework/bridge/MainViewBridge.h"
#include "framework/bridge/PanelBridge.h"
#include "framework/resources/ResourceManager.h"

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace CantavoCore {

// Writes a two-staff accompaniment from the song's chord symbols. GenerateAccompanimentFromChords
// hands the song to BuildAccompaniment, which empties or adds the two flagged staves and then
// walks the chord chain in order. For each chord with pitches it gets a numbered pattern song
// through this replaceable loader, RepitchPattern moves the pattern onto the chord, and
// FillSpanFromPattern copies it until the chord's beats are filled. A null loader, or one that
// returns nothing, turns the chord into rests. Bars, stems and beams come last, because they need
// the finished notes, and the top staff is the model for length and bar types.
Song::PatternSongLoader Song::patternSongLoader = &AppEngine::LoadNumberedSongResource;

namespace {

// Set on the two generated staves, so that a later run finds them, empties them and fills them
// again instead of adding two more.
constexpr uint32_t kAccompanimentStaff = 1u << 25;
constexpr uint32_t kBracketAndBraceMarks = 0x1E; // connections bits 1 to 4
constexpr uint32_t kBraceOpens = 1u << 3;
constexpr uint32_t kBraceCloses = 1u << 4;
constexpr uint16_t kTrebleClefValue = 270;
constexpr uint16_t kBassClefValue = 514;
constexpr int kBeatRestCode = 179;
constexpr int kPlainBarCode = 162;
// The pattern that asks for unbeamed accompaniment.
constexpr uint16_t kUnbeamedPattern = 224;
// A pattern note already re-pitched for the chord.
constexpr uint32_t kRepitched = 1u << 24;
// The remainder of a pitch code modulo 54 names the pitch without its octave: 72 and 126 both
// leave 18.
constexpr int kCodesPerOctave = 54;

// Rests that last the ticks, each the longest written value that still fits.
void AppendRests(Staff* staff, int32_t ticks)
{
    while (ticks > 0) {
        StaffItem* rest = staff->CreateItem(kStaffItemRest, kBeatRestCode, 0);
        rest->ChangeDuration(ticks);
        const int32_t length = rest->GetDurationTicks();
        // A rest without length would keep the loop running, and one too long would overrun the
        // span. Such a rest has not joined the staff yet, so it is deleted here and the remaining
        // ticks stay unfilled.
        if (length <= 0 || length > ticks) {
            delete rest;
            return;
        }
        staff->AppendItem(rest);
        ticks -= length;
    }
}

// Each beat is filled on its own, so no rest reaches across a beat as it could if the whole
// stretch were passed to AppendRests at once.
void AppendBeatRests(Staff* staff, int count, int32_t beatTicks)
{
    for (int i = 0; i < count; ++i)
        AppendRests(staff, beatTicks);
}

void AppendBar(Staff* staff, int code) { staff->AppendItem(staff->CreateItem(kStaffItemBar, code, 0)); }

// The chord-scale entry that a pattern slot (pitch code modulo 54) plays.
// -1 for a slot outside the table; `lowered` for the third less a half step.
int DegreeOfSlot(int slot, bool* lowered)
{
    *lowered = false;
    // The slots are those of a pattern written on C, where 18 is C itself. A pattern note with
    // code 72 has slot 18 and plays entry 0. Slots 27 and 34 share entry 2 and differ only by the
    // lowered flag.
    switch (slot) {
    case 18: return 0;
    case 26: return 1;
    case 27: *lowered = true; return 2;
    case 34: return 2;
    case 41: return 3;
    case 49: return 4;
    case 3: return 5;
    case 11: return 6;
    default: return -1;
    }
}

// The pitch a pattern note plays over the chord; 0 when the chord has no
// such degree.
int PatternNotePitch(StaffItem* note, const ChordObject& chord, const KeyDefinition& key)
{
    // The alternate pitch, when set, decides which degree the note plays, while the note's own
    // pitch still decides the octave at the end.
    const int alternate = note->GetAlternatePitch2();
    const int own = note->GetPitch();
    const int written = alternate != 0 ? alternate : own;
    if (written <= 0)
        return 0;
    bool lowered = false;
    const int degree = DegreeOfSlot(written % kCodesPerOctave, &lowered);
    if (degree < 0)
        return 0;
    // An entry of 0 means that the chord has no such degree; it is passed on as 0, and
    // RepitchPattern then treats the note as lacking.
    uint16_t scale[8];
    chord.GetChordScale(scale);
    int pitch = scale[degree];
    // A note whose own and alternate pitches both lie in slot 3 does not take entry 5 of the chord
    // scale but the next step of the key above entry 4, provided the chord has that entry.
    if (degree == 5 && alternate % kCodesPerOctave == 3 && own % kCodesPerOctave == 3 && scale[4] != 0)
        pitch = StepUpInKey(scale[4], &key);
    if (pitch == 0)
        return 0;
    // Slots 34 and 27 are 7 codes apart, so taking 7 off the chord's third lowers it by the same
    // distance.
    if (lowered)
        pitch -= 7;
    // The written pitch is the reference for the octave, which keeps the voice in the register the
    // pattern gives it.
    return NearestOctaveEquivalent(own, pitch);
}

// Re-pitches the pattern staff for the chord. A chord member whose degree
// the chord lacks leaves its chord, but the chord's last note stays (with
// its written pitch), so that the pattern keeps its rhythm.
void RepitchPattern(Staff* pattern, const ChordObject& chord, const KeyDefinition& key)
{
    // DeleteSelectedItems below removes whatever is selected, so a selection left from before must
    // not survive into this walk.
    pattern->DeselectAll();
    bool removing = false;
    for (StaffItem* item = pattern->firstItem; item; item = item->GetNext()) {
        if (item->kind != kStaffItemNote)
            continue;
        std::vector<StaffItem*> lacking;
        int notes = 0;
        for (StaffItem* note = item; note; note = note->GetNextInChord()) {
            if (note->kind != kStaffItemNote)
                continue;
            ++notes;
            // The note still counts as a member of its chord, but its pitch is now the chord's and
            // may not be read as a pattern slot a second time.
            if (note->flags & kRepitched)
                continue;
            if (const int pitch = PatternNotePitch(note, chord, key)) {
                note->SetPitch(pitch);
                note->flags |= kRepitched;
            } else {
                lacking.push_back(note);
            }
        }
        // If all three members of a chord are lacking, the third is taken off the list and two are
        // deleted; if two of three are lacking, both go, since a note remains anyway.
        if (!lacking.empty() && static_cast<int>(lacking.size()) == notes)
            lacking.pop_back();
        for (StaffItem* note : lacking)
            note->flags |= kItemSelected;
        removing = removing || !lacking.empty();
    }
    // Deletion waits until the walk is over; removing items inside it would cut the links the
    // loops follow.
    if (removing)
        pattern->DeleteSelectedItems();
    pattern->DeselectAll();
    for (StaffItem* item = pattern->firstItem; item; item = item->GetNext())
        if (item->kind == kStaffItemNote)
            item->ArrangeChord(pattern);
    pattern->Reformat();
}

// Ticks of a clipboard chain's notes and rests, chord members not counted.
int32_t ChainTicks(StaffItem* chain)
{
    int32_t ticks = 0;
    for (StaffItem* item = chain; item; item = item->next)
        if (IsNoteOrRestKind(item->kind))
            ticks += item->GetDurationTicks();
    return ticks;
}

// Frees a chain made by CopySelectedItems. The head goes last, because both the following items
// and the chord members are reached through it. Null is accepted, as a copy of nothing may give
// it.
void FreeChain(StaffItem* chain)
{
    if (!chain)
        return;
    chain->DeleteFollowingItems();
    chain->DeleteChordMembers();
    delete chain;
}

} // namespace

// Selects the notes and rests that start at or after `from` and before `to`, with their whole
// chords. Only the start counts: an item starting just before `to` is selected even if it sounds
// beyond it, so a copy can be longer than asked and FillSpanFromPattern has to trim it. The early
// break relies on the items standing in time order.
void Staff::SelectNotesAndRestsBefore(int32_t from, int32_t to)
{
    DeselectAll();
    StaffItem* item = FirstNoteOrRest();
    if (!item || to < 1)
        return;
    for (; item; item = item->GetNext()) {
        if (!IsNoteOrRestKind(item->kind))
            continue;
        const int32_t time = item->GetTime();
        if (time >= to)
            break;
        if (time >= from)
            item->SelectChord();
    }
    hasSelection = 1;
}

namespace {

// Copies the pattern onto the staff again and again until the span's ticks
// are filled, the last copy cut at the span's end. A time signature of the
// top staff where the staff's music now ends goes onto it first and becomes
// the working meter.
void FillSpanFromPattern(Song& song, Staff* staff, Staff* pattern, int32_t span, int32_t startBeat,
                         MeterDefinition* meter)
{
    Staff* top = song.GetNextStaff(0);
    int32_t remaining = span;
    int32_t beat = startBeat;
    // At least 1, since the loop divides by it to advance the beat.
    const int32_t beatTicks = std::max(1, meter->BeatTicks());
    while (remaining > 0) {
        // The meter at beat 1 is already on the staff through ChangeMeter, so only changes from
        // beat 2 on are copied.
        if (top && beat >= 2) {
            if (StaffItem* change = top->FindMeterItemAtBeat(beat)) {
                // The staff gets a duplicate because the top staff keeps its own item.
                staff->AppendItem(change->Duplicate());
                change->GetMeter(meter);
            }
        }
        if (!pattern) {
            AppendRests(staff, remaining);
            return;
        }
        pattern->SelectNotesAndRestsBefore(0, remaining);
        StaffItem* chain = pattern->CopySelectedItems();
        pattern->DeselectAll();
        const int32_t length = ChainTicks(chain);
        if (length <= 0) {
            // A pattern without length would never fill the span.
            FreeChain(chain);
            AppendRests(staff, remaining);
            return;
        }
        staff->AppendItemChain(chain);
        // The staff's music is reached through the staff from here on; the copied chain is gone.
        FreeChain(chain);
        if (length > remaining) {
            if (StaffItem* last = staff->LastNoteOrRest()) {
                // Only the last item can overrun, since every copied item starts inside the span.
                // With 100 ticks remaining, a copy of 120 and a last note of 40, the note keeps 40
                // - (120 - 100) = 20.
                const int32_t kept = last->GetDurationTicks() - (length - remaining);
                if (kept > 0) {
                    last->ChangeChordDuration(kept);
                    // A length no written value gives is completed by rests.
                    AppendRests(staff, kept - last->GetDurationTicks());
                }
            }
            return;
        }
        remaining -= length;
        beat += length / beatTicks;
    }
}

void BuildAccompaniment(Song& song)
{
    const int32_t firstBeatInMeasure = song.GetBeatInMeasure(1);
    song.ResetKeyedPositions();
    Staff* top = song.GetNextStaff(0);
    if (!top)
        return;
    top->barConnection = 1;
    top->ApplyBarlineConnection();

    KeyDefinition key{};
    MeterDefinition meter{};
    std::vector<Staff*> accompaniment;
    Staff* lowest = top;
    for (Staff* staff = top; staff; staff = song.GetStaffBelow(staff)) {
        // Each pass overwrites key and meter, so after the loop they are those of the lowest
        // staff, and both accompaniment staves receive them.
        key = staff->key;
        meter = ValidMeterOr44(staff->meter);
        if (staff->key.keySignature == 0)
            staff->ChangeKey(staff->key);
        // Brackets and braces on the other staves are taken off, so that the new brace around the
        // accompaniment is the only group left among them.
        if (staff->flags & kAccompanimentStaff)
            accompaniment.push_back(staff);
        else
            staff->connections &= ~kBracketAndBraceMarks;
        lowest = staff;
    }
    // Staves from an earlier run are kept with their place and volume and lose only their music.
    for (Staff* staff : accompaniment)
        staff->ClearMusic();
    int32_t y = lowest->yPosition;
    // The first staff added stands 160 below the lowest, a second 110 below it.
    for (size_t made = 0; made + accompaniment.size() < 2; ++made) {
        const bool first = made == 0;
        auto* staff = new Staff(&song);
        staff->flags |= kAccompanimentStaff;
        y += first ? 160 : 110;
        staff->SetYPosition(y);
        staff->volume = first ? 75 : 85;
        song.AppendStaff(staff);
    }

    Staff* upper = nullptr;
    Staff* lower = nullptr;
    // A second walk from the top finds reused and new staves alike, in their order on the page:
    // the first flagged one opens the brace with the treble clef, the next closes it with the bass
    // clef.
    for (Staff* staff = top; staff; staff = song.GetStaffBelow(staff)) {
        if (!(staff->flags & kAccompanimentStaff))
            continue;
        const bool first = !upper;
        staff->connections |= first ? kBraceOpens : kBraceCloses;
        staff->ChangeClef(ClefDefinition::FromValue(first ? kTrebleClefValue : kBassClefValue));
        staff->ChangeKey(key);
        staff->ChangeMeter(meter);
        (first ? upper : lower) = staff;
    }
    if (!upper || !lower)
        return;
    Staff* const both[2] = {upper, lower};

    ChordObject* chord = song.chords.firstChord;
    // A symbol without pitches at the very start is passed over; the rests up to the next chord
    // are written by the padding below.
    if (chord && chord->beat <= 1 && !chord->HasPitches())
        chord = chord->next;
    const int32_t beatTicks = meter.BeatTicks();
    int pickup = 0;
    if (firstBeatInMeasure >= 2) {
        // The beats of an incomplete first measure. In a meter of four, a song starting on beat 4
        // gives 4 - 4 + 1 = 1 beat of rest before the first bar.
        pickup = std::max(0, meter.beatsPerMeasure - firstBeatInMeasure + 1);
        for (Staff* staff : both) {
            AppendBeatRests(staff, pickup, beatTicks);
            AppendBar(staff, kPlainBarCode);
        }
    }
    if (chord && chord->beat >= 2) {
        for (Staff* staff : both) {
            // Rests reach up to the first chord, less the pickup beats already written: a chord on
            // beat 6 after a pickup of 1 needs 6 - 1 - 1 = 4.
            AppendBeatRests(staff, std::max(0, chord->beat - 1 - pickup), beatTicks);
            AppendBar(staff, kPlainBarCode);
        }
    }

    // One chord with the unbeamed pattern switches beaming off for the whole accompaniment, not
    // only for its own span.
    bool beamed = true;
    std::set<int32_t> missing;
    for (; chord; chord = chord->next) {
        int inversion = chord->inversion;
        // A chord that stores no inversion has it worked out from its symbol, since the inversion
        // decides which pattern is loaded.
        if (inversion <= 0) {
            ChordIdentifier identifier(::GetCurrentActivity());
            identifier.IdentifyChordSymbol(chord);
            inversion = identifier.GetInversion();
        }
        // The end is exclusive: a chord on beat 5 followed by one on beat 9 lasts 4 beats, and the
        // last chord lasts through the song's final beat.
        const int32_t endBeat = chord->next ? chord->next->beat : song.timing.songLengthBeats + 1;
        const int32_t span = std::max(0, endBeat - chord->beat) * kTicksPerSixtyFourth * meter.beatValueIn64ths;
        if (!chord->HasPitches()) {
            for (Staff* staff : both)
                AppendRests(staff, span);
            continue;
        }
        const uint16_t number = chord->GetPlayPattern();
        if (number == kUnbeamedPattern)
            beamed = false;
        // Pattern 3 is song 103, or 153 when the chord's inversion is 1.
        const int32_t songNumber = (inversion == 1 ? 150 : 100) + number;
        Song* pattern = Song::patternSongLoader ? Song::patternSongLoader(songNumber) : nullptr;
        if (!pattern) {
            // A set, so a number that several chords ask for is reported once, and the list comes
            // out in ascending order.
            missing.insert(songNumber);
            for (Staff* staff : both)
                AppendRests(staff, span);
            continue;
        }
        // The pattern's first two staves serve the upper and lower staff. If one is absent,
        // FillSpanFromPattern writes rests for it.
        Staff* patterns[2] = {pattern->GetStaff(0), pattern->GetStaff(1)};
        for (int i = 0; i < 2; ++i) {
            if (patterns[i])
                RepitchPattern(patterns[i], *chord, key);
            MeterDefinition working = meter;
            FillSpanFromPattern(song, both[i], patterns[i], span, chord->beat, &working);
            // A meter change met while filling the upper staff stays in force, so the spans of the
            // following chords are counted in the new beats.
            if (i == 0)
                meter = working;
        }
    }
    if (!missing.empty()) {
        // The chords go on without their patterns; the user learns which.
        std::wstring list;
        for (int32_t n : missing)
            list += (list.empty() ? L"" : L", ") + std::to_wstring(n);
        ::ShowMessage(L"The accompaniment patterns " + list +
                      L" were not found; their chords were filled with rests.");
    }

    StaffItem* last = top->lastItem;
    const int finalBar = last && last->kind == kStaffItemBar ? last->itemCode : kPlainBarCode;
    song.AlignFirstBarLines();
    top->Reformat();
    const int32_t topTicks = top->GetTotalDurationTicks();
    const int32_t fillBeat = last && last->GetBeatTicks() > 0 ? last->GetBeatTicks() : beatTicks;
    for (Staff* staff : both) {
        staff->Reformat();
        // Adds whole beats while they fit under the top staff's length. With 400 ticks above, 250
        // here and beats of 100, one beat is added, because a second would reach 450.
        for (int32_t ticks = staff->GetTotalDurationTicks(); ticks + fillBeat <= topTicks; ticks += fillBeat)
            AppendRests(staff, fillBeat);
        staff->Reformat();
        staff->Autobar();
        staff->Autostem();
        // A bar already standing at the end is changed to the final type, so that the staff does
        // not close with two bars.
        if (staff->lastItem && staff->lastItem->kind == kStaffItemBar)
            staff->lastItem->SetItemType(static_cast<uint16_t>(finalBar));
        else
            AppendBar(staff, finalBar);
        if (beamed)
            staff->Autobeam();
        staff->ArrangeChords();
        staff->StampModificationTime();
    }
    song.playback.playChordsFlag = 0;
    song.CopyBarTypesFromStaff(top);
    song.StampStaffListChanged();
    song.MarkChanged();
    // The user asked for it: the song has changes to save.
    song.unsaved = 1;
}

} // namespace

// With no chord symbols nothing is written, yet the layout, header and undo history are still
// reset. Because the undo history is cleared, the generated staves cannot be taken back by undo.
void Song::GenerateAccompanimentFromChords()
{
    if (chords.firstChord)
        BuildAccompaniment(*this);
    Relayout(0, kWholeRange);
    ::HeaderViewConfigure(this);
    ::ResetUndoRedo();
    if (layout.onScreen)
        RedrawVisibleArea();
}

// Brings the first bar of every staff to the place of the earliest one. If the earliest stands at
// beat 4 and another staff has its first bar at beat 8, that bar moves in front of the staff's
// first item after beat 4. A staff without a bar gets a new one with the earliest bar's code. A
// staff with nothing after that beat stays as it is.
void Song::AlignFirstBarLines()
{
    StaffItem* earliest = nullptr;
    for (Staff* staff : staves)
        if (StaffItem* bar = staff->FirstBar(); bar && (!earliest || bar->beatNumber < earliest->beatNumber))
            earliest = bar;
    if (!earliest)
        return;
    const int32_t m = earliest->beatNumber;
    for (Staff* staff : staves) {
        StaffItem* bar = staff->FirstBar();
        if (bar == earliest || (bar && bar->beatNumber <= m))
            continue;
        StaffItem* later = staff->firstItem;
        // The staff's own first bar is passed over, since it is about to be unlinked and cannot
        // mark the new place.
        while (later && (later == bar || later->beatNumber <= m))
            later = later->GetNext();
        if (!later)
            continue;
        if (bar) {
            staff->UnlinkItem(bar);
        } else {
            bar = staff->CreateItem(kStaffItemBar, earliest->itemCode, 0);
        }
        // GetPrevious is asked only after the old bar is unlinked; before that, it could have
        // named the very bar being moved.
        staff->LinkItemAfter(later->GetPrevious(), bar);
        staff->ReindexItems();
        staff->StampModificationTime();
    }
}

void Song::CopyBarTypesFromStaff(Staff* model)
{
    if (!model)
        return;
    for (Staff* staff : staves)
        if (staff != model)
            staff->CopyBarTypesFrom(model);
}

} // namespace CantavoCore
