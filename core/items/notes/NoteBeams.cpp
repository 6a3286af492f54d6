// Drawing a beam group: the stems of its notes, the primary beam along the
// line from the first stem tip to the last, and the beams of the shorter
// values as segments and hooks.
#include "core/items/notes/NotePaths.h"
#include "core/items/notes/StaffItemNote.h"
#include "core/song/Staff.h"
#include "framework/bridge/DrawingBridge.h"

#include <cmath>
#include <vector>

namespace CantavoCore {

namespace {

// No stem of a group comes closer than this to its head's stem base.
constexpr double kShortestBeamedStem = 25;

// The chord's member that carries a stem of direction d in a beam group.
StaffItem* Carrier(StaffItem* note, int direction)
{
    return direction == -1 ? note->LowestFlaggedMemberWithStem(direction)
                           : note->HighestFlaggedMemberWithStem(direction);
}

bool InChordOf(StaffItem* item, StaffItem* member)
{
    return item && member && item->GetChordHead()->IsInSameChord(member);
}

// The ends of a beam stand at most a staff space apart (two steps).
constexpr float kMostBeamRise = 12;

void FillQuad(Platform::DrawingContext* context, double x1, double y1, double x2, double y2, double thickness)
{
    ContextBeginPath(context);
    ContextMoveTo(context, static_cast<float>(x1), static_cast<float>(y1));
    ContextLineTo(context, static_cast<float>(x2), static_cast<float>(y2));
    ContextLineTo(context, static_cast<float>(x2), static_cast<float>(y2 + thickness));
    ContextLineTo(context, static_cast<float>(x1), static_cast<float>(y1 + thickness));
    ContextClosePath(context);
    ContextFillPath(context);
}

} // namespace

// Level when the figure returns to its first pitch, else at most a staff
// space: the end nearer the heads moves out to the other's height less
// that, so that its stem only grows.
void StaffItemNote::LimitBeamSlope(StaffItem* first, StaffItem* last, int direction, float* fromY, float* toY)
{
    StaffItemNote* a = AsNote(first);
    StaffItemNote* b = AsNote(last);
    if (!a || !b)
        return;
    const bool returns =
        a->GetPitch() != 0 && a->pitch.GetStaffPosition(&a->clefInForce) == b->pitch.GetStaffPosition(&b->clefInForce);
    const float rise = returns ? 0 : kMostBeamRise;
    if (direction < 0) {
        const float outer = std::min(*fromY, *toY);
        *fromY = std::min(*fromY, outer + rise);
        *toY = std::min(*toY, outer + rise);
    } else {
        const float outer = std::max(*fromY, *toY);
        *fromY = std::max(*fromY, outer - rise);
        *toY = std::max(*toY, outer - rise);
    }
}

StaffItem* StaffItemNote::NextBeamedInVoice(StaffItem* note, StaffItem* last)
{
    if (!note || !last || InChordOf(note, last))
        return nullptr;
    const int forVoice = note->GetVoice();
    const int direction = note->GetStemDirection();
    const int32_t lastTime = last->GetTime();
    // The walk meets the heads without a glyph too: a beam of a second voice
    // ends on one, and passed over, the walk ran on to the staff's end. A
    // chord without this voice is passed over: its beamed notes belong to
    // another voice's beam, and the walk never runs past the last note.
    for (StaffItem* next = note->NextItemWithNotes(); next; next = next->NextItemWithNotes()) {
        StaffItem* head = next->GetChordHead();
        if (head->IsInSameChord(last) || head->GetTime() > lastTime)
            return last;
        StaffItem* member = head->FindChordMemberByVoice(forVoice);
        if (member && member->GetStemDirection() == direction && member->IsBeamed())
            return member;
    }
    return nullptr;
}

void StaffItemNote::DrawStemAndFlags(Platform::DrawingContext* context, int, StaffItem* first)
{
    StaffItemNote* firstNote = AsNote(first);
    if (!firstNote || (flags & kItemHidden))
        return;
    const int notation = staff ? static_cast<int>(staff->GetNotationType()) : 0;
    if (!(flags & kItemPercussionHead) && (notation == 5 || (flags & kItemNoStem)))
        return;
    if (firstNote->GetPitch() == 0)
        return;

    const int d = stemDirection;
    StaffItemNote* startCarrier = AsNote(Carrier(firstNote, d));
    StaffItemNote* endCarrier = AsNote(Carrier(this, d));
    if (!startCarrier || !endCarrier)
        return;
    startCarrier->flags &= ~static_cast<uint32_t>(kItemOwnStem);

    Point2D pf = startCarrier->ComputeStemTip();
    Point2D pa = endCarrier->ComputeStemTip();
    LimitBeamSlope(startCarrier, endCarrier, d, &pf.y, &pa.y);
    SetRare(&NoteRareFields::stemTip, pa);
    endCarrier->RareForWrite().stemTip.y = pa.y;
    startCarrier->RareForWrite().stemTip.y = pf.y;
    const double run = static_cast<double>(pa.x) - pf.x;
    const double slope = run != 0 ? (static_cast<double>(pa.y) - pf.y) / run : 0;
    auto beamY = [&](double x) { return pf.y + slope * (x - pf.x); };

    // The group's stem carriers in order, from the first chord to the last.
    // The walk follows the beamed notes, of the first note's voice: a
    // chord's carrier may be a member of another voice (the top note of
    // chords with stems down).
    std::vector<StaffItemNote*> group{startCarrier};
    if (!InChordOf(startCarrier, this)) {
        StaffItem* at = firstNote;
        while (StaffItem* next = NextBeamedInVoice(at, this)) {
            StaffItemNote* carrier = InChordOf(next, this) ? endCarrier : AsNote(Carrier(next, d));
            if (!carrier || carrier == group.back() || InChordOf(next, at))
                break;
            group.push_back(carrier);
            if (InChordOf(carrier, this))
                break;
            at = next;
        }
    }
    if (group.back() != endCarrier && !InChordOf(group.back(), this))
        group.push_back(endCarrier);

    // Bring the middle stems to the beam line and find the shortest.
    double shortest = 10000;
    for (StaffItemNote* note : group) {
        if (note == startCarrier || InChordOf(note, this))
            continue;
        const Point2D base = note->ComputeStemBase();
        note->ComputeStemTip();
        const double lineY = beamY(base.x);
        note->RareForWrite().stemTip.y = static_cast<float>(lineY);
        // Measured in the stem's direction, so that a line crossing the
        // head counts as a negative length.
        const double length = d * (lineY - base.y);
        if (length < shortest)
            shortest = length;
    }
    const double shift = shortest < kShortestBeamedStem ? kShortestBeamedStem - shortest : 0;
    if (pa.x <= pf.x)
        return;

    ContextSaveState(context);
    const bool grace = (startCarrier->flags & kItemGrace) != 0;
    const bool up = d == -1;
    ContextSetLineWidth(context, grace ? 1 : 2);
    const double shortOfBeam = grace ? (up ? 12 : -12) : 0;
    ContextSetStrokeRGBA(context, 0, 0, 0, 1);
    ContextSetFillRGBA(context, 0, 0, 0, 1);

    // Stems.
    for (StaffItemNote* note : group) {
        const bool graceNote = (note->flags & kItemGrace) != 0;
        NoteRareFields& stem = note->RareForWrite();
        const double x = stem.stemBase.x + (graceNote ? (up ? -1.5 : 1.5) : 0);
        const double tipY = stem.stemTip.y + shift * d + shortOfBeam;
        StrokeLine(context, x, stem.stemBase.y, x, tipY);
        stem.stemTip.y = static_cast<float>(tipY);
    }

    // Primary beam, its outer edge on the shifted line, thickness towards the heads.
    const double thick = grace ? 4 : 6;
    const double graceX = grace ? (up ? -2 : 2) : 0;
    const double outer = shift * d + shortOfBeam;
    auto edgeY = [&](double x) { return beamY(x) + outer; };
    FillQuad(context, pf.x + graceX, edgeY(pf.x), pa.x + graceX, edgeY(pa.x), -d * thick);

    // Beams of levels 2 to 4: segments between notes that share the level,
    // hooks on notes that have it alone.
    const double spacing = grace ? 7 : 9;
    for (int k = 1; k <= 3; ++k) {
        auto takesPart = [k](StaffItemNote* note) { return note && note->durationType > 3 + k; };
        const double inset = -d * spacing * k;
        auto levelY = [&](double x) { return edgeY(x) + inset; };
        StaffItemNote* open = nullptr;
        for (size_t i = 0; i < group.size(); ++i) {
            StaffItemNote* note = group[i];
            StaffItemNote* next = i + 1 < group.size() ? group[i + 1] : nullptr;
            StaffItemNote* before = i > 0 ? group[i - 1] : nullptr;
            if (!takesPart(note)) {
                open = nullptr;
                continue;
            }
            const double x = note->Rare().stemBase.x + graceX;
            if (open) {
                if (takesPart(next))
                    continue;
                const double x0 = open->Rare().stemBase.x + graceX;
                FillQuad(context, x0, levelY(x0), x, levelY(x), -d * thick);
                open = nullptr;
                continue;
            }
            bool hookLeft = false;
            bool hookRight = false;
            if (!next) {
                hookLeft = true;
            } else if (!takesPart(next)) {
                if (before && before->dotted)
                    hookLeft = true;
                else
                    hookRight = true;
            } else if (before && before->GetDurationTicks() == 3 * next->GetDurationTicks()) {
                hookLeft = true;
            } else {
                open = note;
            }
            if (hookLeft) {
                FillQuad(context, x - 7, levelY(x - 7), x, levelY(x), -d * thick);
            } else if (hookRight) {
                // The hook's far edge lies a fixed distance from the primary beam.
                static constexpr double kRightHookEnd[4] = {0, 15, 24, 36};
                const double end = grace ? 11.0 * k : kRightHookEnd[k];
                FillQuad(context, x, edgeY(x) - d * end, x + 7, edgeY(x + 7) - d * end, d * thick);
            }
        }
    }
    ContextRestoreState(context);
}

} // namespace CantavoCore
