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

bool StaffItemNote::MouseDown(double x, double y)
{
    hitParts[kHitAccidental] = false;
    SetMark(&StaffItemMarks::labelDrag, 0);
    ClearHandleHits();

    bool controlHit = false;
    StaffItemNote* slurEnd = (flags & kItemSlurStart) ? AsNote(SlurEndNote()) : nullptr;
    if (slurEnd && slurEnd->hitParts[kHitSlurSelected]) {
        for (int i = 0; i < 3 && !controlHit; ++i) {
            if (!Platform::RectContainsPoint(slurEnd->Slur().slurHandleFrames[i], x, y))
                continue;
            hitParts[kHitSlurStartHandle + i] = true;
            controlHit = true;
        }
    } else if (tuplet && tuplet->HitTest(x, y)) {
        hitParts[kHitTuplet] = true;
        ::SetControlSelectedState(true);
        controlHit = true;
    }
    if (::GetControlSelected())
        return controlHit;
    if (controlHit)
        return true;

    const double x0 = Marks().frameRect.origin.x;
    const double y0 = Marks().frameRect.origin.y;
    if (durationType >= kHalf) {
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
            hitParts[kHitStem] = true;
            dragY = dragX = 0;
            soundHandle = 0;
            return true;
        }
    }
    if (Tie().tieFrame.size.width > 0 && Platform::RectContainsPoint(Tie().tieFrame, x, y)) {
        hitParts[kHitTie] = true;
        if (::GetShiftState()) {
            TieForWrite().tieSelected = true;
            ::SetTieHandleNote(true, this);
        }
        return true;
    }
    if (tuplet && tuplet->HitTest(x, y)) {
        hitParts[kHitTuplet] = true;
        ::SetControlSelectedState(true);
        return true;
    }
    if (NeedsAccidental(staff) != 0 &&
        Platform::RectContainsPoint(Platform::MakeCGRect(x0 - accidentalOffset - 10, y0, accidentalOffset + 10, Marks().frameRect.size.height), x, y)) {
        hitParts[kHitAccidental] = true;
        return true;
    }
    if (Marks().label && Marks().label->HitTest(Platform::CGPoint{x, y})) {
        SetMark(&StaffItemMarks::labelDrag, 1);
        return true;
    }
    if (Platform::RectContainsPoint(Platform::MakeCGRect(Marks().frame.origin.x - 4, Marks().frame.origin.y - 4, Marks().frame.corner.x - Marks().frame.origin.x + 8,
                                      Marks().frame.corner.y - Marks().frame.origin.y + 8),
                 x, y)) {
        hitParts[kHitHead] = true;
        dragY = dragX = 0;
        soundHandle = 0;
        if (Song* song = GetSong())
            song->Refresh();
        return true;
    }
    if (hitParts[kHitSlurSelected])
        return false;
    if (slurEnd && !slurEnd->hitParts[kHitSlurSelected] &&
        Platform::RectContainsPoint(slurEnd->Slur().slurFrame, x, y) && ::GetShiftState()) {
        hitParts[kHitSlurSelected] = true;
        slurEnd->hitParts[kHitSlurSelected] = true;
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
    if (dragAxis == 0 && dragLocked == 0) {
        if (std::fabs(dx) > std::fabs(dy))
            dragAxis = 1;
        else if (std::fabs(dy) > std::fabs(dx) && !(staff && staff->voiceLock))
            dragAxis = 2;
    }
    if (hitParts[kHitStem]) {
        int length = static_cast<int>(stemLength + stemDirection * dy);
        if (std::abs(length) < 16)
            length = 16;
        stemLength = static_cast<int16_t>(length);
        ::NotationViewRequestRedraw();
        return;
    }
    if (hitParts[kHitTie]) {
        tieDirection = static_cast<float>(std::clamp(tieDirection + dy, -30.0, 30.0));
        ::NotationViewRequestRedraw();
        return;
    }
    if (hitParts[kHitSlurStartHandle] || hitParts[kHitSlurControlHandle] || hitParts[kHitSlurEndHandle]) {
        StaffItemNote* end = AsNote(SlurEndNote());
        if (!end)
            return;
        // A slur the user shaped keeps its shape through later layouts.
        if (!end->Slur().slurSide)
            end->SlurForWrite().slurSide = static_cast<int8_t>(end->SlurSideFrom(this));
        NoteSlurDrawing& slur = end->SlurForWrite();
        slur.slurCurveAutomatic = false;
        if (hitParts[kHitSlurStartHandle]) {
            end->MoveBy(static_cast<float>(dx), static_cast<float>(dy));
        } else if (hitParts[kHitSlurControlHandle]) {
            slur.slurControlOffset.x += dx;
            slur.slurControlOffset.y += dy;
        } else {
            slur.slurEndOffset.x += dx;
            slur.slurEndOffset.y += dy;
        }
        ::NotationViewRequestRedraw();
        return;
    }
    if (hitParts[kHitTuplet] && tuplet) {
        tuplet->Drag(dx, dy);
        ::NotationViewRequestRedraw();
        return;
    }
    if (Marks().labelDrag && Marks().label) {
        Marks().label->MoveBy(dx, dy);
        return;
    }
    if (dragAxis == 2 || dragLocked) {
        moved = true;
        dragY = static_cast<float>(dragY + dy);
        if (std::fabs(dragY) > 6 && staff) {
            const float y = static_cast<float>(Marks().frame.origin.y - 6 + dragY - systemHeight);
            int newPitch = staff->PitchAtYForKey(keyInForce, clefInForce, y);
            if (newPitch == 0)
                newPitch = pitch.GetCode();
            if (newPitch != pitch.GetCode()) {
                SetPitch(newPitch);
                flags &= ~static_cast<uint32_t>(kItemShowAccidental);
                constexpr uint32_t cueLike = kItemGrace | kItemNoStem | kItemCue;
                if ((flags & cueLike) != cueLike)
                    ArrangeChord(staff);
                staff->MarkSongChanged();
                ::NotationViewRequestRedraw();
                if (!staff->rangeMode) {
                    if (soundHandle)
                        StopEntrySound();
                    if (::SoundNotesAtEntry()) {
                        soundHandle = 0;
                        PlayNote();
                    }
                }
                dragY = 0;
            }
        }
    }
    if (dragAxis == 1 || dragLocked) {
        dragX = static_cast<float>(dragX + dx);
        if (hitParts[kHitAccidental]) {
            if (dx != 0) {
                const double v = accidentalOffset - dx;
                if (v > -3 && v < 25)
                    accidentalOffset = static_cast<int16_t>(v);
            }
            return;
        }
        if (hitParts[kHitSlurSelected])
            return;
        moved = true;
        if (dx == 0)
            return;
        Song* song = GetSong();
        const bool followsTime = !(flags & kItemGrace) && !(flags & kItemVisualOnly);
        double x0 = horizontalOffset;
        if (followsTime)
            x0 = song ? song->GetKeyedValue(time) : 0;
        Head()->horizontalOffset = static_cast<float>(x0);
        horizontalOffset = static_cast<float>(x0);
        double lower = 0;
        if (StaffItem* before = PreviousSpacedItem())
            lower = static_cast<int>(before->Marks().frame.origin.x) + before->GetDrawWidth() - static_cast<int>(Marks().frame.origin.x) +
                    static_cast<int>(x0);
        double upper = 100;
        StaffItem* after = NextSpacedItem();
        if (after && (beatOffset != 0 || (flags & kItemGrace)))
            upper = after->Marks().frame.origin.x - Marks().frame.origin.x;
        const double x1 = x0 + dx;
        const double result = dx < 0 ? std::max(lower, x1) : std::min(std::min(100.0, upper), x1);
        SetX(static_cast<int>(result));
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
    dragLocked = 0;
    dragAxis = 0;
    if (staff && staff->voiceLock)
        return;
    dragY = dragX = 0;
    ClearHandleHits();
    hitParts[kHitHead] = false;
    if (soundHandle) {
        StopEntrySound();
        soundHandle = 0;
    }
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
            ClearTieForward();
            after->ClearTieBackward();
        }
    }
}

void StaffItemNote::ClearHandleHits()
{
    for (int part : {kHitStem, kHitTie, kHitSlurStartHandle, kHitSlurControlHandle, kHitSlurEndHandle, kHitTuplet})
        hitParts[part] = false;
}

void StaffItemNote::SetFreeDrag(uint8_t on) { dragLocked = on; }

bool StaffItemNote::IsHandleGrabbed()
{
    return hitParts[kHitStem] || hitParts[kHitTie] || hitParts[kHitSlurStartHandle] ||
           hitParts[kHitSlurControlHandle] || hitParts[kHitSlurEndHandle] || hitParts[kHitTuplet];
}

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
    if (soundHandle)
        synth->StopChannelNote(soundHandle, staff->instrument, staff->midiChannel);
    soundHandle = synth->StartNote(GetNoteNumber(), staff->volume, cents, staff->instrument, staff->midiChannel);
}

void StaffItemNote::StopEntrySound()
{
    if (!soundHandle || !::SoundNotesAtEntry() || !staff || staff->rangeMode)
        return;
    if (AppEngine::MidiResource* synth = ::GetMusicSynth())
        synth->StopChannelNote(soundHandle, staff->instrument, staff->midiChannel);
}

// The head counts as held from the click that entered the note until its release.
void StaffItemNote::SetJustEntered(bool on) { hitParts[kHitHead] = on; }

// SetPitch places the head at the pitch's staff position.
void StaffItemNote::UpdatePitchDisplay(int32_t code) { SetPitch(code); }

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

void StaffItemNote::MoveByStaffPositions(int n)
{
    staffPosition = static_cast<int16_t>(staffPosition + n);
    const int step = staffPosition + clefInForce.offset - 1;
    int newPitch = 0;
    if (step >= 1 && step <= 63) {
        static constexpr int kOffsets[6] = {0, 0, 1, -1, 2, -2}; // by accidental code
        const int state = static_cast<size_t>(step) < kAccidentalTableSize ? accidentalState[step] : 0;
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

void StaffItemNote::ShowInfoPanel()
{
    if (Tie().tieSelected)
        ::ShowTieInfo(this);
    else if (hitParts[kHitSlurSelected])
        ShowSlurInfo();
    else if (hitParts[kHitTuplet] && tuplet)
        ::NotationViewShowTupletInfo(tuplet);
    else
        ::ShowNoteInfo(this);
}

void StaffItemNote::ShowSlurInfo()
{
    if (hitParts[kHitSlurSelected])
        ::ShowSlurInfo(this);
}

void StaffItemNote::ShowTupletInfo()
{
    if (tuplet)
        ::NotationViewShowTupletInfo(tuplet);
}

void StaffItemNote::RemoveTie()
{
    if (!tiedBackward)
        return;
    tiedBackward = false;
    flags &= ~static_cast<uint32_t>(kItemTiedBackward);
    if (StaffItem* before = PreviousNoteInVoice())
        before->ClearTies();
}

void StaffItemNote::RemoveSlur()
{
    if (!(flags & kItemSlurStart))
        return;
    StaffItem* end = SlurEndNote();
    flags &= ~static_cast<uint32_t>(kItemSlurStart);
    if (!end)
        return;
    for (StaffItem* note = NextNoteInVoice(); note; note = note->NextNoteInVoice()) {
        note->flags &= ~static_cast<uint32_t>(kItemSlurContinue | kItemSlurEnd);
        if (note == end)
            break;
    }
}

} // namespace CantavoCore
