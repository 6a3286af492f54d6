// Editing a note with the mouse: what a press hits, what a drag changes,
// what the release cleans up, and the entry sound while the pitch changes.
#include "core/items/signs/StaffItemLabel.h"
#include "core/items/notes/StaffItemNote.h"
#include "core/items/Tuplet.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/InterfaceBridge.h"
#include "framework/bridge/KeyboardNotationBridge.h"
#include "framework/bridge/NotationBridge.h"
#include "framework/resources/MidiResource.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace CantavoCore {

// Turns a press, drag and release on a note into edits of its pitch, place, stem, tie, slur,
// tuplet, label or accidental. The press tests the targets in a fixed order and records the hit in
// hitParts or labelDrag; each drag step reads those marks and applies its increment to that part,
// or moves the note when no part claims the step. Unless the staff's voiceLock is set, the release
// clears the grabbed handles, silences the entry sound and cuts ties whose pitches no longer
// match. A grabbed slur handle is flagged on the slur's start note, while the curve and its handle
// frames are kept on the end note. The methods after the mouse handlers move the note by steps,
// choose its info panel and take off its tie or slur.
bool StaffItemNote::MouseDown(double x, double y)
{
    SetHitPart(kHitAccidental, false);
    SetMark(&StaffItemMarks::labelDrag, 0);
    ClearHandleHits();

    bool controlHit = false;
    StaffItemNote* slurEnd = (flags & kItemSlurStart) ? AsNote(SlurEndNote()) : nullptr;
    // DrawSlur sets the handle frames only for a selected slur, so they are tested only while the
    // end note carries the selection.
    if (slurEnd && slurEnd->Rare().hitParts[kHitSlurSelected]) {
        for (int i = 0; i < 3 && !controlHit; ++i) {
            if (!Platform::RectContainsPoint(slurEnd->Slur().slurHandleFrames[i], x, y))
                continue;
            RareForWrite().hitParts[kHitSlurStartHandle + i] = true;
            controlHit = true;
        }
    } else if (tuplet && tuplet->HitTest(x, y)) {
        RareForWrite().hitParts[kHitTuplet] = true;
        ::SetControlSelectedState(true);
        controlHit = true;
    }
    // While a control is selected, only the handles and the tuplet tested above can take the
    // press; stem, tie, accidental, label and head are out of reach.
    if (::GetControlSelected())
        return controlHit;
    if (controlHit)
        return true;

    const double x0 = Marks().frameRect.origin.x;
    const double y0 = Marks().frameRect.origin.y;
    if (durationType >= kHalf) {
        // The grab box runs the stem's length plus the head's height. With a frame at (100, 200),
        // height 12 and stemLength 40 the length is 52: an up stem is grabbed at x 110 to 120, y
        // 148 to 200, a down stem at x 94 to 104, y 200 to 252.
        const double length = stemLength + Marks().frameRect.size.height;
        Platform::CGRect stem{};
        bool carries = false;
        // The chord's stem is grabbed at the member it is drawn from: the
        // lowest of the up stems, the highest of the down stems.
        if (stemDirection == -1 && OuterMemberWithStem(-1, true, false) == this) {
            stem = Platform::MakeCGRect(x0 + 10, y0 - length, 10, length);
            carries = true;
        } else if (stemDirection == 1 && OuterMemberWithStem(1, false, false) == this) {
            stem = Platform::MakeCGRect(x0 - 6, y0, 10, length);
            carries = true;
        }
        if (carries && Platform::RectContainsPoint(stem, x, y)) {
            RareForWrite().hitParts[kHitStem] = true;
            SetRare(&NoteRareFields::dragY, 0);
            SetRare(&NoteRareFields::dragX, 0);
            SetRare(&NoteRareFields::soundHandle, 0);
            return true;
        }
    }
    // A tie frame without width can't be hit.
    if (Tie().tieFrame.size.width > 0 && Platform::RectContainsPoint(Tie().tieFrame, x, y)) {
        RareForWrite().hitParts[kHitTie] = true;
        if (::GetShiftState()) {
            TieForWrite().tieSelected = true;
            ::SetTieHandleNote(true, this);
        }
        return true;
    }
    // Reached with a hit only when a selected slur took the first branch above and none of its
    // handles was hit; otherwise the tuplet has already been tested.
    if (tuplet && tuplet->HitTest(x, y)) {
        RareForWrite().hitParts[kHitTuplet] = true;
        ::SetControlSelectedState(true);
        return true;
    }
    // The box ends at the head's left edge and grows with the offset: an offset of 5 gives x0 - 15
    // to x0. NeedsAccidental is not a pure query, as it can update the staff's accidental state
    // for a note tied from before.
    if (NeedsAccidental(staff) != 0 &&
        Platform::RectContainsPoint(Platform::MakeCGRect(x0 - accidentalOffset - 10, y0, accidentalOffset + 10, Marks().frameRect.size.height), x, y)) {
        RareForWrite().hitParts[kHitAccidental] = true;
        return true;
    }
    if (Marks().label && Marks().label->HitTest(Platform::CGPoint{x, y})) {
        SetMark(&StaffItemMarks::labelDrag, 1);
        return true;
    }
    // The head's frame is widened by 4 on each side, so 100 to 112 is hit from 96 to 116. It is
    // tested after the smaller parts, which would otherwise lose presses where they overlap it.
    if (Platform::RectContainsPoint(Platform::MakeCGRect(Marks().frame.origin.x - 4, Marks().frame.origin.y - 4, Marks().frame.corner.x - Marks().frame.origin.x + 8,
                                      Marks().frame.corner.y - Marks().frame.origin.y + 8),
                 x, y)) {
        RareForWrite().hitParts[kHitHead] = true;
        SetRare(&NoteRareFields::dragY, 0);
        SetRare(&NoteRareFields::dragX, 0);
        SetRare(&NoteRareFields::soundHandle, 0);
        if (Song* song = GetSong())
            song->Refresh();
        return true;
    }
    if (Rare().hitParts[kHitSlurSelected])
        return false;
    // Selecting a slur needs Shift. Both end notes are flagged: the end note's flag draws the
    // handles and opens them to the next press, the start note's flag keeps a sideways drag from
    // moving the note.
    if (slurEnd && !slurEnd->Rare().hitParts[kHitSlurSelected] &&
        Platform::RectContainsPoint(slurEnd->Slur().slurFrame, x, y) && ::GetShiftState()) {
        RareForWrite().hitParts[kHitSlurSelected] = true;
        slurEnd->RareForWrite().hitParts[kHitSlurSelected] = true;
        ::SetControlSelectedState(true);
        ::SetSlurHandleNote(true, slurEnd);
        return true;
    }
    return false;
}

void StaffItemNote::MouseDraggedTo(Point2D delta)
{
    MouseDragged(static_cast<double>(delta.x), static_cast<double>(delta.y));
}

void StaffItemNote::MouseDragged(double dx, double dy)
{
    NoteRareFields& rare = RareForWrite();
    // The axis is picked once and holds until the release, so a drag doesn't waver between pitch
    // and place. A step of (3, -5) picks vertical; equal distances pick nothing and leave the
    // choice to a later step. Under voiceLock vertical can't be picked.
    if (rare.dragAxis == 0 && rare.dragLocked == 0) {
        if (std::fabs(dx) > std::fabs(dy))
            rare.dragAxis = 1;
        else if (std::fabs(dy) > std::fabs(dx) && !(staff && staff->voiceLock))
            rare.dragAxis = 2;
    }
    if (rare.hitParts[kHitStem]) {
        // stemDirection is -1 for an up stem, so dragging up lengthens it: 40 + (-1)(-5) = 45. A
        // result of 10 is raised to 16.
        int length = static_cast<int>(stemLength + stemDirection * dy);
        if (std::abs(length) < 16)
            length = 16;
        stemLength = static_cast<int16_t>(length);
        ::NotationViewRequestRedraw();
        return;
    }
    if (rare.hitParts[kHitTie]) {
        // The steps add up in tieDirection, held between -30 and 30.
        tieDirection = static_cast<float>(std::clamp(tieDirection + dy, -30.0, 30.0));
        ::NotationViewRequestRedraw();
        return;
    }
    if (rare.hitParts[kHitSlurStartHandle] || rare.hitParts[kHitSlurControlHandle] || rare.hitParts[kHitSlurEndHandle]) {
        StaffItemNote* end = AsNote(SlurEndNote());
        if (!end)
            return;
        // A slur the user shaped keeps its shape through later layouts.
        if (!end->Slur().slurSide)
            end->SlurForWrite().slurSide = static_cast<int8_t>(end->SlurSideFrom(this));
        NoteSlurDrawing& slur = end->SlurForWrite();
        // LayoutSlurCurve leaves a curve alone when it is not automatic, has a control offset and
        // does not carry the mark of one read from a file.
        slur.slurCurveAutomatic = false;
        if (rare.hitParts[kHitSlurStartHandle]) {
            // Moves the slur's start offset, which the end note's record holds; neither note
            // moves.
            end->MoveBy(static_cast<float>(dx), static_cast<float>(dy));
        } else if (rare.hitParts[kHitSlurControlHandle]) {
            slur.slurControlOffset.x += dx;
            slur.slurControlOffset.y += dy;
        } else {
            slur.slurEndOffset.x += dx;
            slur.slurEndOffset.y += dy;
        }
        ::NotationViewRequestRedraw();
        return;
    }
    if (rare.hitParts[kHitTuplet] && tuplet) {
        tuplet->Drag(dx, dy);
        ::NotationViewRequestRedraw();
        return;
    }
    if (Marks().labelDrag && Marks().label) {
        Marks().label->MoveBy(dx, dy);
        return;
    }
    if (rare.dragAxis == 2 || rare.dragLocked) {
        rare.moved = true;
        // Small steps are summed, as one alone may be too short to reach another pitch: steps of
        // 3, 3 and 1 pass the threshold of 6 only at the third.
        rare.dragY = static_cast<float>(rare.dragY + dy);
        if (std::fabs(rare.dragY) > 6 && staff) {
            // Subtracting systemHeight turns the drawn height into one within the staff, which the
            // pitch lookup takes.
            const float y = static_cast<float>(Marks().frame.origin.y - 6 + rare.dragY - systemHeight);
            int newPitch = staff->PitchAtYForKey(keyInForce, clefInForce, y);
            // A 0 stands for no pitch at that height; the note then keeps its own and dragY goes
            // on adding up.
            if (newPitch == 0)
                newPitch = pitch.GetCode();
            if (newPitch != pitch.GetCode()) {
                SetPitch(newPitch);
                // The request to show a sign belonged to the old pitch. Without it the sign again
                // follows from the accidentals in force.
                flags &= ~static_cast<uint32_t>(kItemShowAccidental);
                constexpr uint32_t cueLike = kItemGrace | kItemNoStem | kItemCue;
                // Arranging is skipped only when all three flags are set; a note with one or two
                // of them is still arranged.
                if ((flags & cueLike) != cueLike)
                    ArrangeChord(staff);
                staff->MarkSongChanged();
                ::NotationViewRequestRedraw();
                if (!staff->rangeMode) {
                    if (rare.soundHandle)
                        StopEntrySound();
                    if (::SoundNotesAtEntry()) {
                        // StopEntrySound leaves the handle as it was, and PlayNote stops whatever
                        // handle it finds, so without this the old sound would be stopped twice.
                        rare.soundHandle = 0;
                        PlayNote();
                    }
                }
                // Cleared only after a change of pitch, so the next change again needs more than 6
                // of travel.
                rare.dragY = 0;
            }
        }
    }
    if (rare.dragAxis == 1 || rare.dragLocked) {
        rare.dragX = static_cast<float>(rare.dragX + dx);
        if (rare.hitParts[kHitAccidental]) {
            if (dx != 0) {
                // The offset counts leftwards from the head: from 5, a step of -4 gives 9. A step
                // that would leave the range of -2 to 24 is dropped whole, not cut to the limit.
                const double v = accidentalOffset - dx;
                if (v > -3 && v < 25)
                    accidentalOffset = static_cast<int16_t>(v);
            }
            return;
        }
        if (rare.hitParts[kHitSlurSelected])
            return;
        rare.moved = true;
        if (dx == 0)
            return;
        Song* song = GetSong();
        const bool followsTime = !(flags & kItemGrace) && !(flags & kItemVisualOnly);
        double x0 = horizontalOffset;
        // A note that follows time takes its offset from the song's value for that time, not from
        // its own field; grace and visual-only notes keep their own.
        if (followsTime)
            x0 = song ? song->GetKeyedValue(time) : 0;
        Head()->horizontalOffset = static_cast<float>(x0);
        horizontalOffset = static_cast<float>(x0);
        double lower = 0;
        // The offset at which this note's left edge meets the right edge of the item before. With
        // that item at 100 and 14 wide, this note at 150 and x0 of 5, the limit is 100 + 14 - 150
        // + 5 = -31; a step of -40 aims at -35 and stops at -31.
        if (StaffItem* before = PreviousSpacedItem())
            lower = static_cast<int>(before->Marks().frame.origin.x) + before->GetDrawWidth() - static_cast<int>(Marks().frame.origin.x) +
                    static_cast<int>(x0);
        double upper = 100;
        StaffItem* after = NextSpacedItem();
        // The next item limits the move only for a grace note or one with a beatOffset; for others
        // the limit stays at 100.
        if (after && (beatOffset != 0 || (flags & kItemGrace)))
            upper = after->Marks().frame.origin.x - Marks().frame.origin.x;
        const double x1 = x0 + dx;
        const double result = dx < 0 ? std::max(lower, x1) : std::min(std::min(100.0, upper), x1);
        SetX(static_cast<int>(result));
        // Stored with the same truncation as SetX got, since the next drag step starts from this
        // value.
        if (followsTime && song)
            song->SetKeyedValue(time, static_cast<int32_t>(result));
        if (song) {
            song->RelayoutFromStart();
            song->RedrawVisibleArea();
        }
    }
}

void StaffItemNote::MouseUp()
{
    SetRare(&NoteRareFields::dragLocked, 0);
    SetRare(&NoteRareFields::dragAxis, 0);
    // Under voiceLock the release resets only the axis and the free drag; the handles, the sound
    // and the ties stay as they are.
    if (staff && staff->voiceLock)
        return;
    SetRare(&NoteRareFields::dragY, 0);
    SetRare(&NoteRareFields::dragX, 0);
    ClearHandleHits();
    SetHitPart(kHitHead, false);
    if (Rare().soundHandle) {
        StopEntrySound();
        SetRare(&NoteRareFields::soundHandle, 0);
    }
    // A tie joins equal pitches, so one broken by the drag is cleared on both notes; a mark left
    // on one side would point at a note that doesn't answer it. With no neighbour in the voice
    // only this note's side is cleared.
    if (IsTiedBackward()) {
        StaffItem* before = PreviousNoteInVoice();
        if (!before) {
            ClearTieBackward();
        } else if (before->GetPitch() != GetPitch()) {
            before->ClearTieForward();
            ClearTieBackward();
        }
    }
    if (IsTiedForward()) {
        StaffItem* after = NextNoteInVoice();
        if (!after) {
            ClearTieForward();
        } else if (after->GetPitch() != GetPitch() && !(staff && staff->rangeMode)) {
            // In rangeMode a forward tie to another pitch is kept.
            ClearTieForward();
            after->ClearTieBackward();
        }
    }
}

// Leaves the head, accidental and slur selection flags alone. The selection has to outlast a
// press, or its handles could never be grabbed.
void StaffItemNote::ClearHandleHits()
{
    for (int part : {kHitStem, kHitTie, kHitSlurStartHandle, kHitSlurControlHandle, kHitSlurEndHandle, kHitTuplet})
        SetHitPart(part, false);
}

// A nonzero value lets a drag change pitch and place at once and skips the axis choice, and with
// it the voiceLock test there. MouseUp clears it, so it holds for one drag.
void StaffItemNote::SetFreeDrag(uint8_t on) { SetRare(&NoteRareFields::dragLocked, on); }

// Checks the same six parts that ClearHandleHits clears; a new handle belongs in both.
bool StaffItemNote::IsHandleGrabbed()
{
    return Rare().hitParts[kHitStem] || Rare().hitParts[kHitTie] || Rare().hitParts[kHitSlurStartHandle] ||
           Rare().hitParts[kHitSlurControlHandle] || Rare().hitParts[kHitSlurEndHandle] || Rare().hitParts[kHitTuplet];
}

// Holds only for a note without pitch, at any height. The left edge counts and the right does not,
// so two frames that touch never both claim an x.
bool StaffItemNote::HitTestX(double x)
{
    return GetPitch() == 0 && x >= Marks().frameRect.origin.x && x < Marks().frameRect.origin.x + Marks().frameRect.size.width;
}

void StaffItemNote::PlayNote()
{
    if (!::SoundNotesAtEntry() || !staff || staff->rangeMode || !staff->soundOn)
        return;
    AppEngine::MidiResource* synth = ::GetMusicSynth();
    if (!synth)
        return;
    // Starting a note overwrites the handle, so the old sound must be stopped first or nothing
    // could stop it later.
    if (Rare().soundHandle)
        synth->StopChannelNote(Rare().soundHandle, staff->instrument, staff->midiChannel);
    SetRare(&NoteRareFields::soundHandle,
            synth->StartNote(GetNoteNumber(), staff->volume, Rare().cents, staff->instrument, staff->midiChannel));
}

// Leaves soundHandle set, so callers reset it. Unlike PlayNote it doesn't ask for soundOn, so a
// note already sounding can be stopped after the staff's sound is turned off.
void StaffItemNote::StopEntrySound()
{
    if (!Rare().soundHandle || !::SoundNotesAtEntry() || !staff || staff->rangeMode)
        return;
    if (AppEngine::MidiResource* synth = ::GetMusicSynth())
        synth->StopChannelNote(Rare().soundHandle, staff->instrument, staff->midiChannel);
}

// The head counts as held from the click that entered the note until its release.
void StaffItemNote::SetJustEntered(bool on) { SetHitPart(kHitHead, on); }

// SetPitch places the head at the pitch's staff position.
void StaffItemNote::UpdatePitchDisplay(int32_t code) { SetPitch(code); }

// The new pitch comes from the key and clef in force. Without a staff, or when the place gives no
// pitch or the same one, nothing changes.
void StaffItemNote::MoveBySteps(int n)
{
    if (!staff)
        return;
    const int newPitch = staff->PitchAtStaffPositionForKey(staffPosition + n, keyInForce, clefInForce);
    if (newPitch == 0 || newPitch == pitch.GetCode())
        return;
    SetPitch(newPitch);
    flags &= ~static_cast<uint32_t>(kItemShowAccidental);
    ArrangeChord(staff);
    if (Song* song = GetSong())
        song->changed = 1;
}

// Unlike MoveBySteps, spells the new pitch with the accidental this note's table holds for the
// letter, not from the key alone. A step outside 1 to 63 gives pitch 0.
void StaffItemNote::MoveByStaffPositions(int n)
{
    staffPosition = static_cast<int16_t>(staffPosition + n);
    const int step = staffPosition + clefInForce.offset - 1;
    int newPitch = 0;
    if (step >= 1 && step <= 63) {
        static constexpr int kOffsets[6] = {0, 0, 1, -1, 2, -2}; // by accidental code
        const int state = static_cast<size_t>(step) < kAccidentalTableSize ? accidentalState[step] : 0;
        // The table's code shifts the natural pitch: 3, a flat, gives -1 and 4, a double sharp,
        // gives +2. Codes outside 0 to 5 count as natural, and a result below 0 is raised an
        // octave.
        newPitch = LetterIndexToPitch(step) + (state >= 0 && state <= 5 ? kOffsets[state] : 0);
        if (newPitch < 0)
            newPitch += kPitchCodesPerOctave;
    }
    while (newPitch > kHighestPitchCode)
        newPitch -= kPitchCodesPerOctave;
    SetPitch(newPitch);
    flags &= ~static_cast<uint32_t>(kItemShowAccidental);
    ArrangeChord(staff);
}

// Several marks can be set at once; the selected tie comes before the slur, the slur before the
// tuplet, and the note's own panel is the fallback.
void StaffItemNote::ShowInfoPanel()
{
    if (Tie().tieSelected)
        ::ShowTieInfo(this);
    else if (Rare().hitParts[kHitSlurSelected])
        ShowSlurInfo();
    else if (Rare().hitParts[kHitTuplet] && tuplet)
        ::NotationViewShowTupletInfo(tuplet);
    else
        ::ShowNoteInfo(this);
}

void StaffItemNote::ShowSlurInfo()
{
    if (Rare().hitParts[kHitSlurSelected])
        ::ShowSlurInfo(this);
}

// Needs only a tuplet, not a hit on it.
void StaffItemNote::ShowTupletInfo()
{
    if (tuplet)
        ::NotationViewShowTupletInfo(tuplet);
}

// Acts from the later note of the tie; a note tied only forward is left unchanged.
void StaffItemNote::RemoveTie()
{
    if (!tiedBackward)
        return;
    tiedBackward = false;
    // The field and the flag hold the same fact and must change together.
    flags &= ~static_cast<uint32_t>(kItemTiedBackward);
    if (StaffItem* before = PreviousNoteInVoice())
        before->ClearTies();
}

void StaffItemNote::RemoveSlur()
{
    if (!(flags & kItemSlurStart))
        return;
    // Found before the flag is cleared, as SlurEndNote returns null for a note without
    // kItemSlurStart.
    StaffItem* end = SlurEndNote();
    flags &= ~static_cast<uint32_t>(kItemSlurStart);
    // With no end found, the notes after may belong to another slur, so their flags are left
    // alone.
    if (!end)
        return;
    // Clears up to and including the end note and stops there, so a later slur in the voice keeps
    // its flags.
    for (StaffItem* note = NextNoteInVoice(); note; note = note->NextNoteInVoice()) {
        note->flags &= ~static_cast<uint32_t>(kItemSlurContinue | kItemSlurEnd);
        if (note == end)
            break;
    }
}

} // namespace CantavoCore
