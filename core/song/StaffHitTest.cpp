// Which staff, item and beat a point of the view names, and the pitch that
// the height of a point or a staff position stands for.

#include "core/items/ItemServices.h"
#include "core/items/StaffItem.h"
#include "core/music/Pitch.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/BridgeForwards.h"
#include "core/music/ToolID.h"

#include <climits>
#include <cmath>

namespace CantavoCore {

namespace {

constexpr int32_t kNoteToolSet = kToolSetNoteRest;
constexpr uint32_t kConnectionVoiceOne = 1u << 8;
// The accidental tables hold steps up to 55, but no step above 49 has a
// pitch in range (step 50 is already 381), so none above it is looked up.
constexpr int kHighestPitchedStep = 49;

// The staff lines lie 91 (top) to 43 (bottom) above yPosition.
constexpr int kTopLineAbove = 91;
constexpr int kBottomLineAbove = 43;

int32_t FrameLeft(const StaffItem* item) { return static_cast<int32_t>(item->Marks().frameRect.origin.x); }

bool IsPageView(const Song* song) { return song && song->layout.viewMode == kPageView; }

// The pitch change of an accidental state code: none and natural 0, sharp
// +1, flat -1, double sharp +2, double flat -2.
int AccidentalStateOffset(int code)
{
    switch (code) {
    case 2:
        return 1;
    case 3:
        return -1;
    case 4:
        return 2;
    case 5:
        return -2;
    default:
        return 0;
    }
}

// The natural pitch of the step with the accidental code added; 0 for a
// step outside 1 to 49 or a pitch out of range.
int PitchOfStep(int step, int accidentalCode)
{
    if (step < 1 || step > kHighestPitchedStep)
        return 0;
    const int pitch = LetterIndexToPitch(step) + AccidentalStateOffset(accidentalCode);
    return pitch > kHighestPitchCode ? 0 : pitch;
}

// Steps above the clef's bottom reference from the height v: a remainder
// above 3 rounds up.
int StepFromHeight(int16_t v)
{
    const int q = v / 6;
    const int r = v - 6 * q;
    return r > 3 ? q + 1 : q;
}

// The pitch of a step from the clef under the accidentals of a table.
int PitchOfClefStep(const ClefDefinition& clef, int step, const uint8_t* table)
{
    if (clef.offset + step < 0 || clef.offset + step > 62)
        return 0;
    const int i = clef.offset + step + 1;
    return i > kHighestPitchedStep ? 0 : PitchOfStep(i, table[i]);
}

} // namespace

// ---- vertical bands ----------------------------------------------------------------

bool Staff::ContainsPoint(Point2D point) { return ContainsY(point.x, point.y); }

bool Staff::ContainsY(double, double y)
{
    if (IsEditLocked())
        return false;
    if (!IsPageView(song)) {
        const double top = (song ? song->GetSystemHeight(0) : 0) + yPosition - kTopLineAbove;
        return y >= top && y <= top + (kTopLineAbove - kBottomLineAbove);
    }
    // Each system of the page, up to its last one. A system taller than its
    // page has staves below the paper's edge, which print on the next sheet:
    // the page height ends nothing.
    const int32_t last = std::min(static_cast<int32_t>(song->layout.systemHeights.size()),
                                  song->GetPageFirstSystem(song->layout.currentPage + 1)) - 1;
    for (int32_t s = song->GetCurrentPageFirstSystem();; ++s) {
        const double top = static_cast<double>(song->GetSystemTop(s)) + yPosition - kTopLineAbove;
        const double bottom = top + (kTopLineAbove - kBottomLineAbove);
        if (y >= top && y <= bottom)
            return true;
        if (s >= last)
            return false;
    }
}

bool Staff::AboveStaffContainsY(Point2D point)
{
    if (IsEditLocked())
        return false;
    double top = yPosition - 151;
    double bottom = yPosition + 17;
    if (!IsPageView(song))
        return point.y >= top && point.y <= bottom;
    const double pageHeight = static_cast<double>(song->GetPageHeight());
    // Past the song's systems every advance is the default; the walk still
    // ends at the page height, but a page height from a damaged file must
    // not keep it going for long.
    const int32_t steps = static_cast<int32_t>(song->layout.systemHeights.size()) + 100000;
    for (int32_t s = 0; s < steps; ++s) {
        const int32_t advance = song->GetSystemHeight(s);
        top += advance;
        bottom += advance;
        if (bottom >= pageHeight)
            return false;
        if (point.y >= top && point.y <= bottom)
            return true;
    }
    return false;
}

// ---- items and positions --------------------------------------------------------------

StaffItem* Staff::ItemBeforePoint(double x, double y)
{
    if (song && song->staves.size() > 1 && song->GetActiveStaff() != this)
        return nullptr;
    StaffItem* result = nullptr;
    if (!IsPageView(song)) {
        const int64_t position =
            static_cast<uint32_t>(static_cast<int64_t>((song ? song->FetchScrollOffset() : 0) + x));
        if (firstItem && position < FrameLeft(firstItem)) {
            insertionIndex = 0;
        } else if (firstItem) {
            uint32_t before = 0;
            result = firstItem;
            while (result->next && FrameLeft(result->next) <= position) {
                result = result->next;
                ++before;
            }
            if (result->next)
                insertionIndex = before;
        }
    } else if (StaffItem* start = GetFirstItemOfPage(song->layout.currentPage)) {
        result = lastItem;
        // The system under the point as the press found it: the last system
        // of a page (the only one of a tall score's page) has no listed
        // next system whose top would bound it.
        const int32_t system = song->SystemAtY(y);
        for (StaffItem* item = start; item; item = item->next) {
            if (item->systemIndex == system && x <= FrameLeft(item)) {
                result = item == start ? start : item->previous;
                break;
            }
        }
    }
    if (flags & kStaffGuided) {
        // A guided staff's input goes before its first note or rest unless
        // the point already names music.
        StaffItem* firstNoteOrRest = firstItem;
        while (firstNoteOrRest && !IsNoteOrRestKind(firstNoteOrRest->kind))
            firstNoteOrRest = firstNoteOrRest->next;
        StaffItem* beforeMusic = firstNoteOrRest ? firstNoteOrRest->previous : nullptr;
        if (!result || (!IsNoteOrRestKind(result->kind) && !result->PreviousNoteOrRest() &&
                        ItemServices::GetSelectedToolSet() == kNoteToolSet))
            result = beforeMusic;
    }
    return result;
}

StaffItem* Staff::ItemAtPoint(double x, double y)
{
    if (IsEditLocked())
        return nullptr;
    if (song && song->input.studentNote)
        return song->input.studentNote;
    StaffItem* const remembered = insertionItem;
    StaffItem* start = nullptr;
    StaffItem* fallback = nullptr;
    if (!rangeMode) {
        start = ItemBeforePoint(x, y);
        insertionItem = nullptr;
    } else {
        start = FirstNote();
        if (start && start->GetPitch() == 0)
            fallback = start;
        if (!start)
            insertionItem = nullptr;
    }
    StaffItem* hit = nullptr;
    uint32_t position = 0;
    for (StaffItem* item = start; item;) {
        if (x + 20 < FrameLeft(item))
            break;
        bool hits = false;
        if (!rangeMode) {
            hits = IsNoteOrRestKind(item->kind) && std::abs(std::trunc(item->Marks().frameRect.origin.x + 4 - x)) <= 5;
        } else if (item->kind == kStaffItemNote) {
            if (item->GetPitch() == 0)
                fallback = item;
            hits = item->HitTestX(x);
        }
        if (hits) {
            hit = item;
            insertionItem = item;
            insertionIndex = position;
            break;
        }
        insertionItem = item;
        // On to the next note or rest; the items passed over still count.
        do {
            item = item->next;
            ++position;
        } while (item && !IsNoteOrRestKind(item->kind));
    }
    StaffItem* candidate = hit ? hit : (rangeMode ? fallback : nullptr);
    StaffItem* result = nullptr;
    if (candidate) {
        insertionItem = candidate;
        result = candidate;
        if ((!rangeMode && (connections & kConnectionVoiceOne)) || voiceLock)
            result = nullptr;
    }
    previousInsertionItem = remembered;
    return result;
}

StaffItem* Staff::FindNoteNearLine(int x)
{
    if (IsEditLocked())
        return nullptr;
    StaffItem* const remembered = insertionItem;
    insertionItem = nullptr;
    StaffItem* found = nullptr;
    uint32_t position = 0;
    for (StaffItem* item = firstItem; item; item = item->next, ++position) {
        if (IsNoteOrRestKind(item->kind) && std::abs(static_cast<int64_t>(item->layoutX) + 3 - x) <= 5) {
            insertionIndex = position;
            found = item;
            break;
        }
        insertionItem = item;
    }
    StaffItem* result = nullptr;
    if (found) {
        insertionItem = found;
        result = found;
        const bool placeholder = found->IsMeasureFiller();
        if ((connections & kConnectionVoiceOne) || voiceLock) {
            result = nullptr;
            if (!placeholder)
                ItemServices::UnselectCurrentTool();
        }
        if (placeholder)
            result = nullptr;
    }
    previousInsertionItem = remembered;
    return result;
}

bool Staff::AllNotesPitched()
{
    if (!rangeMode)
        return false;
    for (StaffItem* note = FirstNote(); note; note = note->GetNextNote())
        if (note->GetPitch() == 0)
            return false;
    return true;
}

int32_t Staff::BeatAtPoint(double x, double y) const
{
    if (!song)
        return 1;
    int64_t position = 0;
    if (IsPageView(song)) {
        position = static_cast<int64_t>(std::trunc(song->GetSystemStartOrZero(song->SystemAtY(y)) + x));
    } else {
        position = static_cast<int64_t>(std::trunc(static_cast<double>(song->FetchScrollOffset()) + std::trunc(x) -
                                                   song->GetSystemLeftMargin(0)));
    }
    if (position > INT32_MAX)
        position = INT32_MAX;
    return song->GetBeatAtPosition(static_cast<int32_t>(position < 0 ? 0 : position));
}

StaffItem* Staff::GetPageStartItem(int page) const
{
    const size_t index = page < 1 ? 0 : static_cast<size_t>(page - 1);
    return index < pageBreaks.size() ? pageBreaks[index] : nullptr;
}

StaffItem* Staff::GetFirstItemOfPage(int page) const
{
    if (page < 2)
        return firstItem;
    StaffItem* pageEnd = GetPageStartItem(page);
    return pageEnd ? pageEnd->next : nullptr;
}

// ---- pitches ------------------------------------------------------------------------

int Staff::CountLedgerLines(int pitch) const
{
    const int p = Pitch(pitch).GetStaffPosition(&clef);
    if (p >= 22)
        return (p - 21) / 2;
    if (p <= 12)
        return (13 - p) / 2;
    return 0;
}

uint16_t Staff::PitchAtClick(StaffItem* before, double, double y)
{
    if (!before) {
        clef = ClefDefinition{14, 1};
        key = KeyDefinition{1, 0, 0, 0};
    } else {
        if (before->kind == kStaffItemClef)
            before->GetClef(&clef);
        else
            clef = before->clefInForce;
        if (before->kind == kStaffItemKeySignature)
            before->GetKey(&key);
        else
            before->GetKeyDefinition(&key);
    }
    ResetAccidentalsToKeyInForce();
    const float top = static_cast<float>(yPosition) - 163.0f;
    const auto v = static_cast<int16_t>(std::trunc(static_cast<double>(top) + 192.0 - y - 6.0));
    const int step = StepFromHeight(v);
    int pitch = 0;
    if (clef.offset + step >= 0 && clef.offset + step <= 62) {
        const int i = clef.offset + step + 1;
        int accidental = 0;
        if (song && song->input.pendingAccidental != 0) {
            accidental = song->input.pendingAccidental;
            song->input.pendingAccidental = 0;
        } else if (i <= kHighestPitchedStep) {
            accidental = accidentalState[static_cast<size_t>(i)];
        }
        pitch = PitchOfStep(i, accidental);
    }
    ::UnselectModifier();
    return static_cast<uint16_t>(pitch);
}

int Staff::PitchAtYForKey(const KeyDefinition& forKey, const ClefDefinition& forClef, float y) const
{
    AccidentalTable table{};
    ResetAccidentalTable(forKey, table.data());
    const float top = static_cast<float>(yPosition) - 163.0f + 192.0f;
    const auto v = static_cast<int16_t>(std::trunc(top - y - 18.0f));
    return PitchOfClefStep(forClef, StepFromHeight(v), table.data());
}

int Staff::PitchAtStaffPosition(int position) const
{
    return PitchOfClefStep(clef, position - 2, accidentalState.data());
}

int Staff::PitchAtStaffPositionForKey(int position, const KeyDefinition& forKey, const ClefDefinition& forClef) const
{
    AccidentalTable table{};
    ResetAccidentalTable(forKey, table.data());
    return PitchOfClefStep(forClef, position - 2, table.data());
}

int Staff::PitchFromMidiNote(int note) const
{
    if (note < 0)
        return 0;
    const int m = note >= 20 ? note - 20 : note;
    int s = m % 12;
    if (s == 0)
        s = 12;
    const int64_t octave = (m - 1) / 12;
    const int64_t pitch = octave * kPitchCodesPerOctave + spelling[s];
    return pitch > kHighestPitchCode - 1 ? kHighestPitchCode : static_cast<int>(pitch);
}

} // namespace CantavoCore
