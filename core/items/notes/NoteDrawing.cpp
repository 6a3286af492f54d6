// Drawing a note: head, grading marks, ledger lines, stem, tremolo, flag,
// grace slash, accidental, the tie from the previous note, dots,
// articulations, the tuplet bracket, selection and drag feedback, voice
// lines and note-name boxes; the tie that leaves a system.
#include "core/music/KeyArithmetic.h"
#include "core/items/notes/NotePaths.h"
#include "core/items/notes/StaffItemNote.h"
#include "core/items/Tuplet.h"
#include "core/song/Song.h"
#include "core/song/Staff.h"
#include "framework/bridge/DrawingBridge.h"
#include "framework/strings/LocalizedLists.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace CantavoCore {

namespace {

// A null staff counts as an ordinary one, so callers can pass `staff` unchecked.
bool IsOneLineStaff(const Staff* staff)
{
    return staff && staff->DrawsNotesOnTheLine();
}

// The staff position a head is drawn at: one-line staves draw every head on
// their line, and a pitch past the staff's table at the bottom line's place.
int DrawnStaffPosition(int position, const Staff* staff)
{
    // The one-line test comes first, so even a position past the table lands on 17. Otherwise 49
    // stays 49 and 50 becomes 0.
    if (IsOneLineStaff(staff))
        return 17;
    return position >= 50 ? 0 : position;
}

// The stem attach offset of a head code; `up` for the stem pointing up.
int AttachOffset(int headCode, bool up)
{
    // The offset is in y units and is added to the stem's base. Code 44 gives -5 with the stem up
    // and 5 with it down; code 0 and unlisted codes give 0.
    switch (headCode) {
    case 44: return up ? -5 : 5;
    case 45: case 58: case 77: case 88: return 6;
    case 46: case 59: case 61: case 157: return -6;
    case 63: case 159: return up ? -6 : 6;
    case 64: case 188: return -4;
    default: return 0;
    }
}

// A tie's arch from (x0, y) to (x1, y), its control points `inset` in from
// each end and `bend` off the line.
void StrokeArch(Platform::DrawingContext* context, double x0, double x1, double y, double bend, double inset)
{
    // Both control points share the height y + bend, so the curve is symmetric. A positive bend
    // sags downwards, because y grows down the page.
    ContextBeginPath(context);
    ContextMoveTo(context, static_cast<float>(x0), static_cast<float>(y));
    ContextCurveTo(context, static_cast<float>(x0 + inset), static_cast<float>(y + bend),
                   static_cast<float>(x1 - inset), static_cast<float>(y + bend), static_cast<float>(x1),
                   static_cast<float>(y));
    ContextStrokePath(context);
}

void FillDot(Platform::DrawingContext* context, double x, double y, double diameter)
{
    ContextSetFillRGBA(context, 0, 0, 0, 1);
    ContextFillEllipse(context, Platform::MakeCGRect(x, y, diameter, diameter));
}

} // namespace

// Each staff position is 6 units, and higher positions have smaller y. Position 17 gives 29 - 102
// = -73. The system's and staff's own offsets are not included; Draw adds them for its own y0.
double StaffItemNote::HeadTopInStaff()
{
    return 29 - 6.0 * DrawnStaffPosition(pitch.GetStaffPosition(&clefInForce), staff);
}

// Besides painting, this stores results that other steps read: the staff, staffPosition, the
// frame, the stem base and drawn length, the accidental and the tie frame. Notes of a voice must
// be drawn in playing order, since ties and voice lines use what the earlier note left behind.
void StaffItemNote::Draw(Platform::DrawingContext* context, float x, Staff* onStaff)
{
    if (onStaff)
        staff = onStaff;
    const int notation = staff ? static_cast<int>(staff->GetNotationType()) : 0;
    // layoutX holds the drawing x only while the note is drawn. Both the early exit and the normal
    // path put the saved value back.
    const int32_t savedLayoutX = layoutX;
    layoutX = static_cast<int32_t>(x);

    const int position = DrawnStaffPosition(pitch.GetStaffPosition(&clefInForce), staff);
    if (IsOneLineStaff(staff)) {
        // A one-line staff turns a downward stem up for good, not just for this drawing. The glyph
        // is chosen again for the new direction, and this must happen before `up` is computed
        // below.
        if (stemDirection == 1) {
            stemDirection = -1;
            SetGlyphForDuration();
        }
    }
    // DrawNoteNames sorts the chord by this stored value, so it must be current before the names
    // are drawn.
    staffPosition = static_cast<int16_t>(position);
    const double staffY = systemHeight + (staff ? staff->yPosition : 0);
    double x0 = x + headOffset;
    const double y0 = staffY + 29 - 6.0 * position;
    // Direction -1 is up because y grows downwards; stem ends are found by multiplying a length by
    // the direction.
    const bool up = stemDirection == -1;

    // Head frame.
    const int32_t shapeHeadCode = Rare().shapeHeadCode;
    const bool shaped = notation >= 1 && notation <= 3 && shapeHeadCode != 0;
    if (shaped) {
        // This head keeps its glyph's proportions at a height of 12: a 20 by 10 page gives a frame
        // 24 wide. A page of zero height leaves the earlier frame and avoids the division.
        if (shapeHeadCode == 44) {
            const Platform::CGSize size = ItemServices::GlyphPageSize(glyph);
            if (size.height > 0)
                SetFrame(x0, y0, static_cast<int>(size.width * 12 / size.height), 12);
        } else if (AttachOffset(shapeHeadCode, up) != 0 || shapeHeadCode == 47 || shapeHeadCode == 60 ||
                   shapeHeadCode == 62 || shapeHeadCode == 158) {
            // A non-zero attach offset doubles as the test for a known shape. The four codes named
            // beside it have offset 0 but still need the square frame. Other codes keep the frame
            // they had.
            SetFrame(x0, y0, 12, 12);
        }
    } else {
        // A displaced head moves to the other side of the stem: right of an upward stem, left of a
        // downward one. Changing x0 here also carries the flag and accidental along.
        if (flags & kItemHeadDisplaced)
            x0 += up ? 11 : -11;
        // When no positive head width is available, the width from the previous frame is kept.
        const double w = DrawnHeadWidth() > 0 ? DrawnHeadWidth() : Marks().frameRect.size.width;
        // Both edges are rounded, rather than the width, so the right edge stays true: x0 10.4 and
        // width 12.3 give 10 to 23, a width of 13.
        SetFrame(std::round(x0), y0, std::round(x0 + w) - std::round(x0), 12);
    }
    const Platform::CGRect f = Marks().frameRect;

    // The frame is already set here, so it stays usable for a note that shows only its label. This
    // exit comes before the context state is saved, so there is nothing to restore.
    if (GetPitch() == 0 || (flags & kItemHidden)) {
        layoutX = savedLayoutX;
        DrawLabel(context);
        return;
    }
    const bool grace = (flags & kItemGrace) != 0;
    ContextSaveState(context);
    ContextSetLineWidth(context, 2);
    // Notation 4 draws no head, but everything after it still works from the frame. A grace head
    // is 8 by 8, inset by 2, which centres it in a 12 by 12 frame.
    if (notation != 4) {
        if (grace)
            ItemServices::DrawGlyphInRect(context, glyph, Platform::MakeCGRect(f.origin.x + 2, f.origin.y + 2, 8, 8));
        else
            ItemServices::DrawGlyphInRect(context, glyph, f);
    }

    // Grading marks: the first that applies.
    const Platform::CGRect ring = Platform::MakeCGRect(f.origin.x - 4, f.origin.y - 4, f.size.width + 8, f.size.height + 8);
    if (Marks().markBits & 0x40) {
        ContextSetFillRGBA(context, 1, 0, 0, 0.4f);
        ContextFillEllipse(context, ring);
    } else if (Marks().markBits & 0x800) {
        ContextSetLineWidth(context, 2.5f);
        ContextSetStrokeRGBA(context, 1, 0, 0, 0.4f);
        ContextStrokeEllipse(context, ring);
    } else if (Marks().markBits & 0x2) {
        ContextSetLineWidth(context, 2.5f);
        ContextSetStrokeRGBA(context, 0, 0.1f, 1.0f, 0.5f);
        ContextStrokeEllipse(context, ring);
    } else if (Marks().highlight) {
        ContextSetLineWidth(context, 2.5f);
        ContextSetStrokeRGBA(context, 1, 0, 0, 0.5f);
        ContextStrokeEllipse(context, ring);
    }
    // The marks above may have left a coloured stroke, which would otherwise tint the ledger lines
    // and stem.
    ContextSetStrokeRGBA(context, 0, 0, 0, 1);

    // Ledger lines.
    ContextSetLineWidth(context, 1);
    // The line runs 6 below the head top for the same position, through the middle of a 12-high
    // head, and sticks out 3 on each side.
    auto ledger = [&](int p) {
        const double ly = staffY + 35 - 6.0 * p;
        StrokeLine(context, f.origin.x - 3, ly, f.origin.x + f.size.width + 3, ly);
    };
    // Lines lie on odd positions. Position 24 needs only the line at 23, position 9 needs 11 and
    // 9, and 12 to 22 need none, which includes the 17 of a one-line staff.
    if (position >= 23)
        for (int p = 23; p <= position; p += 2)
            ledger(p);
    else if (position <= 11)
        for (int p = 11; p >= position; p -= 2)
            ledger(p);

    // Stem. A chord's stem is drawn once, by its carrier, unless a beam
    // group draws it.
    const int d = stemDirection;
    const int attach = AttachOffset(shapeHeadCode, up);
    if (notation != 5) {
        const bool chord = Head()->CountPitchedMembers() > 1;
        // A chord member that starts a beam is excluded even if it owns the stem; a single note is
        // not.
        const bool carriesStem = (flags & kItemOwnStem) && !(chord && (flags & kItemBeamStart));
        const double inset = grace ? 2.5 : 1;
        // The stem sits just inside the head's edge, on the right when up and on the left when
        // down.
        double sx = up ? f.origin.x + f.size.width - inset : f.origin.x + inset;
        // The chord's stem stays on the chord's side of a displaced head.
        if (chord && carriesStem && !up && (flags & kItemHeadDisplaced))
            sx += grace ? 6 : 11;
        // With a 12-high frame both directions start at the head's middle: up is 12 - 6 and down
        // is 0 + 6. The attach offset then shifts the base to suit the head's shape.
        const double sy = 6.0 * d + (up ? f.origin.y + f.size.height : f.origin.y) + ((chord && carriesStem && up) ? 0 : attach);
        SetRare(&NoteRareFields::stemBase, Point2D{static_cast<float>(sx), static_cast<float>(sy)});
        const double length = stemLength - (grace ? 12 : 0);
        // Subtracting the offset again keeps the tip in place when the base was shifted. With an
        // upward stem, offset -5 and length 35, the base goes from 6 to 1 and the tip is 1 - 35 +
        // 5 = -29, the same as 6 - 35.
        const double ey = sy + length * d - attach;
        // Set even when no stem is stroked, because the flag and the grace slash are placed by it.
        drawnStemLength = static_cast<int32_t>(std::fabs(ey - sy));
        // Duration types grow as notes get shorter, so this leaves out whole notes and longer.
        if (durationType >= kHalf && !(flags & kItemNoStem) && carriesStem) {
            ContextSetLineWidth(context, grace ? 1 : 2);
            StrokeLine(context, sx, sy, sx, ey);
        }
    }

    // Tremolo strokes.
    if (const int strokes = Rare().tremoloStrokes; strokes >= 1 && strokes <= 3) {
        // Strokes stack away from the head, 6 apart, each rising 9 over 15 units. With the stem up
        // they start 9, 15 and 21 above the head's top. Counts outside 1 to 3 draw nothing.
        ContextSetLineWidth(context, 3.5f);
        for (int i = 0; i < strokes; ++i) {
            const double tx = durationType <= kWhole ? f.origin.x + 1 : up ? f.origin.x + 3 : f.origin.x - 4;
            const double ty = up ? f.origin.y - 9 - 6 * i : f.origin.y + 24 + 6 * i;
            StrokeLine(context, tx, ty, tx + 15, ty - 9);
        }
    }

    // Flag.
    if (durationType >= kEighth && (flags & kItemOwnStem) && !(flags & kItemHeadDisplaced) &&
        !(flags & kItemBeamStart) && notation != 5) {
        // The flag glyph is chosen on first need, before its size is read.
        if (!flagGlyph)
            SetGlyphForDuration();
        const float scale = grace ? 1.2f : 2.0f;
        const Platform::CGSize size = ItemServices::GlyphPageSize(flagGlyph);
        // An upward flag hangs from near the stem's tip. A downward one is moved up by its height,
        // since the glyph is placed by its top.
        if (up)
            ItemServices::DrawGlyphAt(context, flagGlyph, x0 + f.size.width - 2 - (grace ? 1 : 0),
                                      y0 - (drawnStemLength - 3), scale);
        else
            ItemServices::DrawGlyphAt(context, flagGlyph, x0 + (grace ? 2 : 0),
                                      y0 + drawnStemLength - 4 - size.height * scale / 2, scale);
    }

    // Grace slash.
    if (grace && (graceMode & 1)) {
        // The slash follows the stem: with it up and 28 long, it starts 28 / 3.5 = 8 above the
        // head's top and rises another 14. The direction factor makes it descend for a downward
        // stem.
        ContextSetLineWidth(context, 1);
        const double gx = f.origin.x + (up ? 3 : -3);
        const double gy = up ? f.origin.y - drawnStemLength / 3.5 : f.origin.y + drawnStemLength / 1.8;
        StrokeLine(context, gx, gy, gx + 15, gy + d * drawnStemLength / 2.0);
    }

    // Accidental.
    accidental = static_cast<uint8_t>(NeedsAccidental(staff));
    // The accidental is recorded on the note even on a one-line staff, which only leaves out its
    // drawing.
    if (accidental != 0 && !IsOneLineStaff(staff)) {
        const Platform::CGSize placement = GetAccidentalPlacement();
        const float scale = accidental == kSignFlat ? 1.9f : accidental == kSignDoubleFlat ? 1.6f : 1.75f;
        ItemServices::DrawGlyphAt(context, AccidentalGlyph(accidental), x0 - placement.width, y0 - placement.height,
                                  scale);
    }

    // Tie from the previous note of the voice.
    if (tiedBackward && staff) {
        // The voice's slot holds the last drawn note that was tied forward, put there at the end
        // of its own Draw. An empty slot or a different pitch falls through to the page-view stub.
        StaffItemNote* before = AsNote(staff->GetLastDrawnNoteForVoice(voice));
        if (before && before->GetPitch() == GetPitch()) {
            const Platform::CGRect p = before->Marks().frameRect;
            // The sign picks the side, positive bending down, and the size is the distance from
            // the earlier head's top or bottom edge.
            const float t = tieDirection;
            double tx = p.origin.x, ty = p.origin.y;
            if (t > 0) {
                tx = p.origin.x + f.size.width / 2;
                ty = p.origin.y + t;
            } else if (t < 0) {
                tx = p.origin.x + p.size.width + (before->stemDirection == -1 ? 3 : 0);
                ty = p.origin.y + p.size.height + t;
            }
            // A tie below stops 3 short of a head whose stem goes down, as that stem runs along
            // the head's left side.
            const double endX = (t > 0 && d == 1) ? f.origin.x - 3 : f.origin.x + f.size.width / 2;
            const double bend = t > 0 ? 5 : -5;
            const double tieSpan = endX - tx;
            // Short ties need a smaller inset so that the control points do not cross: a span of
            // 18 puts them at 8 and 10, whereas 12 would give 12 and 6.
            const double c = tieSpan < 21 ? 8 : 12;
            ContextSetLineWidth(context, 2);
            if (Rare().tieStyle & 1)
                ContextSetDash(context, 5);
            StrokeArch(context, tx, endX, ty, bend, c);
            if (Rare().tieStyle & 1)
                ContextSetDash(context, 0);
            // The slot is emptied so the same start is not tied twice. This must come before this
            // note stores itself further down, or a chain of ties would break.
            staff->SetLastDrawnNoteForVoice(nullptr, voice);
            NoteTieDrawing& tie = TieForWrite();
            // The height takes the bend's sign, so it is negative for a tie above: the frame then
            // runs from ty + 5 up to ty - 10.
            tie.tieFrame = Platform::MakeCGRect(tx + c, ty - bend, tieSpan - 2 * c, 3 * bend);
            if (tie.tieSelected) {
                ContextSetStrokeRGBA(context, 0.1f, 0.1f, 1.0f, 0.5f);
                ContextStrokeRect(context, tie.tieFrame);
                ContextSetStrokeRGBA(context, 0, 0, 0, 1);
            }
        } else if (GetSong() && GetSong()->layout.viewMode == 2) {
            // In page view the tie's first note may lie on an earlier page:
            // a stub shows that the note is tied.
            const double sy = f.origin.y + (up ? f.size.height + 2 : 0);
            const double bend = tieDirection > 0 ? 5 : -5;
            ContextSetLineWidth(context, 2);
            StrokeArch(context, f.origin.x - 30, f.origin.x + 4, sy, bend, 12);
            TieForWrite().tieFrame = Platform::MakeCGRect(f.origin.x - 30, sy, 34, tieDirection > 0 ? 15 : -15);
        }
    }

    // Dots.
    if (notation != 5 && (dotted || doubleDotted)) {
        const int diameter = static_cast<int>(f.size.width / 3);
        const double dx = f.origin.x + f.size.width + static_cast<int>(f.size.width / 3) - (grace ? 3 : 0);
        // Odd positions are on lines, so their dot is raised by 6 into the space above. In a
        // space, a dot of diameter 4 at offset 4 is centred on a 12-high head.
        const double dy = f.origin.y + ((position % 2 == 0) ? 4 : -2);
        FillDot(context, dx, dy, diameter);
        if (doubleDotted)
            FillDot(context, dx + 5, dy, diameter);
    }

    // Articulations.
    if ((articulations & 0xFF) == 0) {
        // The mark is read from above the low byte, and only when that byte is zero: 0x0300 gives
        // 3, a dot with a bar.
        const int mark = articulations >> 8;
        const double w = f.size.width, h = f.size.height;
        // Marks go on the side away from the stem: below the head when it points up, above when it
        // points down.
        const double top = f.origin.y + 2 + (up ? 14 : -16);
        auto staccato = [&](double dotTop) {
            FillDot(context, f.origin.x + w / 2 - w / 6, dotTop, w / 3);
        };
        auto tenuto = [&] {
            ContextSetLineWidth(context, 2);
            const double ty = f.origin.y + (up ? 15 : -3);
            StrokeLine(context, f.origin.x + 1, ty, f.origin.x + w - 1, ty);
        };
        auto accent = [&] {
            ContextSetLineWidth(context, 2);
            ContextBeginPath(context);
            ContextMoveTo(context, static_cast<float>(f.origin.x + 2), static_cast<float>(top));
            ContextLineTo(context, static_cast<float>(f.origin.x + w - 2), static_cast<float>(top + (h - 4) / 2));
            ContextLineTo(context, static_cast<float>(f.origin.x + 2), static_cast<float>(top + h - 4));
            ContextStrokePath(context);
        };
        switch (mark) {
        case 1: staccato(f.origin.y + (up ? 14 : -6)); break;
        case 2: tenuto(); break;
        case 3:
            // The dot is 3 further out than a lone staccato dot, leaving room for the bar between
            // it and the head.
            staccato(f.origin.y + (up ? 17 : -9));
            tenuto();
            break;
        case 4: accent(); break;
        case 6:
            // The extra bar lies 3 below the wedge's lower end, whichever side of the head the
            // mark is on.
            accent();
            StrokeLine(context, f.origin.x + 1, top + h - 1, f.origin.x + w - 1, top + h - 1);
            break;
        case 8: {
            const double left = f.origin.x + 3, width = w - 6, height = h - 4;
            ContextSetFillRGBA(context, 0, 0, 0, 1);
            ContextBeginPath(context);
            // The solid triangle points at the head: its tip is on top when it lies below the
            // head, and at the bottom when it lies above.
            if (d != 1) {
                ContextMoveTo(context, static_cast<float>(left + width / 2), static_cast<float>(top));
                ContextLineTo(context, static_cast<float>(left + width), static_cast<float>(top + height));
                ContextLineTo(context, static_cast<float>(left), static_cast<float>(top + height));
            } else {
                ContextMoveTo(context, static_cast<float>(left), static_cast<float>(top));
                ContextLineTo(context, static_cast<float>(left + width), static_cast<float>(top));
                ContextLineTo(context, static_cast<float>(left + width / 2), static_cast<float>(top + height));
            }
            ContextClosePath(context);
            ContextFillPath(context);
            break;
        }
        default: break;
        }
    }

    layoutX = savedLayoutX;
    // The last note of a tuplet has the group's first item draw the bracket.
    if (StaffItem* first = TupletGroupFirst())
        first->DrawTuplet(context, this);
    // Stored only after this note's own incoming tie has been handled, so one note can end a tie
    // and start the next.
    if (tiedForward && staff)
        staff->SetLastDrawnNoteForVoice(this, voice);

    // Selection and drag feedback.
    if (flags & kItemSelected) {
        // Difference blending subtracts colours, so red turns white paper cyan and black ink red,
        // leaving the note readable. Normal mode is set again so that later drawing is not
        // inverted.
        if (context)
            context->SetBlendMode(Platform::BlendMode::Difference);
        ContextSetFillRGBA(context, 1, 0, 0, 1);
        if (context) {
            context->FillRect(Platform::MakeCGRect(f.origin.x - 4, f.origin.y, f.size.width + 8, f.size.height));
            context->SetBlendMode(Platform::BlendMode::Normal);
        }
    } else if (Rare().hitParts[kHitHead]) {
        // Drag feedback shows only on an unselected note. Axis 1 adds a flat bar across the box,
        // axis 2 an upright one above it.
        const Platform::CGRect box = Platform::MakeCGRect(f.origin.x - 4, f.origin.y - 4, f.size.width + 8, f.size.height + 4);
        ContextSetLineWidth(context, 2);
        ContextSetStrokeRGBA(context, 0.1f, 0.1f, 1.0f, 0.5f);
        ContextStrokeRect(context, box);
        if (Rare().dragAxis == 1)
            ContextStrokeRect(context, Platform::MakeCGRect(box.origin.x - 12, box.origin.y + box.size.height / 2, 42, 2));
        else if (Rare().dragAxis == 2)
            ContextStrokeRect(context, Platform::MakeCGRect(box.origin.x + box.size.width / 2, box.origin.y - 12 - 40, 2, 40));
    }
    if (Song* song = GetSong(); song && song->layout.showVoices)
        DrawVoiceLine(context);
    DrawNoteNames(context);
    ContextRestoreState(context);
    DrawLabel(context);
}

// The search starts before the chord's head and looks through every chord it passes, returning a
// note or rest of the same voice, or null. Items that are only visual are skipped.
StaffItem* StaffItemNote::PreviousOfVoiceForLine()
{
    Song* song = GetSong();
    const bool pageView = song && song->layout.viewMode == 2;
    for (StaffItem* item = Head()->PreviousSpacedItem(); item; item = item->GetPrevious()) {
        // In page view a system's opening bar ends the search, since a line to the system before
        // would cross the page.
        if (pageView && item->kind == kStaffItemBar && (item->flags & kItemSystemStart))
            return nullptr;
        for (StaffItem* member = item; member; member = member->GetNextInChord())
            if (IsNoteOrRestKind(member->kind) && member->GetVoice() == voice && !(member->flags & kItemVisualOnly))
                return member;
    }
    return nullptr;
}

void StaffItemNote::DrawVoiceLine(Platform::DrawingContext* context)
{
    StaffItem* before = PreviousOfVoiceForLine();
    // The earlier item must already have its frame. One that is not to the left, as when it sits
    // on another system, gets no line.
    if (!before || before->Marks().frameRect.origin.x >= Marks().frameRect.origin.x)
        return;
    static constexpr float kVoiceColours[7][3] = {
        {0.1f, 0.1f, 1.0f}, {0.1f, 1.0f, 0.1f}, {1.0f, 0.1f, 0.1f}, {0.2f, 0.2f, 0.2f},
        {0.95f, 0.95f, 0.2f}, {0.6f, 0.6f, 0.6f}, {0.5f, 0.42f, 0.0f},
    };
    // Voices 1 to 6 use entries 0 to 5; other numbers share the last colour.
    const float* colour = kVoiceColours[voice >= 1 && voice <= 6 ? voice - 1 : 6];
    const Platform::CGRect& p = before->Marks().frameRect;
    ContextSetLineWidth(context, 4);
    ContextSetStrokeRGBA(context, colour[0], colour[1], colour[2], 0.5f);
    // The line leaves 4 clear at each end and runs 6 below each frame's top, the middle of a
    // 12-high head.
    StrokeLine(context, p.origin.x + p.size.width + 4, p.origin.y + 6, Marks().frameRect.origin.x - 4, Marks().frameRect.origin.y + 6);
    ContextSetStrokeRGBA(context, 0, 0, 0, 1);
}

void StaffItemNote::DrawNoteNames(Platform::DrawingContext* context)
{
    // Without a staff the mode is 0, so the return below also guards the later uses of `staff`.
    const int mode = staff ? staff->GetLabelling() : 0;
    if (mode == 0)
        return;
    const bool byDegree = mode == 1 || mode == 4;
    const int list = mode == 1 ? 3970 : mode == 2 ? 381 : mode == 3 ? 256 : 3980;

    std::vector<StaffItemNote*> notes;
    // The column is built for the whole chord, whichever member the call is made on.
    for (StaffItem* member = Head(); member; member = member->GetNextInChord())
        if (StaffItemNote* note = AsNote(member))
            notes.push_back(note);
    // Position 0 ranks with 1. The sort is stable, so notes at equal positions keep their chord
    // order.
    auto positionOf = [](StaffItemNote* note) { return note->staffPosition == 0 ? 1 : note->staffPosition; };
    std::stable_sort(notes.begin(), notes.end(),
                     [&](StaffItemNote* a, StaffItemNote* b) { return positionOf(a) < positionOf(b); });
    // The highest note is read with back(), which needs at least one entry.
    if (notes.empty())
        return;

    const double limit = staff->GetDrawingTop() + staff->yPosition - 146.0;
    const double highestTop = notes.back()->Marks().frameRect.origin.y;
    // Boxes start at a fixed row unless a high head pushes them up. With limit 100, a head top of
    // 130 gives row 97.5, while 110 gives 70.5, so the box ends 9.5 above the head.
    double row = highestTop > limit + 25 ? limit - 2.5 : highestTop - 39.5;
    const FontRef font = ItemServices::SystemFont(mode == 2 ? 13 : 16);
    static constexpr float kPlain[4] = {0.95f, 0.95f, 0.85f, 0.5f};
    static constexpr float kText[4] = {0.6f, 0.6f, 0.6f, 0.8f};
    for (StaffItemNote* note : notes) {
        const int code = note->pitch.GetCode();
        int index = code % kPitchCodesPerOctave;
        const float* colour = kPlain;
        if (byDegree) {
            int degree = NoteDegreeCode(code, note->keyInForce.keySignature);
            if (degree == 0) {
                // A pitch without a degree gets no box, but its row stays empty so that the boxes
                // above keep their places.
                row -= 33;
                continue;
            }
            // Major codes move up by one. Other scales shift by 7 and wrap at 21: 1 becomes 8, 14
            // becomes 21, 15 becomes 1 and 21 becomes 7.
            if (note->keyInForce.scale == kScaleMajor)
                degree += 1;
            else
                degree = degree < 15 ? degree + 7 : degree - 14;
            index = degree;
            static constexpr float kFirst[4] = {0.68f, 0.8f, 0.96f, 0.8f};
            static constexpr float kThird[4] = {0.95f, 0.88f, 0.62f, 0.8f};
            // A raised seventh of a major key lies beyond the three colours'
            // range and keeps the plain box.
            if (degree >= 1 && degree <= 21)
                colour = degree % 3 == 1 ? kFirst : degree % 3 == 2 ? kPlain : kThird;
        }
        const double centre = note->Marks().frameRect.origin.x + note->Marks().frameRect.size.width / 2;
        const Platform::CGRect box = Platform::MakeCGRect(centre - 15, row, 30, 30);
        ContextSetFillRGBA(context, colour[0], colour[1], colour[2], colour[3]);
        if (context)
            context->FillRect(box);
        ContextSetLineWidth(context, 1);
        ContextSetStrokeRGBA(context, 0.5f, 0.5f, 0.5f, 1);
        ContextStrokeRect(context, box);
        ItemServices::DrawColouredTextInRect(context, GetLocalizedListString(list, index), font, kText,
                                             Platform::MakeCGRect(box.origin.x, box.origin.y + 5, 30, 30));
        // Notes run from low to high, so each box goes above the last, with 3 between the 30-high
        // boxes.
        row -= 33;
    }
    // Puts back the black stroke after the grey box outlines.
    ContextSetStrokeRGBA(context, 0, 0, 0, 1);
}

void StaffItemNote::DrawTie(Platform::DrawingContext* context)
{
    StaffItem* following = NextSpacedItem();
    // The tie runs 4 into a bar that follows directly; otherwise the note's own width sets its
    // reach.
    const double endX = following && following->kind == kStaffItemBar ? following->layoutX + 4 : layoutX + width;
    const Platform::CGRect& f = Marks().frameRect;
    // Uses the frame left by Draw, so the note must be drawn first. With the stem up, the tie
    // starts at the head's middle, otherwise at its right edge.
    const double startX = f.origin.x + (stemDirection == -1 ? f.size.width / 2 : f.size.width);
    const bool below = tieDirection > 0;
    // A tie below starts clear of the head: 1.3 times a height of 12 is 15.6 down from its top.
    // One above starts level with the top.
    const double y = f.origin.y + (below ? 1.3 * f.size.height : 0);
    const double span = endX - layoutX;
    const double bend = below ? 5 : -5;
    ContextSaveState(context);
    ContextSetLineWidth(context, 2);
    StrokeArch(context, startX, startX + span, y, bend, 12);
    ContextRestoreState(context);
    // Replaces any tie frame stored by Draw. As there, a tie above has a negative height and
    // reaches upwards from y.
    TieForWrite().tieFrame = Platform::MakeCGRect(startX, y, span, below ? 15 : -15);
}

} // namespace CantavoCore
