/*
 * Reads and changes notes and rests on behalf of their panels. The getters answer from the item
 * and fall back to zero, false or empty text when there is none, as after Detach. The changes run
 * as small functions inside WriteBack, which checks the item first and then carries out the steps
 * named by kPlayed, kDrawn or kReshaped. Cue, grace and small share two flag bits and graceMode,
 * so their toggles rewrite these together. The Type functions read a text field, limit the number
 * and return it for display.
 */
#include "panels/items/NoteRestControllers.h"

#include "core/items/StaffItem.h"
#include "core/items/StaffItemKind.h"
#include "core/items/notes/StaffItemNote.h"
#include "core/items/rests/StaffItemRest.h"
#include "core/music/PitchNames.h"
#include "core/song/Song.h"
#include "framework/strings/LocalizedLists.h"

#include <algorithm>
#include <string>

namespace ItemPanels {

namespace {

using CantavoCore::StaffItemNote;
using CantavoCore::kGraceAtFollowing;
using CantavoCore::kGraceBefore;
using CantavoCore::kGraceSlash;

// Number of the localized list that InstrumentName looks names up in; the instrument is the
// position in that list.
constexpr int32_t kInstrumentNames = 113;
constexpr uint16_t kBlueCircleMark = 0x2;
constexpr uint16_t kFilledMark = 0x40;
constexpr uint16_t kRedCircleMark = 0x800;
// Distance a note head is moved sideways; a negative headOffset means left, a positive one right,
// and 0 no shift.
constexpr int8_t kHeadOffset = 12;
// Both bits together mean a cue note, the grace bit alone a small one. Tests must compare against
// the whole mask, since a test for any bit would take a small note for a cue.
constexpr uint32_t kSmallAndCue = CantavoCore::kItemGrace | CantavoCore::kItemCue;
// Duration code that a rest receives when it stops being a multi-measure rest.
constexpr int16_t kWholeRestCode = 177;

// What a file keeps and playback reads, or only what is drawn.
constexpr unsigned kPlayed = kUnsaved | kMarkChanged;
// For changes that the file keeps and the page shows but that neither playback nor spacing depends
// on.
constexpr unsigned kDrawn = kUnsaved | kRefresh;
// For changes that alter sound, width and drawing together; the layout step runs before the
// redraw.
constexpr unsigned kReshaped = kUnsaved | kMarkChanged | kRelayout | kRefresh;

// Accepts null, so a getter can test the result once for both no item and an item that is not a
// note.
StaffItemNote* NoteOf(CantavoCore::StaffItem* item) { return item ? CantavoCore::AsNote(item) : nullptr; }

} // namespace

// ---- note ---------------------------------------------------------------------------------------

NoteController::NoteController(CantavoCore::StaffItem* note) : ItemPanelController(note) {}

int NoteController::Volume() const { return NoteOf(item()) ? NoteOf(item())->Rare().velocity : 0; }
int NoteController::Tuning() const { return NoteOf(item()) ? NoteOf(item())->Rare().cents : 0; }
int NoteController::Instrument() const { return item() ? item()->GetInstrumentChange() : 0; }

std::wstring NoteController::InstrumentName() const
{
    const int instrument = Instrument();
    // Instruments count from 1; 0 stands for no change and is not looked up.
    return instrument > 0 ? GetLocalizedListString(kInstrumentNames, instrument) : L"(no change)";
}

int NoteController::GraceMode() const { return NoteOf(item()) ? NoteOf(item())->graceMode : 0; }
uint32_t NoteController::Flags() const { return item() ? item()->flags : 0; }
bool NoteController::IsCue() const { return (Flags() & kSmallAndCue) == kSmallAndCue; }
bool NoteController::IsGrace() const { return item() && item()->IsGrace(); }
// A grace note takes its time from the following note when the kGraceBefore bit is absent, so this
// is read from the missing bit and not from kGraceAtFollowing.
bool NoteController::SoundsAtFollowing() const { return IsGrace() && !(GraceMode() & kGraceBefore); }
bool NoteController::HasSlash() const { return GraceMode() & kGraceSlash; }
// True for the grace bit without the cue bit. ToggleGrace leaves a note with the same two bits, so
// a grace note made there answers true here as well.
bool NoteController::IsSmall() const
{
    return (Flags() & CantavoCore::kItemGrace) && !(Flags() & CantavoCore::kItemCue);
}
bool NoteController::HasRedCircle() const { return item() && (item()->Marks().markBits & kRedCircleMark); }
bool NoteController::HasBlueCircle() const { return item() && (item()->Marks().markBits & kBlueCircleMark); }
int NoteController::Tremolo() const { return NoteOf(item()) ? NoteOf(item())->Rare().tremoloStrokes : 0; }
bool NoteController::StemDown() const { return NoteOf(item()) && NoteOf(item())->stemDirection >= 0; }
bool NoteController::OffsetLeft() const { return NoteOf(item()) && NoteOf(item())->headOffset < 0; }
bool NoteController::OffsetRight() const { return NoteOf(item()) && NoteOf(item())->headOffset > 0; }
bool NoteController::PlaysAlternate() const { return item() && (item()->alternateBits & 1u); }
bool NoteController::HasTuplet() const { return item() && item()->GetTupletObject(); }

// Checks IsAlive, unlike the plain getters, and is not const in effect: ShownBeat may store 0 in
// an item whose beat is negative.
std::wstring NoteController::BeatText()
{
    if (!IsAlive())
        return L"";
    return L"Beat number: " + std::to_wstring(ShownBeat(item())) + L" Track: " + std::to_wstring(item()->GetVoice());
}

std::wstring NoteController::PitchName() const
{
    return NoteOf(item()) ? PitchNameWithOctaveW(NoteOf(item())->GetStoredPitchCode()) : L"";
}

// An alternate pitch of 0 means none is set, so it gives empty text and not a pitch name.
std::wstring NoteController::AlternateText() const
{
    const StaffItemNote* note = NoteOf(item());
    return note && note->Rare().alternatePitch != 0 ? PitchNameWithOctaveW(note->Rare().alternatePitch) : L"";
}

bool NoteController::SetVolume(int velocity)
{
    velocity = std::clamp(velocity, 0, kMaxSliderVolume);
    return WriteBack(kPlayed, [this, velocity] { NoteOf(item())->SetVelocity(velocity); });
}

bool NoteController::SetTuning(int cents)
{
    // Limited before the cast to int8_t in the change below.
    cents = std::clamp(cents, -kMaxTuning, kMaxTuning);
    return WriteBack(kPlayed, [this, cents] { NoteOf(item())->SetCents(static_cast<int8_t>(cents)); });
}

int NoteController::TypeVolume(const std::wstring& text)
{
    const int velocity = std::clamp(ReadLeadingInteger(text), 0, kMaxFieldVolume);
    SetVolume(velocity);
    return velocity;
}

// Text that starts with no number reads as 0, so clearing the field removes the tuning. The
// limited value is returned whether or not the write took place, for the field to show.
int NoteController::TypeTuning(const std::wstring& text)
{
    const int cents = std::clamp(ReadLeadingInteger(text), -kMaxTuning, kMaxTuning);
    SetTuning(cents);
    return cents;
}

int NoteController::TypeInstrument(const std::wstring& text)
{
    int instrument = std::min(ReadLeadingInteger(text), kMaxInstrument);
    // Anything below 1 becomes 0, the value for no change: both "-3" and "abc" end there.
    if (instrument < 1)
        instrument = 0;
    WriteBack(kPlayed, [this, instrument] { item()->SetInstrumentChange(instrument); });
    return instrument;
}

int NoteController::TypeAlternatePitch(const std::wstring& text)
{
    std::string narrow;
    // Characters outside ASCII become a question mark and are not cut to a byte. A plain cast
    // could turn a foreign letter into a note name: code 0x141 would lose its high part and become
    // 0x41, the letter A.
    for (wchar_t c : text)
        narrow.push_back(c > 0 && c < 128 ? static_cast<char>(c) : '?');
    // A negative result from the parser is raised to 0, which AlternateText treats as no alternate
    // pitch.
    const int code = std::clamp(ParsePitchName(narrow), 0, kMaxAlternatePitch);
    WriteBack(kPlayed | kRefresh, [this, code] { item()->SetAlternatePitch(static_cast<int16_t>(code)); });
    return code;
}

// Runs a change only if the item is a note, so the changes passed in may use NoteOf without a
// test. For another kind of item the change is skipped, but WriteBack still performs the steps and
// answers true. Holding the change by reference works because WriteBack calls it before returning.
// Tremolo, stem and head offset use it too.
bool NoteController::ChangeGrace(const std::function<void()>& change, unsigned steps)
{
    return WriteBack(steps, [this, &change] {
        if (NoteOf(item()))
            change();
    });
}

// Turning cue on sets both bits and clears graceMode, as a note cannot be cue and grace at once.
// Turning it off clears both bits, so the note returns to full size and not to small.
bool NoteController::ToggleCue()
{
    return ChangeGrace(
        [this] {
            StaffItemNote* note = NoteOf(item());
            if ((note->flags & kSmallAndCue) == kSmallAndCue) {
                note->flags &= ~kSmallAndCue;
            } else {
                note->flags |= kSmallAndCue;
                note->graceMode = 0;
            }
        },
        kReshaped);
}

// Leaving grace clears the mode and both size bits. Entering it starts with kGraceBefore alone, so
// an earlier slash is not carried over, and drops the cue bit so that the note no longer counts as
// cue.
bool NoteController::ToggleGrace()
{
    return ChangeGrace(
        [this] {
            StaffItemNote* note = NoteOf(item());
            if (note->IsGrace()) {
                note->graceMode = 0;
                note->flags &= ~kSmallAndCue;
            } else {
                note->graceMode = kGraceBefore;
                note->flags = (note->flags & ~CantavoCore::kItemCue) | CantavoCore::kItemGrace;
            }
        },
        kReshaped);
}

// Swaps the two timing bits of graceMode and leaves the slash bit alone. From kGraceBefore with a
// slash, the first call gives kGraceAtFollowing with the slash, the second gives kGraceBefore with
// the slash again. A plain note is made a grace note on the way.
bool NoteController::ToggleSoundsAtFollowing()
{
    return ChangeGrace(
        [this] {
            StaffItemNote* note = NoteOf(item());
            if (!(note->graceMode & kGraceAtFollowing)) {
                note->graceMode = static_cast<int16_t>((note->graceMode & ~kGraceBefore) | kGraceAtFollowing);
                note->flags = (note->flags & ~CantavoCore::kItemCue) | CantavoCore::kItemGrace;
            } else {
                if (note->IsGrace())
                    note->graceMode |= kGraceBefore;
                note->graceMode &= ~kGraceAtFollowing;
            }
        },
        kPlayed);
}

// A slash needs a grace note, so a mode of 0 first becomes kGraceBefore. Removing the slash clears
// just its bit: a plain note toggled twice ends as a grace note without a slash.
bool NoteController::ToggleSlash()
{
    return ChangeGrace(
        [this] {
            StaffItemNote* note = NoteOf(item());
            if (!(note->graceMode & kGraceSlash)) {
                if (note->graceMode == 0)
                    note->graceMode = kGraceBefore;
                note->graceMode |= kGraceSlash;
                note->flags = (note->flags & ~CantavoCore::kItemCue) | CantavoCore::kItemGrace;
            } else {
                note->graceMode &= ~kGraceSlash;
            }
        },
        // A plain note becomes a grace note: it is played and spaced anew.
        kReshaped);
}

// Only a note that is already small goes back to full size. A cue note loses its cue bit and
// becomes small on the first call, then full size on the second.
bool NoteController::ToggleSmall()
{
    return ChangeGrace(
        [this] {
            StaffItemNote* note = NoteOf(item());
            if ((note->flags & CantavoCore::kItemGrace) && !(note->flags & CantavoCore::kItemCue))
                note->flags &= ~CantavoCore::kItemGrace;
            else
                note->flags = (note->flags & ~CantavoCore::kItemCue) | CantavoCore::kItemGrace;
        },
        kReshaped);
}

bool NoteController::ApplyVolumeToSelected()
{
    // WriteBack also accepts an item without a song, so the song must be tested here before the
    // change uses it.
    if (!song())
        return false;
    return WriteBack(kUnsaved, [this] { song()->ApplyVolumeToSelectedNotes(item()); });
}

bool NoteController::ApplyGraceCueToSelected()
{
    if (!song())
        return false;
    // The song's operation re-lays out and redraws itself.
    return WriteBack(kPlayed, [this] { song()->ApplyGraceCueToSelected(item()); });
}

// Flips one bit with exclusive or, so the caller need not know the current state. It suits flags
// that stand alone; cue, grace and small depend on each other and have their own toggles.
bool NoteController::ToggleFlag(uint32_t bit, unsigned steps)
{
    return WriteBack(steps, [this, bit] { item()->flags ^= bit; });
}

bool NoteController::ToggleInvisible() { return ToggleFlag(CantavoCore::kItemHidden, kDrawn); }
bool NoteController::TogglePrecautionary() { return ToggleFlag(CantavoCore::kItemShowAccidental, kDrawn); }
bool NoteController::ToggleStemless() { return ToggleFlag(CantavoCore::kItemNoStem, kDrawn); }
// Asks for the full set of steps, unlike its neighbours, because the flag decides whether the note
// is performed.
bool NoteController::ToggleVisualOnly() { return ToggleFlag(CantavoCore::kItemVisualOnly, kReshaped); }
bool NoteController::ToggleCarriesFlag() { return ToggleFlag(CantavoCore::kItemOwnStem, kDrawn); }
bool NoteController::ToggleHeadFlip() { return ToggleFlag(CantavoCore::kItemHeadDisplaced, kUnsaved); }

// Setting the red circle clears kFilledMark, so the two are not left on together. Taking the
// circle away does not bring the filled mark back.
bool NoteController::ToggleRedCircle()
{
    return WriteBack(kDrawn, [this] {
        uint16_t& marks = item()->EditMarks().markBits;
        if (marks & kRedCircleMark)
            marks &= ~kRedCircleMark;
        else
            marks = static_cast<uint16_t>((marks & ~kFilledMark) | kRedCircleMark);
    });
}

bool NoteController::ToggleBlueCircle()
{
    return WriteBack(kDrawn, [this] { item()->EditMarks().markBits ^= kBlueCircleMark; });
}

bool NoteController::ChooseTremolo(int strokes)
{
    // An out-of-range count is refused, not limited, and this happens before WriteBack, so it
    // takes no undo step and leaves the song unmarked.
    if (strokes < 0 || strokes > 3)
        return false;
    return ChangeGrace([this, strokes] {
        NoteOf(item())->SetRare(&CantavoCore::NoteRareFields::tremoloStrokes, strokes);
    }, kDrawn);
}

bool NoteController::TogglePercussionHead()
{
    return WriteBack(kDrawn, [this] {
        item()->flags ^= CantavoCore::kItemPercussionHead;
        // Called after the flag is flipped, so that the glyph is set with the new kind of head in
        // place.
        item()->SetGlyphForDuration();
    });
}

bool NoteController::ToggleStemDown()
{
    return ChangeGrace(
        [this] {
            StaffItemNote* note = NoteOf(item());
            note->SetStemDirection(note->stemDirection <= 0 ? 1 : -1);
        },
        kDrawn);
}

// Left and right share one signed field, so they exclude each other. A head at 12 goes straight to
// -12, and a second call brings it to 0.
bool NoteController::ChooseOffsetLeft()
{
    return ChangeGrace(
        [this] {
            StaffItemNote* note = NoteOf(item());
            note->headOffset = note->headOffset >= 0 ? static_cast<int8_t>(-kHeadOffset) : 0;
        },
        kDrawn);
}

bool NoteController::ChooseOffsetRight()
{
    return ChangeGrace(
        [this] {
            StaffItemNote* note = NoteOf(item());
            note->headOffset = note->headOffset > 0 ? 0 : kHeadOffset;
        },
        kDrawn);
}

bool NoteController::TogglePlayAlternate()
{
    // Only the lowest bit says whether the alternate is played; the others in alternateBits are
    // left as they are.
    return WriteBack(kPlayed, [this] { item()->alternateBits ^= 1u; });
}

// ---- rest ---------------------------------------------------------------------------------------

RestController::RestController(CantavoCore::StaffItem* rest) : ItemPanelController(rest) {}

bool RestController::IsInvisible() const { return item() && (item()->flags & CantavoCore::kItemHidden); }
// For a rest the grace bit alone decides the size; the cue bit is not looked at as it is for
// notes.
bool RestController::IsSmall() const { return item() && (item()->flags & CantavoCore::kItemGrace); }
bool RestController::HasFullMeasureValue() const
{
    return item() && (item()->flags & CantavoCore::kItemRestState);
}
bool RestController::IsMultiMeasure() const
{
    return item() && item()->itemCode == CantavoCore::kRestCodeMultiMeasure;
}
int RestController::Count() const { return item() ? item()->GetRestBarCount() : 0; }
bool RestController::HasTuplet() const { return item() && item()->GetTupletObject(); }

bool RestController::ToggleInvisible()
{
    return WriteBack(kDrawn, [this] { item()->flags ^= CantavoCore::kItemHidden; });
}

// Lays the music out again but does not mark a playback change, since only the drawn size is
// affected.
bool RestController::ToggleSmall()
{
    return WriteBack(kUnsaved | kRelayout | kRefresh, [this] { item()->flags ^= CantavoCore::kItemGrace; });
}

// Sets the state it is given and does not toggle, so choosing the same radio twice leaves the rest
// as it was.
bool RestController::ChooseFullMeasureValue(bool full)
{
    return WriteBack(kReshaped, [this, full] {
        if (full)
            item()->flags |= CantavoCore::kItemRestState;
        else
            item()->flags &= ~CantavoCore::kItemRestState;
    });
}

// The former duration is not remembered: a quarter rest made multi-measure and switched back gets
// kWholeRestCode. The duration code is set before the glyph, which is chosen for the duration.
bool RestController::ToggleMultiMeasure()
{
    return WriteBack(kReshaped, [this] {
        CantavoCore::StaffItem* rest = item();
        rest->SetDurationCode(static_cast<uint16_t>(
            rest->itemCode == CantavoCore::kRestCodeMultiMeasure ? kWholeRestCode : CantavoCore::kRestCodeMultiMeasure));
        rest->SetGlyphForDuration();
    });
}

// Text without a leading number reads as 0 and is then brought into the range from kMinCount to
// kMaxCount, like any other value. The returned count is the limited one.
int RestController::TypeCount(const std::wstring& text)
{
    const int count = std::clamp(ReadLeadingInteger(text), kMinCount, kMaxCount);
    // Laid out again as the multi-measure box does: the rest's width changes.
    WriteBack(kReshaped, [this, count] { item()->SetMeasureCount(count); });
    return count;
}

} // namespace ItemPanels
